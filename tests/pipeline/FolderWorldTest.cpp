// The watched folder driven as the world does, from fixed seeds: each test
// checks one of what must always hold (see FolderWorld.h) over the same runs.
// bench_folder_world runs as many other seeds as asked.
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <cstdio>
#include <string>

#include "FolderWorld.h"

namespace {

struct SeedRun {
    uint64_t seed = 0;
    bool deleteAfter = false;
    folderworld::Outcome outcome;
};

constexpr int kOperations = 40;

// The runs are made once, at the first test that asks, and only read afterwards:
// the same seeds give the same runs whichever test comes first.
const std::vector<SeedRun>& fixedSeedRuns() {
    static const std::vector<SeedRun> runs = [] {
        std::vector<SeedRun> out;
        for (const uint64_t seed : {1, 2, 3, 4, 5, 6}) {
            SeedRun r;
            r.seed = seed;
            r.deleteAfter = seed % 2 == 1;
            r.outcome = folderworld::run(folderworld::generate(seed, kOperations), QDir::tempPath(), r.deleteAfter);
            out.push_back(std::move(r));
        }
        for (const QString& note : out.front().outcome.notes) std::printf("note: %s\n", qPrintable(note));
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
// find nothing to do it to), and every operation asked for.
TEST(FolderWorld, TheFixedRunsCarryOutEveryKindOfOperation) {
    int operations = 0;
    QSet<QString> done;
    for (const SeedRun& r : fixedSeedRuns()) {
        operations += r.outcome.operations;
        for (const folderworld::Failure& f : r.outcome.failures)
            EXPECT_NE(f.invariant, "setup") << f.what.toStdString();
        for (const QString& step : r.outcome.steps) {
            const QStringList words = step.split(u' ');
            if (words.size() >= 2 && !step.contains(QLatin1String(": no ")) && !step.contains(QLatin1String(": nothing")) &&
                !step.contains(QLatin1String(" is away")) && !step.contains(QLatin1String("(failed)")))
                done.insert(words[1].section(u':', 0, 0));
        }
    }
    EXPECT_EQ(operations, 6 * kOperations);
    for (int k = 0; k <= int(folderworld::Kind::Tick); ++k)
        EXPECT_TRUE(done.contains(folderworld::kindName(folderworld::Kind(k))))
            << folderworld::kindName(folderworld::Kind(k)).toStdString() << " never carried out";
}

TEST(FolderWorld, EachRecordingThatArrivedWholeIsQueuedOnce) { expectHolds(QStringLiteral("queued once")); }

TEST(FolderWorld, NothingPresentAtTheSwitchOnIsTaken) { expectHolds(QStringLiteral("not at switch-on")); }

TEST(FolderWorld, NoLineAboutAFileNothingHappenedTo) { expectHolds(QStringLiteral("no idle line")); }

TEST(FolderWorld, NothingIsDeletedThatWasNotDecodedWholeOrIsHeld) { expectHolds(QStringLiteral("safe deletion")); }

TEST(FolderWorld, EveryFateIsSaidAndOnStandardErrorToo) { expectHolds(QStringLiteral("fates said")); }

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

TEST(FolderWorld, ShortSequencesThatOnceBrokeItHold) {
    for (const ShortCase& c : shortCases()) {
        const folderworld::Outcome o = folderworld::run(c.ops, QDir::tempPath(), c.deleteAfter);
        if (o.failures.empty()) continue;
        QString report = QString::fromUtf8(c.what) + QStringLiteral(":\n");
        for (const folderworld::Failure& f : o.failures)
            report += QStringLiteral("  %1, step %2: %3\n").arg(f.invariant).arg(f.step).arg(f.what);
        report += o.steps.join('\n');
        ADD_FAILURE() << report.toStdString();
    }
}

}  // namespace
