// Decoding speed: × real time on one core and on all cores, and peak memory, for
// generated recordings of 8 channels at 2.4 MS/s and 30 channels at 10 MS/s.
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

struct Case {
    std::string name;
    double rate;
    double centreMHz;
    std::vector<double> channelsMHz;
};

std::vector<Case> allCases()
{
    Case eight{"8ch", 2.4e6, 130.9, {130.025, 130.425, 130.450, 131.125, 131.450, 131.475, 131.525, 131.550}};
    Case eightAt2M = eight;
    eightAt2M.name = "8ch2M";
    eightAt2M.rate = 2e6;
    Case thirty{"30ch", 10e6, 132.0, {}};
    for (int k = 0; k < 30; ++k)
        thirty.channelsMHz.push_back(128.0 + 0.275 * k);
    // A low rate: both channels near the centre, where the receiver's DC offset is taken out.
    Case low{"2ch48k", 48000, 131.0625, {131.050, 131.075}};
    return {eight, eightAt2M, thirty, low};
}

// Aborts the feed at moments spread over the first half of the decoding (as
// long as the first library takes for the whole on the core setting): the time
// AbortDataFeedTask takes to return.
void abortLatency(bench::DecodeRun run, const std::vector<std::string>& libraries, const std::string& name,
                  int aborts, const std::vector<bool>& pinnings, double seconds)
{
    for (bool oneCore : {true, false}) {
        if (std::find(pinnings.begin(), pinnings.end(), oneCore) == pinnings.end())
            continue;
        run.oneCore = oneCore;
        run.libraryPath = libraries[0];
        run.abortAfterSec = -1;
        const bench::DecodeResult whole = bench::runDecode(run);
        const double span = whole.ok ? whole.wallSec / 2 : seconds / 100;
        for (size_t l = 0; l < libraries.size(); ++l) {
            run.libraryPath = libraries[l];
            std::vector<double> took;
            for (int k = 0; k < aborts; ++k) {
                run.abortAfterSec = span * (k + 0.5) / aborts;
                const bench::DecodeResult r = bench::runDecode(run);
                if (r.ok && r.abortSec >= 0)
                    took.push_back(r.abortSec * 1000);
            }
            if (took.empty()) {
                std::printf("%-5s abort: no run succeeded\n", name.c_str());
                continue;
            }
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
    double seconds = 60, cn0 = 55, centreMHz = 0, rate = 0;
    std::string which = "all", dir = bench::scratchFolder("bench_speed");
    std::vector<std::string> libraries;
    acarsgen::SampleFormat format = acarsgen::SampleFormat::S16;
    bool keep = false;
    std::string cores = "both";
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
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    if (rate != 0 && !(rate >= 6000 && rate <= 1e8)) {
        std::fprintf(stderr, "bench_speed: --rate must lie between 6000 and 100000000 samples/s\n");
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
    std::printf("%-5s %6s %5s %4s %8s | %-5s %9s %8s %8s %8s %5s  %s\n", "case", "MS/s", "bits", "ch", "seconds",
                "cores", "x realtm", "wall s", "cpu s", "peak MB", "load", "decoded");
    int failures = 0;
    for (Case c : allCases()) {
        if (which != "all" && which != c.name)
            continue;
        if (rate > 0)
            c.rate = rate;
        if (centreMHz > 0)
            c.centreMHz = centreMHz;
        if (centreMHz > 0 || rate > 0) {
            // The band the library is given: 90 % of the rate (decodeRunFor).
            std::erase_if(c.channelsMHz, [&](double ch) { return std::fabs(ch - c.centreMHz) + 0.004 > 0.45 * c.rate / 1e6; });
            if (c.channelsMHz.empty()) {
                std::fprintf(stderr, "bench_speed: the band of case %s holds none of its channels (see --centre)\n",
                             c.name.c_str());
                return 2;
            }
        }
        acarsgen::TrafficSpec traffic;
        traffic.channelsMHz = c.channelsMHz;
        traffic.messagesPerChannel = static_cast<int>(seconds) + 1; // more than fit; trimmed below
        traffic.gapSec = 0.5;
        traffic.cn0DbHz = cn0;
        traffic.seed = 42;
        auto bursts = acarsgen::makeTraffic(traffic);
        std::erase_if(bursts, [&](const acarsgen::Burst& b) { return b.timeSec + acarsgen::burstDurationSec(b) > seconds - 0.3; });

        acarsgen::RecordingSpec spec;
        spec.centreHz = c.centreMHz * 1e6;
        spec.sampleRate = c.rate;
        spec.format = format;
        spec.durationSec = seconds;
        spec.seed = 42;
        spec.threads = 2; // a shared machine; the recording does not depend on it
        const std::string path = dir + "/bench_speed_" + c.name + (rate > 0 ? "_" + std::to_string(std::lround(rate)) : "") + ".iq";
        std::string error;
        const double g0 = bench::nowSec();
        if (!acarsgen::writeRecording(path, spec, bursts, &error)) {
            std::fprintf(stderr, "bench_speed: %s\n", error.c_str());
            return 1;
        }
        const double genSec = bench::nowSec() - g0;

        bench::DecodeRun run = bench::decodeRunFor(libraries[0], path, spec, c.channelsMHz);
        if (aborts > 0) {
            abortLatency(run, libraries, c.name, aborts, pinnings, seconds);
            if (!keep)
                std::filesystem::remove(path);
            continue;
        }
        long baseRss = 0;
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
                const bench::MatchResult m = bench::matchMessages(bursts, r.messages);
                const std::string coreText = oneCore ? "1" : std::to_string(bench::usableCores());
                std::printf("%-5s %6.4g %5d %4zu %8.1f | %-5s %9.1f %8.2f %8.3f %8.1f %5.1f  %d/%zu exact, %d wrong\n",
                            label.c_str(), c.rate / 1e6, acarsgen::bitsPerSample(format), c.channelsMHz.size(), seconds,
                            coreText.c_str(), seconds / r.wallSec, r.wallSec, r.cpuSec,
                            static_cast<double>(r.maxRssKb) / 1024.0, bench::loadAverage(), m.exact, bursts.size(), m.wrong);
                std::fflush(stdout);
            }
        }
        std::printf("      (recording generated in %.1f s, C/N0 %.0f dB-Hz, modulation index 0.5; peak memory includes"
                    " %.1f MB the decoding process had before loading the library)\n",
                    genSec, cn0, static_cast<double>(baseRss) / 1024.0);
        if (!keep)
            std::filesystem::remove(path);
    }
    return failures == 0 ? 0 : 1;
}
