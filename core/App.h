#pragma once
// The application object: three parts, the preferences `prefs` (a plain value),
// the statistics `stats` (store, queue for the statistics worker, per-minute
// counters) and the services `services` (decoding library, prompt, version
// check, diagnostic lines), with the run-time state, start-up and quit around
// them. One instance lives for the whole run; `app()` reaches it from the
// windows and the shell. Logic classes never see it: each is handed the parts
// it uses through its constructor.
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QUrl>

#include "core/AppRegistry.h"
#include "core/SummaryStore.h"
#include "core/LogClass.h"
#include "core/TimesReceivedClass.h"
#include "core/AppServices.h"
#include "core/AppStatistics.h"
#include "core/FileType.h"
#include "core/Preferences.h"

class IDecoderLibrary;
class IPrompt;
class QTextEdit;
class QWidget;
class QDBusConnection;
class ActivityInhibitor;
class VersionCheck;

class App : public QObject {
    Q_OBJECT
public:
    App();
    ~App() override;

    // ---- the three parts ----
    Preferences prefs;
    AppStatistics stats;
    AppServices services;
    // The operations of the parts that the program names on the application object.
    void ClearTheSummaries() { stats.ClearTheSummaries(); }
    void CheckForTheLatestVersion() { services.CheckForTheLatestVersion(); }
    bool ShouldWeIgnoreMsgType(const QString& label) const { return prefs.ShouldWeIgnoreMsgType(label); }

    // ---- run-time state ----
    bool KioskWindowIsOpen = false;
    FileType wavType;                                        // set by Event_Open
    std::unique_ptr<ActivityInhibitor> SleepDisableHandle;  // held for the whole run

    // What start-up, quit and the windows reach of the windows and subsystems
    // built elsewhere.
    AppRegistry registry;

    // ---- start-up and quit ----
    // The open event: library debug flag, folder, file type, store, preferences,
    // statistics worker, activity, version check, windows, monitor.
    void Event_Open();
    // The quit request: abort, library quit, reopen flags, preferences. Runs its
    // steps once however often it is called; always returns false (quit goes ahead).
    bool Event_CancelClose();
    bool quitHandled() const { return quitHandled_; }
    // True from the moment the program is asked to quit: already while the
    // windows are being closed, before the quit path runs. Nothing may then show
    // a message box or make a main window.
    bool quitting() const { return quitRequested_ || quitHandled_; }
    // Has the quit path run as the event loop ends, however the run ends (the Quit
    // command, the last window closed, a termination signal), and marks the quit
    // as soon as it is asked for. Connect it before anything else that listens
    // for the end of the run.
    void connectQuitPath();
    // The run: the open event once the event loop turns, then the event loop; the
    // quit path has run when it returns. Answers the event loop's exit status.
    int run();
    // Creates the maker's folder and its "temp" marker where missing.
    void CreateVkqFolderIfNeeded();
    // Empties the queue of recordings and stops the decoding of the current one.
    void AbortAnyProcessing();
    // Switches the directory monitor on or off.
    void StartMonitoring();
    // Tells the decoding library to quit.
    void QuitStuff();

    // ---- preferences file ----
    // Sets the defaults, then reads the preferences file over them (when there is one).
    void ReadPrefs();
    // Writes the preferences file whole; false when it could not be written,
    // with the reason and the file or folder in `*why` ("No space left on
    // device (/home/…/VKQ Pexarin ACARS Prefs)").
    bool WritePrefs(QString* why = nullptr);

    // ---- desktop services ----
    // Shows the file selected in the file manager (or, failing that, opens its
    // folder). When neither can be done, a debug line and a message box say so
    // and name the folder: the user asked for it.
    void mShowFile(const QString& path);
    // The same through the given bus (tests use a private one).
    void mShowFile(const QString& path, const QDBusConnection& sessionBus);
    // How a folder is opened when the file manager cannot show the file: the
    // desktop's opener by default; false when there is none (tests replace it).
    std::function<bool(const QUrl& folder)> openFolder;
    // True when the desktop shows a dark appearance.
    static bool IsDarkModeCheck();
    // Turns the text of every label of the window white.
    static void MakeWindowDark(QWidget* window);
    // Shows the text as a tooltip just below the mouse pointer unless tooltips are off.
    void MyShowToolTip(const QString& text);
    // Does nothing.
    static void SetForegroundWindow(QWidget*) {}

    // A failure the user should hear of: a debug-tab line once the main window
    // listens, on standard error before that and while the program quits.
    void reportProblem(const QString& text);
    // Installs the receiver of debug-tab lines and hands it the problems
    // reported before it was there.
    void installDebugLine(std::function<void(const QString&)> receiver);

    // ---- services ----
    // Brings the end of the area's text into view.
    static void ScrollTextAreaToEnd(QTextEdit* area);

    // Diagnostic hooks (see AppServices).
    void WriteDebugMessage(const QString& text) { services.WriteDebugMessage(text); }
    void WriteConsoleMessage(const QString& text) { services.WriteConsoleMessage(text); }
    void WriteToSyslogWindow(const QString& text) { services.WriteToSyslogWindow(text); }

protected:
    // Marks the quit when the application is asked to quit (see connectQuitPath).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList earlyProblems_;  // reported before the debug tab listened
    bool quitHandled_ = false;
    bool quitRequested_ = false;  // the event loop was asked to quit
    bool prefsRead_ = false;  // a quit before start-up read them must not save the blank fields
    bool workerStarted_ = false;
    void stopStatisticsWorker();
};

// The one application object. Valid between its construction and destruction.
App& app();
