// Truth lists and made-up message traffic.
#include "AcarsGenerator.h"
#include "Random.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace acarsgen {
namespace {

// Reads and writes truth lists, one line per burst with eight tab-separated fields, and makes up
// random message traffic. On writing, numbers get six decimals via to_chars and text fields escape
// control bytes, non-ASCII and backslashes as \xHH; on reading, each line is split, unescaped,
// parsed with from_chars, so the locale never matters, and checked with checkBurst. makeTraffic
// walks each channel in time, drawing addresses, labels, block ids, acks and text from seeded
// streams, optionally adds a transmitter draw per burst, and stable-sorts all bursts by time.
// makeTraffic and spreadTransmitters take their transmitter draws from the same spreadSource
// stream for a given seed.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Backslashes are escaped too so that unescape can tell them apart; a tab becomes \x09.
        if (u < 0x20 || u >= 0x7F || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool unescape(const std::string& s, std::string* out)
{
    out->clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            *out += s[i];
            continue;
        }
        // Only the \xHH form is accepted, and both digits must be present.
        if (i + 3 >= s.size() || s[i + 1] != 'x')
            return false;
        const int hi = hexDigit(s[i + 2]), lo = hexDigit(s[i + 3]);
        if (hi < 0 || lo < 0)
            return false;
        *out += static_cast<char>(hi * 16 + lo);
        // Skips the x and both digits.
        i += 3;
    }
    return true;
}

bool oneChar(const std::string& field, char* c)
{
    std::string raw;
    // The field must unescape to exactly one character, so an empty field fails.
    if (!unescape(field, &raw) || raw.size() != 1)
        return false;
    *c = raw[0];
    return true;
}

// Truth lists always write a "." for a point, whatever numeric locale the
// process that links the generator runs in.
bool number(const std::string& field, double* v)
{
    if (field.empty())
        return false;
    const char* first = field.data();
    // from_chars rejects a leading '+', so it is skipped here; the whole field must then be
    // consumed.
    if (*first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, field.data() + field.size(), *v);
    return error == std::errc() && end == field.data() + field.size();
}

std::string fixed6(double v)
{
    char buf[64];
    // 131.55 gives "131.550000"; a value too long for the buffer, such as 1e300, gives "nan".
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(buf, end) : std::string("nan");
}

} // namespace

std::string truthLine(const Burst& b)
{
    const std::string head = fixed6(b.timeSec) + '\t' + fixed6(b.channelMHz) + '\t';
    // Same field order as the header line written by writeTruthList.
    return head + escape(std::string(1, b.mode)) + '\t' + escape(b.address) + '\t' + escape(std::string(1, b.ack)) +
           '\t' + escape(b.label) + '\t' + escape(std::string(1, b.blockId)) + '\t' + escape(b.text);
}

bool parseTruthLine(const std::string& line, Burst* burst, std::string* error)
{
    std::vector<std::string> f;
    std::size_t start = 0;
    // At most seven tabs split the line; the eighth field takes the rest, raw tabs included.
    while (f.size() < 7) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string::npos)
            break;
        f.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    f.push_back(line.substr(std::min(start, line.size())));
    auto fail = [&](const std::string& m) {
        if (error)
            *error = m + ": " + line;
        return false;
    };
    if (f.size() != 8)
        return fail("expected 8 tab-separated fields");
    // Starts from the caller's burst so that fields not in the line keep their values; *burst
    // changes only on success.
    Burst b = *burst;
    if (!number(f[0], &b.timeSec) || !number(f[1], &b.channelMHz))
        return fail("time and channel must be numbers");
    if (!oneChar(f[2], &b.mode) || !oneChar(f[4], &b.ack) || !oneChar(f[6], &b.blockId))
        return fail("mode, ack and block id must be single characters");
    if (!unescape(f[3], &b.address) || !unescape(f[5], &b.label) || !unescape(f[7], &b.text))
        return fail("bad \\x escape");
    if (std::string why = checkBurst(b); !why.empty())
        return fail(why);
    *burst = b;
    return true;
}

bool writeTruthList(const std::string& path, const std::vector<Burst>& bursts, std::string* error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Each write is skipped once the stream has failed; the single check after the flush reports
    // any failure.
    if (out)
        out << "# time_s\tchannel_MHz\tmode\taddress\tack\tlabel\tblock_id\ttext\n";
    for (const Burst& b : bursts)
        out << truthLine(b) << '\n';
    out.flush();
    if (!out) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readTruthList(const std::string& path, std::vector<Burst>* bursts, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::vector<Burst> result;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // CRLF line ends are accepted; blank lines and lines starting with '#' are skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        Burst b;
        std::string why;
        if (!parseTruthLine(line, &b, &why)) {
            if (error)
                *error = path + ":" + std::to_string(lineNo) + ": " + why;
            return false;
        }
        result.push_back(std::move(b));
    }
    *bursts = std::move(result);
    return true;
}

