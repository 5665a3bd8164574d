#pragma once
// Shared helpers of the core tests: a private data folder, a scripted prompt and
// a decoding library that records its calls.
#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <functional>
#include <string>
#include <vector>

#include "core/Prompt.h"
#include <stdexcept>

#include "core/NullDecoderLibrary.h"

// Points the XDG data folder at a fresh temporary folder for the test's life.
class ScopedDataHome {
public:
    ScopedDataHome() : old_(qgetenv("XDG_DATA_HOME")), hadOld_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", dir_.path().toUtf8());
    }
    ~ScopedDataHome() {
        if (hadOld_) qputenv("XDG_DATA_HOME", old_);
        else qunsetenv("XDG_DATA_HOME");
    }
    QString path() const { return dir_.path(); }
    QString vendor() const { return dir_.path() + "/VornakSystems"; }
    QString prefs() const { return vendor() + "/VKQ Pexarin ACARS Prefs"; }
    void makeVendor() const { QDir().mkpath(vendor()); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool hadOld_;
};

class ScriptedPrompt : public IPrompt {
public:
    std::vector<QString> asked;
    std::vector<QStringList> buttons;
    int answer = 1;
    void message(const QString& text) override { asked.push_back(text); }
    int ask(const QString& text, const QStringList& b, int) override {
        asked.push_back(text);
        buttons.push_back(b);
        return answer;
    }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&) override { return {}; }
    bool pickColour(const QString&, QColor&) override { return false; }
};

// Records the calls start-up and quit make; every other entry does nothing.
class RecordingLibrary : public NullDecoderLibrary {
public:
    explicit RecordingLibrary(std::vector<std::string>* log, bool throwOnDebugFlag = false)
        : log_(log), throwOnDebugFlag_(throwOnDebugFlag) {}
    bool available() const override { return true; }
    void set_debug_build(int64_t f) override {
        log_->push_back("set_debug_build " + std::to_string(f));
        if (throwOnDebugFlag_) throw std::runtime_error("no library");
    }
    void AbortDataFeedTask(int64_t f) override { log_->push_back("AbortDataFeedTask " + std::to_string(f)); }
    void QuitTessareneAcarsStuff() override { log_->push_back("QuitTessareneAcarsStuff"); }

private:
    std::vector<std::string>* log_;
    bool throwOnDebugFlag_;
};

// Builds a preferences file item by item, little-endian, independently of the program's writer.
class PrefsBytes {
public:
    PrefsBytes& i32(int64_t v) { return put(qToLittleEndian(uint32_t(v))); }
    PrefsBytes& f64(double v) { return put(qToLittleEndian(v)); }
    PrefsBytes& b(bool v) { bytes.append(char(v)); return *this; }
    PrefsBytes& text(const QByteArray& utf8) {
        bytes.append(char(uint8_t(utf8.size())));
        bytes.append(utf8);
        return *this;
    }
    PrefsBytes& rgb(int r, int g, int bl) { return i32(r).i32(g).i32(bl); }
    PrefsBytes& zeros(int ints) {
        for (int i = 0; i < ints; ++i) i32(0);
        return *this;
    }
    QByteArray bytes;

private:
    template <typename T>
    PrefsBytes& put(T v) {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
};

// Receives the addresses handed to QDesktopServices::openUrl (install with setUrlHandler).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& u) { urls.append(u); }
};
