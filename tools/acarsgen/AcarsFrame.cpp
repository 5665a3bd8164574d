// Link-layer framing of one ACARS block: characters, parity, block check, bits.
#include "AcarsGenerator.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <bit>

namespace acarsgen {
namespace {

// Framing control characters: two SYN lead into SOH, STX opens the text, and ETX or ETB closes the
// block. DEL trails the block check.
constexpr char kSyn = 0x16;
constexpr char kSoh = 0x01;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kEtb = 0x17;
constexpr char kDel = 0x7F;

// The cast to unsigned char is needed where char is signed. Without it, bytes 0x80 and up would be
// negative and pass the < 0x80 test.
bool isSevenBit(char c) { return static_cast<unsigned char>(c) < 0x80; }

} // namespace

std::string makeDownlinkText(const std::string& messageNumber, const std::string& flightId,
                             const std::string& freeText)
{
    // Plain concatenation with no padding or length check. The caller must pass exactly 4 and 6
    // characters for the text to follow the downlink layout.
    return messageNumber + flightId + freeText;
}

std::uint8_t withOddParity(char c)
{
    const auto v = static_cast<std::uint8_t>(c & 0x7F);
    // Only the low seven bits are kept. Bit 7 is set when they hold an even number of ones, which
    // makes the total count odd. Example: 'A' (0x41) has two ones, so it goes out as 0xC1.
    return std::popcount(v) % 2 == 0 ? static_cast<std::uint8_t>(v | 0x80) : v;
}

// Bitwise reflected CRC: each byte is XORed into the low end, and each of the 8 shifts right XORs
// in 0x8408 when the bit shifted out was 1. A size of 0 returns init unchanged.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t init)
{
    std::uint16_t crc = init;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// The checks run in order and only the first failure is reported. The negated comparisons (!(x >=
// 0) and similar) also reject NaN.
std::string checkBurst(const Burst& b)
{
    if (b.address.size() != 7)
        return "address must have 7 characters: \"" + b.address + "\"";
    if (b.label.size() != 2)
        return "label must have 2 characters: \"" + b.label + "\"";
    if (b.text.size() > kMaxTextLength)
        return "text longer than " + std::to_string(kMaxTextLength) + " characters";
    const std::string all = std::string(1, b.mode) + b.address + b.ack + b.label + b.blockId + b.text;
    if (!std::all_of(all.begin(), all.end(), isSevenBit))
        return "characters must be 7-bit ASCII";
    if (b.preKeyBits < 0 || b.bitErrors < 0 || b.doubleBitErrors < 0)
        return "pre-key bits and bit errors must not be negative";
    if (!(b.modulationIndex >= 0.0 && b.modulationIndex <= 1.0))
        return "modulation index must lie between 0 and 1";
    if (!(b.keyUpSec > 0.0 && b.keyUpSec <= 1.0))
        return "the carrier's rise must last more than 0 and at most 1 s";
    if (!std::isfinite(b.audioPhaseRad) || !(std::fabs(b.clockErrorPpm) < 1e5))
        return "audio phase must be finite and the clock error within 100,000 ppm";
    if (!(b.timeSec >= 0.0))
        return "burst time must not be negative";
    if (!std::isfinite(b.levelRampDb) || std::fabs(b.levelRampDb) > 100.0)
        return "level ramp must lie between -100 and 100 dB";
    if (!(b.levelRampFrom >= 0.0 && b.levelRampFrom <= b.levelRampTo && b.levelRampTo <= 1.0))
        return "level ramp must start and end within the burst (0 <= start <= end <= 1)";
    const PathEffects& path = b.path;
    if (!(path.dopplerHz >= 0.0 && path.dopplerHz <= 10000.0) || !(std::fabs(path.ricianKDb) <= 100.0))
        return "fading needs a Doppler spread of 0 to 10,000 Hz and a Rician factor within 100 dB";
    if (!(path.secondPathDelayUs >= 0.0 && path.secondPathDelayUs <= 1e6) || !(std::fabs(path.secondPathDb) <= 100.0) ||
        !std::isfinite(path.secondPathPhaseRad))
        return "the second path needs a delay of 0 to 1,000,000 us and a level within 100 dB";
    if (!(std::fabs(path.driftHzPerSec) <= 1e6))
        return "drift must lie within 1 MHz/s";
    // preKeyBits is known to be non-negative here, so the subtraction cannot wrap. Flip positions
    // count from the first mode bit, so the 5 leading characters are taken off. Example: with no
    // text the frame has 21 characters (168 bits), leaving bits 0..127.
    const std::size_t frameBits = burstBitCount(b) - static_cast<std::size_t>(b.preKeyBits);
    for (int bit : b.flipBits)
        if (bit < 0 || static_cast<std::size_t>(bit) >= frameBits - kModeIndex * 8)
            return "flipped bit " + std::to_string(bit) + " lies outside the block";
    return {};
}

std::vector<std::uint8_t> frameBytes(const Burst& b)
{
    std::vector<std::uint8_t> out;
    out.reserve(24 + b.text.size());
    for (char c : {'+', '*', kSyn, kSyn, kSoh})
        out.push_back(withOddParity(c));
    // checkedFrom equals kModeIndex. The block check covers mode through the suffix, parity bits
    // included.
    const std::size_t checkedFrom = out.size();
    out.push_back(withOddParity(b.mode));
    for (char c : b.address)
        out.push_back(withOddParity(c));
    out.push_back(withOddParity(b.ack));
    for (char c : b.label)
        out.push_back(withOddParity(c));
    out.push_back(withOddParity(b.blockId));
    if (!b.text.empty()) {
        out.push_back(withOddParity(kStx));
        for (char c : b.text)
            out.push_back(withOddParity(c));
    }
    out.push_back(withOddParity(b.lastBlock ? kEtx : kEtb));
    const std::uint16_t bcs = crc16(out.data() + checkedFrom, out.size() - checkedFrom);
    // The BCS goes low byte first and carries no parity bit.
    out.push_back(static_cast<std::uint8_t>(bcs & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bcs >> 8));
    out.push_back(withOddParity(kDel));
    return out;
}

std::size_t burstBitCount(const Burst& b)
{
    // '+' '*' SYN SYN SOH, mode, address, ack, label, block id, [STX text], suffix, BCS, DEL
    const std::size_t chars = 5 + 1 + 7 + 1 + 2 + 1 + (b.text.empty() ? 0 : 1 + b.text.size()) + 1 + 2 + 1;
    // This count must match the bytes frameBytes emits. A negative pre-key counts as 0.
    return static_cast<std::size_t>(std::max(b.preKeyBits, 0)) + 8 * chars;
}

double burstDurationSec(const Burst& b)
{
    // A clock error scales the bit rate. Example: 128 pre-key bits plus a 21-character block is
    // 296 bits, which lasts 296 / 2400 = 0.1233 s at 0 ppm.
    return static_cast<double>(burstBitCount(b)) / (kBitRate * (1.0 + b.clockErrorPpm * 1e-6));
}

std::vector<std::uint8_t> burstBits(const Burst& b, std::uint64_t seed)
{
    const std::vector<std::uint8_t> frame = frameBytes(b);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(b.preKeyBits), 1);
    bits.reserve(bits.size() + frame.size() * 8);
    for (std::uint8_t byte : frame)
        for (int i = 0; i < 8; ++i)
            bits.push_back(static_cast<std::uint8_t>((byte >> i) & 1));

    const std::size_t modeBit = static_cast<std::size_t>(b.preKeyBits) + kModeIndex * 8;
    // Random errors: one bit in each of distinct characters from mode through the suffix.
    const std::size_t suffixIndex = frame.size() - 4;
    std::vector<std::size_t> chars;
    for (std::size_t i = kModeIndex; i <= suffixIndex; ++i)
        chars.push_back(i);
    Random rng(splitMix64(seed ^ 0x5EEDB17E44ull));
    // The count is capped at the number of eligible characters, so every error lands in a
    // different character.
    const std::size_t errors = std::min(static_cast<std::size_t>(std::max(b.bitErrors, 0)), chars.size());
    for (std::size_t e = 0; e < errors; ++e) {
        // A partial Fisher–Yates shuffle: slots 0..e always hold distinct picked characters, and
        // the remaining characters stay in the tail.
        const std::size_t pick = e + rng.below(chars.size() - e);
        std::swap(chars[e], chars[pick]);
        const std::size_t bit = static_cast<std::size_t>(b.preKeyBits) + chars[e] * 8 + rng.below(8);
        bits[bit] ^= 1;
    }
    // Characters with two bits flipped, drawn after the single errors so that the
    // latter stay where they were without them.
    const std::size_t doubles = std::min(static_cast<std::size_t>(std::max(b.doubleBitErrors, 0)), chars.size() - errors);
    for (std::size_t e = errors; e < errors + doubles; ++e) {
        const std::size_t pick = e + rng.below(chars.size() - e);
        std::swap(chars[e], chars[pick]);
        const std::size_t first = rng.below(8);
        // Adding 1..7 modulo 8 keeps the second bit different from the first. Example: first 6
        // plus below 3 gives 10 % 8 = 2.
        const std::size_t second = (first + 1 + rng.below(7)) % 8;
        const std::size_t charBit = static_cast<std::size_t>(b.preKeyBits) + chars[e] * 8;
        bits[charBit + first] ^= 1;
        bits[charBit + second] ^= 1;
    }
    // Explicit flips are applied last, so they may undo a random error. They can reach the BCS and
    // DEL, and positions out of range are skipped.
    for (int bit : b.flipBits)
        if (bit >= 0 && modeBit + static_cast<std::size_t>(bit) < bits.size())
            bits[modeBit + static_cast<std::size_t>(bit)] ^= 1;
    return bits;
}

} // namespace acarsgen
