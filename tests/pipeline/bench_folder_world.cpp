// The watched folder driven as the world does, over as many seeds as asked:
// each seed makes a random sequence of what happens to a real folder (see
// tests/pipeline/FolderWorld.h), carried out against the program's pipeline with
// fake decoding. Prints each seed whose run broke an invariant, with what broke
// and the operations, shortened to those that still break it unless
// --no-minimise is given.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <cstdio>
#include <map>

#include "BenchOptions.h"
#include "FolderWorld.h"
#include "core/App.h"
#include "pipeline/RecordingDeleter.h"

namespace {

// The usage text handed to the command line's parser as its introduction; its claim that deletion
// after decoding starts on for odd seeds is what the loop below does.
const char* const kIntro = R"(Usage: bench_folder_world [options]

Runs random sequences of what happens to a watched folder (writers of this user
and, as root, of the user nobody; a second opener beside a writer; readers that
hold a file and close it; files written elsewhere and hard-linked in; copies
renamed from hidden names; WAVs whose samples run past their stated size; files
moved out and in, deleted, truncated by path; the kernel's queue of notices
overflowed, also as a writer closes; a writer opening a file as its deletion
starts; the folder moved away and back; another folder, or another spelling of
it, chosen; monitoring and deletion switched off and on, also during a slow
look; a recording opened by hand; six minutes in which nothing happens; the
data folder full or read-only; the program killed in a look, a hand-over, a
decoding or a deletion, and started again), some operations in the same second
as the one before, and checks what must always hold. Deletion after decoding starts on for odd seeds. Prints every
seed that broke something, with its operations, and every exemption (what no
program can see of another user's writer, allowed), with why.

)";

// Writes each line on its own output line after the given indent; an empty list prints nothing.
void print(const QStringList& lines, const char* indent) {
    for (const QString& l : lines) std::printf("%s%s\n", indent, qPrintable(l));
}

}  // namespace

// Runs the seeds from --first-seed for --seeds seeds, one generated sequence each, and ends with 0
// when no seed broke an invariant, 1 when any did, and 2 when a count is below 1.
int main(int argc, char** argv) {
    // Defaults, overwritten by the parser through the pointers given to it below.
    long long seeds = 20, first = 1;
    int operations = 40;
    bool noMinimise = false, verbose = false;
    std::string dir = QDir::tempPath().toStdString();
    const bench::Options commandLine(
        "bench_folder_world", kIntro,
        {{"--seeds", &seeds, "N", "how many seeds to run (default 20)"},
         {"--first-seed", &first, "S", "the first seed (default 1)"},
         {"--operations", &operations, "N", "operations in each sequence (default 40, as the tests)"},
         {"--no-minimise", &noMinimise, "", "print a failing sequence whole, without shortening it"},
         {"--verbose", &verbose, "", "print every sequence's operations, failing or not"},
         {"--dir", &dir, "DIR", "where each sequence's folders are made (default: the\ntemporary folder)"}});
    // A non-negative result ends the program at once with that code; a negative one lets the run
    // go on.
    if (const int exit = commandLine.parse(argc, argv); exit >= 0) return exit;
    // Checked after parsing and before Qt starts, so a bad count costs no set-up.
    if (seeds < 1 || operations < 1) {
        std::fprintf(stderr, "bench_folder_world: --seeds and --operations must be at least 1\n");
        return 2;
    }
    // Qt's test mode sends standard locations to test folders, so the runs do not touch the user's
    // own settings or data.
    QStandardPaths::setTestModeEnabled(true);
    // Must be set before the QApplication is made, as the platform plugin is chosen when it is
    // constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    App theApp;
    // As in the tests: a deletion's wait for a process to close its file moves on at once.
    RecordingDeleter::setDefaultPause([](std::chrono::milliseconds) { return true; });
    const QString scratch = QString::fromStdString(dir);

    // Counts seeds, not failures: each invariant is added at most once per seed, since the names
    // are first gathered without repeats.
    std::map<QString, long long> broken;  // invariant -> seeds that broke it
    long long failingSeeds = 0, totalOps = 0;
    qsizetype exempted = 0;
    QElapsedTimer clock;
    clock.start();
    for (long long s = first; s < first + seeds; ++s) {
        const uint64_t seed = uint64_t(s);
        // Seed 3 runs with deletion after decoding on, seed 4 with it off.
        const bool deleteAfter = seed % 2 == 1;
        const std::vector<folderworld::Op> ops = folderworld::generate(seed, operations);
        const folderworld::Outcome o = folderworld::run(ops, scratch, deleteAfter);
        totalOps += o.operations;
        // The run's notes are printed once, for the first seed only.
        if (s == first) print(o.notes, "note: ");
        // What no program can see, allowed (FolderWorld.h, "queued once"): said.
        exempted += qsizetype(o.exempted.size());
        // Exemptions are printed and counted for every seed, whether it held or failed.
        for (const QString& e : o.exempted) std::printf("seed %lld, exempted: %s\n", s, qPrintable(e));
        // A seed that held is silent unless --verbose asks for its steps and lines.
        if (o.failures.empty()) {
            if (verbose) {
                std::printf("seed %lld: held (%d queued, %d deleted)\n", s, o.queued, o.deleted);
                print(o.steps, "    ");
                print(o.lines, "    line at ");
            }
            continue;
        }
        ++failingSeeds;
        std::printf("seed %lld (deletion after decoding %s): FAILED (%d queued, %d deleted)\n", s,
                    deleteAfter ? "on" : "off", o.queued, o.deleted);
        if (verbose) print(o.lines, "    line at ");
        // Each kind of failure, by its signature, is minimised once, however many times it occurs
        // in the seed.
        QStringList invariants, kinds;  // broken, and each kind of failure once
        for (const folderworld::Failure& f : o.failures) {
            std::printf("  %s, step %d: %s\n", qPrintable(f.invariant), f.step, qPrintable(f.what));
            if (!invariants.contains(f.invariant)) invariants << f.invariant;
            if (!kinds.contains(folderworld::signature(f))) kinds << folderworld::signature(f);
        }
        for (const QString& invariant : invariants) ++broken[invariant];
        // With --no-minimise the whole sequence is printed once and no shortened run is made.
        if (noMinimise) {
            print(o.steps, "    ");
            continue;
        }
        // The shortened sequence is run again to print its steps; only the failures of the kind it
        // was shortened for are shown, even if it breaks others too.
        for (const QString& kind : kinds) {
            const std::vector<folderworld::Op> few = folderworld::minimise(ops, scratch, deleteAfter, kind);
            const folderworld::Outcome again = folderworld::run(few, scratch, deleteAfter);
            std::printf("  shortest found (%zu of %zu operations) for %s\n", few.size(), ops.size(), qPrintable(kind));
            print(again.steps, "    ");
            for (const folderworld::Failure& f : again.failures)
                if (folderworld::signature(f) == kind) std::printf("    -> step %d: %s\n", f.step, qPrintable(f.what));
        }
    }
    // The clock gives milliseconds, shown here as seconds with one decimal.
    std::printf("%lld sequences, %lld operations in %.1f s: %lld broke an invariant; %lld exemptions\n", seeds,
                totalOps, double(clock.elapsed()) / 1000.0, failingSeeds, static_cast<long long>(exempted));
    // Every known invariant is listed, those never broken with 0; count is checked first so that
    // operator[] inserts no entry.
    for (const QString& invariant : folderworld::invariants())
        std::printf("  %-17s broken in %lld\n", qPrintable(invariant), broken.count(invariant) ? broken[invariant] : 0);
    return failingSeeds == 0 ? 0 : 1;
}
