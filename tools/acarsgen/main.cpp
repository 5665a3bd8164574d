// acarsgen: command-line front of the ACARS test-signal generator.
#include "AcarsGenerator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// First of the three parts of the usage text; --help prints it, then acarsgen::kImpairmentHelp,
// then kHelpTail, so the impairment options appear between the burst options and --truth.
const char* const kHelp = R"(Usage: acarsgen [options] OUTPUT

Writes ACARS bursts (AM carriers keyed with 2400 bit/s MSK) into an I/Q
recording and a truth list with one line per burst.

Recording:
  --rate RATE         sample rate in samples/s; k and M suffixes allowed
                      (e.g. 2M, 1.92M, 2048k; default 2M)
  --centre MHZ        centre frequency in MHz (default: midway between the
                      lowest and highest channel)
  --format FMT        u8 (unsigned, offset 128), s16, s24 or f32 (default s16)
  --wav               WAV file with a canonical 44-byte header, 2 channels
                      (I, Q), instead of raw interleaved I/Q
  --duration SEC      length in seconds (default: last burst end + 0.5 s);
                      with --messages 0 it gives a noise-only recording
  --noise-dbfs DB     total power of the complex white Gaussian noise,
                      dB relative to full scale (default -30)
  --no-noise          no noise at all
  --dc-offset I[,Q]   a receiver's DC offset added to every sample, in full
                      scale (one step of an 8-bit file is 1/127; default 0)
  --seed N            seed of every random choice (default 1)
  --threads N         threads for synthesis (default: all cores; the output
                      is the same for any number)

Bursts (made-up messages unless --bursts is given):
  --channels LIST     comma-separated channel frequencies in MHz
                      (default 131.550)
  --messages N        messages per channel (default 10; 0: noise only)
  --start SEC         first burst starts between SEC and SEC + gap (default 0.2)
  --gap SEC[,MOST]    silence between bursts of a channel (default 0.3), or
                      each drawn evenly from SEC to MOST
  --uplinks SHARE     share of uplinks, 0..1 (default 0.3)
  --no-text SHARE     share of messages without text, 0..1 (default 0.05)
  --bursts FILE       read the bursts from FILE, in the truth-list format
  --cn0 DBHZ          carrier-to-noise density in dB-Hz (default 70); the
                      carrier power is that of the unmodulated carrier
  --mod-index M       AM modulation index, 0..1 (default 0.5)
  --offset HZ         carrier frequency offset in Hz (default 0)
  --clock-ppm PPM     error of the transmitter's modem clock: bit rate and
                      tones off by PPM millionths (default 0)
  --bit-errors N      bits flipped in each burst, one per character, in
                      distinct characters from mode to suffix (default 0)
  --double-bit-errors N
                      besides, N further characters of each burst with two
                      bits flipped each (their parity holds; default 0)
  --level-ramp DB[,FROM,TO]
                      each burst's level rises by DB (falls when negative),
                      evenly in dB, between shares FROM and TO of its length
                      (default 0.25,0.35); --cn0 gives the level before it
  --alternate DB,HZ[,START]
                      rounds of two on each channel: every second burst DB
                      stronger and HZ off its channel (in place of --offset),
                      after the gap, or with START starting that share of the
                      first one's length into it (two aircraft at once)
)";

// Closing part of the usage text, printed after the impairment options.
const char* const kHelpTail = R"(  --truth FILE        truth list (default OUTPUT.truth)

Truth list: one line per burst, fields separated by tabs:
  time_s  channel_MHz  mode  address  ack  label  block_id  text
control characters, backslash and tab written as \xNN.
)";

// Reads one number, then at most one suffix: k or K multiplies it by 1e3, and M or m by 1e6, so
// "1.92M" gives 1920000 and "2048k" gives 2048000. *value is only written on success, and the
// result is not checked for being finite here.
bool parseNumber(const char* text, double* value)
{
    double v = 0;
    const char* end = nullptr;
    // end marks where readNumber stopped; the suffix and the end-of-text check below work from
    // there.
    if (!acarsgen::readNumber(text, &v, &end))
        return false;
    if (*end == 'k' || *end == 'K') {
        v *= 1e3;
        ++end;
    } else if (*end == 'M' || *end == 'm') {
        v *= 1e6;
        ++end;
    }
    // Anything left after the suffix, as in "2Mx" or "2kM", rejects the whole text.
    if (*end != '\0')
        return false;
    *value = v;
    return true;
}

// Comma-separated finite numbers (each with parseNumber's k and M suffixes).
bool parseList(const std::string& list, std::vector<double>* out)
{
    // On failure, out keeps the values read before the bad field; callers use the list only when
    // this returns true.
    out->clear();
    std::size_t start = 0;
    // The bound is <= so that the field after the last comma is also read. For "1,2": field "1"
    // (start 0, comma 1), field "2" (start 2, comma set to 3), then start 4 ends the loop. A
    // trailing comma hands parseNumber an empty field.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        double v = 0;
        if (!parseNumber(list.substr(start, comma - start).c_str(), &v) || !std::isfinite(v))
            return false;
        out->push_back(v);
        start = comma + 1;
    }
    return !out->empty();
}

