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
//   1. The file is opened and must be the one whose decoding started, untouched
//      since (device, inode, size, modification and status change times).
//   2. A read lease is taken on it: no process on this machine may hold it open
//      for writing (a copy that paused is not finished), and none can open it
//      for writing from now on without this thread seeing it ask.
//   3. It is renamed to the private name, without replacing anything there:
//      "." + its name + ".vkq-deleting-" + six letters or digits (its name left
//      out where that would be too long). A crash between this step and the
//      last leaves the file under that name.
//   4. The private name must still name the opened file, unchanged, its lease
//      unbroken. Otherwise what was renamed goes back under its name.
//   5. The private name is unlinked; should that fail, the file goes back too.
// Every end says itself in one line (two with the system's error), handed back
// to the main thread through takeLines().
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

#include "core/FileIdentity.h"
#include "core/FileWriters.h"
#include "pipeline/WorkerThread.h"

class RecordingDeleter {
public:
    // How a file is unlinked: ::unlink's contract (0, or -1 with errno set).
    using Remover = std::function<int(const char* path)>;
    // The points between the steps, where tests change the file system.
    enum class Step { Checked, Renamed };
    using StepHook = std::function<void(Step step, const QString& privatePath)>;
    // Whether a process still writes the file at `path`, given what its lease
    // (or /proc) told: the watched folder's notices of writes and closes know
    // more of the files that came into it while watched. Called on the
    // deleter's thread with the deleter's own descriptor open on the file.
    using WriterCheck = std::function<filewriters::Answer(const QString& path, const filewriters::Answer& looked)>;

    static constexpr std::chrono::seconds kStopWait{5};

    RecordingDeleter();
    ~RecordingDeleter();
    RecordingDeleter(const RecordingDeleter&) = delete;
    RecordingDeleter& operator=(const RecordingDeleter&) = delete;

    void setRemover(Remover remover);
    void setStepHook(StepHook hook);
    void setWriterCheck(WriterCheck check);

    // Deletes `path` when it is still `decoded`; `when` ends the line of a file
    // kept because it changed ("while it was decoded").
    void request(const QString& path, const FileIdentity& decoded, const QString& when);
    // The lines of the deletions ended since the last call, in order.
    QStringList takeLines();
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

    // A name this deleter gives a file it is deleting ("." + name +
    // ".vkq-deleting-" + six letters or digits, or the mark alone where the name
    // would be too long): the watched folder passes such names over.
    static bool isPrivateName(const QString& fileName);
    // The name a file had before it was given the private name `fileName`;
    // empty where the private name does not hold it (the mark alone).
    static QString nameBefore(const QString& privateName);

    // One deletion, on the calling thread.
    static QStringList deleteDecoded(const QString& path, const FileIdentity& decoded, const QString& when,
                                     const Remover& remover, const StepHook& hook = {},
                                     const WriterCheck& writerCheck = {});

private:
    struct Shared;  // what the thread and the deleter share; the thread keeps it alive
    std::shared_ptr<Shared> shared_;
    WorkerThread thread_;
};
