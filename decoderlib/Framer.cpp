#include "Framer.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace acars {
namespace {

constexpr int kHeaderChars = 12;   // mode, address 7, ack, label 2, block id
constexpr int kMaxText = 220;
constexpr int kMaxChars = kHeaderChars + 1 + kMaxText + 1; // + STX, text, suffix
constexpr int kSyncBits = 48;
constexpr int kSyncTolerance = 4;
constexpr size_t kMostRepaired = 3; // characters with failed parity a block is repaired from
// Combinations of flipped bits, the likeliest first by the soft decisions. Were the
// block to hold errors the repair cannot see, each place down the list would be one
// more chance that the 16-bit check agrees with a wrong block (1 in 65,536 each). A
// match is taken only where its place times the expected number of such errors stays
// below this, so the chance matches let through fall with it; what it costs are true
// repairs in slow fades and at the edge of reception (bench/README.md has both).
constexpr double kTriesTimesUnseen = 4;
// However many such errors the soft decisions leave room for, a match among this many
// of the likeliest is taken: were the block to hold them, a chance match stands there
// 1 in 16,000 times, while in a fade the true repair is often there. Deeper in the
// list the fade's own errors outweigh it (bench/README.md: 8 and 16 each took back a
// few true repairs in fades, and also the block of a deep fade the tests refuse).
constexpr double kLeastReach = 4;
// Where the block may end elsewhere than where it was read, a match must stand
// among this many besides: no combination need be the true one then.
constexpr size_t kMostCombinations = 64;
// A bit the soft decisions leave in doubt: it turns at least this often.
constexpr double kDoubtfulBit = 1e-4;
// How often a soft value turns, against its magnitude over the block's typical one
// (x): measured over generated recordings with fades, clicks, drift, a second path,
// level steps and two aircraft at once, and at the edge of reception, a value
// pulled to x turned about 0.5 exp(-x / 0.076) of the times (40 % near 0, 2 % at
// 0.25, 1 in 3,000 at 0.6) whatever the noise around it, because what pulls it (a
// fade, a click, the receiver's gain catching up) turns bits as noise does not.
constexpr double kPulledScale = 0.076;
// Two such values in one character turned together more often than the above
// twice over (errors come in bunches): each counts exp(-x / 0.09) towards a pair,
// 0.6 for two values near 0, 1 in 5,000 for two at 0.4.
constexpr double kPairScale = 0.09;
// How far past a damaged end the framer may read before something there looks like
// an end: the check sequence's two bytes, DEL, and a few characters of noise.
constexpr size_t kEndReadOn = 6;
constexpr size_t kAckIndex = 8;
constexpr uint8_t kStx = 0x02, kEtx = 0x03, kEtb = 0x17, kNak = 0x15, kDel = 0x7F;
constexpr uint8_t kEtxSent = 0x83, kEtbSent = 0x97; // with their parity bits

bool oneBitFrom(uint8_t c, uint8_t target) { return __builtin_popcount(static_cast<unsigned>(c ^ target)) == 1; }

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

// What the soft decisions say about errors. The noise is measured as the spread of
// the soft magnitudes within characters (the median over the block), the signal as
// their mean around each character. That alone trusts a value a fade or a click
// pulled down as long as the noise elsewhere is low, so a value well below the
// block's typical magnitude counts as in doubt by itself, as measured over faded and
// clicked blocks. The check sequence's two bytes count as two more characters.
class NoiseModel {
public:
    explicit NoiseModel(const RawBlock& raw) : raw_(raw)
    {
        const size_t groups = raw.chars.size() + 2;
        std::vector<double> mean(groups), spread(groups);
        for (size_t g = 0; g < groups; ++g) {
            double sum = 0, sq = 0;
            for (size_t b = g * 8; b < g * 8 + 8; ++b) {
                sum += raw.reliability[b];
                sq += double(raw.reliability[b]) * raw.reliability[b];
            }
            mean[g] = sum / 8;
            spread[g] = std::max(0.0, sq / 8 - mean[g] * mean[g]) * 8 / 7;
        }
        std::vector<double> sorted(spread);
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(groups / 2), sorted.end());
        variance_ = std::max(sorted[groups / 2], 1e-12);
        level_.resize(groups);
        for (size_t g = 0; g < groups; ++g) {
            const size_t lo = g == 0 ? 0 : g - 1, hi = std::min(groups - 1, g + 1);
            double level = 0;
            for (size_t h = lo; h <= hi; ++h)
                level += mean[h];
            level_[g] = level / static_cast<double>(hi - lo + 1);
        }
        std::vector<float> magnitudes(raw.reliability.begin(), raw.reliability.begin() + static_cast<long>(groups * 8));
        std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<long>(magnitudes.size() / 2), magnitudes.end());
        typical_ = std::max(static_cast<double>(magnitudes[magnitudes.size() / 2]), 1e-12);
    }
    size_t groups() const { return level_.size(); }
    // The chance that this bit is wrong: noise turned it, or what pulled it down.
    double errorChance(size_t bit) const { return std::max(noiseChance(bit), 0.5 * std::exp(-pulled(bit) / kPulledScale)); }
    // The expected number of errors the repair cannot see: two in a character whose
    // parity held, three where one is repaired (`assumed` holds the bit taken as that
    // one), two in the check sequence.
    double unseenErrors(const std::vector<size_t>& assumed) const
    {
        double expected = 0;
        for (size_t g = 0; g < groups(); ++g) {
            double s1 = 0, s2 = 0;
            for (size_t b = g * 8; b < g * 8 + 8; ++b) {
                if (std::find(assumed.begin(), assumed.end(), b) != assumed.end())
                    continue;
                const double p = std::max(noiseChance(b), std::exp(-pulled(b) / kPairScale));
                s1 += p;
                s2 += p * p;
            }
            expected += (s1 * s1 - s2) / 2; // two more errors in the group
        }
        return expected;
    }

