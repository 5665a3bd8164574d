#pragma once
// What the decoded messages add up to while the program runs: the shared
// statistics store, the queue of messages handed to the statistics worker and
// the per-minute counters of each frequency.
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
    std::vector<TimesReceivedClass> timesReceived;  // main thread only

    // Empties the eleven dictionaries (one step) and the points of every per-minute series.
    void ClearTheSummaries();
};
