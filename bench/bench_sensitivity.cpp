// Sensitivity: the share of generated messages decoded exactly per C/N0 step, and
// the messages delivered that match nothing that was sent (which must stay 0).
#include "AcarsGenerator.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kHelp = R"(Usage: bench_sensitivity [options]

For each modulation index, carrier offset and C/N0 step, generates a recording
holding the chosen number of messages spread over several channels, decodes it
with the decoding library (default settings, parity errors suppressed) and prints
the share decoded exactly and the number of wrong messages (decoded text matching
no message sent); at the end a table of the shares, one row per index and offset.
The generator uses two threads and the decoding one core.

  --messages N      messages per step (default 200)
  --from DBHZ       lowest C/N0 (default 40)
  --to DBHZ         highest C/N0 (default 60)
  --step DB         step (default 1)
  --index LIST      modulation indexes, comma-separated (default 0.5,1.0)
  --offset LIST     carrier offsets from the channel frequency in kHz, the same
                    for every burst (a receiver's frequency error), comma-
                    separated (default 0)
  --channels N      channels the messages are spread over (default 8)
  --rate RATE       sample rate in S/s, 8000 or more (default 2000000); a
                    channel outside the recording's band is not decoded
  --rates LIST      every step at each of these rates instead, comma-separated,
                    FROM:TO:STEP for a range (e.g. 12000:64000:500,12345,22050);
                    the table then has one row per rate
  --no-noise        no noise in the recordings (C/N0 then sets the level only)
  --centre MHZ      centre frequency (default 131.0); the channels lie 25 kHz
                    apart from 131.050 MHz up
  --format FMT      u8, s16, s24 or f32 (default s16)
  --seed N          seed (default 7)
  --bit-errors N    bits flipped in each burst before it is sent, one in each of
                    N distinct characters (default 0): errors the soft decisions
                    call certain
  --double-bit-errors N
                    besides, N further characters of each burst with two bits
                    flipped each: errors whose parity holds (default 0)
  --dir DIR         where the recordings go (default: a new
                    folder in the temporary folder)
  --verbose         also list the messages not decoded (truth-list lines)
  --library PATH    decoding library (default: ../lib/libqorvlibtest.so beside
                    this program)

Impairments of every step, as the generator (acarsgen) gives them:
)";

} // namespace