private:
    // The chance that noise of the measured spread turned this bit.
    double noiseChance(size_t bit) const
    {
        return 1 / (1 + std::exp(std::min(50.0, 2 * level_[bit / 8] * raw_.reliability[bit] / variance_)));
    }
    // The bit's soft magnitude over the block's typical one; one standing above a
    // stretch that was pulled down counts as that stretch.
    double pulled(size_t bit) const { return std::min(static_cast<double>(raw_.reliability[bit]), level_[bit / 8]) / typical_; }

    const RawBlock& raw_;
    std::vector<double> level_;
    double variance_ = 1;
    double typical_ = 1;
};

} // namespace

uint16_t crc16(const uint8_t* data, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b)
            crc = crcStep(crc, data[i] >> b & 1u);
    return crc;
}

bool plausibleBlock(const std::vector<uint8_t>& chars)
{
    const size_t n = chars.size();
    if (n <= kHeaderChars)
        return false;
    auto low = [&](size_t i) { return static_cast<uint8_t>(chars[i] & 0x7F); };
    auto printable = [](uint8_t c) { return c >= 0x20 && c < 0x7F; };
    auto isEnd = [](uint8_t c) { return c == kEtx || c == kEtb; };
    for (size_t i = 0; i < kHeaderChars; ++i) {
        const uint8_t c = low(i);
        const bool ok = printable(c) || (i == kAckIndex && c == kNak) || (i == kAckIndex + 2 && c == kDel);
        if (!ok)
            return false;
    }
    if (n == kHeaderChars + 1)
        return isEnd(low(kHeaderChars));
    if (low(kHeaderChars) != kStx || !isEnd(low(n - 1)))
        return false;
    for (size_t i = kHeaderChars + 1; i + 1 < n; ++i) {
        const uint8_t c = low(i);
        if (!printable(c) && c != '\r' && c != '\n' && c != '\t')
            return false;
    }
    return true;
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
        // An end character the framer put in place is a repair like any other.
        out.good = !raw.endAssumed || plausibleBlock(out.chars);
        out.corrected = raw.endAssumed ? 1 : 0;
        return out;
    }
    if (raw.endAssumed || failed.size() > kMostRepaired)
        return out;

    // The combinations: one flipped bit in each character whose parity failed and,
    // besides, none or one in the check sequence (which has no parity of its own);
    // with no parity failure, exactly one there. Each costs the soft magnitudes of
    // the bits it flips, so the likeliest come first.
    const auto& syn = syndromeTable();
    auto syndromeOf = [&](size_t bitPos) { return syn[totalBits - 1 - bitPos]; };
    const bool soft = raw.reliability.size() >= totalBits;
    auto costOf = [&](size_t bitPos) { return soft ? raw.reliability[bitPos] : 1.0f; };
    struct Combination {
        float cost;
        uint32_t order;
        uint16_t syndrome;
        std::array<int32_t, kMostRepaired + 1> bits;
    };
    const size_t k = failed.size();
    const size_t bcsChoices = k == 0 ? 16 : 17; // the last: no check-sequence bit
    size_t total = bcsChoices;
    for (size_t f = 0; f < k; ++f)
        total *= 8;
    std::vector<Combination> combos(total);
    for (size_t index = 0; index < total; ++index) {
        Combination& c = combos[index];
        c = Combination{0.f, static_cast<uint32_t>(index), 0, {-1, -1, -1, -1}};
        size_t rest = index;
        for (size_t f = 0; f < k; ++f, rest /= 8) {
            const size_t bit = failed[f] * 8 + rest % 8;
            c.bits[f] = static_cast<int32_t>(bit);
            c.cost += costOf(bit);
            c.syndrome ^= syndromeOf(bit);
        }
        if (rest < 16) {
            const size_t bit = nChars * 8 + rest;
            c.bits[k] = static_cast<int32_t>(bit);
            c.cost += costOf(bit);
            c.syndrome ^= syndromeOf(bit);
        }
    }
    // Every combination that explains the block, the likeliest first, and where each
    // stands among all the combinations.
    auto likelier = [](const Combination& a, const Combination& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.order < b.order;
    };
    std::vector<const Combination*> matches;
    for (const Combination& c : combos)
        if (c.syndrome == residue)
            matches.push_back(&c);
    if (matches.empty())
        return out;
    std::sort(matches.begin(), matches.end(), [&](const Combination* a, const Combination* b) { return likelier(*a, *b); });
    auto rankOf = [&](const Combination& m) {
        size_t rank = 1;
        for (const Combination& c : combos)
            rank += likelier(c, m) ? 1 : 0;
        return rank;
    };
    // How far down the list a match may stand: were the block to hold errors the
    // repair cannot see, each combination up to there would be one more chance that
    // the check agrees with a wrong block (1 in 65,536).
    size_t reach = std::min(total, kMostCombinations);
    std::optional<NoiseModel> noise;
    if (soft) {
        noise.emplace(raw);
        std::vector<size_t> likeliest; // each failed character's weakest bit, taken as its error
        for (size_t f : failed) {
            const auto first = raw.reliability.begin() + static_cast<long>(f * 8);
            likeliest.push_back(static_cast<size_t>(std::min_element(first, first + 8) - raw.reliability.begin()));
        }
        const double unseen = noise->unseenErrors(likeliest);
        reach = std::min(total, static_cast<size_t>(std::min(1e6, std::max(kLeastReach, kTriesTimesUnseen / std::max(unseen, 1e-12)))));
    }
    const Combination& best = *matches.front();
    const size_t bestRank = rankOf(best);
    // The block may end elsewhere when one of its last few characters failed its
    // parity one bit from an end character (a damaged end read on into the check
    // sequence and past it, or a text character taken for an end): then no
    // combination is the true one.
    const bool mayEndElsewhere = std::any_of(failed.begin(), failed.end(), [&](size_t f) {
        return f + kEndReadOn >= nChars && (oneBitFrom(raw.chars[f], kEtxSent) || oneBitFrom(raw.chars[f], kEtbSent));
    });
    // Every bit the match turns is one noise could have turned.
    const bool doubtful = noise && std::all_of(best.bits.begin(), best.bits.end(), [&](int32_t b) {
        return b < 0 || noise->errorChance(static_cast<size_t>(b)) >= kDoubtfulBit;
    });
    // Where a failed character is not the only one and the soft decisions do not
    // vouch for the match, the check sequence may say the block did end elsewhere:
    // no repair then. It holds the DEL that follows a block (a damaged end read on),
    // or, behind an end that failed its parity, it reads like two more of the
    // block's characters (a text character taken for an end).
    if (mayEndElsewhere && k > 1 && !doubtful) {
        auto blockLike = [](uint8_t c) {
            const uint8_t low = c & 0x7F;
            return oddParity(c) && ((low >= 0x20 && low <= 0x7F) || low == '\r' || low == '\n');
        };
        const uint8_t low = static_cast<uint8_t>(raw.bcs & 0xFF), high = static_cast<uint8_t>(raw.bcs >> 8);
        const bool endFailed = failed.back() == nChars - 1;
        if ((endFailed && blockLike(low) && blockLike(high)) || low == kDel || high == kDel)
            return out;
    }
    // Something must vouch for the match. Either it is the only one among all the
    // combinations, which hold the true one unless the block holds errors the repair
    // cannot see, and it stands within the reach; where the block may end elsewhere,
    // also among the likeliest few. Or the soft decisions prefer it: it stands within
    // the reach with no other there, and every bit it turns is one in doubt. Errors
    // the soft decisions call certain say nothing about which bit of a character is
    // wrong, so their true combination may stand anywhere in the list.
    if (mayEndElsewhere)
        reach = std::min(reach, kMostCombinations);
    bool vouched = matches.size() == 1 && bestRank <= reach;
    if (!vouched && doubtful && matches.size() > 1 && bestRank <= reach && rankOf(*matches[1]) > reach)
        vouched = true;
    if (!vouched)
        return out;
    std::vector<uint8_t> repaired = raw.chars;
    int corrected = 0;
    for (int32_t b : best.bits) {
        if (b < 0)
            continue;
        ++corrected;
        if (static_cast<size_t>(b) < nChars * 8) // a repaired check sequence is not delivered
            repaired[static_cast<size_t>(b) / 8] ^= static_cast<uint8_t>(1u << (b % 8));
    }
    if (!plausibleBlock(repaired))
        return out; // the check agrees by chance with something no aircraft sent
    out.chars = std::move(repaired);
    out.good = true;
    out.corrected = corrected;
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
        if (tailFound())
            return;
        if (parityFailures_ > static_cast<int>(kMostRepaired)) {
            ++lost_;
            RawBlock done = std::move(block_);
            reset();
            sink_(std::move(done));
        }
    } else if (state_ == State::Bcs && bitCount_ % 8 == 0 && tailFound()) {
        return;
    } else if (state_ == State::Bcs && bitCount_ == 16) {
        block_.bcs = static_cast<uint16_t>(bitBuf_);
        RawBlock done = std::move(block_);
        reset();
        sink_(std::move(done));
    }
}

