/*
 * Turns what is known of a file (the read-lease outcome, the openers /proc lists, the watched
 * folder's notices, its link count and size) into one verdict on who may hold it for writing, and
 * words that verdict for the pick-up and deletion messages. gather() stats the file, tries a lease
 * only where one can be taken, and reads /proc openers only when the lease was not taken. judge()
 * then tries the evidence from the most to the least certain and returns at the first that settles
 * the answer. The text functions switch on the verdict's hold and add its who, why or bound where
 * that hold carries one.
 */
#include "pipeline/FileHolders.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace holders {

namespace {

// Used wherever the lease or /proc could not name the holder, so every message words that case
// alike.
QString unseen() { return filewriters::unseenWriter(); }

// Plural for every count but 1: seconds(1) gives "1 second", while seconds(0) and seconds(5) give
// "0 seconds" and "5 seconds".
QString seconds(int n) { return QString::number(n) + (n == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds")); }

// Why the notices cannot tell whether another user's process writes the file.
QString whyNotKnown(const Evidence& e) {
    // The checks go in order and the first match gives the reason: no notices, then another name
    // (link count above 1 or otherNames), then lost notices, then a file not seen made. The last
    // line is reached only when the notices saw it made, lost nothing and it has one name.
    const QString noSight =
        QStringLiteral("no lease can be taken on it and the processes of other users cannot be looked into");
    if (!e.notices) return noSight + QStringLiteral(", and it is not in the watched folder");
    const watchedfolder::NoticeFacts& n = *e.notices;
    if (e.links > 1 || n.otherNames)
        return noSight + QStringLiteral(", and it has another name outside the watched folder, whose writes the "
                                        "folder's notices do not tell");
    if (n.lost) return noSight + QStringLiteral(", and some of the watched folder's notices were lost");
    if (!n.made)
        return noSight + QStringLiteral(", and the watched folder's notices did not see it made (it was there before "
                                        "watching began, came from another folder, or came while notices were lost)");
    return noSight + QStringLiteral(", and it came into the watched folder with content written elsewhere");
}

}  // namespace

// Order matters: a taken lease ends the question before /proc is consulted. Example: with lease
// NotPossible, no /proc writers and proc.hidden false, the result is None; with hidden true and
// notices showing writtenUnclosed, it is WrittenUnclosed with a 300-second bound.
Verdict judge(const Evidence& e, Use use) {
    // Starts as Unknown with a zero bound; each branch sets only the fields its hold uses.
    Verdict v;
    // The kernel's answer covers every process on this machine.
    if (e.lease == Evidence::Lease::Taken) {
        v.hold = Hold::None;
        return v;
    }
    // Checked before WriterHolds, so a refused lease is reported with the writer's name whenever
    // /proc found one; the unseen() text is used only when it did not.
    if (!e.proc.writers.isEmpty()) {
        v.hold = Hold::Writer;
        v.who = e.proc.writers.join(QStringLiteral(", "));
        return v;
    }
    if (e.lease == Evidence::Lease::WriterHolds) {
        v.hold = Hold::Writer;
        v.who = unseen();
        return v;
    }
    // No lease: where every process's descriptors could be read, they tell all.
    if (!e.proc.hidden) {
        v.hold = Hold::None;
        return v;
    }
    // Processes this user cannot see: the notices are all there is.
    if (e.notices) {
        const watchedfolder::NoticeFacts& n = *e.notices;
        // This applies at both uses, since merged or lost notices cannot turn a write without a
        // later close into something else; the bound matters only at pick-up.
        if (n.writtenUnclosed) {
            v.hold = Hold::WrittenUnclosed;
            v.boundSeconds = kNoticesAloneWaitSeconds;
            return v;
        }
        // An open may be one of the descriptors /proc shows (a reader of this user).
        if (n.openLast && e.proc.descriptors == 0) {
            v.hold = Hold::OpenUnseen;
            v.boundSeconds = kNoticesAloneWaitSeconds;
            return v;
        }
        // Held when notices were lost: whether it still is cannot be known. The
        // wait at pick-up gives it its bound; the deletion keeps it.
        if (use == Use::PickUp && n.heldBeforeLoss && e.proc.descriptors == 0) {
            v.hold = Hold::HeldBeforeLoss;
            v.boundSeconds = kNoticesAloneWaitSeconds;
            return v;
        }
    }
    // The notices saw the file made here, none were lost, it has one name, and it is either empty
    // or was written since it was made. Example: a non-empty file with links 2 fails this and
    // comes out Unknown with the other-name reason.
    const bool seenWhole = e.notices && e.notices->made && !e.notices->lost && !e.notices->otherNames &&
                           e.links == 1 && (e.size == 0 || e.notices->writtenSinceMade);
    if (!seenWhole) {
        v.hold = Hold::Unknown;
        v.why = whyNotKnown(e);
        return v;
    }
    // Made here, every write seen, closed after the last one, and no open left
    // since that a notice proves. Opens counted beyond the descriptors /proc
    // shows may be a writer that opened again as another process did (the two
    // notices merged): a hint the deletion heeds, which a reader that closed
    // never makes the pick-up wait for.
    if (use == Use::Deletion && e.notices->opens > e.proc.descriptors) {
        v.hold = Hold::MoreOpens;
        return v;
    }
    v.hold = Hold::None;
    return v;
}

// Any lease outcome other than Taken or WriterHolds becomes NotPossible. /proc is read only when
// the lease was not taken, because judge() returns on Taken before looking at proc.
Evidence gather(filewriters::ReadLease::Outcome lease, const struct stat& st,
                const std::optional<watchedfolder::NoticeFacts>& notices) {
    Evidence e;
    e.lease = lease == filewriters::ReadLease::Outcome::Taken         ? Evidence::Lease::Taken
              : lease == filewriters::ReadLease::Outcome::WriterHolds ? Evidence::Lease::WriterHolds
                                                                      : Evidence::Lease::NotPossible;
    e.links = uint64_t(st.st_nlink);
    e.size = uint64_t(st.st_size);
    e.notices = notices;
    if (e.lease != Evidence::Lease::Taken)
        e.proc = filewriters::openersListed(static_cast<unsigned long long>(st.st_dev),
                                            static_cast<unsigned long long>(st.st_ino));
    return e;
}

Evidence gather(const QString& path, const std::optional<watchedfolder::NoticeFacts>& notices) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // A path that is gone or is not a regular file gives evidence without the notices passed in,
    // so judge() has only a NotPossible lease and a hidden /proc to go by.
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Evidence e;
        e.proc.hidden = true;  // nothing to look at: nothing known
        return e;
    }
    filewriters::ReadLease::Outcome lease = filewriters::ReadLease::Outcome::NotPossible;
    // Only a file a lease can be taken on is opened: the open of another
    // user's file would be among the notices that are all there is of it.
    if (filewriters::leaseCanBeTaken(st)) {
        // Non-blocking, so a FIFO put there meanwhile is not waited on.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        // The lease object has its own scope, so it is destroyed, and the lease given up, before
        // the descriptor is closed. A failed open leaves the outcome NotPossible.
        if (fd >= 0) {
            {
                const filewriters::ReadLease taken(fd);  // given up at once
                lease = taken.outcome();
            }
            ::close(fd);
        }
    }
    return gather(lease, st, notices);
}

