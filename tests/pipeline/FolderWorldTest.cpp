// The watched folder driven as the world does, from fixed seeds: each test
// checks one of what must always hold (see FolderWorld.h) over the same runs.
// Then short sequences, one test for each family of operations, each sequence
// a way the world and the program's steps overlap. bench_folder_world runs as
// many other seeds as asked.
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "FolderWorld.h"

namespace {

struct SeedRun {
    uint64_t seed = 0;
    bool deleteAfter = false;
    folderworld::Outcome outcome;
};

constexpr int kOperations = 40;
// Seeds whose runs, between them, carry out every kind of operation and kill
// the program at every point of its work (deletion after decoding on at the
// start for the odd ones); a program that loses what a kill leaves, or lists
// nothing of what it cannot write, fails them.
constexpr uint64_t kSeeds[] = {16, 116, 122, 171, 189, 284};

// The runs are made once, at the first test that asks, and only read afterwards:
// the same seeds give the same runs whichever test comes first.
const std::vector<SeedRun>& fixedSeedRuns() {
    static const std::vector<SeedRun> runs = [] {
        std::vector<SeedRun> out;
        for (const uint64_t seed : kSeeds) {
            SeedRun r;
            r.seed = seed;
            r.deleteAfter = seed % 2 == 1;
            r.outcome = folderworld::run(folderworld::generate(seed, kOperations), QDir::tempPath(), r.deleteAfter);
            out.push_back(std::move(r));
        }
        for (const QString& note : out.front().outcome.notes) std::printf("note: %s\n", qPrintable(note));
        // Queued while a writer the program cannot see held them: allowed, and said.
        for (const SeedRun& r : out)
            for (const QString& e : r.outcome.exempted)
                std::printf("seed %llu, exempted: %s\n", static_cast<unsigned long long>(r.seed), qPrintable(e));
        return out;
    }();
    return runs;
}

// Every failure of `invariant` in the fixed runs, with the seed and its operations.
void expectHolds(const QString& invariant) {
    int brokenRuns = 0;
    for (const SeedRun& r : fixedSeedRuns()) {
        QStringList broken;
        for (const folderworld::Failure& f : r.outcome.failures)
            if (f.invariant == invariant) broken << QStringLiteral("step %1: %2").arg(f.step).arg(f.what);
        if (broken.isEmpty()) continue;
        ++brokenRuns;
        const std::string report = "seed " + std::to_string(r.seed) + " (deletion after decoding " +
                                   (r.deleteAfter ? "on" : "off") + "), " + invariant.toStdString() + ":\n" +
                                   broken.join('\n').toStdString() + "\noperations:\n" +
                                   r.outcome.steps.join('\n').toStdString();
        ADD_FAILURE() << report;
    }
    EXPECT_EQ(brokenRuns, 0);
}

// The fixed runs carry out each kind of operation at least once (not only
// find nothing to do it to), kill the program at each point of its work, and
// carry out every operation asked for.
TEST(FolderWorld, TheFixedRunsCarryOutEveryKindOfOperation) {
    int operations = 0;
    QSet<QString> done, killedAt;
    for (const SeedRun& r : fixedSeedRuns()) {
        operations += r.outcome.operations;
        for (const folderworld::Failure& f : r.outcome.failures)
            EXPECT_NE(f.invariant, "setup") << f.what.toStdString();
        for (const QString& step : r.outcome.steps) {
            QStringList words = step.split(u' ');
            if (words.size() >= 3 && words[1] == QLatin1String("+")) words.removeAt(1);  // (in the same second)
            if (words.size() >= 2 && !step.contains(QLatin1String(": no ")) && !step.contains(QLatin1String(": nothing")) &&
                !step.contains(QLatin1String(" is away")) && !step.contains(QLatin1String("(failed)")) &&
                !step.contains(QLatin1String(", killed then"))) {
                done.insert(words[1].section(u':', 0, 0));
                if (words[1] == QLatin1String("kill") && words.size() >= 3) killedAt.insert(words[2].section(u',', 0, 0));
            }
        }
    }
    EXPECT_EQ(operations, int(std::size(kSeeds)) * kOperations);
    for (int k = 0; k <= int(folderworld::Kind::Tick); ++k) {
        // (a file system of its own for the data folder needs root)
        if (folderworld::Kind(k) == folderworld::Kind::DataFolderFull && ::geteuid() != 0) continue;
        EXPECT_TRUE(done.contains(folderworld::kindName(folderworld::Kind(k))))
            << folderworld::kindName(folderworld::Kind(k)).toStdString() << " never carried out";
    }
    for (const char* point : {"between-seconds", "after-a-look", "after-a-look-and-a-tick", "in-a-look",
                              "in-a-decoding", "between-rename-and-unlink", "after-unlink"})
        EXPECT_TRUE(killedAt.contains(QLatin1String(point))) << "never killed " << point;
}

TEST(FolderWorld, EachRecordingThatArrivedWholeIsQueuedOnce) { expectHolds(QStringLiteral("queued once")); }

TEST(FolderWorld, NothingPresentAtTheSwitchOnIsTaken) { expectHolds(QStringLiteral("not at switch-on")); }

TEST(FolderWorld, NoLineAboutAFileNothingHappenedTo) { expectHolds(QStringLiteral("no idle line")); }

TEST(FolderWorld, NothingIsDeletedThatWasNotDecodedWholeOrIsHeld) { expectHolds(QStringLiteral("safe deletion")); }

TEST(FolderWorld, EveryFateIsSaidAndOnStandardErrorToo) { expectHolds(QStringLiteral("fates said")); }

TEST(FolderWorld, NothingIsDecodedTwice) { expectHolds(QStringLiteral("decoded once")); }

TEST(FolderWorld, EveryWaitEnds) { expectHolds(QStringLiteral("bounded wait")); }

TEST(FolderWorld, EveryLineAboutAnOpenFileIsTrue) { expectHolds(QStringLiteral("true lines")); }

TEST(FolderWorld, WhatTheSwitchOffNamesIsWhatIsLeft) { expectHolds(QStringLiteral("named is left")); }

TEST(FolderWorld, AfterAKillTheNextStartNamesWhatWasNotDecodedOnce) { expectHolds(QStringLiteral("named after a kill")); }

TEST(FolderWorld, AListThatCannotBeWrittenIsSaid) { expectHolds(QStringLiteral("lists kept")); }

TEST(FolderWorld, NothingIsLeftOpenOnceTheProgramIsGone) { expectHolds(QStringLiteral("nothing left open")); }

}  // namespace