// ---- Made-up traffic ----
namespace {

const char* const kLabels[] = {"H1", "5Z", "10", "80", "Q0", "SA", "QA", "B9", "15", "16",
                               "20", "2Z", "44", "4T", "83", "B6", "RA", "QF", "21"};
const char* const kWords[] = {"POS", "ETA", "FUEL", "WIND", "TEMP", "ALT", "FL350", "DEP", "ARR", "GATE",
                              "REQ", "CLB", "DES", "OFF", "ON", "OUT", "IN", "WX", "METAR", "TAF",
                              "/", "-", ".", ",", "+", ":", "N51", "W002", "E013", "S33"};

char letter(Random& r) { return static_cast<char>('A' + r.below(26)); }
char digit(Random& r) { return static_cast<char>('0' + r.below(10)); }

// Three equally likely shapes; the default case puts D, F or C before the dash.
std::string registration(Random& r)
{
    std::string s;
    switch (r.below(3)) {
    case 0: // .N123AB
        s = ".N";
        for (int i = 0; i < 3; ++i) s += digit(r);
        s += letter(r);
        s += letter(r);
        break;
    case 1: // .G-ABCD
        s = ".G-";
        for (int i = 0; i < 4; ++i) s += letter(r);
        break;
    default: // .D-ABCD style with other prefixes
        s = std::string(".") + "DFC"[r.below(3)] + "-";
        for (int i = 0; i < 4; ++i) s += letter(r);
        break;
    }
    return s;
}

std::string freeText(Random& r, std::size_t length, int serial)
{
    // The serial at the start makes each message's text distinct.
    std::string s = "#" + std::to_string(serial) + " ";
    while (s.size() < length) {
        // One step in 20 adds a line end; otherwise one in three adds three digits, else a word,
        // each followed by a blank.
        if (r.below(20) == 0) {
            s += "\r\n";
            continue;
        }
        if (r.below(3) == 0) {
            for (int i = 0; i < 3; ++i) s += digit(r);
        } else {
            s += kWords[r.below(std::size(kWords))];
        }
        s += ' ';
    }
    // Cut to exactly `length`, then trailing line ends and blanks are dropped, so the text may end
    // shorter.
    s.resize(length);
    // Line ends and blanks at the end are easily lost on the way; keep the text's end visible.
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// One transmitter's draw from the spread.
void drawTransmitter(const TransmitterSpread& spread, Random& r, Burst* b)
{
    // When preKeyMost is below preKeyLeast, every burst gets preKeyLeast.
    const int keys = std::max(spread.preKeyMost - spread.preKeyLeast, 0);
    b->preKeyBits = spread.preKeyLeast + static_cast<int>(r.below(static_cast<std::uint64_t>(keys) + 1));
    b->keyUpSec = spread.keyUpLeastSec + r.uniform() * (spread.keyUpMostSec - spread.keyUpLeastSec);
    // Drawn even when not used, so every burst takes the same number of draws whatever the
    // options.
    const double phase = r.uniform() * 6.283185307179586;
    b->audioPhaseRad = spread.anyAudioPhase ? phase : spread.audioPhaseRad;
    const double clock = spread.clockLeastPpm + r.uniform() * (spread.clockMostPpm - spread.clockLeastPpm);
    if (spread.clockSpread)
        b->clockErrorPpm = clock;
    if (spread.oneCarrierPhase)
        b->carrierPhaseRad = spread.carrierPhaseRad;
}

// makeTraffic and spreadTransmitters both draw from this, so the same seed gives the same
// transmitter stream.
Random spreadSource(std::uint64_t seed) { return Random(splitMix64(seed ^ 0x7E4A5917ull)); }

} // namespace

// Ranges for pre-key bits, key-up time and clock error; any audio phase.
TransmitterSpread realTransmitters()
{
    TransmitterSpread s;
    s.preKeyLeast = 16;
    s.preKeyMost = 160;
    s.keyUpLeastSec = 0.0005;
    s.keyUpMostSec = 0.020;
    s.anyAudioPhase = true;
    s.clockSpread = true;
    s.clockLeastPpm = -200;
    s.clockMostPpm = 200;
    return s;
}

// Nothing changes unless the spread varies; bursts draw in list order.
void spreadTransmitters(const TransmitterSpread& spread, std::uint64_t seed, std::vector<Burst>* bursts)
{
    if (!spread.varies())
        return;
    Random r = spreadSource(seed);
    for (Burst& b : *bursts)
        drawTransmitter(spread, r, &b);
}

std::vector<Burst> makeTraffic(const TrafficSpec& spec)
{
    // Separate streams for content, transmitters and gap spread, so the latter two do not shift
    // the content draws.
    Random r(splitMix64(spec.seed ^ 0x7AFF1Cull));
    Random transmitters = spreadSource(spec.seed);
    Random gaps(splitMix64(spec.seed ^ 0x6A9501ull));
    std::vector<Burst> out;
    int serial = 0;
    for (double channel : spec.channelsMHz) {
        // The first message on each channel starts at a random time within one gap.
        double t = spec.startSec + r.uniform() * spec.gapSec;
        for (int m = 0; m < spec.messagesPerChannel; ++m) {
            Burst b;
            b.timeSec = t;
            b.channelMHz = channel;
            b.cn0DbHz = spec.cn0DbHz;
            b.modulationIndex = spec.modulationIndex;
            b.frequencyOffsetHz = spec.frequencyOffsetHz;
            b.clockErrorPpm = spec.clockErrorPpm;
            b.bitErrors = spec.bitErrors;
            b.doubleBitErrors = spec.doubleBitErrors;
            b.levelRampDb = spec.levelRampDb;
            b.levelRampFrom = spec.levelRampFrom;
            b.levelRampTo = spec.levelRampTo;
            b.path = spec.path;
            // With alternation every odd message on a channel is a second station with its own
            // level and frequency offset.
            const bool second = spec.alternate && m % 2 == 1;
            if (second) {
                b.cn0DbHz += spec.alternateDb;
                b.frequencyOffsetHz = spec.alternateOffsetHz;
                // out.back() is the previous message on this channel; the second one starts at
                // alternateStart times its duration.
                if (spec.alternateStart >= 0 && !out.empty()) {
                    const Burst& first = out.back();
                    b.timeSec = first.timeSec + spec.alternateStart * burstDurationSec(first);
                }
            }
            b.carrierPhaseRad = r.uniform() * 6.283185307179586;
            b.address = registration(r);
            b.label = kLabels[r.below(std::size(kLabels))];
            ++serial;
            const bool noText = r.uniform() < spec.noTextShare;
            const bool uplink = r.uniform() < spec.uplinkShare;
            const std::size_t maxLen = std::min(spec.maxTextLength, kMaxTextLength);
            if (uplink) {
                b.blockId = letter(r);
                b.ack = r.below(2) ? kNak : digit(r);
                // Text length from 12 to maxLen, since below(maxLen − 11) gives 0 to maxLen − 12.
                if (!noText && maxLen >= 12)
                    b.text = freeText(r, 12 + r.below(maxLen - 11), serial);
            } else {
                b.blockId = digit(r);
                b.ack = r.below(2) ? kNak : letter(r);
                if (!noText && maxLen >= 20) {
                    std::string msgNo{static_cast<char>("MDSF"[r.below(4)]), digit(r), digit(r), letter(r)};
                    std::string flight{letter(r), letter(r), digit(r), digit(r), digit(r), digit(r)};
                    // Free text of 10 to maxLen − 10 characters, leaving 10 for msgNo and flight.
                    b.text = makeDownlinkText(msgNo, flight, freeText(r, 10 + r.below(maxLen - 19), serial));
                }
            }
            if (b.text.empty())
                b.label = "_d";
            if (spec.transmitters.varies())
                drawTransmitter(spec.transmitters, transmitters, &b);
            out.push_back(b);
            // With gapMostSec above gapSec the gap is drawn uniformly between them.
            const double gap = spec.gapMostSec > spec.gapSec
                                   ? spec.gapSec + gaps.uniform() * (spec.gapMostSec - spec.gapSec)
                                   : spec.gapSec;
            // The max keeps t from going back when an alternate burst started earlier.
            t = std::max(t, b.timeSec + burstDurationSec(b) + gap);
        }
    }
    // Stable, so bursts at equal times keep their channel order.
    std::stable_sort(out.begin(), out.end(), [](const Burst& a, const Burst& b) { return a.timeSec < b.timeSec; });
    return out;
}

// Skips blanks and tabs and one '+', parses a double and reports where it stopped; fails when no
// number starts there.
bool readNumber(const char* text, double* value, const char** end)
{
    const char* start = text;
    while (*start == ' ' || *start == '\t')
        ++start;
    if (*start == '+')
        ++start;
    const auto [stop, ec] = std::from_chars(start, start + std::strlen(start), *value);
    if (ec != std::errc() || stop == start)
        return false;
    *end = stop;
    return true;
}

} // namespace acarsgen
