#pragma once
// Deletes decoded recordings, on a thread of its own: a deletion looks at the
// file, renames it and unlinks it, and any of these may wait on a slow or hung
// file system, which must hold up nothing but this thread.
//
// Only the file that was decoded is ever deleted, and nothing else is lost
// whatever happens between the steps. A path names a file only until the next
// rename, so the file is first given a private name in its own folder (a rename
// that never replaces anything), the file under that name is checked, and only
// that name is unlinked. In steps:
//   1. The file must be the one whose decoding started, untouched since
//      (device, inode, size, modification and status change times). A file a
//      lease can be taken on is opened for it, and held open to the end.
//   2. Nobody may hold it for writing (a copy that paused is not finished):
//      FileHolders judges, from the lease (which also keeps any process from
//      opening it for writing unseen from now on), /proc and the watched
//      folder's notices. Where that cannot be known, the file is kept.
//   3. It is renamed to its private name (PrivateNames), without replacing
//      anything there. A crash between this step and the last leaves the file
//      under that name: it gets its name back at the next start (the witness
//      has the run's journal name its folder first) and at the next switch-on
//      of the watched folder.
//   4. The private name must still name the file checked, unchanged, its lease
//      unbroken and no hold come to it since. Otherwise what was renamed goes
//      back under its name.
//   5. The private name is unlinked; should that fail, the file goes back too.
// Every end says itself in one line, the file named and what became of it,
// handed back to the main thread through takeLines().
//
// Threading: request(), takeLines(), busy(), waitUntilDone(), stop() and the
// setters are called from one thread (the main thread); the deletions run on the
// deleter's own thread (a WorkerThread), started at the first request. stop()
// has it finish every deletion asked for by a deadline (the destructor's:
// kStopWait): a thread held up by a hung file system is left to end by itself
// (or with the process) rather than hold up the program's quit.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

#include <optional>
#include <vector>

#include "core/FileIdentity.h"
#include "pipeline/FolderNotices.h"
#include "pipeline/WorkerThread.h"

class RecordingDeleter {
public:
    // How a file is unlinked: ::unlink's contract (0, or -1 with errno set).
    using Remover = std::function<int(const char* path)>;
    // The points between the steps, where tests change the file system.
    enum class Step { Checked, Renamed };
    using StepHook = std::function<void(Step step, const QString& privatePath)>;
    // What the watched folder's notices tell of the file at `path` (none where
    // it is not in that folder). Called on the deleter's thread.
    using NoticesOf = std::function<std::optional<watchedfolder::NoticeFacts>(const QString& path)>;
    // What a deletion tells of itself, on the deleter's thread, so that a run
    // ended in its middle leaves a trace of it: just before the rename (which
    // may wait, a while, for that trace to be kept), and with the lines it ended
    // with, before they are handed back.
    struct Witness {
        std::function<void()> beforeRename;
        std::function<void(const QStringList& lines)> ended;
    };

    static constexpr std::chrono::seconds kStopWait{5};

    RecordingDeleter();
    ~RecordingDeleter();
    RecordingDeleter(const RecordingDeleter&) = delete;
    RecordingDeleter& operator=(const RecordingDeleter&) = delete;

    void setRemover(Remover remover);
    void setStepHook(StepHook hook);
    void setNoticesOf(NoticesOf noticesOf);

    // Deletes `path` when it is still `decoded`; `when` ends the line of a file
    // kept because it changed ("while it was decoded"). `tag` is given back by
    // takeLines() once the deletion ended.
    void request(const QString& path, const FileIdentity& decoded, const QString& when, uint64_t tag = 0,
                 Witness witness = {});
    // The lines of the deletions ended since the last call, in order; their tags in `endedTags`.
    QStringList takeLines(std::vector<uint64_t>* endedTags = nullptr);
    // A deletion is asked for or under way.
    bool busy() const;
    // Waits until no deletion is asked for or under way, at most `limit`; false
    // when one still is.
    bool waitUntilDone(std::chrono::milliseconds limit);
    bool waitUntilDone(WorkerThread::Clock::time_point deadline);
    // Ends the thread once the deletions asked for are done, or lets it go at
    // `deadline`; false then. Later requests are dropped.
    bool stop(WorkerThread::Clock::time_point deadline);
    // A line for each deletion that has not ended, saying where its file is
    // now. Empty when none is left.
    QStringList unfinished() const;

    // One deletion, on the calling thread.
    static QStringList deleteDecoded(const QString& path, const FileIdentity& decoded, const QString& when,
                                     const Remover& remover, const StepHook& hook = {},
                                     const NoticesOf& noticesOf = {});

private:
    struct Shared;  // what the thread and the deleter share; the thread keeps it alive
    std::shared_ptr<Shared> shared_;
    WorkerThread thread_;
};