// Only the four holds that make the pick-up wait get a label; any other hold gives an empty
// string. Example: Writer with who "cp (process 4711)" and name "a.rec" gives "New file still
// being written by cp (process 4711): a.rec".
QString pickUpLabel(const Verdict& v, const QString& name) {
    switch (v.hold) {
    case Hold::Writer:
        return QStringLiteral("New file still being written by ") + v.who + QStringLiteral(": ") + name;
    case Hold::WrittenUnclosed:
        return QStringLiteral("New file still being written by ") + unseen() + QStringLiteral(": ") + name;
    case Hold::OpenUnseen:
        return QStringLiteral("New file still open in ") + unseen() + QStringLiteral(": ") + name;
    case Hold::HeldBeforeLoss:
        return QStringLiteral("New file perhaps still open in ") + unseen() + QStringLiteral(": ") + name;
    default:
        return {};
    }
}

// The row's text for the same four holds, without the file name; other holds give an empty string.
QString pickUpWhy(const Verdict& v) {
    switch (v.hold) {
    case Hold::Writer:
        return QStringLiteral("still being written by ") + v.who;
    case Hold::WrittenUnclosed:
        return QStringLiteral("written to by ") + unseen() + QStringLiteral(", not closed since");
    case Hold::OpenUnseen:
        return QStringLiteral("still open in ") + unseen();
    case Hold::HeldBeforeLoss:
        return QStringLiteral("perhaps still open in ") + unseen() + QStringLiteral(" (notices were lost)");
    default:
        return {};
    }
}

