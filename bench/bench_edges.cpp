// The edges of a recording: its first seconds (damaged values before any burst)
// and the seams between the stretches that are decoded in parallel, on a channel
// at the recording's centre, where the receiver's DC offset is found afresh at the
// start of every stretch. Each recording is decoded by every library given.
#include "AcarsGenerator.h"
#include "BenchOptions.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kIntro = R"(Usage: bench_edges [options]

)";

std::string dir, only;
bool verbose = false;
int cores = 0;

std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The table heading's columns, one per library and number of cores, and the rule
// under the heading (`rule`: the leading columns' part of it).
void printLibraryColumns(std::size_t libraries, const std::vector<int>& coreCounts, const char* rule)
{
    for (std::size_t l = 0; l < libraries; ++l)
        for (int c : coreCounts)
            std::printf(" library %zu, %d core%s |", l + 1, c, c > 1 ? "s" : "");
    std::printf("\n%s", rule);
    for (std::size_t k = 0; k < libraries * coreCounts.size(); ++k)
        std::printf("---|");
    std::printf("\n");
}

// The recording decoded by `library` on `coreCount` cores, its whole band; a
// failed decoding is said and counted.
bench::DecodeResult decodeOn(const std::string& library, const std::string& path, const acarsgen::RecordingSpec& spec,
                             const std::vector<double>& channelsMHz, double rate, int coreCount, int* failures)
{
    bench::DecodeRun run = bench::decodeRunFor(library, path, spec, channelsMHz);
    run.bandwidthHz = rate;
    run.cores = coreCount;
    bench::DecodeResult r = bench::runDecode(run);
    if (!r.ok) {
        std::fprintf(stderr, "bench_edges: decoding failed: %s\n", r.error.c_str());
        ++*failures;
    }
    return r;
}

bool writeFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

struct Count {
    int exact = 0, lostClear = 0, wrong = 0, duplicates = 0;
    int lostCentre = 0;      // of the bursts on the centre frequency
    double lastLost = -1;    // the start of the last burst lost clear of the damage
    bool failed = false;
};

// Decodes the recording at `path` with `library` and counts against `bursts`;
// `touched(i)` says whether burst i lies under the damage.
template <typename Touched>
Count decodeAndCount(const std::string& library, const std::string& path, const acarsgen::RecordingSpec& spec,
                     const std::vector<double>& channelsMHz, const std::vector<acarsgen::Burst>& bursts, Touched touched)
{
    bench::DecodeRun run = bench::decodeRunFor(library, path, spec, channelsMHz);
    run.cores = cores;
    const bench::DecodeResult r = bench::runDecode(run);
    Count c;
    if (!r.ok) {
        c.failed = true;
        std::fprintf(stderr, "bench_edges: decoding failed: %s\n", r.error.c_str());
        return c;
    }
    const bench::MatchResult m = bench::matchMessages(bursts, r.messages);
    c.exact = m.exact;
    c.wrong = m.wrong;
    c.duplicates = m.duplicates;
    for (std::size_t i : m.missed) {
        c.lostClear += touched(i) ? 0 : 1;
        c.lostCentre += std::fabs(bursts[i].channelMHz * 1e6 - spec.centreHz) < 1 ? 1 : 0;
        if (!touched(i))
            c.lastLost = std::max(c.lastLost, bursts[i].timeSec);
        if (verbose)
            std::fprintf(stderr, "    lost%s: %s\n", touched(i) ? " (under the damage)" : "",
                        acarsgen::truthLine(bursts[i]).substr(0, 90).c_str());
    }
    for (const auto& w : m.wrongTexts)
        std::fprintf(stderr, "    wrong: %s\n", w.substr(0, 90).c_str());
    return c;
}

// "decoded of total", and where damage was written, the bursts lost clear of it.
std::string cell(const Count& c, std::size_t total, bool damage)
{
    if (c.failed)
        return "failed";
    std::string s = std::to_string(c.exact) + " of " + std::to_string(total);
    if (damage && c.lostClear > 0) {
        char last[64];
        std::snprintf(last, sizeof last, ", the last at %.1f s", c.lastLost);
        s += " (" + std::to_string(c.lostClear) + " clear of the damage" + last + ")";
    }
    if (c.wrong > 0)
        s += ", " + std::to_string(c.wrong) + " wrong";
    if (c.duplicates > 0)
        s += ", " + std::to_string(c.duplicates) + " repeated";
    return s;
}

// The rest of a table's head after its first column: a column per library.
void tableHead(std::size_t libraries)
{
    for (std::size_t l = 0; l < libraries; ++l)
        std::printf(" library %zu |", l + 1);
    std::printf("\n|---|");
    for (std::size_t l = 0; l < libraries; ++l)
        std::printf("---|");
    std::printf("\n");
}

// ---- The first seconds of a float recording ----

