// Dropouts: bursts that start at set times after a receiver's dropout ends (the
// samples it lost written as zeros), decoded by one or more libraries; or any
// recording the generator wrote, counted against its truth list.
#include "AcarsGenerator.h"
#include "BenchOptions.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Usage text that bench::Options prints before its list of options; kOutro is printed after the
// list and describes the --recording mode.
const char* const kIntro = R"(Usage: bench_dropout [options]
       bench_dropout --recording FILE --format FMT --rate RATE --centre MHZ [options]

Without --recording: for each dropout kind, writes a recording of 8 channels
(131.050 MHz up, 25 kHz apart, centre 131.0 MHz, 2 MS/s) in which dropouts (the
samples lost written as zeros) end in the middle of the noise, each followed on
every channel by one burst starting a set time after the noise comes back; then
decodes it with each library and prints, per start, the bursts decoded exactly.
Kinds: s16 (zeros), f32 (zeros), u8 (bytes 128: no signal) and u8dc (bytes 0: the
full-scale DC a zeroed buffer writes in an 8-bit file).

)";
const char* const kOutro = R"(
With --recording: decodes FILE (raw interleaved I/Q as the generator writes it,
of the given format, rate (k and M suffixes allowed) and centre) on the channels of its truth list (default
FILE.truth, or --truth) and prints the messages decoded exactly, wrong, damaged
and repeated, and with --verbose those missed.
)";

// One dropout kind: its name on the command line, the sample format of the recordings written for
// it, and the byte every lost sample is overwritten with.
struct Kind {
    std::string name;
    acarsgen::SampleFormat format;
    int zeroByte; // what a lost sample is written as
};

// Looks the name up in the fixed table of four kinds and copies the match into *kind. An unknown
// name returns false and leaves *kind unchanged. main's default names are all in the table, so it
// ignores the result there.
bool kindNamed(const std::string& name, Kind* kind)
{
    static const Kind kinds[] = {{"s16", acarsgen::SampleFormat::S16, 0},
                                 {"f32", acarsgen::SampleFormat::F32, 0},
                                 {"u8", acarsgen::SampleFormat::U8, 128},
                                 {"u8dc", acarsgen::SampleFormat::U8, 0}};
    for (const Kind& k : kinds)
        if (k.name == name) {
            *kind = k;
            return true;
        }
    return false;
}

// Splits on commas and keeps empty pieces: "s16,f32" gives "s16" and "f32", "a,,b" gives "a", ""
// and "b", and an empty string gives one empty piece. An empty piece then fails kindNamed as an
// unknown kind.
std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= s.size()) {
        const size_t comma = s.find(',', from);
        out.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return out;
}

// Overwrites samples [from, from + count) of a raw recording with `byte`.
bool blankSamples(const std::string& path, int bytesPerSample, int64_t from, int64_t count, int byte)
{
    // Opening for both input and output keeps the existing recording rather than truncating it; a
    // missing file makes the open fail.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!f)
        return false;
    // A sample here is an I/Q pair, and bytesPerSample covers both parts. For example, s16 has 4
    // bytes a sample, so half a second at 2 MS/s is 1,000,000 samples and 4,000,000 bytes.
    f.seekp(from * bytesPerSample);
    const std::vector<char> fill(static_cast<size_t>(count * bytesPerSample), static_cast<char>(byte));
    f.write(fill.data(), static_cast<std::streamsize>(fill.size()));
    // The stream state reflects both the seek and the write, so a failure of either returns false.
    return static_cast<bool>(f);
}

// The result of one decoding matched against the truth. found[i] is false only for bursts the
// matcher lists as missed.
struct Tally {
    int decoded = 0, wrong = 0, damaged = 0, repeated = 0;
    double cpuSec = 0;
    std::vector<bool> found;
};

// Decodes the recording with one library on one core and fills *t from matchMessages. It also
// prints each wrong text, cut to 100 characters. On a failed decoding it reports the error and
// returns false with *t untouched.
bool decodeAndMatch(const std::string& library, const std::string& path, const acarsgen::RecordingSpec& spec,
                    const std::vector<double>& channelsMHz, const std::vector<acarsgen::Burst>& bursts, Tally* t)
{
    bench::DecodeRun run = bench::decodeRunFor(library, path, spec, channelsMHz);
    run.oneCore = true;
    const bench::DecodeResult r = bench::runDecode(run);
    if (!r.ok) {
        std::fprintf(stderr, "bench_dropout: decoding failed: %s\n", r.error.c_str());
        return false;
    }
    const bench::MatchResult m = bench::matchMessages(bursts, r.messages);
    t->decoded = m.exact;
    t->cpuSec = r.cpuSec;
    t->wrong = m.wrong;
    t->damaged = m.damaged;
    t->repeated = m.duplicates;
    // Every burst starts as found, and only those the matcher lists as missed are cleared.
    t->found.assign(bursts.size(), true);
    for (size_t i : m.missed)
        t->found[i] = false;
    for (const auto& w : m.wrongTexts)
        std::printf("  wrong: %s\n", w.substr(0, 100).c_str());
    return true;
}