int main(int argc, char** argv)
{
    int messages = 200, channels = 8, bitErrors = 0, doubleBitErrors = 0;
    double from = 40, to = 60, step = 1, rate = 2e6;
    std::vector<double> indexes{0.5, 1.0};
    std::vector<double> offsetsKHz{0};
    auto parseList = [](const char* p, std::vector<double>& out) {
        out.clear();
        while (*p) {
            const char* end = nullptr;
            out.push_back(bench::number(p, &end));
            if (end == p)
                break;
            p = *end == ',' ? end + 1 : end;
        }
    };
    std::uint64_t seed = 7;
    double centreMHz = 131.0;
    std::string dir = bench::scratchFolder("bench_sensitivity");
    std::string library = bench::defaultLibraryPath(argv[0]);
    acarsgen::SampleFormat format = acarsgen::SampleFormat::S16;
    bool verbose = false;
    std::vector<double> rates; // --rates: a sweep of sample rates
    bool noise = true;
    acarsgen::PathEffects pathEffects;
    acarsgen::RecordingSpec impaired; // its rate error and clicks
    std::string impairments;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help") {
            std::fputs(kHelp, stdout);
            std::fputs(acarsgen::kImpairmentHelp, stdout);
            return 0;
        } else if (a == "--messages" && hasValue) {
            messages = std::atoi(argv[++i]);
        } else if (a == "--from" && hasValue) {
            from = bench::number(argv[++i]);
        } else if (a == "--to" && hasValue) {
            to = bench::number(argv[++i]);
        } else if (a == "--step" && hasValue) {
            step = bench::number(argv[++i]);
        } else if (a == "--channels" && hasValue) {
            channels = std::atoi(argv[++i]);
        } else if (a == "--centre" && hasValue) {
            centreMHz = bench::number(argv[++i]);
        } else if (a == "--rate" && hasValue) {
            rate = bench::number(argv[++i]);
        } else if (a == "--rates" && hasValue) {
            // FROM:TO:STEP ranges and single rates, comma-separated.
            std::vector<double> parts;
            for (const char* p = argv[++i]; *p;) {
                const char* end = nullptr;
                const double v = bench::number(p, &end);
                if (end == p)
                    break;
                parts.push_back(v);
                if (*end == ':') {
                    p = end + 1;
                    continue;
                }
                if (parts.size() == 3 && parts[2] > 0)
                    for (double r = parts[0]; r <= parts[1] + 1e-9; r += parts[2])
                        rates.push_back(r);
                else
                    rates.insert(rates.end(), parts.begin(), parts.end());
                parts.clear();
                p = *end == ',' ? end + 1 : end;
            }
        } else if (a == "--no-noise") {
            noise = false;
        } else if (a == "--seed" && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--bit-errors" && hasValue) {
            bitErrors = std::atoi(argv[++i]);
        } else if (a == "--double-bit-errors" && hasValue) {
            doubleBitErrors = std::atoi(argv[++i]);
        } else if (a == "--dir" && hasValue) {
            dir = argv[++i];
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--library" && hasValue) {
            library = argv[++i];
        } else if (a == "--index" && hasValue) {
            parseList(argv[++i], indexes);
        } else if (a == "--offset" && hasValue) {
            parseList(argv[++i], offsetsKHz);
        } else if (a == "--format" && hasValue) {
            if (!acarsgen::parseSampleFormat(argv[++i], &format)) {
                std::fprintf(stderr, "bench_sensitivity: unknown format %s\n", argv[i]);
                return 2;
            }
        } else if (std::string error; hasValue && acarsgen::readImpairmentOption(a, argv[i + 1], &pathEffects, &impaired, &error) != 0) {
            if (!error.empty()) {
                std::fprintf(stderr, "bench_sensitivity: %s\n", error.c_str());
                return 2;
            }
            impairments += " " + a + " " + argv[++i];
        } else {
            std::fprintf(stderr, "bench_sensitivity: bad option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (messages < 1 || channels < 1 || bitErrors < 0 || doubleBitErrors < 0 || channels > 30 || !(step > 0) || from > to || indexes.empty() ||
        offsetsKHz.empty() || !(rate >= 8000) ||
        std::any_of(rates.begin(), rates.end(), [](double r) { return !(r >= 8000); })) {
        std::fprintf(stderr, "bench_sensitivity: bad option values (see --help)\n");
        return 2;
    }

    // Channels 25 kHz apart, clear of the centre (where receivers leave their DC offset).
    std::vector<double> channelsMHz;
    for (int c = 0; c < channels; ++c)
        channelsMHz.push_back(131.050 + 0.025 * c);

    std::printf("machine: %s\nlibrary: %s\n", bench::machineDescription().c_str(), library.c_str());
    const bool sweep = !rates.empty();
    if (!sweep)
        rates.push_back(rate);
    std::printf("%d messages per step over %d channels, %s MS/s %d-bit, text 0..220 characters, 30%% uplinks%s\n",
                messages, channels, sweep ? "several rates" : std::to_string(rate / 1e6).c_str(),
                acarsgen::bitsPerSample(format), noise ? "" : ", no noise");
    if (!impairments.empty())
        std::printf("impairments:%s\n", impairments.c_str());
    if (bitErrors > 0)
        std::printf("%d bits flipped in each burst\n", bitErrors);
    if (doubleBitErrors > 0)
        std::printf("%d characters of each burst with two bits flipped\n", doubleBitErrors);
    int failures = 0;
    struct Row {
        double rate, index, offsetKHz, ninetyAt;
        std::vector<double> shares;
        int wrong;
    };
    std::vector<Row> rows;
    for (double rowRate : rates)
    for (double index : indexes) {
        for (double offsetKHz : offsetsKHz) {
            rate = rowRate;
            std::printf("\n%.0f S/s, modulation index %.2f, carrier offset %+.1f kHz\n%8s %9s %8s %6s %8s %6s\n", rate,
                        index, offsetKHz, "C/N0", "decoded", "share", "wrong", "damaged", "dupl");
            double ninetyAt = NAN;
            Row row{rate, index, offsetKHz, NAN, {}, 0};
            for (int s = 0; from + s * step <= to + 1e-9; ++s) {
                const double cn0 = from + s * step;
                acarsgen::TrafficSpec traffic;
                traffic.channelsMHz = channelsMHz;
                traffic.messagesPerChannel = (messages + channels - 1) / channels;
                traffic.cn0DbHz = cn0;
                traffic.modulationIndex = index;
                traffic.frequencyOffsetHz = offsetKHz * 1000;
                traffic.path = pathEffects;
                traffic.seed = seed;
                traffic.bitErrors = bitErrors;
                traffic.doubleBitErrors = doubleBitErrors;
                auto bursts = acarsgen::makeTraffic(traffic);
                if (bursts.size() > static_cast<std::size_t>(messages))
                    bursts.resize(static_cast<std::size_t>(messages)); // sorted by time: keeps the earliest

                acarsgen::RecordingSpec spec;
                spec.centreHz = centreMHz * 1e6;
                spec.sampleRate = rate;
                spec.format = format;
                spec.seed = seed + static_cast<std::uint64_t>(s) * 1000 + static_cast<std::uint64_t>(index * 100);
                spec.threads = 2; // a shared machine: the figures do not depend on it
                spec.noise = noise;
                spec.rateErrorPpm = impaired.rateErrorPpm;
                spec.clicks = impaired.clicks;
                const std::string path = dir + "/bench_sensitivity.iq";
                std::string error;
                if (!acarsgen::writeRecording(path, spec, bursts, &error)) {
                    std::fprintf(stderr, "bench_sensitivity: %s\n", error.c_str());
                    return 1;
                }
                bench::DecodeRun run = bench::decodeRunFor(library, path, spec, channelsMHz);
                run.bandwidthHz = rate; // every channel of the band planned: the library says which it carries
                run.oneCore = true; // speed is not measured here
                const bench::DecodeResult r = bench::runDecode(run);
                std::filesystem::remove(path);
                if (!r.ok) {
                    std::printf("%8.1f decode failed: %s\n", cn0, r.error.c_str());
                    ++failures;
                    row.shares.push_back(NAN);
                    continue;
                }
                const bench::MatchResult m = bench::matchMessages(bursts, r.messages);
                const double share = static_cast<double>(m.exact) / static_cast<double>(bursts.size());
                std::printf("%8.1f %5d/%-3zu %7.1f%% %6d %8d %6d\n", cn0, m.exact, bursts.size(), 100 * share, m.wrong,
                            m.damaged, m.duplicates);
                for (const auto& w : m.wrongTexts)
                    std::printf("         wrong: %s\n", w.substr(0, 100).c_str());
                for (std::size_t i = 0; verbose && i < m.missed.size(); ++i)
                    std::printf("         missed: %s\n", acarsgen::truthLine(bursts[m.missed[i]]).substr(0, 100).c_str());
                std::fflush(stdout);
                if (share >= 0.9 && std::isnan(ninetyAt))
                    ninetyAt = cn0;
                else if (share < 0.9)
                    ninetyAt = NAN;
                failures += m.wrong > 0 ? 1 : 0;
                row.shares.push_back(share);
                row.wrong += m.wrong;
            }
            if (std::isnan(ninetyAt))
                std::printf("90%% not reached in the range\n");
            else
                std::printf("90%% of messages decoded from %.1f dB-Hz up\n", ninetyAt);
            row.ninetyAt = ninetyAt;
            rows.push_back(std::move(row));
        }
    }

    // Summary: percent decoded per step, one row per index and offset.
    std::printf("\n|%s index | offset kHz |", sweep ? " S/s |" : "");
    for (int s = 0; from + s * step <= to + 1e-9; ++s)
        std::printf(" %g |", from + s * step);
    std::printf(" 90 %% from | wrong |\n|%s---|---|", sweep ? "---|" : "");
    for (int s = 0; from + s * step <= to + 1e-9; ++s)
        std::printf("---|");
    std::printf("---|---|\n");
    for (const Row& r : rows) {
        if (sweep)
            std::printf("| %.0f ", r.rate);
        std::printf("| %.1f | %+.1f |", r.index, r.offsetKHz);
        for (double share : r.shares)
            if (std::isnan(share))
                std::printf(" failed |");
            else
                std::printf(" %.0f |", 100 * share);
        if (std::isnan(r.ninetyAt))
            std::printf(" not reached | %d |\n", r.wrong);
        else
            std::printf(" %g dB-Hz | %d |\n", r.ninetyAt, r.wrong);
    }
    return failures == 0 ? 0 : 1;
}
