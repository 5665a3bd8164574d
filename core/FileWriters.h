#pragma once
// What this machine can tell of the processes that hold a file open: a
// recording copied in by a writer that pauses keeps its size for a while, so a
// size that has stopped changing proves nothing while the writer is still there.
//
// Two sources answer for certain, where they can be had. The kernel: a read
// lease cannot be taken on a file that any process has open for writing, and
// only the file's owner may take one. And the descriptors listed under /proc,
// where every process's can be read (another user's are closed to this one).
// What neither can see is left to the caller (the watched folder's notices).
//
// The calls open and stat the file: run them off the main thread, where a slow
// or hung file system can only hold up the caller.
#include <QString>
#include <QStringList>

struct stat;

namespace filewriters {

enum class Writing {
    No,       // no process on this machine has it open for writing
    Yes,      // one has; `who` names it where it can be seen
    Unknown,  // it could not be looked at (missing, unreadable, not a regular file), or
              // the processes that might write it cannot be seen (another user's file)
};

struct Answer {
    Writing writing = Writing::Unknown;
    QString who;  // "cp (process 4711)", or what is known of it; for Unknown, why
};

// The descriptors open on one file, as /proc shows them.
struct Openers {
    QStringList writers;  // "cp (process 4711)", each process once
    int descriptors = 0;  // descriptors seen open on the file, for writing or not
    bool hidden = false;  // some process's descriptors could not be read
};

// The descriptors open on the file with this device and inode among those under
// `procRoot` ("/proc" but in tests).
Openers openersListed(unsigned long long device, unsigned long long inode,
                      const QString& procRoot = QStringLiteral("/proc"));
// The same, its writers described ("cp (process 4711), rsync (process 12)");
// empty when none is seen. `hidden`, when given, is set where a process's
// descriptors could not be read.
QString writersListed(unsigned long long device, unsigned long long inode,
                      const QString& procRoot = QStringLiteral("/proc"), bool* hidden = nullptr);

// The writer named where the kernel or the folder's notices show one and /proc does not.
QString unseenWriter();

// Whether this process may take a lease on the file `st` describes: it must be
// the file's owner, or hold the power to lease any file.
bool leaseCanBeTaken(const struct stat& st);

// A read lease kept on a descriptor of a regular file open for reading, from
// construction to destruction: while it is held, no process on this machine can
// open the file for writing or truncate it without first waiting for the holder
// to give the lease up, and the holder sees that it asked. So a file checked
// under the lease cannot gain a writer before the holder is done with it.
class ReadLease {
public:
    enum class Outcome {
        Taken,        // held: no process has the file open for writing
        WriterHolds,  // refused: some process has it open for writing
        NotPossible,  // not this user's file, a file system without leases, not a regular file
    };
    explicit ReadLease(int fd);
    ~ReadLease();
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    Outcome outcome() const { return outcome_; }
    bool held() const { return outcome_ == Outcome::Taken; }
    // False once a process has asked to open the file for writing: the lease
    // is then being broken, and that process goes on as soon as it is given up.
    bool unbroken() const;

private:
    int fd_;
    Outcome outcome_ = Outcome::NotPossible;
};

// Whether a process on this machine holds the file at `path` open for writing,
// as far as the lease and /proc can tell.
Answer openForWriting(const QString& path);

}  // namespace filewriters
