// The watched folder driven as the world does, from fixed seeds: each test
// checks one of what must always hold (see FolderWorld.h) over the same runs.
// bench_folder_world runs as many other seeds as asked.
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <cstdio>
#include <map>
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

// The faults known and not yet mended, by the invariant they break: while
// one still shows, its test prints what broke and is skipped, naming it.
// None is open.
const std::map<QString, const char*> kOpenFaults = {};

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
        if (kOpenFaults.count(invariant))
            std::printf("%s\n", report.c_str());
        else
            ADD_FAILURE() << report;
    }
    if (brokenRuns > 0 && kOpenFaults.count(invariant))
        GTEST_SKIP() << "broken in " << brokenRuns << " of the fixed runs by an open fault: "
                     << kOpenFaults.at(invariant);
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
