#pragma once
// Link layer: finds the sync sequence in the demodulated bit stream, collects one
// block, checks odd parity and the block check sequence, and repairs a few bit
// errors with the help of the failed parity bits, the CRC and the soft decisions.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace acars {

// CRC-16, reflected polynomial 0x8408, initial value 0, bits fed least significant first.
uint16_t crc16(const uint8_t* data, size_t n);
inline bool oddParity(uint8_t c) { return __builtin_popcount(c) & 1; }

struct RawBlock {
    std::vector<uint8_t> chars;     // mode .. suffix, 8 bits each (parity in bit 7)
    std::vector<float> reliability; // |soft value| per bit of chars, then 16 for the BCS
    // The carrier's strength around each of those bits (its envelope), and the power of
    // the noise beside it (at right angles to the carrier's phase), on the scale of the
    // envelope's square; empty, or no noise at all: not known.
    std::vector<float> carrier, noise;
    uint16_t bcs = 0;               // as received, low byte first on the air
    int64_t startSample = 0;        // demodulator sample index of the SOH
    // The end character came damaged; the framer found the block's tail (check
    // sequence, then DEL) behind it and put ETX or ETB in its place.
    bool endAssumed = false;
    // Where the carrier it was read on was found, in Hz from the channel frequency
    // (the channel's chain sets it; 0: on the channel, or not known).
    double carrierHz = 0;
};

struct CheckedBlock {
    std::vector<uint8_t> chars;     // mode .. suffix after any repair
    bool good = false;              // CRC and every parity bit check
    int corrected = 0;              // bits repaired (the check sequence's and an assumed end included)
    int parityErrors = 0;           // characters left with bad parity (damaged block)
    double carrierHz = 0;           // RawBlock::carrierHz
    float level = 0;                // the carrier's strength over the block (its mean envelope,
                                    // RawBlock::carrier); 0: not known
};

// Checks a block and repairs it when that can be done without doubt: one bit in
// each character whose parity failed (at most three) and at most one in the check
// sequence; where no parity failed, also two bits of one character that the soft
// decisions mark (its two likeliest, both in doubt). An error model gives each bit the chance that its decision is wrong, from
// its soft value against the noise measured over the block and the block's typical
// magnitude; the candidates are ranked by it, likeliest first, and each is checked
// against the 16-bit check. Whether a match is taken is `repair::matchTaken`'s call.
// The repaired block must hold only characters an ACARS block carries.
CheckedBlock checkBlock(const RawBlock& raw);
namespace repair {
// What is known of a match when the framer decides whether to take it.
struct MatchEvidence {
    size_t rank = 1;           // its place among the candidates, likeliest first (1: the head)
    size_t rivalRank = 0;      // the next match's place; 0: no other candidate matches
    size_t candidates = 1;     // how many there are
    double share = 0;          // its share of the likelihood of all candidates, as a natural
                               // logarithm (0: all of it)
    double rivalShare = -std::numeric_limits<double>::infinity(); // the next match's
    double unseenErrors = 0;   // the expected number of errors the model finds room for that no
                               // candidate holds (two in a character whose parity held)
    bool bitsInDoubt = false;  // every bit the match turns is one the model leaves in doubt
    bool endInDoubt = false;   // a failed character near the end is one bit from an end
                               // character: the block may end elsewhere
    bool tailReadsOn = false;  // the check sequence holds DEL, or reads like more text
    int damagedChars = 0;      // characters whose parity failed
    // The likeliest other explanation of the check: a candidate with two more errors in
    // one character (the two bits the model finds likeliest there), which the check
    // meets too, as a share like `share`; none: none meets it that is at least 1 in
    // 512 as likely as the match (the framer looks no further).
    double hiddenShare = -std::numeric_limits<double>::infinity();
};
// Taken when the model makes the match far likelier the true repair than a chance
// agreement with the check (its share of the candidates' likelihood against the chance
// that the true repair is missing), within a reach that shrinks as that chance grows
// (at most 64 where the end is in doubt), and either no other candidate matches or the
// model vouches for every bit it turns and the rival would not be taken on its own;
// never when errors no candidate holds explain the check nearly as well.
bool matchTaken(const MatchEvidence& e);
// How far down the list a match may stand.
size_t reach(const MatchEvidence& e);
} // namespace repair

// Whether every character of a block (mode .. suffix) is one a block carries in its
// place: printable header fields (NAK as the acknowledgement, DEL as a label's second
// character), STX, text of printable characters, CR, LF and tab, then ETX or ETB.
bool plausibleBlock(const std::vector<uint8_t>& chars);

// The carrier around a bit: its envelope and the noise power beside it.
struct BitCarrier {
    float envelope = 1;
    float noise = 0;
};

// Bit-level framer for one demodulator branch.
class Framer {
public:
    using Sink = std::function<void(RawBlock&&)>;
    explicit Framer(Sink sink) : sink_(std::move(sink)) {}
    // soft > 0 is a 1 before any polarity correction; sample is the decision's index.
    void pushBit(float soft, int64_t sample, BitCarrier carrier = {});
    bool collecting() const { return state_ != State::Search; }
    int64_t blockStart() const { return block_.startSample; } // while collecting
    // Blocks given up so far: more characters failed their parity than a block can
    // be repaired from, so what is read is no longer a block (another carrier came
    // over it, or a false sync in noise). What was read goes to the sink then (it
    // fails its checks), and the framer looks for the next sync at once.
    int64_t lostBlocks() const { return lost_; }
    void reset();

private:
    enum class State { Search, Chars, Bcs };
    // Out of line: rare beside the bits themselves.
    [[gnu::noinline]] void startBlock(bool inverted, int64_t sample);
    [[gnu::noinline]] void wholeCharacter();
    [[gnu::noinline]] void pushBitGrowing(float soft, int64_t sample, BitCarrier carrier);
    void keepBits(size_t bits);
    void finishChar();
    bool tailFound();
    void handOver();
    void search();
    static void clearBlock(RawBlock& b);
    Sink sink_;
    State state_ = State::Search;
    uint64_t history_ = 0; // last 64 hard bits, newest in bit 63
    bool invert_ = false;
    RawBlock block_;
    // Each bit's values (RawBlock's reliability, carrier and noise) while a block is
    // read, the first bits_ of them: written in place, handed over with the block.
    std::vector<float> reliability_, carrier_, noise_;
    size_t bits_ = 0;
    uint32_t bitBuf_ = 0;
    int bitCount_ = 0;
    bool haveText_ = false;
    int parityFailures_ = 0;
    int64_t lost_ = 0;
};

} // namespace acars
