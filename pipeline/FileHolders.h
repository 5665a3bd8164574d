#pragma once
// Who holds a file open, perhaps to write it: the one answer both the watched
// folder's wait at pick-up and the deletion of a decoded recording go by.
//
// The evidence, from the most certain:
//   - the kernel's read lease, which only the file's owner can take: taken, no
//     process at all has the file open for writing; refused, one has;
//   - the descriptors under /proc: a writer found there is named; where every
//     process's descriptors could be read, none found means none;
//   - the watched folder's notices (NoticeFacts), the only sight of another
//     user's processes. Merged, lost or reordered notices cannot turn a file
//     written to and not closed since, nor a last notice that was an open; so
//     those hold the file. Nothing they tell proves that nobody holds it, but
//     a file they saw made in the folder, every write of it, and a close after
//     its last write, with one name and no notices lost, is taken for free;
//     the count of opens less closes is a hint, which only the deletion heeds.
//   - the file's names and size: a file with another name outside the folder,
//     or that came with content its notices did not see written, was written
//     where the notices cannot see.
// A reader of this user (its descriptors can be read) holds nothing.
//
// judge() is a pure function of the evidence; gather() collects it (it opens
// only files a lease can be taken on, so that the program's own opens are not
// among the notices of another user's file). Run gather() off the main thread.
#include <QString>
#include <cstdint>
#include <optional>

#include "core/FileWriters.h"
#include "pipeline/FolderNotices.h"

namespace holders {

struct Evidence {
    enum class Lease { Taken, WriterHolds, NotPossible };
    Lease lease = Lease::NotPossible;
    filewriters::Openers proc;                // looked at unless the lease was taken
    std::optional<watchedfolder::NoticeFacts> notices;  // none: not in the watched folder
    uint64_t links = 1;
    uint64_t size = 0;
};

// What the answer is for: a file waiting at pick-up, or a recording to delete.
enum class Use { PickUp, Deletion };

enum class Hold {
    None,             // nobody holds it for writing, as far as can be known
    Writer,           // a writer: `who` (from the lease or /proc)
    WrittenUnclosed,  // the notices: written to by a process this user cannot see, not closed since
    OpenUnseen,       // the notices: open now in a process this user cannot see, perhaps to write it
    MoreOpens,        // the notices: opened more often than closed (a hint; deletion only)
    HeldBeforeLoss,   // the notices: held when some were lost, whether still is not known (pick-up only;
                      // at deletion that is Unknown)
    Unknown,          // whether a process writes it cannot be known: `why`
};

struct Verdict {
    Hold hold = Hold::Unknown;
    QString who;  // Writer: "cp (process 4711)"
    QString why;  // Unknown: why it cannot be known
    // At pick-up, how long the file is waited for once it has stopped changing;
    // 0: for as long as the hold lasts (the lease or /proc see its end).
    double boundSeconds = 0;
    bool holds() const { return hold != Hold::None && hold != Hold::Unknown; }
};

// How long a hold the notices alone show is waited for at pick-up, after the
// file last changed: a writer this user cannot see may have closed without a
// notice (lost in an overflow, or a change made by path, as truncate does).
constexpr double kNoticesAloneWaitSeconds = 300;

Verdict judge(const Evidence& e, Use use);

// The evidence of the file at `path`, with what the folder's notices tell of it.
Evidence gather(const QString& path, const std::optional<watchedfolder::NoticeFacts>& notices);
// The same for a file whose lease the caller holds (the deletion) or could not take.
Evidence gather(filewriters::ReadLease::Outcome lease, const struct stat& st,
                const std::optional<watchedfolder::NoticeFacts>& notices);

// What is said of a file held. At pick-up: the monitor's label, the row's
// "why", and the line said once when the wait begins; when a bounded wait ends,
// the line that the file is taken as it is. At deletion: what follows
// "Kept file <path>: ".
QString pickUpLabel(const Verdict& v, const QString& name);
QString pickUpWhy(const Verdict& v);
QString pickUpLine(const Verdict& v, const QString& nativePath);
QString pickUpGivenUpLine(const Verdict& v, const QString& nativePath);
QString keptBecause(const Verdict& v);

// At deletion, a hold a reader may make too (an open only the notices show,
// opens counted beyond closes) is waited for, a while, and looked at again.
bool mayEndSoon(const Verdict& v);
// What follows "Kept file <path>: " when such a hold still held `waited`
// seconds after the deletion began (0: it was not waited for).
QString keptBecause(const Verdict& v, int waited);
// What follows "Deleted file <path>" when such a hold, seen as the deletion
// began, ended within `waited` seconds.
QString deletedOnceEnded(const Verdict& seen, int waited);

}  // namespace holders
