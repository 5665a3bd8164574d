#pragma once
// The application object: every setting, the shared statistics store, the queue
// of decoded messages for the statistics worker and the per-minute counters.
// One instance lives for the whole run; `app()` reaches it from anywhere.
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

class IDecoderLibrary;
class IPrompt;
class QTextEdit;
class QWidget;
class QDBusConnection;
class ActivityInhibitor;
class VersionCheck;

// A file type of the open and save dialogs.
struct FileType {
    QString name;        // "WAV File (*.wav)"
    QString macType;     // "WAVE"
    QString extensions;  // "wav"
};

// First-in first-out queue of decoded messages handed from the main thread to
// the statistics worker. Append and take never interleave.
class LogQueue {
public:
    void append(LogClass entry) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            queue_.push_back(std::move(entry));
        }
        cv_.notify_one();
    }
    std::optional<LogClass> takeHead() {
        std::lock_guard<std::mutex> g(mutex_);
        if (queue_.empty()) return std::nullopt;
        LogClass e = std::move(queue_.front());
        queue_.pop_front();
        return e;
    }
    size_t size() const {
        std::lock_guard<std::mutex> g(mutex_);
        return queue_.size();
    }
    bool isEmpty() const { return size() == 0; }
    // Waits until an entry is queued, `stop` turns true or the time-out passes.
    template <typename Pred>
    void waitFor(std::chrono::milliseconds timeout, Pred stop) {
        std::unique_lock<std::mutex> l(mutex_);
        cv_.wait_for(l, timeout, [&] { return !queue_.empty() || stop(); });
    }
    void wakeAll() { cv_.notify_all(); }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<LogClass> queue_;
};

class App : public QObject {
    Q_OBJECT
public:
    App();
    ~App() override;

    static constexpr int kListSize = 101;  // lists 0..100

    // ---- preference fields, in declaration order ----
    bool prefsHideTooltips = false;
    bool prefsInvertScrollWheelPolarity = false;
    std::vector<int64_t> prefsSuppressBad = std::vector<int64_t>(kListSize, 0);
    std::vector<QString> prefsFrequency = std::vector<QString>(kListSize);
    int64_t prefsTextSize = 0;
    QColor prefsTextColor = QColor(0, 0, 0);
    QColor prefsBackgroundColor = QColor(0, 0, 0);
    int64_t prefsAutoScroll = 0;
    QString prefsTextFont;
    int64_t lastUpdateCheckVersion = 0;
    bool noUpdateCheck = false;
    int64_t prefsNumDecoders = 0;
    std::vector<int64_t> windowSavedXPos = std::vector<int64_t>(kListSize, 0);
    std::vector<int64_t> windowSavedYPos = std::vector<int64_t>(kListSize, 0);
    std::vector<int64_t> windowSavedWidth = std::vector<int64_t>(kListSize, 0);
    std::vector<int64_t> windowSavedHeight = std::vector<int64_t>(kListSize, 0);
    QColor prefsSelectionColor = QColor(0, 0, 0);
    bool prefsAutoScrollMessagesWindows = false;
    int64_t prefsLastDecoderTab = 0;
    bool prefsOpenPlanesWindow = false;
    bool prefsOpenMessageListWindow = false;
    QColor prefsHighlightColor = QColor(0, 0, 0);
    QStringList prefsHighlightWords;
    bool prefsHighlightText = false;
    bool prefsAlertText = false;
    int64_t prefsUtcOffset = 0;
    int64_t prefsDataOffset = 0;
    bool prefsSuppressParityErrors = false;
    QString prefsIqMonitorDirectory;
    bool prefsDeleteAfterProcessing = false;
    int64_t prefsFileWaitTime = 0;
    bool prefsOpenMessagePerMinuteWindow = false;
    bool prefsOpenFrequencyListWindow = false;
    bool prefsAgcOn = false;
    bool prefsAgcHang = false;
    double prefsIfWidth = 0;
    double prefsAgcThreshold = 0;
    double prefsAgcGain = 0;
    double prefsAgcSlope = 0;
    double prefsAgcDecay = 0;
    double prefsBandwidthPercent = 0;
    bool prefsOpenFlightsWindow = false;
    bool prefsUpdateMessagesWindows = false;
    bool prefsOpenIqFilesToProcessWindow = false;
    int64_t dataFeedDelay = 0;
    QString prefsRollingLogDirectory;
    int64_t prefsRollingLogHours = 0;
    QStringList msgTypesToIgnore;
    bool prefsStartRollingLogOnLaunch = false;
    bool prefsMonitorOnLaunch = false;
    QVector<int64_t> prefsHighlightWordScores;
    int64_t prefsMinimumHighlightScore = 0;
    bool prefsDisplayScore = false;
    QString prefsHideBelowScore;
    QString prefsNumLetRatioSize;
    QString prefsNumLetRatioScore;
    QString prefsMaxWordLenSize;
    QString prefsMaxWordLenScore;
    bool prefsOpenPlaneModelsWindow = false;

