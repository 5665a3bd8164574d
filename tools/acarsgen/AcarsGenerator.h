// ACARS test-signal generator: writes VHF ACARS bursts into I/Q recordings.
//
// Written from the published description of the VHF ACARS air-ground link
// (ARINC 618 style), independently of the project's decoder, so that a framing
// mistake cannot hide in both. On the air a block is:
//
//   pre-key (binary ones)  '+' '*'  SYN SYN  SOH  mode  address(7)  ack  label(2)
//   block id  STX text ETX|ETB   (or, with no text: block id ETX|ETB)  BCS(2)  DEL
//
// Every character is 7-bit ASCII plus an odd-parity bit in bit 7, sent least
// significant bit first. The block check sequence is CRC-16 with the reflected
// polynomial 0x8408 and initial value 0, over the characters as sent (parity
// bit included) from mode through the suffix ETX/ETB, sent low byte first; the
// two BCS bytes carry no parity. The bits are MSK audio at 2400 bit/s: a bit equal
// to the one before is one cycle of 2400 Hz, a bit that differs is half a cycle of
// 1200 Hz, phase-continuous (the pre-key is therefore a 2400 Hz tone). The audio
// amplitude-modulates a carrier at the channel frequency.
//
// Signal levels. Samples are complex with full scale 1.0 on I and on Q. The noise
// is complex white Gaussian of total power P (noiseDbfs = 10 log10 P). The carrier
// power C of a burst is the power of its unmodulated carrier, A^2 for the complex
// envelope A (1 + m audio(t)); C/N0 = C / (P / sampleRate). The modulation
// sidebands carry m^2/2 of C on top.
#ifndef ACARSGEN_ACARSGENERATOR_H
#define ACARSGEN_ACARSGENERATOR_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace acarsgen {

constexpr char kNak = 0x15;
constexpr int kBitRate = 2400;
constexpr std::size_t kMaxTextLength = 220;

// What the path between an aircraft and the receiver does to a burst.
enum class Fading { None, Rayleigh, Rician };
struct PathEffects {
    // Fading: the burst's carrier multiplied by a complex gain of mean power 1 (the
    // burst's C/N0 is its mean level), the sum of 16 paths scattered around the
    // aircraft with Doppler shifts up to dopplerHz (Clarke's model); Rician adds a
    // steady path ricianKDb stronger than the scattered ones together.
    Fading fading = Fading::None;
    double dopplerHz = 5.0;
    double ricianKDb = 6.0;
    // A second path: the same burst again secondPathDelayUs later, secondPathDb
    // relative to the first (it fades on its own) and turned by secondPathPhaseRad.
    bool secondPath = false;
    double secondPathDelayUs = 0.0;
    double secondPathDb = -6.0;
    double secondPathPhaseRad = 0.0;
    // The carrier moves evenly by this many Hz per second from its start frequency
    // (Doppler of a turning aircraft, a transmitter warming up).
    double driftHzPerSec = 0.0;
};

// One block on the air.
struct Burst {
    double timeSec = 0.0;             // carrier start (first pre-key bit), seconds from the recording start
    double channelMHz = 131.550;
    char mode = '2';
    std::string address = ".N123AB";  // exactly 7 characters as sent (dots included)
    char ack = kNak;                  // technical acknowledgement
    std::string label = "H1";         // exactly 2 characters
    char blockId = '1';               // digits for downlinks, letters for uplinks
    std::string text;                 // the characters between STX and ETX/ETB; downlinks start with
                                      // the 4-character message number and 6-character flight id
    bool lastBlock = true;            // suffix ETX; false: ETB (more blocks follow)

    double cn0DbHz = 70.0;            // carrier to noise density, dB-Hz (sets the carrier level, see above)
    double modulationIndex = 0.5;     // AM index m
    double frequencyOffsetHz = 0.0;   // carrier offset from the channel frequency
    double carrierPhaseRad = 0.0;
    double clockErrorPpm = 0.0;       // the transmitter's modem clock: bit rate and both tones
                                      // are off by this many millionths
    double audioPhaseRad = 0.0;       // audio phase at the first pre-key bit (sin)
    int preKeyBits = 128;             // ones before '+'; 128 bits = 53 ms
    double keyUpSec = 0.0005;         // the carrier's rise from nothing at the first pre-key bit
                                      // (raised cosine); a slow transmitter hides part of its
                                      // pre-key under it
    // The carrier level rises (or falls, when negative) by levelRampDb between
    // levelRampFrom and levelRampTo of the burst's length (shares 0..1), evenly in dB:
    // a fading path, an aircraft turning, a receiver's gain step. cn0DbHz is the
    // level before the ramp.
    double levelRampDb = 0.0;
    double levelRampFrom = 0.25;
    double levelRampTo = 0.35;
    int bitErrors = 0;                // bits flipped at random (seeded), one in each of distinct
                                      // characters from mode through the suffix
    int doubleBitErrors = 0;          // further characters (distinct from those) with two bits
                                      // flipped each: their parity still holds
    std::vector<int> flipBits;        // further bits flipped, counted from the first bit of mode
    PathEffects path;

