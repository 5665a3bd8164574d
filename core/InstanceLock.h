#pragma once
// One copy of the program per data folder. Two copies on the same folder would
// each overwrite the other's settings at quit and both decode the watched
// folder, logging every message twice.
//
// Locks held for the life of the object (the program's run), all dropped by
// the kernel when the process ends, however it ends, so a copy that crashed
// never blocks the next start:
// - two names: abstract unix sockets, one named after the folder's full path
//   as this process sees paths (its mount namespace and root included), one
//   after the folder's device and inode. They live in no folder, so nothing
//   done to the lock file or the data folder (deleted, replaced, made again)
//   frees the first; the second holds the folder whichever path or mount
//   namespace reaches it. Two copies in separate mount namespaces that share a
//   network namespace (containers on the host's network), each with its own
//   folder at the same path, hold different names;
// - an flock() on a file in the folder, which also holds where two paths lead
//   to the same folder (a bind mount, another machine's view of a shared
//   folder). The running copy checks now and then that the file at the path is
//   still the one it holds (keep()) and makes and locks it again when not.
// Both are closed on exec: a program started from this one never inherits them.
// When the folder cannot be written and holds no lock file yet, the name alone
// holds the folder, and the program says what it lacks.
#include <QString>
#include <optional>
#include <sys/types.h>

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
    // NotLocked, or Held without the lock file: why, in words ("Permission denied").
    const QString& reason() const { return reason_; }

    // Held: checks that the lock file at path() is still the one locked, and
    // when it was deleted or replaced, makes it again and locks it. Returns a
    // line for the Debug tab when something was found (said once per change).
    std::optional<QString> keep();

    // The text a second copy shows before it ends, and the one a copy that runs
    // unlocked reports.
    QString alreadyRunningText() const;
    QString notLockedText() const;
    // Held by the name alone (the lock file could not be made): the line the
    // program reports.
    std::optional<QString> partialText() const;

    static constexpr const char* kFileName = "VKQ Pexarin ACARS.lock";

private:
    QString folder_;
    QString path_;
    QString reason_;
    State state_ = State::NotLocked;
    int fd_ = -1;      // the locked file
    int nameFd_ = -1;      // the socket bound to the folder's path
    int identityFd_ = -1;  // the socket bound to the folder's device and inode
    dev_t identityDev_ = 0;
    ino_t identityIno_ = 0;
    bool lostSaid_ = false;
    // Names the folder now at the path by its identity, when it is another.
    void followFolderIdentity();
};
