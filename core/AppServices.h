#pragma once
// What the program talks to outside itself: the decoding library, the modal
// prompt, the check for a newer version and the diagnostic lines. The library and the prompt are
// replaceable in tests; until they are replaced, a library that decodes nothing
// and a prompt that writes to standard error and takes the cancel answer stand in.
#include <QString>
#include <QUrl>
#include <memory>

class IDecoderLibrary;
class IPrompt;
class VersionCheck;

class AppServices {
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The decoding library and the modal prompt; both replaceable in tests.
    IDecoderLibrary& decoderLibrary();
    void setDecoderLibrary(std::unique_ptr<IDecoderLibrary> lib);
    IPrompt& prompt();
    void setPrompt(std::unique_ptr<IPrompt> prompt);
    // Installs a prompt and hands back the one it replaced (a stand-in for one step).
    std::unique_ptr<IPrompt> exchangePrompt(std::unique_ptr<IPrompt> prompt);

    // Where the version check asks and which page it offers; build settings,
    // replaceable in tests.
    QUrl versionCheckUrl;
    QUrl downloadPageUrl;

    // Asks once per run whether a newer version is out.
    void CheckForTheLatestVersion();
    VersionCheck* versionCheck() const { return versionCheck_.get(); }
    // Ends a version check still under way.
    void stopVersionCheck();

    // Diagnostic hooks: they take a text and do nothing with it.
    void WriteDebugMessage(const QString&) {}
    void WriteConsoleMessage(const QString&) {}
    void WriteToSyslogWindow(const QString&) {}

private:
    std::unique_ptr<IDecoderLibrary> decoderLibrary_;
    std::unique_ptr<IPrompt> prompt_;
    std::unique_ptr<VersionCheck> versionCheck_;
};
