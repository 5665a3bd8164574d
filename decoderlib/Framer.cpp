#include "Framer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace acars {
namespace {

constexpr int kHeaderChars = 12;   // mode, address 7, ack, label 2, block id
constexpr int kMaxText = 220;
constexpr int kMaxChars = kHeaderChars + 1 + kMaxText + 1; // + STX, text, suffix
constexpr int kSyncBits = 48;
constexpr int kSyncTolerance = 4;
constexpr size_t kMostRepaired = 3; // characters with failed parity a block is repaired from
// How far past a damaged end the framer may read before something there looks like
// an end: the check sequence's two bytes, DEL, and a few characters of noise.
constexpr size_t kEndReadOn = 6;
constexpr size_t kAckIndex = 8;
constexpr uint8_t kStx = 0x02, kEtx = 0x03, kEtb = 0x17, kNak = 0x15, kDel = 0x7F;
constexpr uint8_t kEtxSent = 0x83, kEtbSent = 0x97; // with their parity bits

// Bits set, without the library call a build for the baseline makes of the builtin.
constexpr int bitsSet(uint64_t v)
{
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

bool oneBitFrom(uint8_t c, uint8_t target) { return __builtin_popcount(static_cast<unsigned>(c ^ target)) == 1; }

constexpr uint16_t crcStep(uint16_t crc, unsigned bit)
{
    const bool fb = ((crc ^ bit) & 1u) != 0;
    crc >>= 1;
    return fb ? static_cast<uint16_t>(crc ^ 0x8408) : crc;
}

// Pre-key tail (8 ones), '+', '*', SYN, SYN, SOH with odd parity, in air order.
constexpr uint64_t syncPattern()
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

// The error model: the chance that each bit's decision is wrong, from its soft value
// and the carrier the bit came on.
//
// Noise turns a decision: its spread is measured within characters (the median over
// the block) and the signal as the mean magnitude around each character, which gives
// the chance the usual way.
//
// A value can also be pulled down by what the noise elsewhere does not show (the
// receiver's gain catching up after a click, a demodulator upset), and the carrier
// tells when: the value sinks while the carrier stays. Such a value, x of the block's
// typical magnitude where its carrier is at its typical strength, turned about
// 0.5 exp(-x / kPulledScale) of the times in generated recordings (40 % near 0, 2 % at
// 0.25, 1 in 3,000 at 0.6; just that behind clicks). Where the carrier itself sank (a
// fade), the value sinks with it and says nothing more: it is weighed against the
// carrier's strength over the block's typical one (and a carrier standing above its
// typical strength, as under a click, earns it nothing).
//
// Where the carrier sank below half its typical strength (a fade), what counts is how
// far it stood above the noise beside it, a, as an amplitude ratio: over generated Rayleigh fades of 3 to 20 Hz at 48 to 72
// dB-Hz a decision turned about 0.5 exp(-x (a - kNoiseEdge) / kFadeScale -
// kFadeDepth a^2) of the times, and at least 0.5 exp(-kDrowned a^2) however sure it
// looked (the envelope detector gives way to the noise: 2 % at 4.5 dB, 1 in 600 at 7.5
// dB, 1 in 8,000 at 10.5 dB, none seen above 12 dB). With that, errors in a fade come
// no more in bunches than their carrier says; the pulled values of the paragraph above
// do (a quarter of the characters they damage hold two): for the room left to two
// errors in one character, those count kBunching times over.
//
// However certain its soft value, a decision still turns kSureTurns of the times (a
// bit turned before the demodulator: the transmitter's, a torn bit behind a click), so
// that the bits of a character whose parity failed while every bit looked certain are
// alike as candidates. The check sequence's two bytes count as two more characters.
constexpr double kPulledScale = 0.076;
constexpr double kBunching = 3;
constexpr double kSureTurns = 1e-5;
constexpr double kFadeScale = 0.2;
constexpr double kNoiseEdge = 0.5;
constexpr double kFadeDepth = 0.05;
constexpr double kDrowned = 0.7;
// A carrier weaker than this share of its typical strength explains no more.
constexpr double kLeastCarrier = 0.05;
// A carrier below this share of its typical strength has sunk in a fade.
constexpr double kSunk = 0.5;
// The soft values' signal to noise (typical magnitude over the spread within
// characters, as powers) reads 1.7 dB below the carrier's over the noise beside it at
// modulation index 0.5, and up to 6 dB above that at index 1.0: the noise those
// values allow, as an amplitude over the carrier's, times 10^((6 - 1.7) / 20).
constexpr double kSoftNoiseAllowance = 1.64;
class ErrorModel {
public:
    explicit ErrorModel(const RawBlock& raw) : raw_(raw)
    {
        const size_t groups = raw.chars.size() + 2;
        const size_t bits = groups * 8;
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
        variance_ = std::max(median(spread), 1e-12);
        level_.resize(groups);
        for (size_t g = 0; g < groups; ++g) {
            const size_t lo = g == 0 ? 0 : g - 1, hi = std::min(groups - 1, g + 1);
            double level = 0;
            for (size_t h = lo; h <= hi; ++h)
                level += mean[h];
            level_[g] = level / static_cast<double>(hi - lo + 1);
        }
        typical_ = std::max(median(std::vector<float>(raw.reliability.begin(), raw.reliability.begin() + static_cast<long>(bits))),
                            1e-12);
        measureCarrier(bits);
    }
    size_t groups() const { return level_.size(); }
    // The chance that this bit's decision is wrong.
    double flip(size_t bit) const { return std::max({kSureTurns, noiseChance(bit), pulledChance(bit), fadeChance(bit)}); }
    // The same as log odds, the candidates' weight (a sum over their bits).
    double logOdds(size_t bit) const
    {
        const double noise = -std::min(50.0, noiseExponent(bit));
        const double p = std::max({kSureTurns, pulledChance(bit), fadeChance(bit)});
        return std::max(noise, std::log(p) - std::log1p(-p));
    }
    // The expected number of errors no candidate holds: two more in a character
    // (whose parity then holds), `assumed` being the bits taken as the errors parity
    // showed.
    double unseenErrors(const std::vector<size_t>& assumed) const
    {
        double expected = 0;
        for (size_t g = 0; g < groups(); ++g) {
            double s1 = 0, s2 = 0;
            for (size_t b = g * 8; b < g * 8 + 8; ++b) {
                if (std::find(assumed.begin(), assumed.end(), b) != assumed.end())
                    continue;
                const double p = pairWeight(b);
                s1 += p;
                s2 += p * p;
            }
            expected += (s1 * s1 - s2) / 2; // every pair in the group
        }
        return expected;
    }

private:
    template <typename T> static double median(std::vector<T> v)
    {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return static_cast<double>(v[v.size() / 2]);
    }
    // Each bit's carrier over the block's typical one, and over the noise beside it.
    // Without them (a framer fed soft values alone, a carrier not finite) every bit's
    // carrier is typical and stands far above the noise.
    void measureCarrier(size_t bits)
    {
        carrier_.assign(bits, 1.0);
        aboveNoise_.assign(bits, std::numeric_limits<double>::infinity());
        if (raw_.carrier.size() < bits || raw_.noise.size() < bits)
            return;
        const std::vector<float> envelope(raw_.carrier.begin(), raw_.carrier.begin() + static_cast<long>(bits));
        const double typical = median(envelope);
        double noise = std::sqrt(2 * median(std::vector<float>(raw_.noise.begin(), raw_.noise.begin() + static_cast<long>(bits))));
        // A second path puts some of the audio across the carrier's phase too, where it
        // reads as noise; the soft values' own spread bounds the noise from above.
        noise = std::min(noise, typical * kSoftNoiseAllowance * std::sqrt(variance_) / typical_);
        if (!(typical > 0) || !std::isfinite(typical) || !std::isfinite(noise))
            return;
        for (size_t b = 0; b < bits; ++b) {
            if (!std::isfinite(envelope[b]))
                continue;
            carrier_[b] = std::max(0.0, envelope[b] / typical);
            if (noise > 0)
                aboveNoise_[b] = std::max(0.0, envelope[b] / noise);
        }
    }
    double noiseExponent(size_t bit) const { return 2 * level_[bit / 8] * raw_.reliability[bit] / variance_; }
    double noiseChance(size_t bit) const { return 1 / (1 + std::exp(std::min(50.0, noiseExponent(bit)))); }
    // The bit's magnitude over the block's typical one; a value standing above a
    // stretch pulled down counts as that stretch.
    double pulled(size_t bit) const { return std::min(static_cast<double>(raw_.reliability[bit]), level_[bit / 8]) / typical_; }
    // Pulled below what its carrier gives it.
    double pulledChance(size_t bit) const
    {
        const double carrier = std::clamp(carrier_[bit], kLeastCarrier, 1.0);
        return 0.5 * std::exp(-pulled(bit) / carrier / kPulledScale);
    }
    // Its carrier sunk towards the noise. (A carrier near its typical strength leaves
    // the bit to what the block's soft values say: a second path that puts audio
    // across the carrier's phase would read as noise there.)
    double fadeChance(size_t bit) const
    {
        const double a = aboveNoise_[bit];
        if (!std::isfinite(a) || carrier_[bit] >= kSunk)
            return 0;
        const double weak = 0.5 * std::exp(-pulled(bit) * std::max(0.0, a - kNoiseEdge) / kFadeScale - kFadeDepth * a * a);
        return std::max(weak, 0.5 * std::exp(-kDrowned * a * a));
    }
    // One bit's share of the chance that it turned with another of its character.
    double pairWeight(size_t bit) const
    {
        return std::min(1.0, std::max({noiseChance(bit), kBunching * pulledChance(bit), fadeChance(bit)}));
    }

    const RawBlock& raw_;
    std::vector<double> level_;
    std::vector<double> carrier_, aboveNoise_;
    double variance_ = 1;
    double typical_ = 1;
};

} // namespace

uint16_t crc16(const uint8_t* data, size_t n)
{
    // A byte at a time: the eight steps of a byte's bits, least significant first,
    // from what the register's low byte and the data byte give together.
    static constexpr auto table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t crc = static_cast<uint16_t>(i);
            for (int b = 0; b < 8; ++b)
                crc = crcStep(crc, 0);
            t[i] = crc;
        }
        return t;
    }();
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>(crc >> 8 ^ table[(crc ^ data[i]) & 0xFF]);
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

