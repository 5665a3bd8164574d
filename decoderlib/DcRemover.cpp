#include "DcRemover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Ranks.h"
#include "Simd.h"

namespace acars {
namespace {

constexpr double kPrimeStretchSeconds = 0.02;
// The parts a stretch is measured in. Their sums, and their sums weighted by the
// place within the part, give the input filtered by a triangle two parts long, one
// value a part: at about a tenth of a millisecond a part, a carrier's AM there
// keeps 2/3 of its power (the audio's 2400 Hz tone), and a channel 25 kHz away
// 1/4,000 of its power at most (12.5 kHz away: 1/300).
constexpr double kPartSeconds = 1.0 / 9600;
// Parts whose mean lies far out of the others' (ten times the median spread): a
// click, or damaged values. Noise alone reaches it about once in a thousand parts.
constexpr double kOutlying = 10.0;
// A stretch holds a carrier on the centre when more than this share of its spread
// lies along one line (the AM of a carrier there: its envelope moves it to and fro
// along the carrier's phase): its AM there is stronger than the noise. Noise
// spreads all ways, and the channels beside leak little; a strong pair of them
// either side of the centre leaks along a line too, and may make a stretch look
// like one with a carrier, which only leaves it out.
constexpr double kOneLine = 0.5;
// Of the stretches without that, those whose spread is within this of the smallest
// (10 dB): a carrier a few tens of Hz off the centre turns within the stretch and
// spreads all ways too, with the whole of its power.
constexpr double kNearQuietest = 10.0;
// A stretch whose power near the centre is below this share of its power holds no
// noise: its values stay put (exact zeros, or the rounding of a constant).
constexpr double kSilent = 1e-10;
// How long the mean of a block waits: longer than a channel's squelch takes to
// open on a carrier that came in that block (a step of 6.4 ms, the filters' delay).
constexpr double kSettleSeconds = 0.03;
// A channel near the centre open for longer than any burst: the offset itself
// stepped (a receiver's gain change); follow it again.
constexpr double kMostDroppedSeconds = 2.0;
// A block this far above or below the level the offset was found in (20 dB): see
// the header. Traffic on several channels at once stays within it; an 8-bit
// receiver's dropout to full scale, (0, 0) bytes, lies some 30 dB above its noise.
constexpr double kFarOff = 100.0;
// A block whose mean holds more than this share of its power holds a carrier, or a
// steady offset with little noise about it (an AM carrier keeps 8/9 of its power in
// its mean at a modulation index of 0.5, 2/3 at 1; a receiver's noise about its
// offset, as a rule, far less).
constexpr double kCarrierShare = 0.5;

constexpr size_t kLanes = 16; // floats summed side by side: even lanes real, odd imaginary

struct Sums {
    std::complex<double> sum, moment; // sum of the samples, and of each times its place
    double power = 0;
};

// Half of the lanes, summed as one vector: each lane's sums are those of a loop
// over the lanes one by one, and the compiler then uses whole vectors for all three.
typedef float HalfLanes __attribute__((vector_size(kLanes / 2 * sizeof(float))));

// Less than one run of lanes (a part of a few samples, at a low sample rate): the
// lanes' sums below, lane by lane as they would be made, without the lanes left
// empty, which add nothing. In the run, placed 0, each value weighted adds nothing
// either. (Every product here is exact, fused with the sum after it or not: it is
// worked out alike wherever it is built, and called without a call per part.)
inline Sums fewSums(const float* v, size_t values)
{
    Sums s;
    for (size_t j = 0; j < values; j += 2) {
        const std::complex<double> a(0.0f + v[j], 0.0f + v[j + 1]);
        s.sum += a;
        s.moment += static_cast<double>(j / 2) * a;
        s.power += static_cast<double>(0.0f + v[j] * v[j]) + (0.0f + v[j + 1] * v[j + 1]);
    }
    return s;
}

QORV_HOT_LOOP Sums sumValues(const float* v, size_t values)
{
    if (values < kLanes)
        return fewSums(v, values);
    Sums s;
    // Lane j of the k-th run of kLanes floats holds sample 8k + j/2.
    HalfLanes acc0 = {}, acc1 = {}, weighted0 = {}, weighted1 = {}, sq0 = {}, sq1 = {};
    size_t i = 0;
    float k = 0;
    for (; i + kLanes <= values; i += kLanes, k += 1) {
        HalfLanes a, b;
        std::memcpy(&a, v + i, sizeof a);
        std::memcpy(&b, v + i + kLanes / 2, sizeof b);
        acc0 += a;
        acc1 += b;
        weighted0 += k * a;
        weighted1 += k * b;
        sq0 += a * a;
        sq1 += b * b;
    }
    float acc[kLanes], weighted[kLanes], sq[kLanes];
    std::memcpy(acc, &acc0, sizeof acc0);
    std::memcpy(acc + kLanes / 2, &acc1, sizeof acc1);
    std::memcpy(weighted, &weighted0, sizeof weighted0);
    std::memcpy(weighted + kLanes / 2, &weighted1, sizeof weighted1);
    std::memcpy(sq, &sq0, sizeof sq0);
    std::memcpy(sq + kLanes / 2, &sq1, sizeof sq1);
    for (size_t j = 0; i + j < values; ++j) {
        acc[j] += v[i + j];
        weighted[j] += k * v[i + j];
        sq[j] += v[i + j] * v[i + j];
    }
    for (size_t j = 0; j < kLanes; j += 2) {
        const std::complex<double> a(acc[j], acc[j + 1]), w(weighted[j], weighted[j + 1]);
        s.sum += a;
        s.moment += static_cast<double>(kLanes / 2) * w + static_cast<double>(j / 2) * a;
        s.power += static_cast<double>(sq[j]) + sq[j + 1];
    }
    return s;
}

bool finite(std::complex<double> v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

// The value with `share` of v below it; v is used up.
double quantile(Ranks& ranks, std::vector<double>& v, double share)
{
    return ranks.at(v, static_cast<size_t>(static_cast<double>(v.size() - 1) * share));
}

// The mean of the middle half of v: a few values far out do not move it.
double middleMean(Ranks& ranks, std::vector<double>& v)
{
    return v.size() < 4 ? quantile(ranks, v, 0.5) : ranks.middleMean(v);
}

// Whether no value of v lies beyond `times` its median (quantile(v, 0.5)), told
// without finding the median where it stands above a tenth of the largest value
// (what noise alone gives in most stretches): then the largest value is within
// `times` any value the median could be, to the rounding of that product.
bool noneBeyond(const std::vector<double>& v, double times)
{
    double most = 0;
    for (double x : v) {
        if (!(x >= 0))
            return false; // a NaN (or a value no spread takes)
        most = std::max(most, x);
    }
    double floor = most / times;
    while (floor * times < most)
        floor = std::nextafter(floor, INFINITY);
    size_t below = 0;
    for (double x : v)
        below += x < floor;
    return below <= static_cast<size_t>(static_cast<double>(v.size() - 1) * 0.5);
}

} // namespace

DcRemover::DcRemover(double sampleRate, double timeConstantSeconds)
    : rate_(sampleRate), tau_(timeConstantSeconds),
      primeStretch_(static_cast<size_t>(std::max(1.0, std::round(kPrimeStretchSeconds * sampleRate)))),
      part_(static_cast<size_t>(std::max(1.0, std::round(kPartSeconds * sampleRate)))),
      settleSamples_(static_cast<int64_t>(kSettleSeconds * sampleRate)),
      mostDropped_(static_cast<int64_t>(kMostDroppedSeconds * sampleRate))
{
}

DcRemover::Stretch DcRemover::measure(const cf* x, size_t n)
{
    if (n == 0)
        return {};
    const size_t parts = std::max<size_t>(1, n / part_), len = n / parts; // the rest of n left out
    const double count = static_cast<double>(len);
    // Held from one measure to the next, so that none allocates.
    std::vector<std::complex<double>>& mean = scratch_.mean;
    std::vector<std::complex<double>>& moment = scratch_.moment;
    std::vector<double>& power = scratch_.power;
    mean.resize(parts);
    moment.resize(parts);
    power.resize(parts);
    // Over a part of 2^k samples the product by its inverse is the quotient, to the bit.
    const bool twoPower = (len & (len - 1)) == 0;
    const double inverse = 1 / count;
    const auto per = [&](auto v) { return twoPower ? v * inverse : v / count; };
    if (len == 1) {
        // Parts of one sample (below 14,400 S/s): what the sums below give for one,
        // a zero of either sign counted as +0 and its moment +0.
        for (size_t p = 0; p < parts; ++p) {
            const float re = 0.0f + x[p].real(), im = 0.0f + x[p].imag();
            mean[p] = {re, im};
            moment[p] = 0;
            power[p] = static_cast<double>(0.0f + re * re) + (0.0f + im * im);
        }
    } else {
        for (size_t p = 0; p < parts; ++p) {
            const float* values = reinterpret_cast<const float*>(x + p * len);
            const Sums s = 2 * len < kLanes ? fewSums(values, 2 * len) : sumValues(values, 2 * len);
            mean[p] = per(s.sum);
            moment[p] = per(s.moment);
            power[p] = per(s.power);
        }
    }
    // Parts far out of the middle half of them (a click, damaged values) are left
    // out of the mean and of the filtered values beside them.
    std::vector<double>& work = scratch_.work;
    work.resize(parts);
    std::complex<double> middle;
    for (size_t p = 0; p < parts; ++p)
        work[p] = mean[p].real();
    middle.real(middleMean(scratch_.ranks, work));
    for (size_t p = 0; p < parts; ++p)
        work[p] = mean[p].imag();
    middle.imag(middleMean(scratch_.ranks, work));
    for (size_t p = 0; p < parts; ++p)
        work[p] = std::norm(mean[p] - middle);
    // Where no part lies that far out, every part is kept whatever the median.
    double outlying = INFINITY;
    if (!noneBeyond(work, kOutlying)) {
        std::vector<double>& spread = scratch_.spread;
        spread = work;
        outlying = kOutlying * quantile(scratch_.ranks, spread, 0.5);
    }
    std::complex<double> sum = 0;
    size_t kept = 0;
    for (size_t p = 0; p < parts; ++p)
        if (work[p] <= outlying) {
            sum += mean[p];
            ++kept;
        }
    Stretch st;
    st.mean = sum / static_cast<double>(kept);
    st.power = quantile(scratch_.ranks, power, 0.5);
    // The triangle over parts p and p + 1: weights 1 .. len rising over the first,
    // len - 1 .. 0 falling over the second.
    double all = 0;
    std::complex<double> line = 0;
    size_t used = 0;
    for (size_t p = 0; p + 1 < parts; ++p)
        if (work[p] <= outlying && work[p + 1] <= outlying) {
            // Over parts of one sample the triangle is the part itself (its moment 0,
            // the next part's weight 0): the same value, without the steps that keep it.
            const std::complex<double> d =
                (len == 1 ? mean[p] : per(moment[p] + mean[p] + (count - 1) * mean[p + 1] - moment[p + 1])) - st.mean;
            all += std::norm(d);
            line += d * d;
            ++used;
        }
    st.centrePower = used > 0 ? all / static_cast<double>(used) : 0;
    st.alongLine = all > 0 ? std::abs(line) / all : 0;
    return st;
}

void DcRemover::prime(const std::vector<Stretch>& stretches)
{
    dc_ = {0, 0};
    level_ = 0;
    // Stretches with values no sum holds say nothing. Those without noise (a
    // dropout, damaged values that stay put) count only where no stretch with noise
    // is clear of a carrier: in a recording made without noise.
    std::vector<const Stretch*> noisy, silent, clear;
    for (const Stretch& s : stretches)
        if (finite(s.mean) && std::isfinite(s.power) && std::isfinite(s.centrePower))
            (s.centrePower > kSilent * s.power ? noisy : silent).push_back(&s);
    double least = INFINITY;
    for (const Stretch* s : noisy)
        if (s->alongLine <= kOneLine)
            least = std::min(least, s->centrePower);
    for (const Stretch* s : noisy)
        if (s->alongLine <= kOneLine && s->centrePower <= kNearQuietest * least)
            clear.push_back(s);
    if (clear.empty())
        clear = silent;
    if (clear.empty() && !noisy.empty()) {
        // A carrier on the centre in every one: the quietest quarter.
        std::vector<double> spread;
        for (const Stretch* s : noisy)
            spread.push_back(s->centrePower);
        const double quiet = quantile(scratch_.ranks, spread, 0.25);
        for (const Stretch* s : noisy)
            if (s->centrePower <= quiet)
                clear.push_back(s);
    }
    if (clear.empty())
        return;
    std::vector<double> re, im, power;
    for (const Stretch* s : clear) {
        re.push_back(s->mean.real());
        im.push_back(s->mean.imag());
        power.push_back(s->power);
    }
    dc_ = {quantile(scratch_.ranks, re, 0.5), quantile(scratch_.ranks, im, 0.5)};
    level_ = quantile(scratch_.ranks, power, 0.5);
}

void DcRemover::add(std::complex<double> mean, double power, size_t n)
{
    // The mean is taken over the end of the block before as well (the
    // channelizer's window): the block counts as loud as the louder of the two.
    const double blockPower = power;
    power = std::max(power, before_);
    before_ = std::isfinite(blockPower) ? blockPower : INFINITY;
    // Values too large for a float sum (a damaged float recording) leave the
    // offset as it was rather than spoil everything after them.
    if (n == 0 || !finite(mean) || !std::isfinite(power))
        return;
    if (level_ > 0 && power * kFarOff < level_) {
        // The offset was found in something that was no noise, and so was all that
        // is held: taken afresh at once, before a carrier near the centre may come.
        dc_ = mean;
        level_ = power;
        loud_ = 0;
        held_.clear();
        heldSamples_ = 0;
        return;
    }
    held_.push_back({mean, power, n});
    heldSamples_ += static_cast<int64_t>(n);
}

void DcRemover::settle(bool carrierNear, bool blockNear)
{
    // The run that may be a step of the offset ends where the channel shut or a
    // block was read: at a low sample rate a block lasts tens of milliseconds,
    // and the one block of a short gap between bursts in which the channel stood
    // shut is still dropped below (it holds the end of the carrier before), so
    // the run must not go on over it, or a few bursts in a row would pass for a
    // step, and the offset would take in the next one's carrier.
    if (!carrierNear || blockNear)
        dropped_ = 0;
    // The block in which the channel shut still holds the end of its carrier.
    const bool carrierOn = carrierNear || carrierBefore_;
    carrierBefore_ = carrierNear;
    if (carrierOn && dropped_ < mostDropped_) {
        if (carrierNear && !blockNear)
            dropped_ += heldSamples_;
        held_.clear();
        heldSamples_ = 0;
        return;
    }
    while (!held_.empty() && heldSamples_ - static_cast<int64_t>(held_.front().n) >= settleSamples_) {
        take(held_.front());
        heldSamples_ -= static_cast<int64_t>(held_.front().n);
        held_.pop_front();
    }
}

void DcRemover::take(const Held& h)
{
    // With the level not known yet (all so far was exact silence), a block whose
    // mean holds most of its power is a carrier on the centre at one phase, not
    // noise about an offset: a channel there may stand shut over it (a stretch
    // begun inside a burst takes its squelch floor from the carrier), and taken at
    // once it would become the offset and spoil every burst after it there. It is
    // passed over like a block far above the level.
    const bool farAbove = level_ > 0 ? h.power > kFarOff * level_ : std::norm(h.mean) > kCarrierShare * h.power;
    if (farAbove && loud_ < mostDropped_) {
        loud_ += static_cast<int64_t>(h.n);
        return;
    }
    loud_ = 0;
    // Far above for longer than any burst: the input itself changed (a receiver's
    // gain, its dropout to full-scale values, damaged values that go on, a steady
    // offset after silence); or the level is not known yet (a recording without
    // noise so far).
    if (farAbove || !(level_ > 0)) {
        dc_ = h.mean;
        level_ = h.power;
        return;
    }
    const double a = 1.0 - std::exp(-static_cast<double>(h.n) / (tau_ * rate_));
    dc_ += a * (h.mean - dc_);
    level_ += a * (h.power - level_);
}

} // namespace acars
