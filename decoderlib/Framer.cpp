#include "Framer.h"

#include <algorithm>
#include <numeric>

namespace acars {
namespace {

constexpr int kHeaderChars = 12;   // mode, address 7, ack, label 2, block id
constexpr int kMaxText = 220;
constexpr int kMaxChars = kHeaderChars + 1 + kMaxText + 1; // + STX, text, suffix
constexpr int kSyncBits = 48;
constexpr int kSyncTolerance = 4;
constexpr size_t kMostRepaired = 3; // characters with failed parity a block is repaired from

uint16_t crcStep(uint16_t crc, unsigned bit)
{
    const bool fb = ((crc ^ bit) & 1u) != 0;
    crc >>= 1;
    return fb ? static_cast<uint16_t>(crc ^ 0x8408) : crc;
}

// Pre-key tail (8 ones), '+', '*', SYN, SYN, SOH with odd parity, in air order.
uint64_t syncPattern()
{
    const uint8_t seq[6] = {0xFF, 0xAB, 0x2A, 0x16, 0x16, 0x01};
    uint64_t p = 0;
    int bit = 0;
    for (uint8_t c : seq)
        for (int i = 0; i < 8; ++i, ++bit)
            if (c >> i & 1)
                p |= uint64_t(1) << bit;
    return p;
}

// Effect on the CRC residue of one flipped bit followed by `after` bits.
const std::vector<uint16_t>& syndromeTable()
{
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(kMaxChars * 8 + 16 + 8);
        uint16_t s = crcStep(0, 1);
        for (auto& v : t) {
            v = s;
            s = crcStep(s, 0);
        }
        return t;
    }();
    return table;
}

} // namespace

uint16_t crc16(const uint8_t* data, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b)
            crc = crcStep(crc, data[i] >> b & 1u);
    return crc;
}

CheckedBlock checkBlock(const RawBlock& raw)
{
    CheckedBlock out;
    out.chars = raw.chars;
    const size_t nChars = raw.chars.size();
    const size_t totalBits = nChars * 8 + 16;
    std::vector<uint8_t> all(raw.chars);
    all.push_back(static_cast<uint8_t>(raw.bcs & 0xFF));
    all.push_back(static_cast<uint8_t>(raw.bcs >> 8));
    const uint16_t residue = crc16(all.data(), all.size());

    std::vector<size_t> failed;
    for (size_t i = 0; i < nChars; ++i)
        if (!oddParity(raw.chars[i]))
            failed.push_back(i);
    out.parityErrors = static_cast<int>(failed.size());
    if (residue == 0 && failed.empty()) {
        out.good = true;
        return out;
    }
    const auto& syn = syndromeTable();
    auto syndromeOf = [&](size_t bitPos) { return syn[totalBits - 1 - bitPos]; };

    if (failed.empty()) {
        // Parity holds everywhere: only a single error in the unprotected BCS is repaired.
        int matches = 0;
        for (size_t b = nChars * 8; b < totalBits; ++b)
            if (syndromeOf(b) == residue)
                ++matches;
        if (matches == 1) { // the repaired BCS is not delivered: the characters stand
            out.good = true;
            out.corrected = 1;
        }
        return out;
    }
    if (failed.size() > kMostRepaired)
        return out;

    // One flipped bit per character whose parity failed, least reliable bits first.
    const size_t perChar = failed.size() <= 2 ? 8 : 3;
    std::vector<std::vector<size_t>> cand(failed.size());
    for (size_t f = 0; f < failed.size(); ++f) {
        std::vector<size_t> bits(8);
        std::iota(bits.begin(), bits.end(), failed[f] * 8);
        if (raw.reliability.size() >= totalBits)
            std::stable_sort(bits.begin(), bits.end(), [&](size_t a, size_t b) {
                return raw.reliability[a] < raw.reliability[b];
            });
        bits.resize(perChar);
        cand[f] = bits;
    }
    int matches = 0;
    std::vector<size_t> pick(failed.size()), found;
    std::function<void(size_t, uint16_t)> walk = [&](size_t level, uint16_t acc) {
        if (level == failed.size()) {
            if (acc == residue && ++matches == 1)
                found = pick;
            return;
        }
        for (size_t b : cand[level]) {
            pick[level] = b;
            walk(level + 1, static_cast<uint16_t>(acc ^ syndromeOf(b)));
        }
    };
    walk(0, 0);
    if (matches != 1)
        return out; // none, or not unique: never guess
    for (size_t b : found)
        out.chars[b / 8] ^= static_cast<uint8_t>(1u << (b % 8));
    out.good = true;
    out.corrected = static_cast<int>(found.size());
    out.parityErrors = 0;
    return out;
}

void Framer::reset()
{
    state_ = State::Search;
    history_ = 0;
    block_ = RawBlock{};
    bitBuf_ = 0;
    bitCount_ = 0;
}

void Framer::pushBit(float soft, int64_t sample)
{
    const unsigned hard = soft > 0 ? 1u : 0u;
    if (state_ == State::Search) {
        history_ = (history_ >> 1) | (uint64_t(hard) << 63);
        static const uint64_t pattern = syncPattern();
        const uint64_t mask = (uint64_t(1) << kSyncBits) - 1;
        const uint64_t h = history_ >> (64 - kSyncBits);
        const int d = __builtin_popcountll((h ^ pattern) & mask);
        const int dInv = kSyncBits - d; // distance to the inverted pattern
        if (d <= kSyncTolerance || dInv <= kSyncTolerance) {
            invert_ = dInv < d;
            state_ = State::Chars;
            block_ = RawBlock{};
            block_.startSample = sample;
            bitBuf_ = 0;
            bitCount_ = 0;
            haveText_ = false;
            parityFailures_ = 0;
        }
        return;
    }
    const unsigned bit = invert_ ? hard ^ 1u : hard;
    block_.reliability.push_back(soft < 0 ? -soft : soft);
    bitBuf_ |= bit << bitCount_;
    ++bitCount_;
    if (state_ == State::Chars && bitCount_ == 8) {
        block_.chars.push_back(static_cast<uint8_t>(bitBuf_));
        bitBuf_ = 0;
        bitCount_ = 0;
        finishChar();
        if (parityFailures_ > static_cast<int>(kMostRepaired)) {
            ++lost_;
            RawBlock done = std::move(block_);
            reset();
            sink_(std::move(done));
        }
    } else if (state_ == State::Bcs && bitCount_ == 16) {
        block_.bcs = static_cast<uint16_t>(bitBuf_);
        RawBlock done = std::move(block_);
        reset();
        sink_(std::move(done));
    }
}

void Framer::finishChar()
{
    const size_t n = block_.chars.size();
    const uint8_t c = block_.chars.back();
    const uint8_t low = c & 0x7F;
    parityFailures_ += oddParity(c) ? 0 : 1;
    if (n == kHeaderChars + 1) {
        // STX starts the text, ETX ends a block without one; pick the nearer.
        const int toEtx = __builtin_popcount(c ^ 0x83u);
        const int toStx = __builtin_popcount(c ^ 0x02u);
        if (toEtx < toStx)
            state_ = State::Bcs;
        else
            haveText_ = true;
    } else if (n > kHeaderChars + 1) {
        if (low == 0x03 || low == 0x17 || n >= static_cast<size_t>(kMaxChars))
            state_ = State::Bcs;
    }
}

} // namespace acars
