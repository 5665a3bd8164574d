#pragma once
// What the decoded recordings and messages add up to while the program runs:
// the shared statistics store, the queue of messages handed to the statistics
// worker, the per-minute counters of each frequency and the band of the last
// recording.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "core/LogClass.h"
#include "core/SummaryStore.h"
#include "core/TimesReceivedClass.h"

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

struct AppStatistics {
    SummaryStore store;
    LogQueue toLog;
    // The per-minute counters and the minute they count belong to the main
    // thread; the statistics worker never touches them.
    std::vector<TimesReceivedClass> timesReceived;
    // Start of the minute of recording time that every counter's
    // messagesThisMinute counts, in seconds since 1904-01-01; 0 before the first.
    double timeStampForCurrentMinute = 0;
    // The band of the last recording taken for decoding (main thread): where the
    // passband calculator opens.
    struct RecordingBand {
        double centreHz = 0, sampleRate = 0, bandwidthHz = 0;
    };
    std::optional<RecordingBand> lastRecordingBand;

    // Empties the eleven dictionaries (one step) and the points of every per-minute series.
    void ClearTheSummaries();

    // Opens the minute that starts at minuteStart when it is later than the open
    // one: every counter's count becomes a point of its series at the minute
    // that closes (the first minute opened closes none) and starts again from 0.
    // An earlier or equal minute changes nothing: the open minute never goes back.
    void openMinute(double minuteStart);
    // Counts one message in counter, in the minute of its own recording time
    // (seconds since 1904-01-01): the open minute; a later one, which this opens;
    // or one already closed, whose point it adds to (or makes, in time order).
    void countMessage(TimesReceivedClass& counter, double recordingTime);
    // The start of the minute that holds a recording time.
    static double minuteStartOf(double recordingTime);
};