namespace {

using folderworld::Kind;
using folderworld::Op;

std::vector<Op> ticks(int n) { return std::vector<Op>(size_t(n), Op{Kind::Tick}); }

std::vector<Op> operator+(std::vector<Op> a, const std::vector<Op>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ShortCase {
    const char* what;
    bool deleteAfter;
    std::vector<Op> ops;
};

// Short sequences, each of which once broke what must hold: every invariant
// holds after each. (A recording "copied at once" is Create with a = 0.)
std::vector<ShortCase> shortCases() {
    const Op copied{Kind::Create, 0, 0};
    return {
        {"another folder chosen while watching: its files are left alone and nothing is said of them", true,
         {{Kind::ChooseOther}}},
        {"a file waiting at switch-off is named", false, {copied, {Kind::SwitchOffOn, 0}}},
        {"a file waiting when another folder is chosen is named", false, {copied, {Kind::ChooseOther}}},
        {"the kernel's queue overflows after a recording was taken: nothing is said of it", false,
         std::vector<Op>{copied} + ticks(4) + std::vector<Op>{{Kind::Overflow}} + ticks(3)},
        {"the folder moved away and back after a recording was taken: nothing is said of it", false,
         std::vector<Op>{copied} + ticks(4) + std::vector<Op>{{Kind::MoveAwayAndBack}} + ticks(3)},
        {"a deletion refused puts the file back: nothing is said of it as a new file", true,
         std::vector<Op>{{Kind::FailDeletions}, copied} + ticks(6)},
        {"a copy under a hidden name renamed: nothing is said of the hidden name", false,
         std::vector<Op>{{Kind::HiddenThenRename}} + ticks(5)},
        {"a hidden name renamed just before the folder is moved away and back: nothing is said of the hidden name",
         false, std::vector<Op>{{Kind::HiddenThenRename}, {Kind::MoveAwayAndBack}} + ticks(5)},
        {"the same, then another folder chosen before the folder is looked at again: the file is named", false,
         {{Kind::HiddenThenRename}, {Kind::MoveAwayAndBack}, {Kind::ChooseOther}}},
        // (as root; otherwise the writer is of this user, and seen)
        {"a writer of another user makes a file just after the folder came back, before it is watched again, and "
         "pauses: whether it still writes cannot be known, so the file is kept, not deleted",
         true, std::vector<Op>{{Kind::MoveAwayAndBack}, {Kind::Create, 3, 4}} + ticks(6)},
        {"a writer of another user opens a whole file that waits, without writing: it is waited for, not deleted", true,
         std::vector<Op>{{Kind::Create, 2, 4}, {Kind::Finish, 0}, {Kind::Hold, 2, 1}} + ticks(5)},
        {"the same, and the kernel's queue overflows: it is waited for, not deleted", true,
         std::vector<Op>{{Kind::Create, 2, 4}, {Kind::Finish, 0}, {Kind::Hold, 2, 1}, {Kind::Overflow}} + ticks(4)},
    };
}

// Every invariant holds after each of `cases`.
void expectCasesHold(const std::vector<ShortCase>& cases) {
    for (const ShortCase& c : cases) {
        const folderworld::Outcome o = folderworld::run(c.ops, QDir::tempPath(), c.deleteAfter);
        if (qEnvironmentVariableIsSet("FOLDERWORLD_VERBOSE"))
            std::printf("%s\n%s\n%s\n", c.what, qPrintable(o.steps.join('\n')), qPrintable(o.lines.join('\n')));
        // What no program can see, allowed: said.
        for (const QString& e : o.exempted) std::printf("%s, exempted: %s\n", c.what, qPrintable(e));
        if (o.failures.empty()) continue;
        QString report = QString::fromUtf8(c.what) + QStringLiteral(":\n");
        for (const folderworld::Failure& f : o.failures)
            report += QStringLiteral("  %1, step %2: %3\n").arg(f.invariant).arg(f.step).arg(f.what);
        report += o.steps.join('\n');
        ADD_FAILURE() << report.toStdString();
    }
}

TEST(FolderWorld, ShortSequencesThatOnceBrokeItHold) { expectCasesHold(shortCases()); }

// ---- one test for each family of operations that overlap the program ----
// (As root the writers and readers called another user's are of user nobody;
// otherwise they are of this user, whom the program sees.)

// A recording of another user's recorder, written while watched and closed:
// Create a = 2 (a WAV held open while written), b = 4 (another user's), 3 parts.
const Op kOthersRecording{Kind::Create, 2, 4};
const Op kOwnRecording{Kind::Create, 2, 0};
const Op kCopied{Kind::Create, 0, 0};
const Op kFinish{Kind::Finish, 0, 0};
Op quick(Op op) {
    op.quick = true;
    return op;
}

TEST(FolderWorldOps, WavWithSamplesPastItsStatedEnd) {
    std::vector<ShortCase> cases;
    const char* const layouts[] = {"its data chunk states half its samples, the rest trailing", "two data chunks",
                                   "a data chunk, a JUNK chunk, then samples",
                                   "RF64 whose ds64 states half its samples, then a LIST chunk",
                                   "its samples whole, then a LIST chunk (decoded whole and deleted)"};
    for (uint32_t layout = 0; layout < 5; ++layout)
        cases.push_back({layouts[layout], true, std::vector<Op>{{Kind::OddWav, layout, 0}} + ticks(6)});
    expectCasesHold(cases);
}

TEST(FolderWorldOps, SecondOpenerBesideAWriter) {
    expectCasesHold({
        {"a recorder reopens its finished file to append, and a reader of this user opens and closes it right after",
         true, std::vector<Op>{kOthersRecording, kFinish, {Kind::SecondOpener, 0, 2}} + ticks(6)},
        {"the same with a reader of another user", true,
         std::vector<Op>{kOthersRecording, kFinish, {Kind::SecondOpener, 0, 3}} + ticks(6)},
        {"the same with this user's recorder", true,
         std::vector<Op>{kOwnRecording, kFinish, {Kind::SecondOpener, 0, 3}} + ticks(6)},
        // (Hold a = 2 is the recording; b = 7: another user's, 5 steps, no part written)
        {"another user's recorder reopens its finished file, and after a look another user's reader opens and closes "
         "it: the open counted beyond the closes keeps it at its deletion",
         true, std::vector<Op>{kOthersRecording, kFinish, {Kind::Hold, 2, 7}, {Kind::ReaderHolds, 0, 1}} + ticks(6)},
    });
}

TEST(FolderWorldOps, ReaderThatHoldsThenCloses) {
    expectCasesHold({
        {"another user's reader holds a finished recording past the look that would take it, then closes it: the "
         "file is taken within a few looks of the close",
         true, std::vector<Op>{kOthersRecording, kFinish, {Kind::ReaderHolds, 0, 5}} + ticks(10)},
        {"the same with a reader of this user", true,
         std::vector<Op>{kOthersRecording, kFinish, {Kind::ReaderHolds, 0, 4}} + ticks(10)},
        {"the same on this user's recording", true,
         std::vector<Op>{kOwnRecording, kFinish, {Kind::ReaderHolds, 0, 5}} + ticks(10)},
    });
}

TEST(FolderWorldOps, HardLinkIn) {
    // LinkIn a: odd a raw file, even a WAV; a / 2 odd: only its first part written before the link.
    expectCasesHold({
        {"another user writes a raw recording elsewhere, links it in and holds it", true,
         std::vector<Op>{{Kind::LinkIn, 1, 4}} + ticks(6)},
        {"the same with a WAV", true, std::vector<Op>{{Kind::LinkIn, 0, 4}} + ticks(6)},
        {"the same with the first part of a raw recording, the rest written later", true,
         std::vector<Op>{{Kind::LinkIn, 3, 4}} + ticks(6) + std::vector<Op>{kFinish} + ticks(4)},
        {"the same with the first part of a WAV", true,
         std::vector<Op>{{Kind::LinkIn, 2, 4}} + ticks(6) + std::vector<Op>{kFinish} + ticks(4)},
        {"this user writes a raw recording elsewhere, links it in and holds it", true,
         std::vector<Op>{{Kind::LinkIn, 1, 0}} + ticks(6)},
    });
}

TEST(FolderWorldOps, CloseLostInAnOverflow) {
    expectCasesHold({
        {"this user's writer finishes its file and closes it as the kernel's queue of notices overflows", true,
         std::vector<Op>{kOwnRecording, {Kind::CloseInOverflow}} + ticks(8)},
        {"the same with another user's writer", true, std::vector<Op>{kOthersRecording, {Kind::CloseInOverflow}} + ticks(8)},
        {"a copied recording truncated by path to its own length", true,
         std::vector<Op>{kCopied, {Kind::Truncate}} + ticks(8)},
        {"another user's recording truncated by path by its owner", true,
         std::vector<Op>{kOthersRecording, kFinish, {Kind::Truncate}} + ticks(8)},
    });
}

TEST(FolderWorldOps, WriterOpensItAsItsDeletionStarts) {
    expectCasesHold({
        {"another user's recorder reopens its decoded file to append just as the deletion opens it", true,
         std::vector<Op>{kOthersRecording, kFinish, {Kind::OpenAtDeletion, 0, 2}} + ticks(8)},
        {"this user's recorder does the same", true,
         std::vector<Op>{kOwnRecording, kFinish, {Kind::OpenAtDeletion, 0, 2}} + ticks(8)},
    });
}

TEST(FolderWorldOps, SwitchOffDuringASlowLook) {
    expectCasesHold({
        {"monitoring switched off while the look that would take a copied recording waits in its test open", true,
         std::vector<Op>{kCopied, {Kind::SlowLookSwitchOff}} + ticks(4)},
        {"the same with deletion after decoding off", false, std::vector<Op>{kCopied, {Kind::SlowLookSwitchOff}} + ticks(4)},
    });
}

TEST(FolderWorldOps, TheSwitchOffNamesWhatIsLeft) {
    expectCasesHold({
        {"a recording copied in as the kernel's queue of notices overflows, then monitoring switched off in the same "
         "second",
         false, std::vector<Op>{{Kind::Overflow}, quick(kCopied), quick({Kind::SwitchOffOn})} + ticks(4)},
        {"the same, then another folder chosen", false,
         std::vector<Op>{{Kind::Overflow}, quick(kCopied), quick({Kind::ChooseOther})} + ticks(4)},
        {"a copy under a hidden name renamed, then monitoring switched off in the same second", false,
         std::vector<Op>{{Kind::HiddenThenRename}, quick({Kind::SwitchOffOn})} + ticks(4)},
        {"the kernel's queue of notices overflowed, then monitoring switched off in the same second", false,
         std::vector<Op>{{Kind::Overflow}, quick({Kind::SwitchOffOn})} + ticks(4)},
    });
}

// A kill (a: where, see Kind::Kill; b: 1 starts again watching, 0 not, watching a step later).
Op kill(uint32_t point, uint32_t watchingAgain = 1) { return Op{Kind::Kill, point, watchingAgain}; }
enum KillPoint : uint32_t {
    kBetweenSeconds,
    kAfterALook,
    kAfterALookAndATick,
    kInALook,
    kInADecoding,
    kBetweenRenameAndUnlink,
    kAfterUnlink
};

TEST(FolderWorldOps, KillAndStartAgain) {
    // A recording copied in is taken at the fourth look after it came: the
    // look of a kill that comes in the same second as the third tick after it.
    const std::vector<Op> copiedAndWaited = std::vector<Op>{kCopied} + ticks(3);
    expectCasesHold({
        {"a recording copied in, the program killed before any look: it is named at the next start", false,
         std::vector<Op>{kCopied, quick(kill(kBetweenSeconds))} + ticks(4)},
        {"killed just after the look that took a recording, before a tick listed the queue: it is named", false,
         copiedAndWaited + std::vector<Op>{quick(kill(kAfterALook))} + ticks(4)},
        {"the same a tick later, its decoding begun", false,
         copiedAndWaited + std::vector<Op>{quick(kill(kAfterALookAndATick))} + ticks(4)},
        {"killed while a look waits in the test open of a recording: it is named", false,
         std::vector<Op>{kCopied, kill(kInALook)} + ticks(4)},
        {"killed while a recording is decoded: it is named", true, std::vector<Op>{kCopied, kill(kInADecoding)} + ticks(4)},
        {"killed within the second its decoding ended, deletion after decoding off: it is not named", false,
         copiedAndWaited + std::vector<Op>{{Kind::Tick}, quick(kill(kBetweenSeconds))} + ticks(4)},
        {"killed as a deletion had renamed its file: the next start puts it back", true,
         std::vector<Op>{kCopied, kill(kBetweenRenameAndUnlink)} + ticks(4)},
        {"the same, started again not watching", true,
         std::vector<Op>{kCopied, kill(kBetweenRenameAndUnlink, 0)} + ticks(4)},
        {"the same with a recording opened by hand from a folder not watched: it is put back there", true,
         std::vector<Op>{{Kind::OpenByHand}, quick(kill(kBetweenRenameAndUnlink))} + ticks(4)},
        {"killed just after a deletion unlinked its file, before its line: the next start says it", true,
         std::vector<Op>{kCopied, kill(kAfterUnlink)} + ticks(4)},
        {"a notes file copied in and seen by a look, then a kill: it is not named", false,
         std::vector<Op>{{Kind::Create, 7, 0}, kill(kAfterALook)} + ticks(4)},
    });
}

// The data folder full (a: 3 steps) or read-only while the lists change.
TEST(FolderWorldOps, DataFolderFullOrReadOnly) {
    const Op full{Kind::DataFolderFull, 1}, readOnly{Kind::DataFolderReadOnly, 1};
    expectCasesHold({
        {"the data folder full as a recording arrives and is seen, room again, then a kill: it is named and the "
         "failed write was said",
         false, std::vector<Op>{full, kCopied} + ticks(3) + std::vector<Op>{quick(kill(kBetweenSeconds))} + ticks(4)},
        {"the same with the data folder read-only", false,
         std::vector<Op>{readOnly, kCopied} + ticks(3) + std::vector<Op>{quick(kill(kBetweenSeconds))} + ticks(4)},
        {"read-only as a waiting recording is taken and decoded, writable again, then a kill: it is not named", false,
         std::vector<Op>{kCopied, {Kind::DataFolderReadOnly, 4}} + ticks(5) + std::vector<Op>{kill(kBetweenSeconds)} +
             ticks(4)},
        {"a kill while the data folder is read-only, then another: what the first start named is not named again",
         false, std::vector<Op>{kCopied, readOnly, quick(kill(kBetweenSeconds)), kill(kBetweenSeconds)} + ticks(4)},
    });
}

// Minutes in which nothing happens, in looks a minute apart: the waits on a
// hold only the notices show end within their bound.
TEST(FolderWorldOps, BoundedWaitsEndInMinutesOfNothing) {
    expectCasesHold({
        {"another user's writer finishes its file and closes it as the notices overflow: it is queued within six "
         "minutes",
         true, std::vector<Op>{kOthersRecording, {Kind::CloseInOverflow}, {Kind::LongPause}} + ticks(3)},
        {"another user truncates a recording by path: the same", true,
         std::vector<Op>{kOthersRecording, kFinish, {Kind::Truncate}, {Kind::LongPause}} + ticks(3)},
        {"another user's writer writes its file whole and holds it: taken at the bound, kept at its deletion", true,
         std::vector<Op>{kOthersRecording, {Kind::Write}, {Kind::Write}, {Kind::Write}, {Kind::Write}, {Kind::LongPause}} +
             ticks(3)},
        {"then a kill: what was queued at the bound is named", true,
         std::vector<Op>{kOthersRecording, {Kind::CloseInOverflow}, {Kind::LongPause}, kill(kBetweenSeconds)} + ticks(3)},
    });
}

TEST(FolderWorldOps, AnotherSpellingOfTheFolder) {
    expectCasesHold({
        {"the folder chosen through a link to it, then a recording copied in", true,
         std::vector<Op>{{Kind::ChooseSpelling}, kCopied} + ticks(6)},
        {"a recording copied in, then the folder chosen through a link to it in the same second: it is named", true,
         std::vector<Op>{kCopied, quick({Kind::ChooseSpelling})} + ticks(4)},
        {"through the link: a recording written by another user, then back to the folder's own name and a copy",
         true,
         std::vector<Op>{{Kind::ChooseSpelling}, kOthersRecording, kFinish} + ticks(6) +
             std::vector<Op>{{Kind::ChooseSpelling}, kCopied} + ticks(6)},
    });
}

}  // namespace
