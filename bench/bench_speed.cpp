// Decoding speed: × real time on one core and on all cores, and peak memory, for
// generated recordings of 8 channels at 2.4 MS/s and 30 channels at 10 MS/s, or
// at each sample rate the receivers behind the supported recorders offer.
#include "AcarsGenerator.h"
#include "BenchOptions.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kIntro = R"(Usage: bench_speed [options]

Generates recordings and decodes them with the decoding library (data-feed delay
0), once pinned to one core and once on all cores; prints × real time, peak
memory of the decoding process, the share of messages decoded, the cores the
run had and the machine's load average (1 minute) when it ended: on a shared
machine the figures mean little without it.

)";

// One generated recording: the name picks it with --case and appears in file names and row labels.
// The rate is in samples per second, and the centre and channels are in MHz.
struct Case {
    std::string name;
    double rate;
    double centreMHz;
    std::vector<double> channelsMHz;
};

// Returns the four cases in a fixed order: 8ch, 8ch2M, 30ch, 2ch48k. caseForRate relies on indices
// 0 and 3, so a reordering must be matched there.
std::vector<Case> allCases()
{
    Case eight{"8ch", 2.4e6, 130.9, {130.025, 130.425, 130.450, 131.125, 131.450, 131.475, 131.525, 131.550}};
    Case eightAt2M = eight;
    eightAt2M.name = "8ch2M";
    eightAt2M.rate = 2e6;
    // Channel k sits at 128.0 + 0.275k MHz, so the 30 channels run from 128.0 to 135.975 MHz, at
    // most 4 MHz from the 132.0 centre.
    Case thirty{"30ch", 10e6, 132.0, {}};
    for (int k = 0; k < 30; ++k)
        thirty.channelsMHz.push_back(128.0 + 0.275 * k);
    // A low rate: both channels near the centre, where the receiver's DC offset is taken out.
    Case low{"2ch48k", 48000, 131.0625, {131.050, 131.075}};
    return {eight, eightAt2M, thirty, low};
}

// The sample rates the receivers behind the supported recorders offer (--rates
// common): sound cards and Linrad (8-96 kS/s), KiwiSDR (12 and 20.25 kS/s),
// Perseus (48 kS/s-2 MS/s), ELAD (192 kS/s-6.144 MS/s), RFSpace (SDR-IQ 196,078
// S/s, NetSDR and CloudIQ), Airspy HF+ (192-912 kS/s), RTL-SDR (240 kS/s-3.2
// MS/s, the steps its programs list), Airspy R2 and Mini (10, 6, 3 and 2.5 MS/s
// and their halvings), SDRplay (2-10 MS/s and its decimations) and HackRF (2-20
// MS/s).
const double kRecorderRates[] = {
    8000,    11025,   12000,   16000,   20250,   22050,   24000,   32000,   44100,   48000,   62500,    64000,
    96000,   125000,  156250,  187500,  192000,  196078,  240000,  250000,  256000,  300000,  312500,   375000,
    384000,  456000,  500000,  625000,  750000,  768000,  912000,  960000,  1e6,     1024000, 1152000,  1.2e6,
    1.25e6,  1.4e6,   1.44e6,  1.5e6,   1536000, 1.6e6,   1792000, 1.8e6,   1.92e6,  2e6,     2048000,  2160000,
    2.4e6,   2.5e6,   2560000, 2.8e6,   2880000, 3e6,     3072000, 3.2e6,   4e6,     5e6,     6e6,      6144000,
    7e6,     8e6,     8192000, 9e6,     10e6,    12e6,    12288000, 12.5e6, 16e6,    20e6,
};

// The case that suits a sample rate, as the guide's table of rates takes them: the
// 8 channels of 8ch that its band holds from 1.9 MS/s up, those around 131.5 MHz
// below, and 2ch48k below 72 kS/s (its first channel alone, on the centre, below
// the channel rate of 38.4 kS/s).
Case caseForRate(double rate)
{
    const std::vector<Case> cases = allCases();
    // From 72 kS/s up the case is 8ch (index 0); below that it is 2ch48k (index 3). For example,
    // 48000 gives 2ch48k with its own centre, and trimming then keeps both channels, 12.5 kHz off
    // against a half-band of 21.6 kHz.
    Case c = rate >= 72000 ? cases[0] : cases[3];
    // Below 38.4 kS/s the centre moves onto 131.05, the first channel. At 24000 the trim in main
    // keeps it, because it is on the centre, and drops 131.075. From 72 kS/s to just under 1.9
    // MS/s the centre moves to 131.5: at 1 MS/s that keeps the five channels from 131.125 up.
    if (rate < 38400)
        c.centreMHz = 131.05;
    else if (rate < 1.9e6 && rate >= 72000)
        c.centreMHz = 131.5;
    c.rate = rate;
    return c;
}

