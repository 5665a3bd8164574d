#pragma once
// The application object: every setting, the shared statistics store, the queue
// of decoded messages for the statistics worker and the per-minute counters.
// One instance lives for the whole run; `app()` reaches it from anywhere.
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/SummaryStore.h"
#include "messages/LogClass.h"
#include "messages/TimesReceivedClass.h"

class IDecoderLibrary;
class IPrompt;
class QTextEdit;
class NewLogsThread;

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

private:
    std::unique_ptr<IDecoderLibrary> decoderLibrary_;
    std::unique_ptr<IPrompt> prompt_;
};

// The one application object. Valid between its construction and destruction.
App& app();
