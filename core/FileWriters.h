#pragma once
// Whether a process on this machine still holds a file open for writing: a
// recording copied in by a writer that pauses keeps its size for a while, so a
// size that has stopped changing proves nothing while the writer is still there.
//
// The kernel answers first: a read lease cannot be taken on a file that any
// process has open for writing. Where no lease can be taken (a file of another
// user, a file system without leases) the open descriptors listed under /proc
// are read instead. Either way the writers found are named from /proc. Where
// neither can tell (another user's file, processes closed to this user), the
// answer is Unknown, never No.
//
// The calls open and stat the file: run them off the main thread, where a slow
// or hung file system can only hold up the caller.
#include <QString>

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
    bool onlyOpen = false;  // Yes only because the folder's notices show it open, perhaps to be read
};

// What the kernel's notices to a folder's watch tell of the writes to a file in
// it, whoever makes them: `unclosed` once it was written to and no descriptor
// that could write it was closed since; `known` where the file came into being
// in the folder while watched, so that no write to it went unseen; `opens`, the
// opens seen less the closes seen, this process's own descriptors left out.
// A notice does not say what an open is for, and the kernel merges a notice
// with a like one just before it that is not yet read, so `opens` is a hint:
// above 0, some process most likely has the file open (perhaps only to read
// it); below 0, notices were merged or the file was open before the watch.
struct SeenWrites {
    bool known = false;
    bool unclosed = false;
    int opens = 0;
};

// The writer named where only the notices show one.
QString unseenWriter();

// `looked` (a lease, /proc) with what the notices tell: a file written to and
// not closed since is held, whoever writes it. Where looking could not tell
// (another user's file), a file open by some process is held too, and one they
// saw every write, open and close of, and that nobody has open, is free.
Answer withSeenWrites(const Answer& looked, const SeenWrites& seen);

Answer openForWriting(const QString& path);

// A read lease kept on a descriptor of a regular file open for reading, from
// construction to destruction: while it is held, no process on this machine can
// open the file for writing or truncate it without first waiting for the holder
// to give the lease up, and the holder sees that it asked. So a file checked
// under the lease cannot gain a writer before the holder is done with it.
class ReadLease {
public:
    // Takes the lease on `fd`; answer() says whether a writer kept it from
    // being taken. Where no lease can be had, the descriptors under /proc are
    // read instead, and nothing is held.
    explicit ReadLease(int fd);
    ~ReadLease();
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    const Answer& answer() const { return answer_; }
    bool held() const { return held_; }
    // False once a process has asked to open the file for writing: the lease
    // is then being broken, and that process goes on as soon as it is given up.
    bool unbroken() const;

private:
    int fd_;
    bool held_ = false;
    Answer answer_;
};

// The writers of the file with this device and inode found among the descriptors
// under `procRoot` ("/proc" but in tests), described; empty when none is seen.
// `hidden`, when given, is set where a process's descriptors could not be read.
QString writersListed(unsigned long long device, unsigned long long inode,
                      const QString& procRoot = QStringLiteral("/proc"), bool* hidden = nullptr);

}  // namespace filewriters
