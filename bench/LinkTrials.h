// Blocks through the link layer alone: random valid blocks from the generator,
// their bits as soft decisions after a noisy (and, when asked, fading) path, read
// by one framer and checked. Every block accepted must be a block that was sent;
// the counts say how often a repair was right, refused, or wrong.
#ifndef BENCH_LINKTRIALS_H
#define BENCH_LINKTRIALS_H

#include <cstdint>
#include <string>
#include <vector>

namespace linktrials {

// What pulls the soft values of a stretch of the block down, beyond the path: the
// decisions there turn far more often than the noise elsewhere says, as a
// demodulator's do when a fade or a click upsets it (its carrier, clock and gain).
enum class Pull {
    None,
    Fade,  // a dip over 2 to 8 characters, down to 2-25 % of the level
    Click, // 1 to 3 bits torn, then the level recovering over 1 to 4 characters
};

struct Path {
    double ebN0Db = 10;    // mean bit energy over noise density of the soft decisions
    double dopplerHz = 0;  // 0: steady; otherwise Rayleigh fading with this Doppler spread
    int flippedBits = 0;   // bits flipped before the path, one in each of that many distinct
                           // characters (mode .. suffix): errors the soft decisions call certain
    int doubledChars = 0;  // further characters with two bits flipped before the path (their
                           // parity holds)
    Pull pull = Pull::None; // once in each block, anywhere from mode to the check sequence
    // The framer is also told each bit's carrier (the fading's amplitude) and the noise
    // beside it, as the demodulator tells it (the carrier over that noise reads 1.7 dB
    // above the soft values' signal to noise).
    bool carrierShown = false;
};

struct Tally {
    long sent = 0;
    long withErrors = 0;   // blocks that reached the framer with at least one bit wrong
    long clean = 0;        // accepted as sent, nothing repaired
    long repaired = 0;     // accepted as sent after a repair
    long wrong = 0;        // accepted after a repair, but not a block that was sent (false repairs)
    long undetected = 0;   // accepted unrepaired, not as sent: the errors kept every parity and the check
    std::vector<std::string> wrongBlocks; // the first few of either, printable
    void add(const Tally& other);
};

// `blocks` random blocks (text 0..220 characters, 30 % uplinks) over one path.
Tally run(const Path& path, int blocks, std::uint64_t seed);

} // namespace linktrials

#endif