// A damaged end character is read as text, and the check sequence and DEL behind it
// with it (or, when one of the check bytes looks like an end, the rest as a check
// sequence). The tail has a fixed layout: when DEL stands three characters after one
// that is a bit from ETX or ETB, and the check sequence matches with that end put in
// its place, the block ends there.
bool Framer::tailFound()
{
    const uint8_t last = bitCount_ >= 8 ? static_cast<uint8_t>(bitBuf_ >> (bitCount_ - 8)) : block_.chars.back();
    if (last != kDel || block_.chars.size() + static_cast<size_t>(bitCount_ / 8) < kHeaderChars + 4)
        return false;
    std::vector<uint8_t> seen(block_.chars);
    for (int b = 8; b <= bitCount_; b += 8)
        seen.push_back(static_cast<uint8_t>(bitBuf_ >> (b - 8)));
    const size_t end = seen.size() - 4;
    const uint8_t read = seen[end];
    if (!oneBitFrom(read, kEtxSent) && !oneBitFrom(read, kEtbSent))
        return false;
    seen.pop_back(); // the DEL
    seen[end] = oneBitFrom(read, kEtxSent) ? kEtxSent : kEtbSent;
    if (crc16(seen.data(), seen.size()) != 0)
        return false;
    RawBlock done = std::move(block_);
    done.bcs = static_cast<uint16_t>(seen[end + 1] | seen[end + 2] << 8);
    seen.resize(end + 1);
    done.chars = std::move(seen);
    done.reliability.resize((end + 1) * 8 + 16);
    done.endAssumed = true;
    reset();
    sink_(std::move(done));
    return true;
}

void Framer::finishChar()
{
    const size_t n = block_.chars.size();
    const uint8_t c = block_.chars.back();
    const uint8_t low = c & 0x7F;
    parityFailures_ += oddParity(c) ? 0 : 1;
    if (n == kHeaderChars + 1) {
        // STX starts the text, ETX ends a block without one; pick the nearer.
        const int toEtx = __builtin_popcount(c ^ unsigned{kEtxSent});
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
