#pragma once
// What this run has not finished with, kept in a file of the data folder as it
// changes, so that a run that ends without a word (killed, a power cut) has it
// told of at the next start: the new files waiting in the watched folder, the
// recordings queued or being decoded (from the folder or File > Open), the
// deletions under way, and the lines of deletions that ended and were not said.
//
// One entry a file (two for a file queued twice), in one state at a time. The
// hand-over of a file from the watched folder to the queue, and the start of
// its deletion, change the state of its entry: one record, so at every moment
// the file is listed as the one or the other, never as neither.
//
// The file: a heading line, then one record a line, added as the changes come
// and flushed to the disk before they count as written; when it has grown well
// past what it holds, when nothing is left, and after a failure, the whole of
// it is written again beside it and renamed over it (regularfile::replaceWhole,
// its folder synced). A record ends in a checksum, so a line cut off by a power
// cut, or damaged, is known and said; names are escaped, so any name fits. A
// write that fails (a full disk, a read-only folder) leaves the file as it was;
// it is said once, tried again every second, and said again once it is written.
//
// Thread-safe: the changes may come from any thread and never wait on the disk;
// the journal's own thread writes them. waitWritten() and stop() wait for it.
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class RunJournal {
public:
    using Clock = std::chrono::steady_clock;

    enum class State : char {
        Arrived = 'a',   // waiting in the watched folder, not taken yet
        Queued = 'q',    // queued, or being decoded
        Deleting = 'd',  // decoded to its end, its deletion asked for
        Ended = 'e',     // its deletion ended; its lines not said yet
    };
    struct Entry {
        uint64_t id = 0;
        State state = State::Queued;
        uint64_t inode = 0;  // so that a file put in its place is not taken for it
        QString path;        // native
        QStringList lines;   // Ended: the lines to say
    };
    // What the journal has to tell, from its own thread.
    struct News {
        QStringList lines;        // to be said: its own failures, damaged lines
        std::vector<Entry> left;  // what an earlier run left: kept here until removed once told of
    };
    using Teller = std::function<void(News news)>;
    // A list an earlier version kept: "<inode> <path>" lines, each a file in `state`.
    struct OlderList {
        QString path;
        State state = State::Queued;
    };

    static constexpr std::chrono::milliseconds kRetryEvery{1000};
    // Past this size the file is written afresh once it holds more than twice what is left.
    static constexpr int64_t kCompactAbove = 64 * 1024;

    RunJournal();
    // Stops as stop() does, with WorkerThread's default wait.
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Keeps the journal at `path` from now on (once). First, on the journal's
    // thread, what an earlier run left there, and in `olderLists`, is carried
    // over into it, and then told of through `tell` (which is also told of the
    // journal's failures); the older lists are removed once that is written.
    void keepAt(const QString& path, const std::vector<OlderList>& olderLists, Teller tell);
    bool kept() const;
    // How long after a failed write it is tried again (tests, which cannot wait kRetryEvery).
    void setRetryEvery(std::chrono::milliseconds every);

    // A new entry; its id (never 0).
    uint64_t add(State state, const QString& nativePath, uint64_t inode);
    // The entry's new state; an id not (or no longer) listed is passed over, as is 0.
    void change(uint64_t id, State state);
    // The deletion ended with these lines, which are not said yet.
    void ended(uint64_t id, const QStringList& lines);
    void remove(uint64_t id);
    void remove(const std::vector<uint64_t>& ids);

    // Waits until every change made so far is on the disk, at most until
    // `deadline`: true when it is (or nothing is kept); false at once while the
    // file cannot be written.
    bool waitWritten(Clock::time_point deadline);
    // Writes what is left to write and ends the thread, or lets it go at
    // `deadline` (a hung data folder): false then. Later changes are not written.
    bool stop(Clock::time_point deadline);

    // Nothing left to do for now: what an earlier run left was told of, and
    // every change is written (or the file cannot be written).
    bool settled() const;
    // The entries now, oldest first.
    std::vector<Entry> entries() const;
    // What the journal at `path` holds, oldest first; its damaged lines, and a
    // last line cut off, in `damaged` (as lines to say).
    static std::vector<Entry> read(const QString& path, QStringList* damaged);

private:
    struct Core;
    std::shared_ptr<Core> core_;
    std::thread thread_;
    bool stopped_ = false;
};
