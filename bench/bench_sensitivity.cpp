// Sensitivity: the share of generated messages decoded exactly per C/N0 step, and
// the messages delivered that match nothing that was sent (which must stay 0).
#include "AcarsGenerator.h"
#include "BenchOptions.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Usage text and description given to the option parser for its help output.
const char* const kIntro = R"(Usage: bench_sensitivity [options]

For each modulation index, carrier offset and C/N0 step, generates a recording
holding the chosen number of messages spread over several channels, decodes it
with the decoding library (default settings, parity errors suppressed) and prints
the share decoded exactly and the number of wrong messages (decoded text matching
no message sent); at the end a table of the shares, one row per index and offset.
The generator uses two threads and the decoding one core.

)";
// Printed after the option list, followed by acarsgen::kImpairmentHelp, as the end of the help
// text.
const char* const kOutro = R"(
Impairments of every step, as the generator (acarsgen) gives them:
)";

} // namespace

int main(int argc, char** argv)
{
    int messages = 200, channels = 8, bitErrors = 0, doubleBitErrors = 0;
    double from = 40, to = 60, step = 1, rate = 2e6;
    std::vector<double> indexes{0.5, 1.0};
    std::vector<double> offsetsKHz{0};
    std::vector<double> gapSec{0.3};
    std::uint64_t seed = 7;
    double centreMHz = 131.0;
    std::string dir = bench::scratchFolder("bench_sensitivity");
    std::string library = bench::defaultLibraryPath(argv[0]);
    acarsgen::SampleFormat format = acarsgen::SampleFormat::S16;
    bool verbose = false;
    // Stays empty unless --rates is given; an empty list later means one pass at --rate.
    std::vector<double> rates; // --rates: a sweep of sample rates
    bool noNoise = false;
    // FROM:TO:STEP ranges and single rates, comma-separated.
    const bench::ValueReader readRates = [&](const std::string& value, std::string* error) {
        // Each pass takes the text up to the next comma or the end, and setting start past that
        // comma ends the loop after the last item; "12000:13000:500,22050" gives 12000, 12500,
        // 13000 and 22050.
        for (std::size_t start = 0; start <= value.size();) {
            const std::size_t comma = std::min(value.find(',', start), value.size());
            const std::string item = value.substr(start, comma - start);
            start = comma + 1;
            std::string spec = item;
            // Colons become commas so that readReals can split a FROM:TO:STEP range into three
            // numbers.
            std::replace(spec.begin(), spec.end(), ':', ',');
            std::vector<double> parts;
            // Rejects unreadable numbers, any count other than 1 or 3, and a step that is not
            // above 0; written as !(> 0), the test also rejects NaN, and a zero step would never
            // end the loop.
            if (!bench::readReals(spec, &parts) || (parts.size() != 1 && parts.size() != 3) ||
                (parts.size() == 3 && !(parts[2] > 0))) {
                *error = "--rates wants rates or FROM:TO:STEP ranges, not '" + item + "'";
                return false;
            }
            if (parts.size() == 3)
                for (double r = parts[0]; r <= parts[1] + 1e-9; r += parts[2])
                    rates.push_back(r);
            else
                rates.push_back(parts[0]);
        }
        return true;
    };
    acarsgen::PathEffects pathEffects;
    acarsgen::TransmitterSpread transmitters;
    acarsgen::RecordingSpec impaired; // its rate error and clicks
    std::string impairments;
    bench::Options commandLine("bench_sensitivity", kIntro,
        {{"--messages", &messages, "N", "messages per step (default 200)"},
         {"--from", &from, "DBHZ", "lowest C/N0 (default 40)"},
         {"--to", &to, "DBHZ", "highest C/N0 (default 60)"},
         {"--step", &step, "DB", "step (default 1)"},
         {"--index", &indexes, "LIST", "modulation indexes, comma-separated (default 0.5,1.0)"},
         {"--offset", &offsetsKHz, "LIST", "carrier offsets from the channel frequency in kHz, the same\n"
                                           "for every burst (a receiver's frequency error), comma-\n"
                                           "separated (default 0)"},
         {"--channels", &channels, "N", "channels the messages are spread over (default 8)"},
         {"--rate", &rate, "RATE", "sample rate in S/s, 8000 or more (default 2000000); a\n"
                                   "channel outside the recording's band is not decoded"},
         {"--rates", readRates, "LIST", "every step at each of these rates instead, comma-separated,\n"
                                        "FROM:TO:STEP for a range (e.g. 12000:64000:500,12345,22050);\n"
                                        "the table then has one row per rate"},
         {"--no-noise", &noNoise, "", "no noise in the recordings (C/N0 then sets the level only)"},
         {"--gap", &gapSec, "SEC[,MOST]", "silence between the bursts of a channel (default 0.3), or\n"
                                          "each drawn evenly from SEC to MOST"},
         {"--centre", &centreMHz, "MHZ", "centre frequency (default 131.0); the channels lie 25 kHz\n"
                                         "apart from 131.050 MHz up"},
         {"--format", bench::formatReader(&format), "FMT", "u8, s16, s24 or f32 (default s16)"},
         {"--seed", &seed, "N", "seed (default 7)"},
         {"--bit-errors", &bitErrors, "N", "bits flipped in each burst before it is sent, one in each of\n"
                                           "N distinct characters (default 0): errors the soft decisions\n"
                                           "call certain"},
         {"--double-bit-errors", &doubleBitErrors, "N", "besides, N further characters of each burst with two bits\n"
                                                        "flipped each: errors whose parity holds (default 0)"},
         {"--dir", &dir, "DIR", "where the recordings go (default: a new\n"
                                "folder in the temporary folder)"},
         {"--verbose", &verbose, "", "also list the messages not decoded (truth-list lines)"},
         {"--library", &library, "PATH", "decoding library (default: ../lib/libqorvlibtest.so beside\n"
                                         "this program)"}},
        std::string(kOutro) + acarsgen::kImpairmentHelp);
    // Handles options missing from the table: it returns 0 when there is no value or when
    // readImpairmentOption does not take the option, -1 when the reader left an error, and
    // otherwise 1, after adding the option to the impairments line that is printed.
    commandLine.setExtra([&](const std::string& name, const char* value, std::string* error) {
        if (!value || acarsgen::readImpairmentOption(name, value, &pathEffects, &transmitters, &impaired, error) == 0)
            return 0;
        if (!error->empty())
            return -1;
        impairments += " " + name + " " + value;
        return 1;
    });
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    // Written as !(x > 0) and !(x >= y), the tests also reject NaN; --gap takes one or two values
    // with the second not below the first, and there are at most 30 channels.
    if (messages < 1 || channels < 1 || bitErrors < 0 || doubleBitErrors < 0 || channels > 30 || !(step > 0) || from > to || indexes.empty() ||
        offsetsKHz.empty() || !(rate >= 8000) || gapSec.empty() || gapSec.size() > 2 || !(gapSec[0] >= 0) ||
        !(gapSec.back() >= gapSec[0]) ||
        std::any_of(rates.begin(), rates.end(), [](double r) { return !(r >= 8000); })) {
        std::fprintf(stderr, "bench_sensitivity: bad option values (see --help)\n");
        return 2;
    }

    // Channels 25 kHz apart, clear of the centre (where receivers leave their DC offset).
    std::vector<double> channelsMHz;
    // With the default 8 channels this gives 131.050 up to 131.225 MHz.
    for (int c = 0; c < channels; ++c)
        channelsMHz.push_back(131.050 + 0.025 * c);

    std::printf("machine: %s\nlibrary: %s\n", bench::machineDescription().c_str(), library.c_str());
    // Without --rates the list holds the single --rate, so the loops below run the same way in
    // both cases.
    const bool sweep = !rates.empty();
    if (!sweep)
        rates.push_back(rate);
    std::printf("%d messages per step over %d channels, %s MS/s %d-bit, text 0..220 characters, 30%% uplinks%s\n",
                messages, channels, sweep ? "several rates" : std::to_string(rate / 1e6).c_str(),
                acarsgen::bitsPerSample(format), noNoise ? ", no noise" : "");
    if (!impairments.empty())
        std::printf("impairments:%s\n", impairments.c_str());
    // The gap line is printed only when it differs from the default of a single 0.3 s.
    if (gapSec.size() > 1 || gapSec[0] != 0.3)
        std::printf("gaps between the bursts of a channel: %g to %g s\n", gapSec.front(), gapSec.back());
    if (bitErrors > 0)
        std::printf("%d bits flipped in each burst\n", bitErrors);
    if (doubleBitErrors > 0)
        std::printf("%d characters of each burst with two bits flipped\n", doubleBitErrors);
    // Counts steps whose decode failed or that delivered any wrong message; any such step makes
    // the exit status 1.
    int failures = 0;
    struct Row {
        double rate, index, offsetKHz, ninetyAt;
        std::vector<double> shares;
        int wrong;
    };
    std::vector<Row> rows;
    // Rate is the outermost loop, so rows come out ordered by rate, then index, then offset.
    for (double rowRate : rates)
    for (double index : indexes) {
        for (double offsetKHz : offsetsKHz) {
            // Puts the row's rate into rate, which the recording spec and the printed header read.
            rate = rowRate;
            std::printf("\n%.0f S/s, modulation index %.2f, carrier offset %+.1f kHz\n%8s %9s %8s %6s %8s %6s\n", rate,
                        index, offsetKHz, "C/N0", "decoded", "share", "wrong", "damaged", "dupl");
            double ninetyAt = NAN;
            Row row{rate, index, offsetKHz, NAN, {}, 0};
            // The step loop and the two at the summary use the same bounds, so each row's shares
            // line up with the header columns; 40 to 60 in steps of 1 gives 21 steps.
            for (int s = 0; from + s * step <= to + 1e-9; ++s) {
                const double cn0 = from + s * step;
                acarsgen::TrafficSpec traffic;
                traffic.channelsMHz = channelsMHz;
                // Rounds up: 10 messages over 3 channels give 4 each, 12 bursts in all, and the
                // resize below cuts them back to 10.
                traffic.messagesPerChannel = (messages + channels - 1) / channels;
                traffic.cn0DbHz = cn0;
                traffic.modulationIndex = index;
                traffic.frequencyOffsetHz = offsetKHz * 1000;
                traffic.path = pathEffects;
                traffic.transmitters = transmitters;
                traffic.gapSec = gapSec.front();
                traffic.gapMostSec = gapSec.back();
                // The traffic seed stays the same at every step, so each C/N0 step sends the same
                // messages.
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
                // The recording seed changes with the step and the index, so each recording gets
                // its own noise; index 0.5 at step 3 gives 7 + 3000 + 50.
                spec.seed = seed + static_cast<std::uint64_t>(s) * 1000 + static_cast<std::uint64_t>(index * 100);
                spec.threads = 2; // a shared machine: the figures do not depend on it
                spec.noise = !noNoise;
                spec.rateErrorPpm = impaired.rateErrorPpm;
                spec.clicks = impaired.clicks;
                // One file is reused at every step and removed after each decode, so at most one
                // recording lies on disk at a time.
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
                    // A NaN share keeps this step's column in the summary, where it is printed as
                    // "failed".
                    row.shares.push_back(NAN);
                    continue;
                }
                const bench::MatchResult m = bench::matchMessages(bursts, r.messages);
                // The share is of the bursts actually written, after the trimming above.
                const double share = static_cast<double>(m.exact) / static_cast<double>(bursts.size());
                std::printf("%8.1f %5d/%-3zu %7.1f%% %6d %8d %6d\n", cn0, m.exact, bursts.size(), 100 * share, m.wrong,
                            m.damaged, m.duplicates);
                for (const auto& w : m.wrongTexts)
                    std::printf("         wrong: %s\n", w.substr(0, 100).c_str());
                for (std::size_t i = 0; verbose && i < m.missed.size(); ++i)
                    std::printf("         missed: %s\n", acarsgen::truthLine(bursts[m.missed[i]]).substr(0, 100).c_str());
                std::fflush(stdout);
                // ninetyAt ends up as the lowest C/N0 from which every later step reaches 90%,
                // because a later dip resets it; shares 0.85, 0.92, 0.88, 0.95 and 0.97 give the
                // fourth step.
                if (share >= 0.9 && std::isnan(ninetyAt))
                    ninetyAt = cn0;
                else if (share < 0.9)
                    ninetyAt = NAN;
                // A step counts as one failure however many wrong messages it delivered, while the
                // row's wrong column adds them all up.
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
    // Exits with 1 if any step failed to decode or delivered a wrong message.
    return failures == 0 ? 0 : 1;
}