// Writes at most six significant digits, in MS/s from 1e6 up and in kS/s below: 2048000 prints as
// "2.048 MS/s" and 48000 as "48 kS/s".
std::string shownRate(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, rate >= 1e6 ? "%.6g MS/s" : "%.6g kS/s", rate >= 1e6 ? rate / 1e6 : rate / 1e3);
    return text;
}

// Takes the vector by value, so sorting leaves the caller's data alone. Empty input gives 0, and
// an even count averages the two middle values: {3, 1, 2, 4} gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Per core setting: the median CPU of each library and, with several, the median
// (and range) of each one's CPU over the first's, decoding by decoding.
void printCpuSummary(const std::string& name, const std::vector<std::vector<std::vector<double>>>& cpu,
                     const std::vector<bool>& settings)
{
    // cpu is indexed by core setting, then library, then repetition, and settings gives each first
    // index its label.
    for (size_t s = 0; s < settings.size(); ++s) {
        const auto& byLibrary = cpu[s];
        // Prints only when there is something to aggregate. One library with one decoding sums to
        // 2 and is skipped; two repetitions, or two libraries, sum to 3 and print.
        if (byLibrary.empty() || byLibrary[0].size() + byLibrary.size() < 3)
            continue;
        std::string line = name + (settings[s] ? ", 1 core" : ", all cores") + ": median CPU s";
        char text[160];
        for (size_t l = 0; l < byLibrary.size(); ++l) {
            std::snprintf(text, sizeof text, " %s%.3f", l ? "/ " : "", median(byLibrary[l]));
            line += text;
        }
        // Each later library is compared with library 1 decoding by decoding: entry r is paired
        // with entry r, up to the shorter list.
        for (size_t l = 1; l < byLibrary.size(); ++l) {
            std::vector<double> ratios;
            // A zero CPU time for library 1 would divide by zero, so that pair is left out. If
            // every pair is left out, no ratio is printed for that library.
            for (size_t r = 0; r < std::min(byLibrary[0].size(), byLibrary[l].size()); ++r)
                if (byLibrary[0][r] > 0)
                    ratios.push_back(byLibrary[l][r] / byLibrary[0][r]);
            if (ratios.empty())
                continue;
            std::snprintf(text, sizeof text, "; library %zu over 1: %.2f (%.2f-%.2f)", l + 1, median(ratios),
                          *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
            line += text;
        }
        // The count shown is the number of decodings library 1 completed.
        std::printf("      (%s, %zu decodings each)\n", line.c_str(), byLibrary[0].size());
    }
}

// Aborts the feed at moments spread over the first half of the decoding (as
// long as the first library takes for the whole on the core setting): the time
// AbortDataFeedTask takes to return.
void abortLatency(bench::DecodeRun run, const std::vector<std::string>& libraries, const std::string& name,
                  int aborts, const std::vector<bool>& pinnings, double seconds)
{
    // run is a copy, so setting oneCore, libraryPath and abortAfterSec here does not reach the
    // caller. The one-core setting is measured first, as in the main table.
    for (bool oneCore : {true, false}) {
        if (std::find(pinnings.begin(), pinnings.end(), oneCore) == pinnings.end())
            continue;
        run.oneCore = oneCore;
        run.libraryPath = libraries[0];
        // With -1, the reference run decodes the whole recording, and its wall time sets the span
        // the aborts are spread over.
        run.abortAfterSec = -1;
        const bench::DecodeResult whole = bench::runDecode(run);
        // If the reference decode failed, the span falls back to a hundredth of the recording: 60
        // s gives 0.6 s.
        const double span = whole.ok ? whole.wallSec / 2 : seconds / 100;
        for (size_t l = 0; l < libraries.size(); ++l) {
            run.libraryPath = libraries[l];
            std::vector<double> took;
            for (int k = 0; k < aborts; ++k) {
                // Each abort falls at the midpoint of its own equal slice of the span: a 10 s span
                // with 4 aborts gives 1.25, 3.75, 6.25 and 8.75 s.
                run.abortAfterSec = span * (k + 0.5) / aborts;
                const bench::DecodeResult r = bench::runDecode(run);
                // Only successful runs that report an abort time count; seconds become
                // milliseconds.
                if (r.ok && r.abortSec >= 0)
                    took.push_back(r.abortSec * 1000);
            }
            if (took.empty()) {
                std::printf("%-5s abort: no run succeeded\n", name.c_str());
                continue;
            }
            // After sorting, took[size/2] is the median (the upper middle for an even count) and
            // back() is the longest.
            std::sort(took.begin(), took.end());
            const std::string label = libraries.size() > 1 ? name + "/" + std::to_string(l + 1) : name;
            std::printf("%-5s abort, %s core%s: median %.2f ms, longest %.2f ms over %zu aborts (load %.1f)\n",
                        label.c_str(), oneCore ? "1" : std::to_string(bench::usableCores()).c_str(), oneCore ? "" : "s",
                        took[took.size() / 2], took.back(), took.size(), bench::loadAverage());
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A centre or rate of 0 means the case's own value is used.
    double seconds = 60, cn0 = 55, centreMHz = 0, rate = 0;
    std::string which = "all", dir = bench::scratchFolder("bench_speed");
    std::vector<std::string> libraries;
    acarsgen::SampleFormat format = acarsgen::SampleFormat::S16;
    bool keep = false;
    std::string cores = "both", rates;
    int repeat = 1, aborts = 0;
    const bench::Options commandLine("bench_speed", kIntro,
        {{"--seconds", &seconds, "SEC", "length of each recording (default 60)"},
         {"--case", &which, "NAME", "8ch (8 channels, 2.4 MS/s), 8ch2M (the same channels at\n"
                                    "2 MS/s), 30ch (30 channels, 10 MS/s), 2ch48k (2 channels\n"
                                    "12.5 kHz either side of the centre, 48 kS/s) or all\n"
                                    "(default)"},
         {"--centre", &centreMHz, "MHZ", "the recordings' centre frequency instead of the case's;\n"
                                         "the case's channels the band holds are kept (8ch2M at\n"
                                         "131.125: 7 channels, one on the centre)"},
         {"--rate", &rate, "SPS", "the recordings' sample rate instead of the case's (e.g.\n"
                                  "2048000); the case's channels the band holds are kept\n"
                                  "(with --centre where the case's centre holds none)"},
         {"--rates", &rates, "LIST", "instead of --case, --centre and --rate: each of these\n"
                                     "comma-separated sample rates, or every rate the\n"
                                     "receivers behind the supported recorders offer (common),\n"
                                     "with the case that suits it (8ch from 1.9 MS/s up,\n"
                                     "centred on 131.5 MHz below, 2ch48k below 72 kS/s, its\n"
                                     "first channel alone below 38.4 kS/s); with --repeat or\n"
                                     "several libraries, each rate's median CPU and ratios"},
         {"--format", bench::formatReader(&format), "FMT", "u8, s16, s24 or f32 (default s16)"},
         {"--cn0", &cn0, "DBHZ", "carrier-to-noise density of the bursts (default 55)"},
         {"--cores", &cores, "WHICH", "1 (pinned to one core), all, or both (default)"},
         {"--repeat", &repeat, "N", "decode each recording N times per core setting (default 1)"},
         {"--abort", &aborts, "N", "instead of decoding whole: N times per core setting, abort\n"
                                   "the feed at moments spread over its first half and print\n"
                                   "how long AbortDataFeedTask took (median and longest)"},
         {"--dir", &dir, "DIR", "where the recordings go (default: a new\nfolder in the temporary folder)"},
         {"--keep", &keep, "", "keep the recordings"},
         {"--library", &libraries, "PATH", "decoding library (default: ../lib/libqorvlibtest.so beside\n"
                                           "this program); given more than once, each recording is\n"
                                           "decoded by each in turn (to compare builds side by side)"}});
    // A non-negative result is an exit status to return at once; otherwise the run goes on.
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    std::vector<double> rateList;
    if (rates == "common")
        rateList.assign(std::begin(kRecorderRates), std::end(kRecorderRates));
    else if (!rates.empty() && !bench::readReals(rates, &rateList)) {
        std::fprintf(stderr, "bench_speed: --rates takes common or comma-separated sample rates\n");
        return 2;
    }
    // --case all is the default, so giving it explicitly alongside --rates cannot be told apart
    // and is accepted.
    if (!rates.empty() && (which != "all" || centreMHz != 0 || rate != 0)) {
        std::fprintf(stderr, "bench_speed: --rates chooses each rate's case and centre; give no --case, --centre or --rate\n");
        return 2;
    }
    // Without --rates, only --rate is checked, and its 0 (unset) passes. The negated range test
    // also rejects NaN, and the check at 223 is written the same way.
    for (double r : rateList.empty() ? std::vector<double>{rate} : rateList)
        if (r != 0 && !(r >= 6000 && r <= 1e8)) {
            std::fprintf(stderr, "bench_speed: sample rates must lie between 6000 and 100000000 samples/s\n");
            return 2;
        }
    if (!(seconds >= 2)) {
        std::fprintf(stderr, "bench_speed: --seconds must be at least 2\n");
        return 2;
    }
    if ((cores != "1" && cores != "all" && cores != "both") || repeat < 1 || aborts < 0) {
        std::fprintf(stderr, "bench_speed: bad option values (see --help)\n");
        return 2;
    }
    // One entry per decoding, in run order. The settings alternate rather than group: --cores both
    // --repeat 2 gives one core, all, one core, all.
    std::vector<bool> pinnings;
    for (int r = 0; r < repeat; ++r) {
        if (cores != "all")
            pinnings.push_back(true);
        if (cores != "1")
            pinnings.push_back(false);
    }

    if (libraries.empty())
        libraries.push_back(bench::defaultLibraryPath(argv[0]));
    std::printf("machine: %s\n", bench::machineDescription().c_str());
    for (size_t l = 0; l < libraries.size(); ++l)
        std::printf("library %zu: %s\n", l + 1, libraries[l].c_str());
    // These headings match the columns of the row printed for each decoding.
    std::printf("%-5s %6s %5s %4s %8s | %-5s %9s %8s %8s %8s %5s  %s\n", "case", "MS/s", "bits", "ch", "seconds",
                "cores", "x realtm", "wall s", "cpu s", "peak MB", "load", "decoded");
    std::vector<Case> chosen;
    for (double r : rateList)
        chosen.push_back(caseForRate(r));
    // With --rates, the cases come only from caseForRate and this loop gets an empty list.
    // Otherwise a --case name matching no case leaves nothing to decode, and the program returns
    // 0.
    for (Case c : rateList.empty() ? allCases() : std::vector<Case>{}) {
        if (which != "all" && which != c.name)
            continue;
        if (rate > 0)
            c.rate = rate;
        if (centreMHz > 0)
            c.centreMHz = centreMHz;
        chosen.push_back(c);
    }
    // Channels are trimmed only when the centre or the rate differs from the case's own.
    const bool trim = centreMHz > 0 || rate > 0 || !rateList.empty();
    int failures = 0;
    for (Case c : chosen) {
        if (trim) {
            // The band the library is given: 90 % of the rate (decodeRunFor); a channel
            // on the centre stays at any rate.
            std::erase_if(c.channelsMHz, [&](double ch) {
                // A channel within 1e-7 MHz of the centre is always kept. Any other channel is
                // dropped when its offset plus 4 kHz exceeds 45 % of the rate. For 8ch2M at
                // 131.125 MHz and 2 MS/s the limit is 0.9 MHz: 130.025 (1.1 MHz off) goes and the
                // other seven stay.
                const double off = std::fabs(ch - c.centreMHz);
                return off > 1e-7 && off + 0.004 > 0.45 * c.rate / 1e6;
            });
            if (c.channelsMHz.empty()) {
                std::fprintf(stderr, "bench_speed: the band of case %s holds none of its channels (see --centre)\n",
                             c.name.c_str());
                return 2;
            }
        }
        acarsgen::TrafficSpec traffic;
        traffic.channelsMHz = c.channelsMHz;
        // A 60 s recording asks for 61 messages per channel.
        traffic.messagesPerChannel = static_cast<int>(seconds) + 1; // more than fit; trimmed below
        traffic.gapSec = 0.5;
        traffic.cn0DbHz = cn0;
        traffic.seed = 42;
        auto bursts = acarsgen::makeTraffic(traffic);
        // Drops every burst that would end within 0.3 s of the recording's end or after it. Each
        // remaining burst therefore lies wholly inside the recording and counts toward the decoded
        // share.
        std::erase_if(bursts, [&](const acarsgen::Burst& b) { return b.timeSec + acarsgen::burstDurationSec(b) > seconds - 0.3; });

        acarsgen::RecordingSpec spec;
        spec.centreHz = c.centreMHz * 1e6;
        spec.sampleRate = c.rate;
        spec.format = format;
        spec.durationSec = seconds;
        spec.seed = 42;
        spec.threads = 2; // a shared machine; the recording does not depend on it
        // Trimmed runs add the rounded rate to the name, for example bench_speed_8ch_2048000.iq,
        // so each rate of --rates gets its own file.
        const std::string path = dir + "/bench_speed_" + c.name + (trim ? "_" + std::to_string(std::lround(c.rate)) : "") + ".iq";
        std::string error;
        // The timing covers only writing the recording, not decoding it.
        const double g0 = bench::nowSec();
        if (!acarsgen::writeRecording(path, spec, bursts, &error)) {
            std::fprintf(stderr, "bench_speed: %s\n", error.c_str());
            return 1;
        }
        const double genSec = bench::nowSec() - g0;

        bench::DecodeRun run = bench::decodeRunFor(libraries[0], path, spec, c.channelsMHz);
        // Abort mode replaces the whole decodings and their table rows, removing the recording as
        // usual unless --keep is given.
        if (aborts > 0) {
            abortLatency(run, libraries, c.name, aborts, pinnings, seconds);
            if (!keep)
                std::filesystem::remove(path);
            continue;
        }
        // Holds the value from the last successful decode, and stays 0 if every decode fails.
        long baseRss = 0;
        // CPU seconds by core setting (one core first), library and repetition.
        std::vector<bool> settings;
        // The distinct core settings, one core first; a decoding's CPU time goes under its
        // setting's position here.
        for (bool oneCore : {true, false})
            if (std::find(pinnings.begin(), pinnings.end(), oneCore) != pinnings.end())
                settings.push_back(oneCore);
        std::vector<std::vector<std::vector<double>>> cpu(settings.size(), std::vector<std::vector<double>>(libraries.size()));
        for (bool oneCore : pinnings) {
            for (size_t l = 0; l < libraries.size(); ++l) {
                run.libraryPath = libraries[l];
                const std::string label = libraries.size() > 1 ? c.name + "/" + std::to_string(l + 1) : c.name;
                run.oneCore = oneCore;
                const bench::DecodeResult r = bench::runDecode(run);
                if (!r.ok) {
                    std::printf("%-5s decode failed: %s\n", label.c_str(), r.error.c_str());
                    ++failures;
                    continue;
                }
                baseRss = r.baseRssKb;
                cpu[std::find(settings.begin(), settings.end(), oneCore) - settings.begin()][l].push_back(r.cpuSec);
                const bench::MatchResult m = bench::matchMessages(bursts, r.messages);
                const std::string coreText = oneCore ? "1" : std::to_string(bench::usableCores());
                // × real time is the recording length over the wall time: 60 s decoded in 5 s
                // gives 12.0. Peak memory is converted from kB to MB.
                std::printf("%-5s %6.4g %5d %4zu %8.1f | %-5s %9.1f %8.2f %8.3f %8.1f %5.1f  %d/%zu exact, %d wrong\n",
                            label.c_str(), c.rate / 1e6, acarsgen::bitsPerSample(format), c.channelsMHz.size(), seconds,
                            coreText.c_str(), seconds / r.wallSec, r.wallSec, r.cpuSec,
                            static_cast<double>(r.maxRssKb) / 1024.0, bench::loadAverage(), m.exact, bursts.size(), m.wrong);
                std::fflush(stdout);
            }
        }
        printCpuSummary(c.name + " at " + shownRate(c.rate), cpu, settings);
        std::printf("      (recording generated in %.1f s, C/N0 %.0f dB-Hz, modulation index 0.5; peak memory includes"
                    " %.1f MB the decoding process had before loading the library)\n",
                    genSec, cn0, static_cast<double>(baseRss) / 1024.0);
        if (!keep)
            std::filesystem::remove(path);
    }
    // Any failed decode makes the exit status 1, though the rows of the other decodes are still
    // printed.
    return failures == 0 ? 0 : 1;
}