// 1, 1000, 1e6, 1e9
std::string shortNumber(double v)
{
    const int exponent = static_cast<int>(std::lround(std::log10(v)));
    if (exponent > 3 && v == std::pow(10.0, exponent))
        return "1e" + std::to_string(exponent);
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

struct Damage {
    std::string what;
    enum Kind { None, Uniform, Bytes, Every, Zero } kind = None; // Zero: bytes of 0
    double value = 0;      // Uniform: +-value; Every: the value of I and Q
    double fromSec = 0, seconds = 0;
    int64_t every = 0;     // Every: one sample in this many, through the whole file
};

// Onto a float recording, or (Zero) any recording of `bytesPerSample`.
void applyDamage(std::vector<char>& bytes, const Damage& d, double rate, std::uint64_t seed, int bytesPerSample)
{
    if (d.kind == Damage::Zero) {
        const auto from = static_cast<std::size_t>(d.fromSec * rate) * static_cast<std::size_t>(bytesPerSample);
        const auto to = static_cast<std::size_t>((d.fromSec + d.seconds) * rate) * static_cast<std::size_t>(bytesPerSample);
        std::fill(bytes.begin() + static_cast<long>(std::min(from, bytes.size())),
                  bytes.begin() + static_cast<long>(std::min(to, bytes.size())), 0);
        return;
    }
    const int64_t total = static_cast<int64_t>(bytes.size() / 8);
    std::mt19937_64 random(seed);
    auto put = [&](int64_t sample, int part, float v) {
        std::memcpy(bytes.data() + 8 * sample + 4 * part, &v, 4);
    };
    if (d.kind == Damage::Every) {
        for (int64_t i = d.every / 2; i < total; i += d.every)
            for (int part = 0; part < 2; ++part)
                put(i, part, static_cast<float>(d.value));
        return;
    }
    const int64_t from = static_cast<int64_t>(d.fromSec * rate);
    const int64_t to = std::min(total, from + std::max<int64_t>(1, static_cast<int64_t>(d.seconds * rate)));
    std::uniform_real_distribution<double> uniform(-d.value, d.value);
    for (int64_t i = from; i < to; ++i)
        for (int part = 0; part < 2; ++part)
            if (d.kind == Damage::Uniform) {
                put(i, part, static_cast<float>(uniform(random)));
            } else if (d.kind == Damage::Bytes) {
                const auto word = static_cast<std::uint32_t>(random());
                std::memcpy(bytes.data() + 8 * i + 4 * part, &word, 4);
            }
}

// The recording with each damage written over it, decoded by every library: a row
// a damage. 4 channels at 250 kS/s around 131.5125 MHz, 58 dB-Hz, from 0.5 s on.
int damageTable(const std::vector<std::string>& libraries, const std::string& title, acarsgen::SampleFormat format,
                int perChannel, double gapSec, const std::vector<Damage>& damages)
{
    const double rate = 250000;
    const std::vector<double> channels{131.475, 131.5, 131.525, 131.55};
    acarsgen::TrafficSpec traffic;
    traffic.channelsMHz = channels;
    traffic.messagesPerChannel = perChannel;
    traffic.startSec = 0.5;
    traffic.gapSec = gapSec;
    traffic.cn0DbHz = 58;
    traffic.seed = 5;
    const auto bursts = acarsgen::makeTraffic(traffic);
    acarsgen::RecordingSpec spec;
    spec.centreHz = 131.5125e6;
    spec.sampleRate = rate;
    spec.format = format;
    spec.seed = traffic.seed;
    spec.threads = 2;
    const std::string clean = dir + "/bench_edges_clean.iq", path = dir + "/bench_edges.iq";
    std::string error;
    if (!acarsgen::writeRecording(clean, spec, bursts, &error)) {
        std::fprintf(stderr, "bench_edges: %s\n", error.c_str());
        return 1;
    }
    const std::vector<char> original = readFile(clean);
    std::filesystem::remove(clean);
    const int bytesPerSample = acarsgen::bitsPerSample(format) / 4; // I and Q
    const double seconds = static_cast<double>(original.size() / static_cast<std::size_t>(bytesPerSample)) / rate;
    std::printf("\n%s: 4 channels at 250 kS/s %d-bit (131.475-131.550 MHz, centre 131.5125), %zu messages "
                "at 58 dB-Hz from %.2f s to %.2f s, %.1f s in all\n\n| damage |",
                title.c_str(), acarsgen::bitsPerSample(format), bursts.size(), bursts.front().timeSec,
                bursts.back().timeSec, seconds);
    tableHead(libraries.size());
    int failures = 0;
    for (std::size_t k = 0; k < damages.size(); ++k) {
        const Damage& d = damages[k];
        if (!only.empty() && d.what.find(only) == std::string::npos)
            continue;
        std::vector<char> damaged = original;
        applyDamage(damaged, d, rate, 1000 + k, bytesPerSample);
        if (!writeFile(path, damaged))
            return 1;
        // A burst is under a stretch of damage reaching within 50 ms of it (the
        // filters and the squelch take that long to settle); single samples touch none.
        auto touched = [&](std::size_t i) {
            if (d.kind == Damage::None || d.kind == Damage::Every)
                return false;
            const double start = bursts[i].timeSec, end = start + acarsgen::burstDurationSec(bursts[i]);
            return end > d.fromSec - 0.05 && start < d.fromSec + d.seconds + 0.05;
        };
        std::printf("| %s |", d.what.c_str());
        std::fflush(stdout);
        for (const std::string& library : libraries) {
            const Count c = decodeAndCount(library, path, spec, channels, bursts, touched);
            failures += c.failed || c.wrong > 0 || c.lostClear > 0 ? 1 : 0;
            std::printf(" %s |", cell(c, bursts.size(), true).c_str());
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::filesystem::remove(path);
    return failures;
}

int startCase(const std::vector<std::string>& libraries)
{
    std::vector<Damage> damages{{"nothing", Damage::None}};
    for (double v : {1e3, 1e6, 1e9})
        damages.push_back({"uniform +-" + shortNumber(v) + ", 0-0.17 s", Damage::Uniform, v, 0, 0.17});
    damages.push_back({"uniform +-1e9, 0-0.01 s", Damage::Uniform, 1e9, 0, 0.01});
    damages.push_back({"uniform +-1e9, 0-0.4 s", Damage::Uniform, 1e9, 0, 0.4});
    damages.push_back({"uniform +-1e9, 0-1.2 s", Damage::Uniform, 1e9, 0, 1.2});
    damages.push_back({"uniform +-1e9, 0-2.5 s", Damage::Uniform, 1e9, 0, 2.5});
    damages.push_back({"random bytes, 0-2.5 s", Damage::Bytes, 0, 0, 2.5});
    damages.push_back({"uniform +-1e9, 0.2-0.37 s", Damage::Uniform, 1e9, 0.2, 0.17});
    damages.push_back({"uniform +-1e9, 3.0-3.17 s", Damage::Uniform, 1e9, 3.0, 0.17});
    damages.push_back({"random bytes, 0-0.17 s", Damage::Bytes, 0, 0, 0.17});
    damages.push_back({"random bytes, 0.2-0.37 s", Damage::Bytes, 0, 0.2, 0.17});
    for (double v : {1.0, 1e3, 1e6, 1e9})
        damages.push_back({"one sample of " + shortNumber(v) + " in every 10,000",
                           Damage::Every, v, 0, 0, 10000});
    return damageTable(libraries, "The first seconds", acarsgen::SampleFormat::F32, 6, 1.0, damages);
}

// An 8-bit receiver's dropout to full scale, (0, 0) bytes, in the middle.
int dropoutCase(const std::vector<std::string>& libraries)
{
    std::vector<Damage> damages{{"nothing", Damage::None}};
    for (double from : {6.2, 8.0, 9.3})
        for (double seconds : {1.0, 3.0, 10.0}) {
            char what[64];
            std::snprintf(what, sizeof what, "(0, 0) bytes, %.0f s from %.1f s", seconds, from);
            damages.push_back({what, Damage::Zero, 0, from, seconds});
        }
    return damageTable(libraries, "A dropout to full scale", acarsgen::SampleFormat::U8, 12, 1.8, damages);
}

// ---- A channel at the centre across the seams of the stretches ----

constexpr double kStretchSeconds = 6; // with the recording no longer than 6 s a core

int centreCase(const std::vector<std::string>& libraries, int offsets)
{
    const double rate = 2e6, centreMHz = 129.925;
    const std::vector<double> channels{129.100, 129.375, 129.925, 130.200};
    acarsgen::RecordingSpec spec;
    spec.centreHz = centreMHz * 1e6;
    spec.sampleRate = rate;
    spec.format = acarsgen::SampleFormat::F32;
    spec.threads = 2;
    const std::string path = dir + "/bench_edges.iq";
    int failures = 0;
    std::printf("\nA channel at the centre: 2 MS/s float, channels 129.100, 129.375, 129.925 (the centre), 130.200 MHz; "
                "the decoding on %d cores, stretches of %.0f s\n\n| recording |", cores, kStretchSeconds);
    tableHead(libraries.size());
    auto row = [&](const std::string& what, const std::vector<acarsgen::Burst>& bursts) {
        if (!only.empty() && what.find(only) == std::string::npos)
            return;
        std::string error;
        if (!acarsgen::writeRecording(path, spec, bursts, &error)) {
            std::fprintf(stderr, "bench_edges: %s\n", error.c_str());
            ++failures;
            return;
        }
        std::printf("| %s |", what.c_str());
        std::fflush(stdout);
        for (const std::string& library : libraries) {
            const Count c = decodeAndCount(library, path, spec, channels, bursts, [](std::size_t) { return false; });
            failures += c.failed || c.wrong > 0 || c.exact < static_cast<int>(bursts.size()) ? 1 : 0;
            std::printf(" %s |", cell(c, bursts.size(), false).c_str());
            std::fflush(stdout);
        }
        std::printf("\n");
    };

    // The recording of the acarsgen command line above.
    {
        acarsgen::TrafficSpec traffic;
        traffic.channelsMHz = channels;
        traffic.messagesPerChannel = 13;
        traffic.seed = 1003;
        spec.seed = 1003;
        spec.durationSec = 0;
        row("acarsgen ... --messages 13 --seed 1003", acarsgen::makeTraffic(traffic));
    }

    const int seams = cores - 1;
    const double seconds = kStretchSeconds * cores - 0.5;
    auto centreBurst = [&](double at, int n, int textLength, double cn0) {
        acarsgen::Burst b;
        b.timeSec = at;
        b.channelMHz = centreMHz;
        b.address = ".N" + std::to_string(10000 + n);
        b.blockId = static_cast<char>('0' + n % 10);
        b.text = "M" + std::to_string(10 + n % 90) + "AXX" + std::to_string(1000 + n % 9000) +
                 std::string(static_cast<std::size_t>(textLength), static_cast<char>('A' + n % 26));
        b.cn0DbHz = cn0;
        b.carrierPhaseRad = 1.7 * n;
        return b;
    };
    // Recordings of `rounds` x `seams` cases, a case a seam, placed by `place(case,
    // seam time, first burst number)` among traffic on the other three channels;
    // one row of the bursts on the centre found (and those beside) per library.
    auto sweep = [&](const std::string& what, int cases, const auto& place) {
        if (!only.empty() && what.find(only) == std::string::npos)
            return;
        std::vector<Count> sums(libraries.size());
        int onCentre = 0, all = 0, n = 0;
        acarsgen::TrafficSpec others;
        others.channelsMHz = {129.100, 129.375, 130.200};
        others.messagesPerChannel = static_cast<int>(seconds);
        for (int round = 0; round * seams < cases; ++round) {
            others.seed = 50 + static_cast<std::uint64_t>(round);
            std::vector<acarsgen::Burst> bursts;
            for (const auto& b : acarsgen::makeTraffic(others))
                if (b.timeSec + acarsgen::burstDurationSec(b) < seconds - 0.2)
                    bursts.push_back(b);
            for (int s = 1; s <= seams && round * seams + s - 1 < cases; ++s)
                for (const acarsgen::Burst& b : place(round * seams + s - 1, kStretchSeconds * s, n)) {
                    bursts.push_back(b);
                    ++onCentre;
                    ++n;
                }
            std::stable_sort(bursts.begin(), bursts.end(), [](const auto& a, const auto& b) { return a.timeSec < b.timeSec; });
            spec.durationSec = seconds;
            spec.seed = 300 + static_cast<std::uint64_t>(round) + 100 * static_cast<std::uint64_t>(what.size());
            std::string error;
            if (!acarsgen::writeRecording(path, spec, bursts, &error)) {
                std::fprintf(stderr, "bench_edges: %s\n", error.c_str());
                ++failures;
                return;
            }
            for (std::size_t l = 0; l < libraries.size(); ++l) {
                const Count c = decodeAndCount(libraries[l], path, spec, channels, bursts, [](std::size_t) { return false; });
                sums[l].exact += c.exact;
                sums[l].lostCentre += c.lostCentre;
                sums[l].wrong += c.wrong;
                sums[l].failed = sums[l].failed || c.failed;
            }
            all += static_cast<int>(bursts.size());
        }
        std::printf("| %s |", what.c_str());
        for (const Count& c : sums) {
            failures += c.failed || c.wrong > 0 || c.lostCentre > 0 ? 1 : 0;
            const int found = onCentre - c.lostCentre;
            std::printf(" %s |", c.failed ? "failed"
                                          : (std::to_string(found) + " of " + std::to_string(onCentre) + " (beside: " +
                                             std::to_string(c.exact - found) + " of " + std::to_string(all - onCentre) + ")" +
                                             (c.wrong > 0 ? ", " + std::to_string(c.wrong) + " wrong" : ""))
                                                .c_str());
        }
        std::printf("\n");
        std::fflush(stdout);
    };

    // Pairs of long bursts, the second 0.3 s after the first, both at 56, 62 or 68
    // dB-Hz, the first from 1.2 s before a seam to 0.8 s after it.
    sweep("sweep: " + std::to_string(offsets) + " pairs on the centre, the first from -1.2 to +0.8 s around a seam",
          offsets, [&](int k, double seam, int n) {
              const double cn0 = 56 + 6 * (k % 3);
              const acarsgen::Burst first = centreBurst(seam - 1.2 + 2.0 * k / std::max(1, offsets - 1), n, 200, cn0);
              const double next = first.timeSec + acarsgen::burstDurationSec(first) + 0.3;
              return std::vector<acarsgen::Burst>{first, centreBurst(next, n + 1, 200, cn0)};
          });
    // Bursts 0.1 s apart (texts of 100 to 220 characters in all) filling the second from
    // which a stretch first finds the DC offset (it starts 0.35 s before the seam:
    // the lead-in and the seam's margin) and beyond it.
    sweep("bursts 0.1 s apart over the second each stretch starts from", offsets / 2, [&](int k, double seam, int n) {
        std::vector<acarsgen::Burst> run;
        for (double t = seam - 0.7 + 0.4 * k / std::max(1, offsets / 2 - 1); t < seam + 1.0;) {
            run.push_back(centreBurst(t, n + static_cast<int>(run.size()), 90 + (37 * (k + static_cast<int>(run.size()))) % 121,
                                      56 + 6 * (k % 3)));
            t += acarsgen::burstDurationSec(run.back()) + 0.1;
        }
        return run;
    });
    std::filesystem::remove(path);
    return failures;
}

// ---- Channels mirrored across the band's edge ----

// One channel sending with an empty one at the same distance on the other side of
// the centre (where the band's circle puts its mirror image near it), decoded with
// both or with the empty one alone, and pairs at such distances both sending, at
// every rate given: what each delivers that another channel sent. Float samples
// (no clipping at 90 dB-Hz), the decoders planned over the whole band.
int mirrorCase(const std::vector<std::string>& libraries, const std::vector<double>& rates,
               const std::vector<double>& levels, int perChannel)
{
    const std::vector<double> shares{0.3, 0.35, 0.38, 0.4, 0.42, 0.45, 0.48};
    const std::string path = dir + "/bench_edges_mirror.iq";
    int failures = 0;
    std::printf("\nChannels mirrored across the centre: 131.550 MHz and the channel as far above the centre as it lies "
                "below (%.2f to %.2f of the rate, and 12.5 kHz from 32 kS/s up), %d messages a channel sending, float; "
                "per level the messages delivered on a channel that did not send them (wrong), and those taken "
                "exactly, per library\n\n| rate S/s | sending |",
                shares.front(), shares.back(), perChannel);
    for (double level : levels)
        std::printf(level > 0 ? " %.0f dB-Hz |" : " no noise |", level);
    std::printf("\n|---|---|");
    for (std::size_t k = 0; k < levels.size(); ++k)
        std::printf("---|");
    std::printf("\n");
    for (double rate : rates)
        for (const char* layout : {"one, the other empty", "one, only the other decoded", "both"}) {
            const bool pair = layout[0] == 'b', alone = layout[5] == 'o';
            std::vector<double> distances;
            for (double s : shares)
                distances.push_back(std::round(s * rate));
            if (rate >= 32000)
                distances.push_back(12500);
            char what[96];
            std::snprintf(what, sizeof what, "| %.0f | %s |", rate, layout);
            if (!only.empty() && std::string(what).find(only) == std::string::npos)
                continue;
            std::printf("%s", what);
            std::fflush(stdout);
            for (double level : levels) {
                std::vector<int> wrong(libraries.size(), 0), taken(libraries.size(), 0);
                int sent = 0;
                for (std::size_t d = 0; d < distances.size(); ++d) {
                    const double low = 131.55, centre = low + distances[d] / 1e6, high = low + 2 * distances[d] / 1e6;
                    acarsgen::TrafficSpec traffic;
                    traffic.channelsMHz = {low};
                    traffic.messagesPerChannel = pair ? 2 * perChannel : perChannel;
                    traffic.cn0DbHz = level > 0 ? level : 60;
                    traffic.seed = 700 + d + static_cast<std::uint64_t>(rate);
                    std::vector<acarsgen::Burst> bursts = acarsgen::makeTraffic(traffic);
                    // Taking turns, never on the air together: what is measured is
                    // where a burst comes out, not two at once.
                    for (std::size_t i = 1; pair && i < bursts.size(); i += 2)
                        bursts[i].channelMHz = high;
                    acarsgen::RecordingSpec spec;
                    spec.centreHz = centre * 1e6;
                    spec.sampleRate = rate;
                    spec.format = acarsgen::SampleFormat::F32;
                    spec.noise = level > 0;
                    spec.seed = traffic.seed;
                    spec.threads = 2;
                    std::string error;
                    if (!acarsgen::writeRecording(path, spec, bursts, &error)) {
                        std::fprintf(stderr, "bench_edges: %s\n", error.c_str());
                        return failures + 1;
                    }
                    sent += static_cast<int>(bursts.size());
                    for (std::size_t l = 0; l < libraries.size(); ++l) {
                        bench::DecodeRun run = bench::decodeRunFor(libraries[l], path, spec,
                                                                   alone ? std::vector<double>{high} : std::vector<double>{low, high});
                        run.bandwidthHz = rate;
                        run.oneCore = true;
                        const bench::DecodeResult r = bench::runDecode(run);
                        if (!r.ok) {
                            std::fprintf(stderr, "bench_edges: decoding failed: %s\n", r.error.c_str());
                            ++failures;
                            continue;
                        }
                        const bench::MatchResult m = bench::matchMessages(bursts, r.messages);
                        wrong[l] += m.wrong + m.duplicates;
                        taken[l] += m.exact;
                        if (verbose)
                            for (const auto& w : m.wrongTexts)
                                std::fprintf(stderr, "    %.0f S/s, %.0f Hz, %s: wrong: %s\n", rate, distances[d],
                                             libraries[l].c_str(), w.substr(0, 70).c_str());
                    }
                }
                // Library by library: "wrong1 → wrong2 wrong, taken1 → taken2 of sent".
                std::string wrongs, takens;
                for (std::size_t l = 0; l < libraries.size(); ++l) {
                    failures += wrong[l] > 0 ? 1 : 0;
                    wrongs += (l ? " → " : "") + std::to_string(wrong[l]);
                    takens += (l ? " → " : "") + std::to_string(taken[l]);
                }
                std::printf(" %s wrong, %s of %d |", wrongs.c_str(), takens.c_str(), sent);
                std::fflush(stdout);
            }
            std::printf("\n");
        }
    std::filesystem::remove(path);
    return failures;
}

// ---- A carrier halfway between two channels ----

// Channels 25 kHz apart whose carriers a receiver's frequency error moves: groups of
// `perError` bursts a sending channel, one group an error, so that each group
// stands for a receiver with a steady error. At 12.5 kHz a carrier lies exactly
// halfway to a neighbour, and either channel may take it; it must come out once,
// under one of them. The middle one of three channels sends; with `busy`, the
// middle three of five send at once (the bursts of one channel overlapping those of
// the others), so that a channel may find a carrier halfway at either end of its
// search at the same time. Per error and library, decoded on one core and on
// `cores`: the bursts taken once (under the sending channel or another), twice
// (under two), and lost.
int halfwayCase(const std::vector<std::string>& libraries, const std::vector<double>& rates,
                const std::vector<double>& levels, const std::vector<double>& errorsKHz, int perError, bool busy)
{
    const std::vector<double> channels =
        busy ? std::vector<double>{131.5, 131.525, 131.55, 131.575, 131.6} : std::vector<double>{131.525, 131.55, 131.575};
    const std::vector<double> senders = busy ? std::vector<double>{131.525, 131.55, 131.575} : std::vector<double>{131.55};
    const std::string path = dir + "/bench_edges_halfway.iq";
    std::vector<int> coreCounts{1};
    if (cores > 1)
        coreCounts.push_back(cores);
    int failures = 0;
    std::printf("\nA carrier halfway between two channels: %s MHz decoded (those the band holds), %s sending %d "
                "messages each (texts up to 60 characters) per receiver's error, 16-bit; per cell the bursts taken "
                "once (under the sending channel + under another), twice and lost; a message that matches nothing "
                "sent is listed on the error output\n\n| rate S/s | C/N0 | error kHz |",
                busy ? "131.500 to 131.600" : "131.525, 131.550 and 131.575", busy ? "the middle three" : "131.550",
                perError);
    printLibraryColumns(libraries.size(), coreCounts, "|---|---|---|");
    for (double rate : rates)
        for (double level : levels) {
            char what[64];
            std::snprintf(what, sizeof what, "| %.0f | %s |", rate,
                          level > 0 ? (std::to_string(static_cast<int>(level)) + " dB-Hz").c_str() : "no noise");
            if (!only.empty() && std::string(what).find(only) == std::string::npos)
                continue;
            // At low rates the band holds three channels; one sending alone is kept
            // clear of the centre's DC offset.
            const double centreMHz = rate >= 100000 ? 131.5 : busy ? 131.55 : 131.555;
            std::vector<acarsgen::Burst> bursts;
            std::vector<std::size_t> group; // the error of each burst
            double at = 0.2;
            for (std::size_t e = 0; e < errorsKHz.size(); ++e) {
                acarsgen::TrafficSpec traffic;
                traffic.channelsMHz = senders;
                traffic.messagesPerChannel = perError;
                traffic.startSec = at;
                traffic.gapSec = 0.1;
                traffic.maxTextLength = 60;
                traffic.cn0DbHz = level > 0 ? level : 60;
                traffic.frequencyOffsetHz = errorsKHz[e] * 1000;
                traffic.seed = 900 + e + static_cast<std::uint64_t>(rate);
                for (acarsgen::Burst& b : acarsgen::makeTraffic(traffic)) {
                    // Only carriers the band holds whole (an outer channel's beyond it is not sent).
                    if (std::fabs(b.channelMHz * 1e6 + b.frequencyOffsetHz - centreMHz * 1e6) > rate / 2 - 4000)
                        continue;
                    at = std::max(at, b.timeSec + acarsgen::burstDurationSec(b) + 0.1);
                    bursts.push_back(b);
                    group.push_back(e);
                }
            }
            acarsgen::RecordingSpec spec;
            spec.centreHz = centreMHz * 1e6;
            spec.sampleRate = rate;
            spec.noise = level > 0;
            spec.seed = 77 + static_cast<std::uint64_t>(rate);
            spec.threads = 2;
            std::string error;
            if (!acarsgen::writeRecording(path, spec, bursts, &error)) {
                std::fprintf(stderr, "bench_edges: %s\n", error.c_str());
                return failures + 1;
            }
            // Matched whatever the channel it came under.
            std::vector<acarsgen::Burst> anyChannel = bursts;
            for (acarsgen::Burst& b : anyChannel)
                b.channelMHz = 0;
            // Each library on each core count: per burst, its copies under the sending
            // channel and under another.
            std::vector<std::vector<std::pair<int, int>>> copies;
            for (const std::string& library : libraries)
                for (int c : coreCounts) {
                    const bench::DecodeResult r = decodeOn(library, path, spec, channels, rate, c, &failures);
                    copies.emplace_back(bursts.size());
                    for (bench::DecodedMessage m : r.messages) {
                        const double under = m.decoderMHz;
                        m.decoderMHz = 0;
                        const bench::MatchResult one = bench::matchMessages(anyChannel, {m});
                        if (one.damaged > 0)
                            continue;
                        if (one.wrong > 0) {
                            ++failures;
                            std::fprintf(stderr, "    %.0f S/s: wrong: %s\n", rate, one.wrongTexts.front().substr(0, 90).c_str());
                            continue;
                        }
                        // The one burst it matches: the one not missed.
                        std::vector<bool> missed(bursts.size(), false);
                        for (std::size_t i : one.missed)
                            missed[i] = true;
                        for (std::size_t i = 0; i < bursts.size(); ++i)
                            if (!missed[i]) {
                                const bool own = std::fabs(under - bursts[i].channelMHz) < 1e-4;
                                (own ? copies.back()[i].first : copies.back()[i].second)++;
                                break;
                            }
                    }
                }
            // With --verbose: each burst lost or twice, or under another tab than in the
            // run before it of the same library.
            for (std::size_t i = 0; verbose && i < bursts.size(); ++i)
                for (std::size_t k = 0; k < copies.size(); ++k) {
                    const auto [own, other] = copies[k][i];
                    const bool differs = k % coreCounts.size() > 0 && copies[k][i] != copies[k - 1][i];
                    if (own + other != 1 || differs)
                        std::fprintf(stderr, "    %.0f S/s, %s, run %zu: %d under its channel, %d under another: %s\n",
                                     rate, what, k + 1, own, other, acarsgen::truthLine(bursts[i]).substr(0, 70).c_str());
                }
            for (std::size_t e = 0; e < errorsKHz.size(); ++e) {
                std::printf("%s %+g |", what, errorsKHz[e]);
                for (const auto& run : copies) {
                    int own = 0, other = 0, twice = 0, lost = 0;
                    for (std::size_t i = 0; i < bursts.size(); ++i) {
                        if (group[i] != e)
                            continue;
                        const int n = run[i].first + run[i].second;
                        lost += n == 0 ? 1 : 0;
                        twice += n > 1 ? 1 : 0;
                        own += n == 1 && run[i].first == 1 ? 1 : 0;
                        other += n == 1 && run[i].second == 1 ? 1 : 0;
                    }
                    failures += twice > 0 ? 1 : 0;
                    std::printf(" %d + %d, %d twice, %d lost |", own, other, twice, lost);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    std::filesystem::remove(path);
    return failures;
}

// ---- A receiver driven past full scale ----

// Each burst's deliveries: under the channel that sent it, and under others.
struct Deliveries {
    int own = 0, other = 0;
};

// Matches every message of a decoding against the bursts, whatever the channel it
// came under; a message that matches none is wrong (and listed), a damaged one is
// passed over.
std::vector<Deliveries> deliveriesOf(const std::vector<acarsgen::Burst>& bursts, const bench::DecodeResult& r,
                                     int* wrong, const char* what)
{
    std::vector<acarsgen::Burst> anyChannel = bursts;
    for (acarsgen::Burst& b : anyChannel)
        b.channelMHz = 0;
    std::vector<Deliveries> out(bursts.size());
    for (bench::DecodedMessage m : r.messages) {
        const double under = m.decoderMHz;
        m.decoderMHz = 0;
        const bench::MatchResult one = bench::matchMessages(anyChannel, {m});
        if (one.damaged > 0)
            continue;
        if (one.wrong > 0) {
            ++*wrong;
            std::fprintf(stderr, "    %s: wrong under %.3f: %s\n", what, under, one.wrongTexts.front().substr(0, 90).c_str());
            continue;
        }
        std::vector<bool> missed(bursts.size(), false);
        for (std::size_t i : one.missed)
            missed[i] = true;
        for (std::size_t i = 0; i < bursts.size(); ++i)
            if (!missed[i]) {
                const bool own = std::fabs(under - bursts[i].channelMHz) < 1e-4;
                (own ? out[i].own : out[i].other)++;
                if (verbose && !own)
                    std::fprintf(stderr, "    %s: copy under %.3f: %s\n", what, under,
                                 acarsgen::truthLine(bursts[i]).substr(0, 70).c_str());
                break;
            }
    }
    return out;
}

// A receiver whose gain is set too high clips I and Q: each burst is then also on
// the air at three times its distance from the centre, on the other side, and two
// carriers at once also at twice the one less the other (their intermodulation).
// Channels are laid out so that those fall on decoded channels. "one": the senders
// take turns, one carrier on the air at a time; "two": two aircraft at once on
// neighbouring channels, the second starting up to halfway into the first (as strong,
// or 10 dB weaker). The
// carrier's level is given as a share of full scale (the unmodulated carrier's
// amplitude; its peaks are half as high again), with the noise 30 dB below full
// scale. Per row, library and core count: the bursts taken once under their own
// channel, the copies delivered under another, those delivered twice under their
// own, and those lost.
int overloadCase(const std::vector<std::string>& libraries, const std::vector<double>& rates,
                 const std::vector<double>& overdrives, const std::vector<std::string>& formats, int perChannel)
{
    struct Layout {
        const char* name;
        double centreMHz;
        std::vector<double> channels, senders;
        bool together;
        double secondDb; // the second sender's level against the first's
    };
    auto layoutsAt = [](double rate) {
        std::vector<Layout> l;
        if (rate < 100000) {
            // 131.500 lies 6.25 kHz below the centre, its copy 18.75 kHz above: 131.525.
            l.push_back({"one", 131.50625, {131.5, 131.525}, {131.5, 131.525}, false, 0});
            // 2 x 131.500 - 131.475 = 131.525.
            l.push_back({"two", 131.5, {131.475, 131.5, 131.525}, {131.475, 131.5}, true, 0});
            l.push_back({"two, 10 dB apart", 131.5, {131.475, 131.5, 131.525}, {131.5, 131.475}, true, -10});
        } else {
            // 131.500 and 131.525 12.5 kHz either side of the centre, their copies on
            // 131.550 and 131.475.
            l.push_back({"one", 131.5125, {131.475, 131.5, 131.525, 131.55}, {131.5, 131.525}, false, 0});
            // 2 x 131.500 - 131.525 = 131.475 and 2 x 131.525 - 131.500 = 131.550, the
            // centre placed so that no copy of one carrier falls on a channel.
            const double centre = rate < 1e6 ? 131.4625 : 131.0;
            l.push_back({"two", centre, {131.475, 131.5, 131.525, 131.55}, {131.5, 131.525}, true, 0});
            l.push_back({"two, 10 dB apart", centre, {131.475, 131.5, 131.525, 131.55}, {131.5, 131.525}, true, -10});
        }
        return l;
    };
    const std::string path = dir + "/bench_edges_overload.iq";
    std::vector<int> coreCounts{1};
    if (cores > 1)
        coreCounts.push_back(cores);
    int failures = 0;
    std::printf("\nA receiver driven past full scale: the carrier's level as a share of full scale (its amplitude "
                "unmodulated; noise 30 dB below full scale), %d messages a sending channel; \"one\": the senders "
                "taking turns, \"two\": two at once (the second as strong or 10 dB weaker); per cell the bursts taken once under their own channel, the "
                "copies delivered under another, those twice under their own, and those lost\n\n"
                "| rate S/s | format | sending | level |",
                perChannel);
    printLibraryColumns(libraries.size(), coreCounts, "|---|---|---|---|");
    for (double rate : rates)
        for (const std::string& formatName : formats)
            for (const Layout& layout : layoutsAt(rate))
                for (double overdrive : overdrives) {
                    char what[128];
                    std::snprintf(what, sizeof what, "| %.0f | %s | %s | %.2f |", rate, formatName.c_str(), layout.name,
                                  overdrive);
                    if (!only.empty() && std::string(what).find(only) == std::string::npos)
                        continue;
                    acarsgen::RecordingSpec spec;
                    acarsgen::parseSampleFormat(formatName, &spec.format);
                    spec.centreHz = layout.centreMHz * 1e6;
                    spec.sampleRate = rate;
                    spec.seed = 5100 + static_cast<std::uint64_t>(rate) + static_cast<std::uint64_t>(overdrive * 100);
                    spec.threads = 2;
                    spec.clipLevel = 1;
                    acarsgen::TrafficSpec traffic;
                    traffic.channelsMHz = layout.senders;
                    traffic.messagesPerChannel = perChannel;
                    // The carrier's amplitude over full scale, against noise 30 dB down.
                    traffic.cn0DbHz = 10 * std::log10(overdrive * overdrive * rate / std::pow(10.0, spec.noiseDbfs / 10));
                    traffic.seed = spec.seed;
                    std::vector<acarsgen::Burst> bursts = acarsgen::makeTraffic(traffic);
                    // Laid out anew: one at a time, or in pairs on the air together.
                    std::vector<acarsgen::Burst> first, second;
                    for (const acarsgen::Burst& b : bursts)
                        (b.channelMHz == layout.senders[0] ? first : second).push_back(b);
                    std::mt19937_64 draw(spec.seed);
                    std::uniform_real_distribution<double> share(0.0, 0.5);
                    bursts.clear();
                    double at = 0.2;
                    for (std::size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
                        double end = at;
                        for (std::vector<acarsgen::Burst>* side : {&first, &second}) {
                            if (i >= side->size())
                                continue;
                            acarsgen::Burst b = (*side)[i];
                            b.timeSec = at;
                            if (side == &second)
                                b.cn0DbHz += layout.secondDb;
                            end = std::max(end, b.timeSec + acarsgen::burstDurationSec(b));
                            if (layout.together)
                                at += share(draw) * acarsgen::burstDurationSec(b);
                            else
                                at = end + 0.1;
                            bursts.push_back(b);
                        }
                        at = std::max(at, end + 0.1);
                    }
                    std::string error;
                    if (!acarsgen::writeRecording(path, spec, bursts, &error)) {
                        std::fprintf(stderr, "bench_edges: %s\n", error.c_str());
                        return failures + 1;
                    }
                    std::printf("%s", what);
                    for (const std::string& library : libraries)
                        for (int c : coreCounts) {
                            const bench::DecodeResult r =
                                decodeOn(library, path, spec, layout.channels, rate, c, &failures);
                            int wrong = 0;
                            const std::vector<Deliveries> got = deliveriesOf(bursts, r, &wrong, what);
                            int once = 0, copies = 0, twice = 0, lost = 0;
                            for (const Deliveries& d : got) {
                                once += d.own == 1 ? 1 : 0;
                                copies += d.other;
                                twice += d.own > 1 ? 1 : 0;
                                lost += d.own == 0 ? 1 : 0;
                            }
                            failures += copies + twice + wrong > 0 ? 1 : 0;
                            std::printf(" %d, %d copies, %d twice, %d lost%s |", once, copies, twice, lost,
                                        wrong > 0 ? (", " + std::to_string(wrong) + " wrong").c_str() : "");
                        }
                    std::printf("\n");
                    std::fflush(stdout);
                }
    std::filesystem::remove(path);
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> libraries;
    std::string which = "all";
    int offsets = 40;
    std::vector<double> rates, levels; // empty: the case's own
    std::vector<double> errorsKHz{-13, -12.7, -12.6, -12.55, -12.52, -12.5, -12.48, -12.45, -12.4, -12.3, -12,
                                  12, 12.3, 12.4, 12.45, 12.48, 12.5, 12.52, 12.55, 12.6, 12.7, 13};
    int messages = 0; // 0: the case's own
    bool busy = false;
    std::vector<double> overdrives{0.5, 0.8, 1, 1.19, 1.5, 2, 3};
    std::string formatList = "u8,s16";
    dir = bench::scratchFolder("bench_edges");
    const bench::Options commandLine("bench_edges", kIntro,
        {{"--case", &which, "start", "a float recording (4 channels at 250 kS/s, 24 messages\n"
                                     "after the first 0.5 s) with damage written over it: huge\n"
                                     "values or random bytes from the start (0.01 to 2.5 s of\n"
                                     "them), at 0.2 s or at 3 s, or one sample in every 10,000;\n"
                                     "printed per row: messages decoded exactly and those lost\n"
                                     "that the damage does not touch (a burst is touched when the\n"
                                     "damage reaches within 50 ms of it)"},
         {"--case", &which, "centre", "bursts on a channel at the centre frequency (2 MS/s float, 4\n"
                                      "channels, the decoding process pinned to --cores cores so\n"
                                      "that the stretches are 6 s long): the recording of\n"
                                      "`acarsgen --rate 2M --centre 129.925 --format f32 --channels\n"
                                      "129.100,129.375,129.925,130.200 --messages 13 --seed 1003`;\n"
                                      "then a sweep: pairs of long bursts on the centre channel (the\n"
                                      "second 0.3 s after the first, both at 56, 62 or 68 dB-Hz)\n"
                                      "whose first starts at offsets from -1.2 s to +0.8 s around\n"
                                      "each seam, among traffic on the other channels; and bursts\n"
                                      "0.1 s apart filling the second from which each stretch\n"
                                      "first finds the DC offset"},
         {"--case", &which, "dropout", "an 8-bit recording (the same channels, 48 messages over 28 s)\n"
                                       "with (0, 0) bytes, an 8-bit receiver's dropout to full\n"
                                       "scale, for 1, 3 or 10 s from 6.2, 8.0 or 9.3 s"},
         {"--case", &which, "mirror", "131.550 MHz and the channel as far above the centre as it lies\n"
                                      "below (0.3 to 0.48 of the rate, and 12.5 kHz from 32 kS/s\n"
                                      "up), one of them sending (decoded with both, or with the\n"
                                      "other alone) or both taking turns, at each rate and level:\n"
                                      "the messages a channel delivers that it did not send (wrong)\n"
                                      "and those it decodes exactly"},
         {"--case", &which, "halfway", "131.525, 131.550 and 131.575 MHz, the middle one sending with a\n"
                                       "receiver's frequency error moving its carriers (--errors), at\n"
                                       "each rate and level: per error the bursts that come out once\n"
                                       "(under the sending channel or another), twice and not at\n"
                                       "all, decoded on one core and on --cores"},
         {"--case", &which, "overload", "a receiver driven past full scale: bursts at --overdrive shares\n"
                                        "of full scale, each sender alone or two at once, at each rate\n"
                                        "and --formats, the channels laid out so that what the clipping\n"
                                        "adds (three times a carrier's distance from the centre, on the\n"
                                        "other side; twice one carrier less the other) falls on decoded\n"
                                        "ones: per row the bursts taken once under their own channel,\n"
                                        "copies under another, twice and lost, on one core and on\n"
                                        "--cores"},
         {"--case", &which, "all", "start, dropout and centre (default)"},
         {"--rates", &rates, "LIST", "sample rates in S/s of the mirror case (default 12000, 12500,\n"
                                     "14000, 16000, 20000, 22050, 24000, 32000, 44100, 48000,\n"
                                     "64000) and of the halfway and overload cases (default\n"
                                     "64000, 250000, 2400000)"},
         {"--levels", &levels, "LIST", "C/N0 in dB-Hz, 0 for a recording without noise, of the\n"
                                       "mirror case (default 0, 56, 60, 68, 75, 82, 90) and of the\n"
                                       "halfway case (default 0, 52, 60, 70)"},
         {"--messages", &messages, "N", "the mirror case's messages a sending channel (default 10),\n"
                                        "the halfway case's an error (default 10), the overload\n"
                                        "case's a sending channel (default 12)"},
         {"--overdrive", &overdrives, "LIST", "the overload case's carrier levels as shares of full scale\n"
                                              "(default 0.5, 0.8, 1, 1.19, 1.5, 2, 3)"},
         {"--formats", &formatList, "LIST", "the overload case's sample formats (default u8,s16)"},
         {"--busy", &busy, "", "the halfway case with the middle three of five channels sending\n"
                               "at once"},
         {"--errors", &errorsKHz, "LIST", "the halfway case's receiver's errors in kHz (default +-12,\n"
                                          "12.3, 12.4, 12.45, 12.48, 12.5, 12.52, 12.55, 12.6, 12.7\n"
                                          "and 13)"},
         {"--cores", &cores, "N", "cores of the decoding process (default: all it may use, at\n"
                                  "most 8)"},
         {"--offsets", &offsets, "N", "offsets of the sweep (default 40)"},
         {"--dir", &dir, "DIR", "where the recordings go (default: a new\n"
                                "folder in the temporary folder)"},
         {"--only", &only, "TEXT", "only the rows that hold TEXT (\"sweep\": the sweep)"},
         {"--verbose", &verbose, "", "list the messages lost (on the error output)"},
         {"--library", &libraries, "PATH", "decoding library; give it once per library to compare\n"
                                           "(default: ../lib/libqorvlibtest.so beside this program)"}});
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    if (which != "start" && which != "centre" && which != "dropout" && which != "mirror" && which != "halfway" &&
        which != "overload" && which != "all") {
        std::fprintf(stderr, "bench_edges: unknown case %s\n", which.c_str());
        return 2;
    }
    if (libraries.empty())
        libraries.push_back(bench::defaultLibraryPath(argv[0]));
    if (cores <= 0)
        cores = std::min(8, bench::usableCores());
    if (cores < 2 && (which == "centre" || which == "all")) {
        std::fprintf(stderr, "bench_edges: the centre case needs two cores or more (stretches decoded in parallel)\n");
        return 2;
    }
    std::printf("machine: %s\n", bench::machineDescription().c_str());
    for (std::size_t l = 0; l < libraries.size(); ++l)
        std::printf("library %zu: %s\n", l + 1, libraries[l].c_str());
    int failures = 0;
    if (which == "start" || which == "all")
        failures += startCase(libraries);
    if (which == "dropout" || which == "all")
        failures += dropoutCase(libraries);
    if (which == "centre" || which == "all")
        failures += centreCase(libraries, offsets);
    if (which == "mirror")
        failures += mirrorCase(libraries,
                               rates.empty() ? std::vector<double>{12000, 12500, 14000, 16000, 20000, 22050, 24000,
                                                                   32000, 44100, 48000, 64000}
                                             : rates,
                               levels.empty() ? std::vector<double>{0, 56, 60, 68, 75, 82, 90} : levels,
                               messages > 0 ? messages : 10);
    if (which == "halfway")
        failures += halfwayCase(libraries, rates.empty() ? std::vector<double>{64000, 250000, 2400000} : rates,
                                levels.empty() ? std::vector<double>{0, 52, 60, 70} : levels, errorsKHz,
                                messages > 0 ? messages : 10, busy);
    if (which == "overload") {
        std::vector<std::string> formats;
        for (std::size_t from = 0; from <= formatList.size();) {
            const std::size_t comma = std::min(formatList.find(',', from), formatList.size());
            formats.push_back(formatList.substr(from, comma - from));
            acarsgen::SampleFormat f;
            if (!acarsgen::parseSampleFormat(formats.back(), &f)) {
                std::fprintf(stderr, "bench_edges: unknown format %s\n", formats.back().c_str());
                return 2;
            }
            from = comma + 1;
        }
        failures += overloadCase(libraries, rates.empty() ? std::vector<double>{64000, 250000, 2400000} : rates,
                                 overdrives, formats, messages > 0 ? messages : 12);
    }
    std::printf("\nload average %.1f at the end\n", bench::loadAverage());
    return failures == 0 ? 0 : 1;
}