bool parseChannels(const std::string& list, std::vector<double>* out)
{
    // Channel frequencies must be positive MHz values; one zero or negative entry rejects the
    // whole list.
    return parseList(list, out) && std::all_of(out->begin(), out->end(), [](double v) { return v > 0; });
}

// Usage errors exit with status 2; file errors further down exit with 1.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "acarsgen: %s\nTry 'acarsgen --help'.\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    acarsgen::RecordingSpec rec;
    acarsgen::TrafficSpec traffic;
    std::string output, truthPath, burstsPath;
    // Without --centre, the centre is worked out from the channels once the bursts are known.
    bool centreGiven = false;

    // Options are read in order, so a repeated option keeps its last value. Each branch matches
    // the option name and checks its value in the same condition. A missing or bad value therefore
    // skips that branch, and the option ends in the final error.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument only when it parses as a number; otherwise i stays put.
        auto value = [&](double* v) {
            if (i + 1 >= argc || !parseNumber(argv[i + 1], v))
                return false;
            ++i;
            return true;
        };
        // Takes the next argument as it is; the branch that uses it does its own checking.
        auto text = [&](std::string* s) {
            if (i + 1 >= argc)
                return false;
            *s = argv[++i];
            return true;
        };
        double v = 0;
        std::string s;
        // Help ends the program at once, whatever options follow.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            std::fputs(acarsgen::kImpairmentHelp, stdout);
            std::fputs(kHelpTail, stdout);
            return 0;
        } else if (arg == "--rate" && value(&v)) {
            rec.sampleRate = v;
        } else if (arg == "--centre" && value(&v)) {
            rec.centreHz = v * 1e6;
            centreGiven = true;
        } else if (arg == "--format" && text(&s)) {
            if (!acarsgen::parseSampleFormat(s, &rec.format))
                return usageError("unknown format '" + s + "'");
        } else if (arg == "--wav") {
            rec.container = acarsgen::Container::Wav;
        } else if (arg == "--duration" && value(&v)) {
            rec.durationSec = v;
        } else if (arg == "--noise-dbfs" && value(&v)) {
            rec.noiseDbfs = v;
        } else if (arg == "--no-noise") {
            rec.noise = false;
        } else if (arg == "--seed" && value(&v) && v >= 0) {
            rec.seed = static_cast<std::uint64_t>(v);
            traffic.seed = rec.seed;
        } else if (arg == "--threads" && value(&v) && v >= 0) {
            rec.threads = static_cast<int>(v);
        } else if (arg == "--channels" && text(&s)) {
            if (!parseChannels(s, &traffic.channelsMHz))
                return usageError("bad channel list '" + s + "'");
        } else if (arg == "--messages" && value(&v) && v >= 0) {
            traffic.messagesPerChannel = static_cast<int>(v);
        } else if (arg == "--start" && value(&v) && v >= 0) {
            traffic.startSec = v;
        } else if (arg == "--gap" && text(&s)) {
            // One value gives a fixed gap, because gapSec and gapMostSec are then the same
            // element. With "0.2,0.5" each gap is drawn between the two. The most must not be
            // below the least.
            std::vector<double> l;
            if (!parseList(s, &l) || l.size() > 2 || l[0] < 0 || l.back() < l[0])
                return usageError("bad gap '" + s + "'");
            traffic.gapSec = l[0];
            traffic.gapMostSec = l.back();
        } else if (arg == "--uplinks" && value(&v) && v >= 0 && v <= 1) {
            traffic.uplinkShare = v;
        } else if (arg == "--no-text" && value(&v) && v >= 0 && v <= 1) {
            traffic.noTextShare = v;
        } else if (arg == "--bursts" && text(&s)) {
            burstsPath = s;
        } else if (arg == "--cn0" && value(&v)) {
            traffic.cn0DbHz = v;
        } else if (arg == "--mod-index" && value(&v)) {
            traffic.modulationIndex = v;
        } else if (arg == "--offset" && value(&v)) {
            traffic.frequencyOffsetHz = v;
        } else if (arg == "--clock-ppm" && value(&v) && std::fabs(v) < 1e5) {
            traffic.clockErrorPpm = v;
        } else if (arg == "--bit-errors" && value(&v) && v >= 0) {
            traffic.bitErrors = static_cast<int>(v);
        } else if (arg == "--double-bit-errors" && value(&v) && v >= 0) {
            traffic.doubleBitErrors = static_cast<int>(v);
        } else if (arg == "--dc-offset" && text(&s)) {
            std::vector<double> l;
            if (!parseList(s, &l) || l.size() > 2)
                return usageError("bad DC offset '" + s + "'");
            rec.dcOffsetI = l[0];
            rec.dcOffsetQ = l.size() > 1 ? l[1] : 0.0;
        } else if (arg == "--level-ramp" && text(&s)) {
            std::vector<double> l;
            // Either the size alone, with FROM and TO keeping their defaults, or all three values.
            if (!parseList(s, &l) || (l.size() != 1 && l.size() != 3))
                return usageError("bad level ramp '" + s + "'");
            traffic.levelRampDb = l[0];
            if (l.size() == 3) {
                traffic.levelRampFrom = l[1];
                traffic.levelRampTo = l[2];
            }
        } else if (arg == "--alternate" && text(&s)) {
            std::vector<double> l;
            if (!parseList(s, &l) || (l.size() != 2 && l.size() != 3))
                return usageError("bad alternation '" + s + "'");
            traffic.alternate = true;
            traffic.alternateDb = l[0];
            traffic.alternateOffsetHz = l[1];
            // Without START, -1 is stored; a given START must lie between 0 and 1, so the two
            // cannot be confused.
            traffic.alternateStart = l.size() == 3 ? l[2] : -1.0;
            if (l.size() == 3 && !(l[2] >= 0 && l[2] <= 1))
                return usageError("the second burst's start must lie between 0 and 1");
        } else if (int read = i + 1 < argc ? acarsgen::readImpairmentOption(arg, argv[i + 1], &traffic.path, &traffic.transmitters, &rec, &s) : 0;
                   read != 0) {
            if (read < 0)
                return usageError(s);
            // Skips the value readImpairmentOption used.
            ++i;
        } else if (arg == "--truth" && text(&s)) {
            truthPath = s;
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            return usageError("bad or incomplete option '" + arg + "'");
        }
    }
    if (output.empty())
        return usageError("no output file given");
    if (truthPath.empty())
        truthPath = output + ".truth";

    std::vector<acarsgen::Burst> bursts;
    std::string error;
    if (!burstsPath.empty()) {
        if (!acarsgen::readTruthList(burstsPath, &bursts, &error)) {
            std::fprintf(stderr, "acarsgen: %s\n", error.c_str());
            return 1;
        }
        // The truth-list fields hold no signal settings, so each read burst gets the command
        // line's settings instead. --messages, --gap, --alternate and the other traffic options
        // only reach makeTraffic.
        for (auto& b : bursts) {
            b.cn0DbHz = traffic.cn0DbHz;
            b.modulationIndex = traffic.modulationIndex;
            b.frequencyOffsetHz = traffic.frequencyOffsetHz;
            b.clockErrorPpm = traffic.clockErrorPpm;
            b.bitErrors = traffic.bitErrors;
            b.doubleBitErrors = traffic.doubleBitErrors;
            b.levelRampDb = traffic.levelRampDb;
            b.levelRampFrom = traffic.levelRampFrom;
            b.levelRampTo = traffic.levelRampTo;
            b.path = traffic.path;
        }
        // Given the same seed as made-up traffic would use.
        acarsgen::spreadTransmitters(traffic.transmitters, traffic.seed, &bursts);
    } else {
        bursts = acarsgen::makeTraffic(traffic);
    }
    // Midway between the lowest and highest channel, counting both the bursts and the --channels
    // list. For 131.550 and 131.725 MHz this is 131.6375 MHz. With no channel at all, lo + hi is
    // 1e300 + -1e300 = 0, and the centre is 0 Hz.
    if (!centreGiven) {
        double lo = 1e300, hi = -1e300;
        for (const auto& b : bursts) {
            lo = std::min(lo, b.channelMHz);
            hi = std::max(hi, b.channelMHz);
        }
        for (double c : traffic.channelsMHz) {
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        rec.centreHz = (lo + hi) / 2 * 1e6;
    }
    // No bursts arise from --messages 0 or an empty burst file; the recording's length then cannot
    // come from the last burst.
    if (bursts.empty() && rec.durationSec <= 0)
        return usageError("a recording without bursts needs --duration");

    acarsgen::RecordingStats stats;
    // The truth list is written only after the recording succeeds; both calls report through the
    // same error string.
    if (!acarsgen::writeRecording(output, rec, bursts, &error, &stats) ||
        !acarsgen::writeTruthList(truthPath, bursts, &error)) {
        std::fprintf(stderr, "acarsgen: %s\n", error.c_str());
        return 1;
    }
    // Summary on standard output. The length in seconds is samples divided by rate; for example,
    // 4000000 samples at 2 MS/s prints 4.000 s.
    std::printf("%s: %llu samples (%.3f s) at %.0f S/s, %d-bit, centre %.6f MHz, data start %d, %zu bursts",
                output.c_str(), static_cast<unsigned long long>(stats.sampleCount),
                static_cast<double>(stats.sampleCount) / rec.sampleRate, rec.sampleRate,
                acarsgen::bitsPerSample(rec.format), rec.centreHz / 1e6,
                acarsgen::dataStartByte(rec.container), bursts.size());
    // The clip count is added only when some values were clipped.
    if (stats.clippedValues > 0)
        std::printf(", %llu values clipped", static_cast<unsigned long long>(stats.clippedValues));
    std::printf("\ntruth list: %s\n", truthPath.c_str());
    return 0;
}
