// Who holds a file: the answer the watched folder's wait and the deletion both
// go by, from the lease, /proc, the folder's notices and the file's names and
// size. The notices are given as the kernel delivers them, merged or lost.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <vector>

#include "pipeline/FileHolders.h"

namespace {

using holders::Evidence;
using holders::Hold;
using holders::Use;
using watchedfolder::NoticeFacts;

// Of another user's file: no lease, that user's processes closed to this one.
Evidence unseenProcesses(std::optional<NoticeFacts> notices, uint64_t size = 1000, uint64_t links = 1) {
    Evidence e;
    e.lease = Evidence::Lease::NotPossible;
    e.proc.hidden = true;
    e.notices = notices;
    e.size = size;
    e.links = links;
    return e;
}

NoticeFacts made(void (*change)(NoticeFacts&) = nullptr) {
    NoticeFacts f;
    f.made = f.writtenSinceMade = true;
    if (change) change(f);
    return f;
}

TEST(Holders, WhoHoldsAFile) {
    struct Case {
        const char* what;
        Evidence evidence;
        Hold atPickUp, atDeletion;
    };
    Evidence leaseTaken = unseenProcesses(made([](NoticeFacts& f) { f.writtenUnclosed = f.openLast = true; }));
    leaseTaken.lease = Evidence::Lease::Taken;  // its close lost, or cut short by path: the lease knows better
    Evidence writerSeen = unseenProcesses(std::nullopt);
    writerSeen.lease = Evidence::Lease::WriterHolds;
    writerSeen.proc.writers = QStringList{"cp (process 4711)"};
    Evidence writerUnseen = writerSeen;
    writerUnseen.proc.writers.clear();
    Evidence allSeen = unseenProcesses(std::nullopt);
    allSeen.proc.hidden = false;  // every process's descriptors read: none writes it
    Evidence ownReader = unseenProcesses(made([](NoticeFacts& f) { f.openLast = true, f.opens = 1; }));
    ownReader.proc.descriptors = 1;  // a reader of this user, which /proc shows
    const Case cases[] = {
        {"the lease taken", leaseTaken, Hold::None, Hold::None},
        {"a writer the lease and /proc show", writerSeen, Hold::Writer, Hold::Writer},
        {"a writer only the lease shows", writerUnseen, Hold::Writer, Hold::Writer},
        {"every process seen", allSeen, Hold::None, Hold::None},
        {"not in the watched folder", unseenProcesses(std::nullopt), Hold::Unknown, Hold::Unknown},
        {"written, not closed since", unseenProcesses(made([](NoticeFacts& f) { f.writtenUnclosed = true; })),
         Hold::WrittenUnclosed, Hold::WrittenUnclosed},
        {"opened last", unseenProcesses(made([](NoticeFacts& f) { f.openLast = true, f.opens = 1; })),
         Hold::OpenUnseen, Hold::OpenUnseen},
        {"opened last by this user's reader", ownReader, Hold::None, Hold::None},
        {"closed after its last write, opens counted beyond the closes",
         unseenProcesses(made([](NoticeFacts& f) { f.opens = 1; })), Hold::None, Hold::MoreOpens},
        {"made, written and closed in the folder", unseenProcesses(made()), Hold::None, Hold::None},
        {"empty, made in the folder", unseenProcesses(made([](NoticeFacts& f) { f.writtenSinceMade = false; }), 0),
         Hold::None, Hold::None},
        {"there before the watch", unseenProcesses(NoticeFacts{}), Hold::Unknown, Hold::Unknown},
        {"linked in with its content", unseenProcesses(made([](NoticeFacts& f) { f.writtenSinceMade = false; })),
         Hold::Unknown, Hold::Unknown},
        {"another name outside", unseenProcesses(made(), 1000, 2), Hold::Unknown, Hold::Unknown},
        {"another name seen before", unseenProcesses(made([](NoticeFacts& f) { f.otherNames = true; })),
         Hold::Unknown, Hold::Unknown},
        {"notices lost", unseenProcesses(made([](NoticeFacts& f) { f.made = false, f.lost = true; })), Hold::Unknown,
         Hold::Unknown},
        {"notices lost, written since", unseenProcesses(made([](NoticeFacts& f) {
             f.made = false, f.lost = true, f.writtenUnclosed = true;
         })),
         Hold::WrittenUnclosed, Hold::WrittenUnclosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const holders::Verdict pickUp = holders::judge(c.evidence, Use::PickUp);
        const holders::Verdict deletion = holders::judge(c.evidence, Use::Deletion);
        EXPECT_EQ(pickUp.hold, c.atPickUp);
        EXPECT_EQ(deletion.hold, c.atDeletion);
        // A hold only the notices show is waited for a bounded time; one the
        // lease or /proc show, as long as it lasts.
        const bool noticesAlone = pickUp.holds() && c.atPickUp != Hold::Writer;
        EXPECT_EQ(pickUp.boundSeconds, noticesAlone ? holders::kNoticesAloneWaitSeconds : 0.0);
    }
    // What the lines say.
    EXPECT_EQ(holders::keptBecause(holders::judge(writerSeen, Use::Deletion)),
              "it is still open for writing by cp (process 4711)");
    EXPECT_EQ(holders::keptBecause(holders::judge(unseenProcesses(made([](NoticeFacts& f) { f.openLast = true; })),
                                                  Use::Deletion)),
              "it is still open, perhaps for writing, in a process this user cannot see");
    EXPECT_EQ(holders::keptBecause(holders::judge(unseenProcesses(made(), 1000, 2), Use::Deletion)),
              "whether a process still writes it cannot be known (no lease can be taken on it and the processes of "
              "other users cannot be looked into, and it has another name outside the watched folder, whose writes "
              "the folder's notices do not tell); delete it yourself once it is whole");
}

// The notices as the kernel gives them, one after another, into the ledger;
// what it then tells. The kernel merges a notice with a like one just before it
// that is not yet read: such runs come here as one.
TEST(Holders, TheNoticesOfAFileAsTheyCome) {
    struct Case {
        const char* what;
        std::vector<uint32_t> notices;  // 0: the queue overflowed here
        Hold atPickUp, atDeletion;
    };
    const uint32_t C = IN_CREATE, O = IN_OPEN, M = IN_MODIFY, W = IN_CLOSE_WRITE, R = IN_CLOSE_NOWRITE;
    const Case cases[] = {
        {"a copy made, written and closed", {C, O, M, W}, Hold::None, Hold::None},
        {"a writer pausing, holding it", {C, O, M}, Hold::WrittenUnclosed, Hold::WrittenUnclosed},
        // A recorder opening it again to append, its open merged with another's.
        {"a writer opening it again", {C, O, M, W, O}, Hold::OpenUnseen, Hold::OpenUnseen},
        // A reader holding it when it was looked at, then closing just after
        // another process's close (the two merged): it holds nothing any more.
        {"a reader closing, its close merged", {C, O, M, W, O, O, R}, Hold::None, Hold::MoreOpens},
        {"a reader opening and closing", {C, O, M, W, O, R}, Hold::None, Hold::None},
        {"a reader still reading while a writer writes", {C, O, M, O, R}, Hold::WrittenUnclosed,
         Hold::WrittenUnclosed},
        // Its close lost in an overflow: not known. The wait at pick-up is
        // bounded; the deletion keeps it.
        {"its close lost", {C, O, M, 0}, Hold::HeldBeforeLoss, Hold::Unknown},
        {"a close after the loss", {C, O, M, 0, W}, Hold::Unknown, Hold::Unknown},
        {"closed before the loss", {C, O, M, W, 0}, Hold::Unknown, Hold::Unknown},
        {"written again after the loss", {C, O, M, W, 0, O, M}, Hold::WrittenUnclosed, Hold::WrittenUnclosed},
        {"linked in from elsewhere", {C}, Hold::Unknown, Hold::Unknown},
        {"there before the watch, opened and closed", {O, R}, Hold::Unknown, Hold::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watchedfolder::NoticeLedger ledger;
        for (const uint32_t mask : c.notices) {
            if (mask == 0)
                ledger.lost();
            else
                ledger.take(mask, 0, "rec.wav");
        }
        ledger.endOfRead();
        const Evidence e = unseenProcesses(ledger.facts("rec.wav"));
        EXPECT_EQ(holders::judge(e, Use::PickUp).hold, c.atPickUp);
        EXPECT_EQ(holders::judge(e, Use::Deletion).hold, c.atDeletion);
    }
}

// A rename within the folder carries what was told, also when a read ends
// between its two notices; one from outside brings nothing known.
TEST(Holders, WhatWasToldGoesWithARename) {
    watchedfolder::NoticeLedger ledger;
    for (const uint32_t mask : {uint32_t(IN_CREATE), uint32_t(IN_OPEN), uint32_t(IN_MODIFY), uint32_t(IN_CLOSE_WRITE)})
        ledger.take(mask, 0, ".rec.wav.part");
    ledger.take(IN_MOVED_FROM, 7, ".rec.wav.part");
    ledger.endOfRead();
    ledger.take(IN_MOVED_TO, 7, "rec.wav");
    ledger.endOfRead();
    EXPECT_EQ(holders::judge(unseenProcesses(ledger.facts("rec.wav")), Use::Deletion).hold, Hold::None);
    EXPECT_FALSE(ledger.facts(".rec.wav.part").made);

    ledger.take(IN_MOVED_TO, 8, "in.wav");  // from another folder
    EXPECT_EQ(holders::judge(unseenProcesses(ledger.facts("in.wav")), Use::Deletion).hold, Hold::Unknown);
    ledger.take(IN_MOVED_FROM, 9, "rec.wav");  // out of the folder: forgotten after two reads
    ledger.endOfRead();
    ledger.endOfRead();
    ledger.take(IN_MOVED_TO, 9, "back.wav");
    EXPECT_EQ(holders::judge(unseenProcesses(ledger.facts("back.wav")), Use::Deletion).hold, Hold::Unknown);
}

}  // namespace
