#pragma once
// The statistics worker: a thread of its own that takes the decoded messages
// queued by message processing, one at a time, and applies each to the shared
// statistics store.
//
// Each entry is applied while the store's mutex is held, so a reader holding the
// mutex sees an entry either not applied or applied in full, and a clear is one
// step. Between entries the worker lets every waiting reader in first. While the queue is empty the worker waits on the queue (woken by the
// next entry, by stop() or after a second). stop() ends it and joins it.
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

#include "core/LogClass.h"

struct AppStatistics;
class LogQueue;
struct SummaryStore;

class NewLogsThread {
public:
    using Diagnostic = std::function<void(const QString&)>;  // called on the worker thread

    // Works on the statistics' queue and store.
    explicit NewLogsThread(AppStatistics& stats, Diagnostic diagnostic = {});
    NewLogsThread(LogQueue& queue, SummaryStore& store, Diagnostic diagnostic);
    ~NewLogsThread();
    NewLogsThread(const NewLogsThread&) = delete;
    NewLogsThread& operator=(const NewLogsThread&) = delete;

    void start();
    // Asks the worker to end, wakes it and waits for it. Entries still queued stay queued.
    void stop();
    bool running() const { return thread_.joinable(); }

    // Applies at most one queued entry. Returns false when the queue was empty.
    bool CheckForNewEntry();

    // Applies one entry to the store; the caller must hold store.mutex.
    static void applyEntry(SummaryStore& store, const LogClass& entry, const Diagnostic& diagnostic);

    // The keys an entry is filed under.
    static QString labelKey(const QString& msg);    // first two characters of the third blank-separated field
    static QString modelKey(const QString& model);  // trimmed; "Unknown" when empty

private:
    void Event_Run();

    LogQueue& queue_;
    SummaryStore& store_;
    Diagnostic diagnostic_;
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};
