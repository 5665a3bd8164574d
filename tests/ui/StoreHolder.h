#pragma once
// The statistics store kept busy, as by a worker the scheduler has taken off its
// core while it holds the store's lock: a thread of its own holds the lock from
// construction until release() (or, should a window wait for it, a minute).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/SummaryStore.h"

class StoreHolder {
public:
    explicit StoreHolder(StoreMutex& store) {
        thread_ = std::thread([this, &store] {
            std::lock_guard<StoreMutex> lock(store);
            std::unique_lock<std::mutex> l(m_);
            held_ = true;
            cv_.notify_all();
            cv_.wait_for(l, std::chrono::minutes(1), [this] { return release_; });
            released_ = true;
        });
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return held_; });
    }
    ~StoreHolder() { release(); }

    // Lets the store go; false when it had already gone because its minute ran
    // out, i.e. something waited for it.
    bool release() {
        if (!thread_.joinable()) return true;
        bool inTime = false;
        {
            std::lock_guard<std::mutex> l(m_);
            inTime = !released_;
            release_ = true;
        }
        cv_.notify_all();
        thread_.join();
        return inTime;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false, release_ = false, released_ = false;
    std::thread thread_;
};