    bool isDownlink() const { return blockId >= '0' && blockId <= '9'; }
};

// Text of a downlink: message number (4), flight id (6), then the free text.
std::string makeDownlinkText(const std::string& messageNumber, const std::string& flightId,
                             const std::string& freeText);

// ---- Framing (public so that tests can check it against known values) ----
std::uint8_t withOddParity(char c);
// CRC-16, reflected polynomial 0x8408, initial value given (ACARS uses 0).
std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t init = 0);
// The block's bytes as sent, from '+' to DEL (no pre-key), before any bit errors.
std::vector<std::uint8_t> frameBytes(const Burst& burst);
// Index of the mode character inside frameBytes().
constexpr std::size_t kModeIndex = 5;
// All bits of the burst in air order (pre-key included, bit errors applied);
// seed only chooses the positions of the random bit errors.
std::vector<std::uint8_t> burstBits(const Burst& burst, std::uint64_t seed);
std::size_t burstBitCount(const Burst& burst);
double burstDurationSec(const Burst& burst);
// Why the burst cannot be sent, or the empty text when it can.
std::string checkBurst(const Burst& burst);

// ---- Recordings ----
enum class SampleFormat { U8, S16, S24, F32 };  // U8: unsigned, offset 128
enum class Container { Raw, Wav };              // WAV: canonical 44-byte header, 2 channels (I, Q)

int bitsPerSample(SampleFormat format);
// "u8", "s16", "s24" or "f32"; false for any other name.
bool parseSampleFormat(const std::string& name, SampleFormat* format);
// Byte offset of the first sample: 0 for raw files, 44 for WAV.
int dataStartByte(Container container);

// Impulsive noise (ignition, switching): clicks `db` above the noise power
// (noiseDbfs, with or without noise), `samples` long at one random phase each, one
// every minGapSec to maxGapSec (evenly at random); none at 0 samples.
struct Clicks {
    int samples = 0;
    double db = 30.0;
    double minGapSec = 0.002;
    double maxGapSec = 0.008;
};

struct RecordingSpec {
    double centreHz = 130'450'000.0;
    double sampleRate = 2'000'000.0;
    SampleFormat format = SampleFormat::S16;
    Container container = Container::Raw;
    double durationSec = 0.0;     // 0: until the last burst ends, plus 0.5 s; bursts reaching
                                  // past a given duration are cut there
    bool noise = true;
    double noiseDbfs = -30.0;     // total power of the complex noise, dB relative to full scale
    double dcOffsetI = 0.0;       // a receiver's DC offset added to every sample, in full
    double dcOffsetQ = 0.0;       // scale (1 step of an 8-bit file is 1/127)
    std::uint64_t seed = 1;
    int threads = 0;              // 0: all cores; the output does not depend on it
    // The recorder's true sample rate lies this many millionths off sampleRate, which
    // is what the WAV header (or the user) says.
    double rateErrorPpm = 0.0;
    Clicks clicks;
    // A receiver driven past its range (its gain set too high): I and Q are each cut
    // at +-clipLevel of full scale, as its converter cuts them, before the file's own
    // format; 0: only the format's full scale cuts (integer formats).
    double clipLevel = 0.0;
};

struct RecordingStats {
    std::uint64_t sampleCount = 0;   // complex samples
    std::uint64_t byteCount = 0;     // file size
    std::uint64_t clippedValues = 0; // I or Q values beyond full scale, or beyond clipLevel
};

// Streams the recording to path in blocks (memory does not grow with duration).
bool writeRecording(const std::string& path, const RecordingSpec& spec,
                    const std::vector<Burst>& bursts, std::string* error,
                    RecordingStats* stats = nullptr);

// The recording's complex samples first .. first + count - 1 as writeRecording
// writes them (before the conversion to the sample format), in memory; samples
// past the recording's end are 0.
bool renderSamples(const RecordingSpec& spec, const std::vector<Burst>& bursts, std::int64_t first,
                   std::size_t count, std::vector<std::complex<float>>* out, std::string* error);