namespace repair {

// A candidate that is not the true repair agrees with the 16-bit check 1 in 65,536
// times. A match is taken where the model makes it at least kTakeOdds times likelier
// the true repair than such a chance match: its share of the likelihood of all
// candidates (they hold the true repair unless the block holds errors none can, which
// the model's room for unseen errors says), over the chance that the true repair is
// missing and a wrong candidate agreed instead. (With the carrier weighed, the model
// finds the true repair among many more blocks in fades; at these odds the chance
// matches to expect over generated recordings stay below those of the odds of 64
// without it.)
constexpr double kTakeOdds = 512;
// The chance that the candidates miss the true repair is never taken below this (a
// block read from noise, or cut short where an end was misread, looks clean).
constexpr double kLeastMissed = 1e-4;
// Nor the chance that they hold it below this, however much room the model finds for
// unseen errors: it finds too much in fast fades, where a strong match is often true.
constexpr double kLeastHeld = 0.02;
// And a match stands no further down the list than this over the chance that the
// true repair is missing: where the model's chances are off (a click's wake, bits
// turned with full confidence), no block risks more than a few chance matches.
constexpr double kReachTimesMissed = 8;
// Where the block may end elsewhere than where it was read, no candidate need be the
// true one: the reach goes no further than this.
constexpr size_t kReachEndInDoubt = 64;
// A bit the model leaves in doubt: it turns at least this often.
constexpr double kInDoubt = 1e-4;

namespace {
// The chance that no candidate is the true repair.
double missedChance(const MatchEvidence& e)
{
    return std::clamp(-std::expm1(-e.unseenErrors), kLeastMissed, 1.0);
}

// The log odds that a match with this share is the true repair rather than a chance one.
double matchOdds(double share, const MatchEvidence& e)
{
    const double held = std::max(std::log(kLeastHeld), -e.unseenErrors);
    return share + held - std::log(missedChance(e)) + std::log(65536.0);
}
} // namespace

size_t reach(const MatchEvidence& e)
{
    const double byMissed = std::min(1e9, std::max(1.0, kReachTimesMissed / missedChance(e)));
    const size_t r = std::min(static_cast<size_t>(byMissed), e.candidates);
    return e.endInDoubt ? std::min(r, kReachEndInDoubt) : r;
}

namespace {
bool wouldTake(size_t rank, double share, const MatchEvidence& e)
{
    return rank <= reach(e) && matchOdds(share, e) >= std::log(kTakeOdds);
}
} // namespace

bool matchTaken(const MatchEvidence& e)
{
    // A block that may end elsewhere and whose check sequence reads on like a block
    // (DEL, or more text behind an end that failed its parity) is left unless the
    // model vouches for the bits, where more than one character failed.
    if (e.endInDoubt && e.tailReadsOn && e.damagedChars > 1 && !e.bitsInDoubt)
        return false;
    if (!wouldTake(e.rank, e.share, e))
        return false;
    // Where the check is met too by another repair with two more errors in one
    // character (errors the model finds room for but no candidate holds), the match
    // must be kTakeOdds times likelier than that one: the check cannot tell the two
    // apart.
    if (e.share - e.hiddenShare < std::log(kTakeOdds))
        return false;
    // With a rival, only the model's word can choose: every bit the match turns is one
    // it leaves in doubt (errors in bits it calls certain say nothing about which bit
    // of a character is wrong), and the rival would not be taken on its own.
    return e.rivalRank == 0 || (e.bitsInDoubt && !wouldTake(e.rivalRank, e.rivalShare, e));
}

bool inDoubt(double flipChance) { return flipChance >= kInDoubt; }

} // namespace repair

