#pragma once
// One copy of the program per data folder. Two copies on the same folder would
// each overwrite the other's settings at quit and both decode the watched
// folder, logging every message twice.
//
// The lock is an flock() on a file in the maker's folder, held for the life of
// the object (the program's run). The kernel drops it when the process ends,
// however it ends, so a copy that crashed never blocks the next start. The file
// is opened close-on-exec: a program started from this one never inherits it.
// When the folder cannot be written and holds no lock file yet, no lock can be
// taken: the program then runs unlocked and says why.
#include <QString>

class InstanceLock {
public:
    enum class State {
        Held,           // this copy holds the lock
        HeldElsewhere,  // another process holds it: another copy is running
        NotLocked,      // no lock could be taken (see reason())
    };

    // Takes the lock on `folder`/kFileName without waiting, creating the folder
    // when it is missing. An empty folder (no data folder at all) gives NotLocked.
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    // The lock file's path (empty without a data folder).
    const QString& path() const { return path_; }
    // NotLocked: why, in words ("Permission denied").
    const QString& reason() const { return reason_; }

    // The text a second copy shows before it ends, and the one a copy that runs
    // unlocked reports.
    QString alreadyRunningText() const;
    QString notLockedText() const;

    static constexpr const char* kFileName = "VKQ Pexarin ACARS.lock";

private:
    QString folder_;
    QString path_;
    QString reason_;
    State state_ = State::NotLocked;
    int fd_ = -1;
};