// The --recording mode. The channels decoded are the distinct channelMHz values of the truth list,
// ascending because they come from a std::set, so a channel with no truth entry is not decoded.
// Returns 2 for an unreadable truth list, 1 for a failed decoding or any wrong message, and 0
// otherwise.
int decodeFile(const std::vector<std::string>& libraries, const std::string& path, std::string truthPath,
               acarsgen::SampleFormat format, double rate, double centreMHz, bool verbose)
{
    if (truthPath.empty())
        truthPath = path + ".truth";
    std::vector<acarsgen::Burst> bursts;
    std::string error;
    if (!acarsgen::readTruthList(truthPath, &bursts, &error)) {
        std::fprintf(stderr, "bench_dropout: %s: %s\n", truthPath.c_str(), error.c_str());
        return 2;
    }
    std::set<double> channelSet;
    for (const auto& b : bursts)
        channelSet.insert(b.channelMHz);
    const std::vector<double> channels(channelSet.begin(), channelSet.end());
    acarsgen::RecordingSpec spec;
    spec.format = format;
    spec.sampleRate = rate;
    spec.centreHz = centreMHz * 1e6;
    std::printf("machine: %s\nrecording: %s, %zu messages on %zu channels\n", bench::machineDescription().c_str(),
                path.c_str(), bursts.size(), channels.size());
    int failures = 0;
    for (const std::string& library : libraries) {
        Tally t;
        if (!decodeAndMatch(library, path, spec, channels, bursts, &t))
            return 1;
        std::printf("%s: %d of %zu decoded exactly, %d wrong, %d damaged, %d repeated; CPU %.2f s\n", library.c_str(),
                    t.decoded, bursts.size(), t.wrong, t.damaged, t.repeated, t.cpuSec);
        for (size_t i = 0; verbose && i < bursts.size(); ++i)
            if (!t.found[i])
                std::printf("  missed: %s\n", acarsgen::truthLine(bursts[i]).substr(0, 100).c_str());
        // Only wrong messages set the exit status; missed, damaged and repeated ones are reported
        // but do not.
        failures += t.wrong;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> libraries;
    std::vector<Kind> kinds;
    std::vector<double> starts;
    double dropoutSec = 0.5, cn0 = 60, rate = 2e6, centreMHz = 131.0;
    bool atStart = false, verbose = false, centreGiven = false, rateGiven = false, centreChannel = false;
    std::uint64_t seed = 1;
    std::string dir = bench::scratchFolder("bench_dropout"), recording, truth;
    acarsgen::SampleFormat fileFormat = acarsgen::SampleFormat::S16;
    bool formatGiven = false;
    // Appends, so repeated --kinds options add up, and a kind named twice is run twice. Names
    // before an unknown one have already been added when the parse fails.
    const bench::ValueReader readKinds = [&](const std::string& value, std::string* error) {
        for (const std::string& name : split(value)) {
            Kind k;
            if (!kindNamed(name, &k)) {
                *error = "unknown kind " + name;
                return false;
            }
            kinds.push_back(k);
        }
        return true;
    };
    // Expands "A,B,S" into A, A+S, ... up to B. The 1e-9 tolerance lets B itself survive
    // floating-point error, and rounding to microseconds makes equal starts from different lists
    // compare equal. For example, "0.40,0.60,0.005" gives 41 starts and "0,1,0.02" gives 51.
    const bench::ValueReader readStarts = [&](const std::string& value, std::string* error) {
        std::vector<double> l;
        if (!bench::readReals(value, &l) || l.size() != 3 || !(l[0] >= 0 && l[1] >= l[0] && l[2] > 0)) {
            *error = "bad --starts " + value;
            return false;
        }
        for (int i = 0; l[0] + i * l[2] <= l[1] + 1e-9; ++i)
            starts.push_back(std::round((l[0] + i * l[2]) * 1e6) / 1e6);
        return true;
    };
    // A rate may end in k or M.
    const bench::ValueReader readRate = [&](const std::string& value, std::string* error) {
        const char last = value.empty() ? 0 : value.back();
        const double scale = last == 'k' ? 1e3 : last == 'M' ? 1e6 : 1;
        if (!bench::readReal(scale == 1 ? value : value.substr(0, value.size() - 1), &rate)) {
            *error = "--rate wants a number (k and M allowed), not '" + value + "'";
            return false;
        }
        rate *= scale;
        rateGiven = true;
        return true;
    };
    const bench::ValueReader readCentre = [&](const std::string& value, std::string* error) {
        centreGiven = bench::readReal(value, &centreMHz);
        if (!centreGiven)
            *error = "--centre wants a number, not '" + value + "'";
        return centreGiven;
    };
    const bench::Options commandLine("bench_dropout", kIntro,
        {{"--kinds", readKinds, "LIST", "kinds, comma-separated (default s16,f32,u8,u8dc)"},
         {"--starts", readStarts, "A,B,S", "burst starts from A to B seconds after the noise comes back,\n"
                                           "every S; repeatable (default 0,1,0.02 and 0.40,0.60,0.005)"},
         {"--dropout", &dropoutSec, "SEC", "length of each dropout (default 0.5)"},
         {"--at-start", &atStart, "", "the recording begins with the dropout (one per recording)"},
         {"--cn0", &cn0, "DBHZ", "bursts' C/N0 (default 60)"},
         {"--centre-channel", &centreChannel, "", "the channels from 131.000 MHz up: the first on the centre,\n"
                                                  "where the receiver's DC offset is taken out"},
         {"--seed", &seed, "N", "seed (default 1)"},
         {"--dir", &dir, "DIR", "where the recordings go (default: a new\n"
                                "folder in the temporary folder)"},
         {"--verbose", &verbose, "", "a row for every start, not only those where a burst was lost"},
         {"--library", &libraries, "PATH", "decoding library; repeatable, each decodes every recording\n"
                                           "(default: ../lib/libqorvlibtest.so beside this program)"},
         {"--recording", &recording, "FILE", "decode this recording instead (see below)"},
         {"--truth", &truth, "FILE", "its truth list (default FILE.truth)"},
         {"--format", bench::formatReader(&fileFormat, &formatGiven), "FMT", "its format: u8, s16, s24 or f32"},
         {"--rate", readRate, "RATE", "its sample rate in S/s (k and M suffixes allowed)"},
         {"--centre", readCentre, "MHZ", "its centre frequency"}},
        kOutro);
    // A result of 0 or more (help shown or a bad option) ends the program with that status; a
    // negative result carries on.
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    if (libraries.empty())
        libraries.push_back(bench::defaultLibraryPath(argv[0]));
    if (!recording.empty()) {
        // --recording needs every one of these; rate > 0 also turns away NaN.
        if (!formatGiven || !rateGiven || !centreGiven || !(rate > 0)) {
            std::fprintf(stderr, "bench_dropout: --recording needs --format, --rate and --centre\n");
            return 2;
        }
        return decodeFile(libraries, recording, truth, fileFormat, rate, centreMHz, verbose);
    }
    if (kinds.empty())
        for (const char* name : {"s16", "f32", "u8", "u8dc"}) {
            Kind k;
            kindNamed(name, &k);
            kinds.push_back(k);
        }
    // The two default lists overlap at 0.40, 0.42, ... 0.60 (11 starts). The sort and unique below
    // merge those, leaving 51 + 41 - 11 = 81 starts.
    if (starts.empty()) {
        std::string unused;
        readStarts("0,1,0.02", &unused);
        readStarts("0.40,0.60,0.005", &unused);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // Checked only for generated recordings, after starts are settled.
    if (!(dropoutSec > 0)) {
        std::fprintf(stderr, "bench_dropout: bad option values (see --help)\n");
        return 2;
    }

    constexpr int kChannels = 8;
    std::vector<double> channelsMHz;
    for (int c = 0; c < kChannels; ++c)
        channelsMHz.push_back((centreChannel ? 131.0 : 131.050) + 0.025 * c);
    // Each dropout is followed by one burst a channel; a recording holds as many
    // dropouts as the starts need (one when it begins with the dropout).
    const size_t perDropout = kChannels;
    // The number of dropouts rounds up: 81 starts need 11 dropouts, and the last carries a burst
    // on only one channel.
    const size_t dropouts = (starts.size() + perDropout - 1) / perDropout;
    const double lead = 1.5;            // noise before each dropout
    // Each dropout is followed by room for the latest start, 0.4 s for the burst and a fresh lead
    // before the next one.
    const double latestStart = starts.back();
    constexpr size_t kTextLength = 60;  // bursts of at most 0.3 s

    std::printf("machine: %s\n", bench::machineDescription().c_str());
    std::printf("dropouts of %.3f s %s; bursts at %.0f dB-Hz on %d channels (%.3f MHz up, centre 131.0), 2 MS/s\n",
                dropoutSec, atStart ? "at the start of each recording" : "within the noise", cn0, kChannels,
                channelsMHz[0]);

    struct Cell {
        std::vector<int> decoded; // per library
        int sent = 0;
    };
    // [kind][start]
    std::vector<std::vector<Cell>> cells(kinds.size(), std::vector<Cell>(starts.size()));
    std::vector<std::vector<int>> wrong(kinds.size(), std::vector<int>(libraries.size(), 0));
    std::vector<std::vector<double>> cpu(kinds.size(), std::vector<double>(libraries.size(), 0));
    int failures = 0;
    for (size_t k = 0; k < kinds.size(); ++k) {
        const Kind& kind = kinds[k];
        const int bytesPerSample = 2 * acarsgen::bitsPerSample(kind.format) / 8;
        // The traffic: made-up messages, then set at the times wanted.
        acarsgen::TrafficSpec traffic;
        traffic.channelsMHz = channelsMHz;
        // byChannel[c] is indexed by dropout below, so every channel needs at least this many
        // messages.
        traffic.messagesPerChannel = static_cast<int>(dropouts);
        traffic.cn0DbHz = cn0;
        traffic.maxTextLength = kTextLength;
        // Each kind gets its own traffic.
        traffic.seed = seed + k;
        auto all = acarsgen::makeTraffic(traffic);
        std::vector<std::vector<acarsgen::Burst>> byChannel(kChannels);
        // Sorts the generated bursts by channel, matching frequencies within 1e-6 MHz.
        for (const auto& b : all)
            for (int c = 0; c < kChannels; ++c)
                if (std::fabs(b.channelMHz - channelsMHz[static_cast<size_t>(c)]) < 1e-6)
                    byChannel[static_cast<size_t>(c)].push_back(b);

        // With --at-start, each dropout gets its own recording that starts with it; otherwise one
        // recording holds every dropout, each preceded by lead seconds of noise.
        const size_t recordings = atStart ? dropouts : 1;
        const size_t dropoutsPerRecording = atStart ? 1 : dropouts;
        for (size_t rec = 0; rec < recordings; ++rec) {
            std::vector<acarsgen::Burst> bursts;
            std::vector<size_t> startOf; // index into starts, per burst
            std::vector<double> returns;
            double t = atStart ? 0 : lead;
            for (size_t d = 0; d < dropoutsPerRecording; ++d) {
                // The global dropout number; channel c of dropout d takes start index 8d + c, so
                // each start is tried exactly once per kind.
                const size_t dropout = rec * dropoutsPerRecording + d;
                const double back = t + dropoutSec;
                returns.push_back(back);
                for (size_t c = 0; c < perDropout; ++c) {
                    const size_t s = dropout * perDropout + c;
                    // Only the last dropout can run out of starts.
                    if (s >= starts.size())
                        break;
                    acarsgen::Burst b = byChannel[c][dropout];
                    b.timeSec = back + starts[s];
                    bursts.push_back(b);
                    startOf.push_back(s);
                }
                // With the defaults (0.5 s dropout, latest start 1 s), t advances 3.4 s a dropout:
                // 1.5, 4.9, ... and reaches 38.9 s after 11 dropouts, which becomes the duration.
                t = back + latestStart + 0.4 + lead;
            }
            acarsgen::RecordingSpec spec;
            spec.centreHz = 131.0e6;
            spec.sampleRate = rate;
            spec.format = kind.format;
            spec.durationSec = t;
            spec.seed = seed * 1000 + k * 100 + rec;
            spec.threads = 2;
            // One file is reused for every recording and is removed once all libraries have
            // decoded it.
            const std::string path = dir + "/bench_dropout.iq";
            std::string error;
            if (!acarsgen::writeRecording(path, spec, bursts, &error)) {
                std::fprintf(stderr, "bench_dropout: %s\n", error.c_str());
                return 1;
            }
            // Blanks the dropoutSec seconds that end where the noise comes back. At 2 MS/s with
            // back = 2.0 s, this is samples 3,000,000 to 4,000,000. The blanking happens after the
            // generator writes the file, so the bursts that follow stay intact.
            for (double back : returns) {
                const auto to = static_cast<int64_t>(std::llround(back * rate));
                const auto from = to - static_cast<int64_t>(std::llround(dropoutSec * rate));
                if (!blankSamples(path, bytesPerSample, from, to - from, kind.zeroByte)) {
                    std::fprintf(stderr, "bench_dropout: cannot write %s\n", path.c_str());
                    return 1;
                }
            }
            // Counted once per recording, not once per library.
            for (size_t i = 0; i < bursts.size(); ++i)
                ++cells[k][startOf[i]].sent;
            for (size_t l = 0; l < libraries.size(); ++l) {
                Tally tally;
                if (!decodeAndMatch(libraries[l], path, spec, channelsMHz, bursts, &tally))
                    return 1;
                wrong[k][l] += tally.wrong;
                cpu[k][l] += tally.cpuSec;
                failures += tally.wrong;
                // decoded is sized on first use. Every start has a burst in every kind, so each
                // cell read by the table below has one entry per library.
                for (size_t i = 0; i < bursts.size(); ++i) {
                    auto& decoded = cells[k][startOf[i]].decoded;
                    decoded.resize(libraries.size(), 0);
                    decoded[l] += tally.found[i] ? 1 : 0;
                }
            }
            std::filesystem::remove(path);
        }
    }

    for (size_t l = 0; l < libraries.size(); ++l)
        std::printf("library %zu: %s\n", l + 1, libraries[l].c_str());
    // Prints the table heading, with one column per kind; with several libraries, each cell lists
    // their counts in order.
    std::printf("\nbursts decoded exactly (of those sent) by start after the noise came back%s\n\n| start s |",
                libraries.size() > 1 ? ", library 1 / 2 / ..." : "");
    for (const Kind& kind : kinds)
        std::printf(" %s |", kind.name.c_str());
    std::printf("\n|---|");
    for (size_t k = 0; k < kinds.size(); ++k)
        std::printf("---|");
    std::printf("\n");
    auto cellText = [&](const std::vector<int>& decoded, int sent) {
        std::string s;
        for (size_t l = 0; l < libraries.size(); ++l)
            s += (l ? " / " : "") + std::to_string(l < decoded.size() ? decoded[l] : 0);
        return s + " of " + std::to_string(sent);
    };
    // A start gets a row only when some kind and library decoded fewer bursts than were sent
    // there, or with --verbose.
    for (size_t s = 0; s < starts.size(); ++s) {
        bool lost = false;
        for (size_t k = 0; k < kinds.size(); ++k)
            for (size_t l = 0; l < libraries.size(); ++l)
                lost = lost || cells[k][s].decoded[l] < cells[k][s].sent;
        if (!lost && !verbose)
            continue;
        std::printf("| %.3f |", starts[s]);
        for (size_t k = 0; k < kinds.size(); ++k)
            std::printf(" %s |", cellText(cells[k][s].decoded, cells[k][s].sent).c_str());
        std::printf("\n");
    }
    // Totals over all starts per kind, per library.
    std::printf("| all %zu starts |", starts.size());
    for (size_t k = 0; k < kinds.size(); ++k) {
        std::vector<int> sum(libraries.size(), 0);
        int sent = 0;
        for (const Cell& c : cells[k]) {
            sent += c.sent;
            for (size_t l = 0; l < libraries.size(); ++l)
                sum[l] += c.decoded[l];
        }
        std::printf(" %s |", cellText(sum, sent).c_str());
    }
    std::printf("\n| wrong |");
    for (size_t k = 0; k < kinds.size(); ++k) {
        std::string s;
        for (size_t l = 0; l < libraries.size(); ++l)
            s += (l ? " / " : "") + std::to_string(wrong[k][l]);
        std::printf(" %s |", s.c_str());
    }
    std::printf("\n| decoding CPU s |");
    for (size_t k = 0; k < kinds.size(); ++k) {
        std::string s;
        for (size_t l = 0; l < libraries.size(); ++l) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%.2f", l ? " / " : "", cpu[k][l]);
            s += buf;
        }
        std::printf(" %s |", s.c_str());
    }
    std::printf("\n\nload average %.1f at the end\n", bench::loadAverage());
    // As in decodeFile, only wrong messages make the status 1.
    return failures == 0 ? 0 : 1;
}