namespace {
// The mean of the finite envelopes; 0 with none.
float typicalCarrier(const std::vector<float>& envelope)
{
    double sum = 0;
    size_t n = 0;
    for (float e : envelope)
        if (std::isfinite(e)) {
            sum += e;
            ++n;
        }
    return n > 0 ? static_cast<float>(sum / static_cast<double>(n)) : 0.0f;
}
} // namespace

CheckedBlock checkBlock(const RawBlock& raw)
{
    CheckedBlock out;
    out.chars = raw.chars;
    out.carrierHz = raw.carrierHz;
    out.level = typicalCarrier(raw.carrier);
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

    // The candidates: one flipped bit in each character whose parity failed and,
    // besides, none or one in the check sequence (which has no parity of its own);
    // with no parity failure, exactly one there. Each is weighed by the model (the sum
    // of its bits' log odds), the likeliest first; the check tells which match.
    if (raw.reliability.size() < totalBits)
        return out; // without soft decisions nothing ranks the candidates
    const ErrorModel model(raw);
    std::vector<double> weight(totalBits, 0.0);
    for (size_t f : failed)
        for (size_t b = f * 8; b < f * 8 + 8; ++b)
            weight[b] = model.logOdds(b);
    for (size_t b = nChars * 8; b < totalBits; ++b)
        weight[b] = model.logOdds(b);
    const auto& syn = syndromeTable();
    auto syndromeOf = [&](size_t bitPos) { return syn[totalBits - 1 - bitPos]; };
    struct Candidate {
        double weight;
        uint32_t order;
        uint16_t syndrome;
        std::array<int32_t, kMostRepaired + 1> bits;
    };
    const size_t k = failed.size();
    const size_t bcsChoices = k == 0 ? 16 : 17; // the last: no check-sequence bit
    size_t total = bcsChoices;
    for (size_t f = 0; f < k; ++f)
        total *= 8;
    std::vector<Candidate> candidates(total);
    for (size_t index = 0; index < total; ++index) {
        Candidate& c = candidates[index];
        c = Candidate{0.0, static_cast<uint32_t>(index), 0, {-1, -1, -1, -1}};
        size_t rest = index;
        for (size_t f = 0; f <= k; ++f, rest /= 8) {
            const size_t bit = f < k ? failed[f] * 8 + rest % 8 : nChars * 8 + rest;
            if (f == k && rest >= 16)
                break; // no check-sequence bit
            c.bits[f] = static_cast<int32_t>(bit);
            c.weight -= weight[bit];
            c.syndrome ^= syndromeOf(bit);
        }
    }
    // The two bits of character (or check-sequence byte) g the model finds likeliest turned.
    auto likeliestPair = [&](size_t g) {
        std::array<size_t, 8> order{};
        std::array<double, 8> odds{};
        for (size_t b = 0; b < 8; ++b) {
            order[b] = b;
            odds[b] = model.logOdds(g * 8 + b);
        }
        std::partial_sort(order.begin(), order.begin() + 2, order.end(),
                          [&](size_t a, size_t b) { return odds[a] > odds[b]; });
        return std::array<size_t, 2>{g * 8 + order[0], g * 8 + order[1]};
    };
    // With no parity failure, two errors in one character may hide in it. Where the
    // model marks them (its two likeliest bits, both in doubt), that pair is one more
    // candidate.
    if (k == 0) {
        for (size_t g = 0; g < nChars; ++g) {
            const auto order = likeliestPair(g);
            if (!repair::inDoubt(model.flip(order[0])) || !repair::inDoubt(model.flip(order[1])))
                continue;
            Candidate c{-model.logOdds(order[0]) - model.logOdds(order[1]), static_cast<uint32_t>(candidates.size()),
                        static_cast<uint16_t>(syndromeOf(order[0]) ^ syndromeOf(order[1])),
                        {static_cast<int32_t>(order[0]), static_cast<int32_t>(order[1]), -1, -1}};
            candidates.push_back(c);
        }
        total = candidates.size();
    }
    auto likelier = [](const Candidate& a, const Candidate& b) {
        return a.weight != b.weight ? a.weight < b.weight : a.order < b.order;
    };
    std::vector<const Candidate*> matches;
    for (const Candidate& c : candidates)
        if (c.syndrome == residue)
            matches.push_back(&c);
    if (matches.empty())
        return out;
    std::sort(matches.begin(), matches.end(), [&](const Candidate* a, const Candidate* b) { return likelier(*a, *b); });
    // Each match's share of the likelihood of all candidates, as a logarithm (those
    // e^40 times less likely than the likeliest add nothing that counts).
    double lightest = std::numeric_limits<double>::infinity();
    for (const Candidate& c : candidates)
        lightest = std::min(lightest, c.weight);
    double relative = 0;
    for (const Candidate& c : candidates)
        if (c.weight - lightest < 40)
            relative += std::exp(lightest - c.weight);
    const double allLikelihood = std::log(relative) - lightest;
    auto shareOf = [&](const Candidate& m) { return -m.weight - allLikelihood; };
    auto rankOf = [&](const Candidate& m) {
        size_t rank = 1;
        for (const Candidate& c : candidates)
            rank += likelier(c, m) ? 1 : 0;
        return rank;
    };
    const Candidate& best = *matches.front();

    repair::MatchEvidence evidence;
    evidence.rank = rankOf(best);
    evidence.share = shareOf(best);
    evidence.rivalRank = matches.size() > 1 ? rankOf(*matches[1]) : 0;
    if (matches.size() > 1)
        evidence.rivalShare = shareOf(*matches[1]);
    evidence.candidates = total;
    evidence.damagedChars = static_cast<int>(k);
    std::vector<size_t> likeliest; // each failed character's likeliest bit, taken as its error
    for (size_t f : failed)
        likeliest.push_back(static_cast<size_t>(
            std::max_element(weight.begin() + static_cast<long>(f * 8), weight.begin() + static_cast<long>(f * 8 + 8)) -
            weight.begin()));
    evidence.unseenErrors = model.unseenErrors(likeliest);
    evidence.bitsInDoubt = std::all_of(best.bits.begin(), best.bits.end(), [&](int32_t b) {
        return b < 0 || repair::inDoubt(model.flip(static_cast<size_t>(b)));
    });
    // The block may end elsewhere when one of its last few characters failed its
    // parity one bit from an end character (a damaged end read on into the check
    // sequence and past it, or a text character taken for an end): then no candidate
    // is the true one. The check sequence may say so: it holds the DEL that follows a
    // block, or, behind an end that failed its parity, reads like two more of the
    // block's characters.
    evidence.endInDoubt = std::any_of(failed.begin(), failed.end(), [&](size_t f) {
        return f + kEndReadOn >= nChars && (oneBitFrom(raw.chars[f], kEtxSent) || oneBitFrom(raw.chars[f], kEtbSent));
    });
    if (evidence.endInDoubt) {
        auto blockLike = [](uint8_t c) {
            const uint8_t low = c & 0x7F;
            return oddParity(c) && ((low >= 0x20 && low <= 0x7F) || low == '\r' || low == '\n');
        };
        const uint8_t low = static_cast<uint8_t>(raw.bcs & 0xFF), high = static_cast<uint8_t>(raw.bcs >> 8);
        const bool endFailed = failed.back() == nChars - 1;
        evidence.tailReadsOn = (endFailed && blockLike(low) && blockLike(high)) || low == kDel || high == kDel;
    }
    if (!repair::matchTaken(evidence))
        return out;
    // Whether errors no candidate holds explain the check nearly as well (looked for
    // only where the match would be taken otherwise): any candidate with the two
    // likeliest bits of one character turned besides (a character whose parity held
    // hides two; one whose parity failed then holds three), as likely as at least 1 in
    // kTakeOdds of the match. Only candidates light enough for that with the lightest
    // pair of any character are looked through.
    const double within = best.weight + std::log(repair::kTakeOdds);
    std::vector<std::array<size_t, 2>> pairs(model.groups());
    std::vector<double> pairWeight(model.groups());
    double lightestPair = std::numeric_limits<double>::infinity();
    for (size_t g = 0; g < pairs.size(); ++g) {
        pairs[g] = likeliestPair(g);
        pairWeight[g] = -model.logOdds(pairs[g][0]) - model.logOdds(pairs[g][1]);
        lightestPair = std::min(lightestPair, pairWeight[g]);
    }
    std::vector<const Candidate*> light;
    for (const Candidate& c : candidates)
        if (c.weight + lightestPair < within)
            light.push_back(&c);
    double hiddenWeight = std::numeric_limits<double>::infinity();
    for (size_t g = 0; g < pairs.size() && !light.empty(); ++g) {
        const auto& order = pairs[g];
        const double pair = pairWeight[g];
        if (lightest + pair >= std::min(within, hiddenWeight))
            continue;
        const uint16_t target = residue ^ syndromeOf(order[0]) ^ syndromeOf(order[1]);
        for (const Candidate* cp : light) {
            const Candidate& c = *cp;
            if (c.syndrome != target || c.weight + pair >= std::min(within, hiddenWeight))
                continue;
            const bool apart = std::none_of(c.bits.begin(), c.bits.end(), [&](int32_t b) {
                return b >= 0 && (static_cast<size_t>(b) == order[0] || static_cast<size_t>(b) == order[1]);
            });
            if (apart)
                hiddenWeight = c.weight + pair;
        }
    }
    evidence.hiddenShare = -hiddenWeight - allLikelihood;
    if (!repair::matchTaken(evidence))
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

void Framer::clearBlock(RawBlock& b)
{
    b.chars.clear();
    b.reliability.clear();
    b.carrier.clear();
    b.noise.clear();
    b.bcs = 0;
    b.startSample = 0;
    b.endAssumed = false;
    b.carrierHz = 0;
}

// The block read goes to the sink, the framer looking for the next already. The block
// is cleared after it rather than built anew: its vectors keep what they hold room
// for from one block to the next (unless the sink takes them).
void Framer::handOver()
{
    search();
    const auto upTo = static_cast<long>(bits_);
    block_.reliability.assign(reliability_.begin(), reliability_.begin() + upTo);
    block_.carrier.assign(carrier_.begin(), carrier_.begin() + upTo);
    block_.noise.assign(noise_.begin(), noise_.begin() + upTo);
    sink_(std::move(block_));
    clearBlock(block_);
    bits_ = 0;
}

void Framer::search()
{
    state_ = State::Search;
    history_ = 0;
    bitBuf_ = 0;
    bitCount_ = 0;
}

void Framer::reset()
{
    search();
    clearBlock(block_);
    bits_ = 0;
}

void Framer::pushBit(float soft, int64_t sample, BitCarrier carrier)
{
    const unsigned hard = soft > 0 ? 1u : 0u;
    if (state_ == State::Search) {
        history_ = (history_ >> 1) | (uint64_t(hard) << 63);
        constexpr uint64_t pattern = syncPattern();
        const uint64_t mask = (uint64_t(1) << kSyncBits) - 1;
        const uint64_t h = history_ >> (64 - kSyncBits);
        const int d = bitsSet((h ^ pattern) & mask);
        const int dInv = kSyncBits - d; // distance to the inverted pattern
        if (d <= kSyncTolerance || dInv <= kSyncTolerance)
            startBlock(dInv < d, sample);
        return;
    }
    if (bits_ == reliability_.size()) [[unlikely]]
        return pushBitGrowing(soft, sample, carrier);
    const unsigned bit = invert_ ? hard ^ 1u : hard;
    reliability_[bits_] = soft < 0 ? -soft : soft;
    carrier_[bits_] = carrier.envelope;
    noise_[bits_] = carrier.noise;
    ++bits_;
    bitBuf_ |= bit << bitCount_;
    ++bitCount_;
    // Nothing more happens but at a whole character (the text's, or the check
    // sequence's first or second): the rest is kept out of the bit's own steps.
    if (bitCount_ % 8 == 0)
        wholeCharacter();
}

// With room for one more bit's values, the same bit again.
void Framer::pushBitGrowing(float soft, int64_t sample, BitCarrier carrier)
{
    const size_t room = std::max<size_t>(kMaxChars * 8 + 16 + 8, 2 * bits_);
    for (auto* v : {&reliability_, &carrier_, &noise_})
        v->resize(room);
    pushBit(soft, sample, carrier);
}

// The values of each bit read, up to `bits`: those read so far, then zeros.
void Framer::keepBits(size_t bits)
{
    for (auto* v : {&reliability_, &carrier_, &noise_}) {
        if (v->size() < bits)
            v->resize(bits);
        std::fill(v->begin() + static_cast<long>(std::min(bits_, bits)), v->begin() + static_cast<long>(bits), 0.0f);
    }
    bits_ = bits;
}

void Framer::startBlock(bool inverted, int64_t sample)
{
    invert_ = inverted;
    state_ = State::Chars;
    clearBlock(block_);
    bits_ = 0;
    block_.startSample = sample;
    bitBuf_ = 0;
    bitCount_ = 0;
    haveText_ = false;
    parityFailures_ = 0;
}

void Framer::wholeCharacter()
{
    if (state_ == State::Chars && bitCount_ == 8) {
        block_.chars.push_back(static_cast<uint8_t>(bitBuf_));
        bitBuf_ = 0;
        bitCount_ = 0;
        finishChar();
        if (tailFound())
            return;
        if (parityFailures_ > static_cast<int>(kMostRepaired)) {
            ++lost_;
            handOver();
        }
    } else if (state_ == State::Bcs && bitCount_ % 8 == 0 && tailFound()) {
        return;
    } else if (state_ == State::Bcs && bitCount_ == 16) {
        block_.bcs = static_cast<uint16_t>(bitBuf_);
        handOver();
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
    block_.bcs = static_cast<uint16_t>(seen[end + 1] | seen[end + 2] << 8);
    block_.chars.assign(seen.begin(), seen.begin() + static_cast<long>(end + 1));
    keepBits((end + 1) * 8 + 16);
    block_.endAssumed = true;
    handOver();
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