    // ---- shared store, queue, counters, run-time state ----
    SummaryStore store;
    LogQueue toLog;
    std::vector<TimesReceivedClass> timesReceived;  // main thread only
    bool KioskWindowIsOpen = false;
    FileType wavType;                                        // set by Event_Open
    std::unique_ptr<ActivityInhibitor> SleepDisableHandle;  // held for the whole run

    // What start-up, quit and the windows reach of the windows and subsystems
    // built elsewhere.
    AppRegistry registry;

    // Where the version check asks and which page it offers; build settings,
    // replaceable in tests.
    QUrl versionCheckUrl;
    QUrl downloadPageUrl;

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
    // Writes the preferences file whole; false when it could not be written.
    bool WritePrefs();

    // ---- version check ----
    void CheckForTheLatestVersion();
    VersionCheck* versionCheck() const { return versionCheck_.get(); }

    // ---- desktop services ----
    // Shows the file selected in the file manager (or, failing that, opens its folder).
    void mShowFile(const QString& path);
    // The same through the given bus (tests use a private one).
    void mShowFile(const QString& path, const QDBusConnection& sessionBus);
    // True when the desktop shows a dark appearance.
    static bool IsDarkModeCheck();
    // Turns the text of every label of the window white.
    static void MakeWindowDark(QWidget* window);
    // Shows the text as a tooltip just below the mouse pointer unless tooltips are off.
    void MyShowToolTip(const QString& text);
    // Does nothing.
    static void SetForegroundWindow(QWidget*) {}

    // A failure the user should hear of: a debug-tab line once the main window
    // listens, on standard error before that.
    void reportProblem(const QString& text);
    // Installs the receiver of debug-tab lines and hands it the problems
    // reported before it was there.
    void installDebugLine(std::function<void(const QString&)> receiver);

    // ---- services ----
    // Empties the eleven dictionaries (one step) and the points of every per-minute series.
    void ClearTheSummaries();
    // True when the label is on the ignore list (letter case ignored).
    bool ShouldWeIgnoreMsgType(const QString& label) const;
    // Brings the end of the area's text into view.
    static void ScrollTextAreaToEnd(QTextEdit* area);

    // Diagnostic hooks: they take a text and do nothing with it.
    void WriteDebugMessage(const QString&) {}
    void WriteConsoleMessage(const QString&) {}
    void WriteToSyslogWindow(const QString&) {}

    // The decoding library and the modal prompt; both replaceable in tests.
    IDecoderLibrary& decoderLibrary();
    void setDecoderLibrary(std::unique_ptr<IDecoderLibrary> lib);
    IPrompt& prompt();
    void setPrompt(std::unique_ptr<IPrompt> prompt);
    // Installs a prompt and hands back the one it replaced (a stand-in for one step).
    std::unique_ptr<IPrompt> exchangePrompt(std::unique_ptr<IPrompt> prompt);

protected:
    // Marks the quit when the application is asked to quit (see connectQuitPath).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<IDecoderLibrary> decoderLibrary_;
    std::unique_ptr<IPrompt> prompt_;
    std::unique_ptr<VersionCheck> versionCheck_;
    QStringList earlyProblems_;  // reported before the debug tab listened
    bool quitHandled_ = false;
    bool quitRequested_ = false;  // the event loop was asked to quit
    bool prefsRead_ = false;  // a quit before start-up read them must not save the blank fields
    bool workerStarted_ = false;
    void stopStatisticsWorker();
};

// The one application object. Valid between its construction and destruction.
App& app();