// The bound is added only for holds seen through the notices alone, whose wait ends once the file
// has not changed for boundSeconds. A Writer's end is seen by the lease or /proc, so its line has
// no bound. Example: boundSeconds 300 gives ", or once it has not changed for 300 seconds."; the
// cast drops any fraction.
QString pickUpLine(const Verdict& v, const QString& nativePath) {
    const QString bound = QStringLiteral(", or once it has not changed for ") +
                          QString::number(int64_t(v.boundSeconds)) + QStringLiteral(" seconds.");
    switch (v.hold) {
    case Hold::Writer:
        return nativePath + QStringLiteral(" is still being written by ") + v.who +
               QStringLiteral("; it is queued once it is closed.");
    case Hold::WrittenUnclosed:
        return nativePath + QStringLiteral(" was written to by ") + unseen() +
               QStringLiteral(" and has not been closed since; it is queued once it is closed") + bound;
    case Hold::OpenUnseen:
        return nativePath + QStringLiteral(" is open in ") + unseen() +
               QStringLiteral(", perhaps for writing; it is queued once it is closed") + bound;
    case Hold::HeldBeforeLoss:
        return nativePath + QStringLiteral(" was open in ") + unseen() +
               QStringLiteral(" when some of the watched folder's notices were lost, and whether it still is cannot "
                              "be known; it is queued once a close of it is seen") +
               bound;
    default:
        return {};
    }
}

// Said when a bounded wait ran out. Any hold but WrittenUnclosed and HeldBeforeLoss gets the
// still-open wording, which fits OpenUnseen, the remaining hold judge() bounds.
QString pickUpGivenUpLine(const Verdict& v, const QString& nativePath) {
    const QString asItIs = QStringLiteral(", but has not changed for ") + QString::number(int64_t(v.boundSeconds)) +
                           QStringLiteral(" seconds; it is queued as it is.");
    if (v.hold == Hold::WrittenUnclosed)
        return nativePath + QStringLiteral(" was written to by ") + unseen() +
               QStringLiteral(" and no close of it has been seen since") + asItIs;
    if (v.hold == Hold::HeldBeforeLoss)
        return nativePath + QStringLiteral(" was open in ") + unseen() +
               QStringLiteral(" when some of the watched folder's notices were lost, and no close of it has been seen "
                              "since") +
               asItIs;
    return nativePath + QStringLiteral(" is still open by ") + unseen() + asItIs;
}

// The holds a process that soon closes may also make, so the deletion waits and judges again
// rather than keeping the file at once.
bool mayEndSoon(const Verdict& v) { return v.hold == Hold::OpenUnseen || v.hold == Hold::MoreOpens; }

QString keptBecause(const Verdict& v, int waited) {
    // With no wait (waited 0 or less), or a hold not worth waiting on, this is the plain
    // keptBecause(). Example: OpenUnseen with waited 1 ends in ", 1 second after its deletion
    // began".
    if (waited <= 0 || !mayEndSoon(v)) return keptBecause(v);
    const QString after = seconds(waited) + QStringLiteral(" after its deletion began");
    if (v.hold == Hold::OpenUnseen)
        return QStringLiteral("it is still open, perhaps for writing, in ") + unseen() + QStringLiteral(", ") + after;
    return QStringLiteral("the watched folder's notices show it opened more often than closed, still ") + after +
           QStringLiteral(", so ") + unseen() +
           QStringLiteral(" may still hold it, perhaps for writing; delete it yourself once it is whole");
}

// Any hold but OpenUnseen gets the opens-and-closes wording, which fits MoreOpens, the other hold
// mayEndSoon() accepts. Example: waited 2 ends "within 2 seconds".
QString deletedOnceEnded(const Verdict& seen, int waited) {
    const QString within = seconds(waited);
    if (seen.hold == Hold::OpenUnseen)
        return QStringLiteral(": ") + unseen() + QStringLiteral(" had it open as its deletion began, and closed it within ") +
               within;
    return QStringLiteral(": the watched folder's notices showed it opened more often than closed as its deletion "
                          "began, and as often closed within ") +
           within;
}

// HeldBeforeLoss and None give an empty string: judge() returns HeldBeforeLoss only for
// Use::PickUp, and None keeps nothing.
QString keptBecause(const Verdict& v) {
    switch (v.hold) {
    case Hold::Writer:
        return QStringLiteral("it is still open for writing by ") + v.who;
    case Hold::WrittenUnclosed:
        return QStringLiteral("it was written to by ") + unseen() + QStringLiteral(" and has not been closed since");
    case Hold::OpenUnseen:
        return QStringLiteral("it is still open, perhaps for writing, in ") + unseen();
    case Hold::MoreOpens:
        return QStringLiteral("the watched folder's notices show it opened more often than closed, so ") + unseen() +
               QStringLiteral(" may still hold it, perhaps for writing; delete it yourself once it is whole");
    case Hold::Unknown:
        return QStringLiteral("whether a process still writes it cannot be known (") + v.why +
               QStringLiteral("); delete it yourself once it is whole");
    case Hold::HeldBeforeLoss:  // (at deletion, Unknown)
    case Hold::None:
        break;
    }
    return {};
}

}  // namespace holders