// ---- Truth list: one line per burst, tab-separated:
// time(s)  channel(MHz)  mode  address  ack  label  blockId  text
// Control characters, backslash and tab are written \xNN; lines starting with '#' are comments.
std::string truthLine(const Burst& burst);
bool parseTruthLine(const std::string& line, Burst* burst, std::string* error);
bool writeTruthList(const std::string& path, const std::vector<Burst>& bursts, std::string* error);
bool readTruthList(const std::string& path, std::vector<Burst>* bursts, std::string* error);

// ---- Made-up traffic ----
// How transmitters differ from one burst to the next: each burst draws its pre-key
// length, carrier rise, audio phase and modem clock error evenly from these spans,
// from a random source of its own (the messages and their times are those drawn
// without it). A span of one value gives every burst that value.
struct TransmitterSpread {
    int preKeyLeast = 128, preKeyMost = 128;                  // pre-key bits
    double keyUpLeastSec = 0.0005, keyUpMostSec = 0.0005;     // carrier rise
    bool anyAudioPhase = false;                               // audio phase 0..2 pi, else this one:
    double audioPhaseRad = 0.0;
    bool clockSpread = false;                                 // clock error between the two below,
    double clockLeastPpm = 0.0, clockMostPpm = 0.0;           // else the traffic's clockErrorPpm
    bool oneCarrierPhase = false;                             // every carrier starts at this phase
    double carrierPhaseRad = 0.0;                             // (else at any, drawn with the message)
    bool varies() const
    {
        return preKeyLeast != 128 || preKeyMost != 128 || keyUpLeastSec != 0.0005 || keyUpMostSec != 0.0005 ||
               anyAudioPhase || audioPhaseRad != 0.0 || clockSpread || oneCarrierPhase;
    }
};
// Transmitters as they differ on the air: the pre-key sent is 128 bits, of which a
// slow transmitter shows only part, and some send fewer or more (16 to 160 bits); the
// carrier rises within 0.5 to 20 ms; the modem's audio starts at any phase and its
// clock lies within 200 ppm.
TransmitterSpread realTransmitters();
// Gives each burst its own draw from the spread (seeded); nothing when it does not vary.
void spreadTransmitters(const TransmitterSpread& spread, std::uint64_t seed, std::vector<Burst>* bursts);

struct TrafficSpec {
    std::vector<double> channelsMHz{131.550};
    int messagesPerChannel = 10;
    double startSec = 0.2;        // first burst on a channel starts between startSec and startSec + gapSec
    double gapSec = 0.3;          // silence between bursts on one channel
    double gapMostSec = 0.0;      // above gapSec: each gap drawn evenly from gapSec to this
                                  // (from a random source of its own)
    double cn0DbHz = 70.0;
    double modulationIndex = 0.5;
    double frequencyOffsetHz = 0.0;
    double clockErrorPpm = 0.0;
    int bitErrors = 0;
    int doubleBitErrors = 0;      // see Burst
    double levelRampDb = 0.0;     // see Burst
    double levelRampFrom = 0.25;
    double levelRampTo = 0.35;
    // Rounds of two on each channel: every second burst alternateDb stronger and
    // alternateOffsetHz off its channel (in place of frequencyOffsetHz), after the
    // gap, or, with alternateStart >= 0, starting that share of the first burst's
    // length into it (two aircraft at once).
    bool alternate = false;
    double alternateDb = 0.0;
    double alternateOffsetHz = 0.0;
    double alternateStart = -1.0;
    double uplinkShare = 0.3;     // uplinks carry no message number or flight id
    double noTextShare = 0.05;
    std::size_t maxTextLength = kMaxTextLength;
    PathEffects path;             // given to every burst
    TransmitterSpread transmitters;
    std::uint64_t seed = 1;
};
// Random, distinct messages, sorted by time.
std::vector<Burst> makeTraffic(const TrafficSpec& spec);

// ---- Impairments on the command line (the program's and the benchmarks'):
// --fading, --second-path, --drift, --rate-error, --clicks, --clip and the transmitters'
// spread --pre-key, --key-up, --audio-phase, --clock-spread, --carrier-phase and
// --transmitters
// (see kImpairmentHelp).
extern const char* const kImpairmentHelp;
// 0 when `name` is none of them, 1 when `value` was read into the specs, -1 with
// a reason in error when the value is bad.
int readImpairmentOption(const std::string& name, const std::string& value, PathEffects* path,
                         TransmitterSpread* transmitters, RecordingSpec* recording, std::string* error);

// A number as a person types it on a command line, read with a "." whatever
// the numeric locale: leading blanks and a "+" skipped. False when none starts
// there; otherwise `end` is left just past what was read.
bool readNumber(const char* text, double* value, const char** end);

} // namespace acarsgen

#endif
