// The link layer's repair on random blocks with random bit errors: how many
// damaged blocks it restores, and how many blocks it accepts that were never sent.
#include "BenchOptions.h"
#include "BenchSupport.h"
#include "LinkTrials.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Usage text and description given to the option parser for its help output.
const char* const kIntro = R"(Usage: bench_repair [options]

Random valid blocks (the generator's made-up traffic) go bit by bit through one
framer as soft decisions after white noise, steady or with Rayleigh fading, or
with bits turned before the noise (one in each of a few characters: errors the
soft decisions call certain; "2 in 1 char": besides, one character with two bits
turned, which its parity does not show), or with a stretch whose soft values a
fade or a click pulls down (decisions there turn far more often than the noise
elsewhere says, as a demodulator's do), and
each block the framer hands over is checked. The framer is told each bit's carrier
(the fading's amplitude) and the noise beside it, as the demodulator tells it
(--soft-only: the soft decisions alone, as before it was). Printed per path: blocks sent, those
that arrived with bit errors, accepted clean, accepted after a repair (true
repairs), accepted after a repair but never sent (false repairs) and their rate
per damaged block, and blocks whose errors kept every parity bit and the check
(undetected: no repair is involved, the check's own limit).

)";

// One row of the table: the label that is printed and the path that linktrials::run is given.
struct Case {
    const char* name;
    linktrials::Path path;
};

// The labels read the Path fields in order as: level in dB, fading rate in Hz (0 for steady),
// single bits turned, characters with two bits turned, and the kind of pull.
const Case kCases[] = {
    {"steady, Eb/N0 6 dB", {6, 0}},
    {"steady, Eb/N0 7 dB", {7, 0}},
    {"steady, Eb/N0 8 dB", {8, 0}},
    {"steady, Eb/N0 9 dB", {9, 0}},
    {"Rayleigh 5 Hz, mean 15 dB", {15, 5}},
    {"Rayleigh 5 Hz, mean 20 dB", {20, 5}},
    {"Rayleigh 5 Hz, mean 25 dB", {25, 5}},
    {"Rayleigh 5 Hz, mean 30 dB", {30, 5}},
    {"Rayleigh 20 Hz, mean 20 dB", {20, 20}},
    {"Rayleigh 20 Hz, mean 25 dB", {25, 20}},
    {"steady 20 dB, 1 bit turned", {20, 0, 1}},
    {"steady 20 dB, 2 bits turned", {20, 0, 2}},
    {"steady 20 dB, 3 bits turned", {20, 0, 3}},
    {"steady 10 dB, 3 bits turned", {10, 0, 3}},
    {"steady 20 dB, 2 in 1 char", {20, 0, 0, 1}},
    {"steady 20 dB, 1 + 2 in 1 char", {20, 0, 1, 1}},
    {"steady 20 dB, 2 + 2 in 1 char", {20, 0, 2, 1}},
    {"steady 20 dB, 3 + 2 in 1 char", {20, 0, 3, 1}},
    {"steady 30 dB, a fade pulls", {30, 0, 0, 0, linktrials::Pull::Fade}},
    {"steady 30 dB, a click pulls", {30, 0, 0, 0, linktrials::Pull::Click}},
    {"steady 20 dB, a fade pulls", {20, 0, 0, 0, linktrials::Pull::Fade}},
    {"30 dB, fade pulls, 3 turned", {30, 0, 3, 0, linktrials::Pull::Fade}},
    {"30 dB, click pulls, 3 turned", {30, 0, 3, 0, linktrials::Pull::Click}},
};

// The wrong/damaged rate is 0 when no block arrived damaged, which avoids dividing by zero.
void print(const char* name, const linktrials::Tally& t)
{
    std::printf("%-28s %8ld %8ld %8ld %9ld %6ld %12.2e %10ld\n", name, t.sent, t.withErrors, t.clean, t.repaired, t.wrong,
                t.withErrors ? static_cast<double>(t.wrong) / static_cast<double>(t.withErrors) : 0.0, t.undetected);
}

} // namespace

int main(int argc, char** argv)
{
    int blocks = 20000;
    std::uint64_t seed = 1;
    bool softOnly = false;
    const bench::Options commandLine("bench_repair", kIntro,
        {{"--blocks", &blocks, "N", "blocks per path (default 20000)"},
         {"--seed", &seed, "N", "seed (default 1)"},
         {"--soft-only", &softOnly, "", "the framer is not told the carrier"}});
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    // Rejects a block count below 1 with exit status 2, after the parser has handled --help.
    if (blocks < 1) {
        std::fprintf(stderr, "bench_repair: bad option values (see --help)\n");
        return 2;
    }
    std::printf("machine: %s\n", bench::machineDescription().c_str());
    std::printf("%-28s %8s %8s %8s %9s %6s %12s %10s\n", "path", "sent", "damaged", "clean", "repaired", "wrong",
                "wrong/damaged", "undetected");
    linktrials::Tally all;
    for (const Case& c : kCases) {
        linktrials::Path path = c.path;
        // Set on a copy because kCases is const, so --soft-only reaches every path the same way.
        path.carrierShown = !softOnly;
        // Every path runs with the same seed, so a run is repeatable and the paths get the same
        // draws from it.
        const linktrials::Tally t = linktrials::run(path, blocks, seed);
        // Sums every path's counts into the "all" row printed at the end.
        all.add(t);
        print(c.name, t);
        // Each accepted block that was never sent is listed under its path's row.
        for (const std::string& w : t.wrongBlocks)
            std::printf("    wrong: %s\n", w.c_str());
        // Flushing shows each row as soon as its path is done, even when output goes to a file or
        // pipe.
        std::fflush(stdout);
    }
    print("all", all);
    return 0;
}
