#include "CarrierTuner.h"

#include "FilterDesign.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace acars {
namespace {

// A line stands out when its bin holds this many times the mean power of the bins
// searched (noise alone reaches it about once in 1,500 searches).
constexpr float kLineRatio = 12;
// A line on the recording's centre this far off the channel (a receiver's error of
// more than 70 ppm at 131 MHz, as far as the search went before it reached halfway
// to the next channel of a 25 kHz plan) is taken only while no line near the
// channel stands out (the counts of the click benchmarks at 48 kS/s stay the same
// with this anywhere from 4 to 12 kHz).
constexpr double kNearHz = 9500;
// Lines where the channel's filter passes less than this share of the power (40 dB
// down) are not weighed against the one found: what shows there is the filter's.
constexpr float kFaintest = 1e-4f;
// The Hann window's main lobe: a line spills this many bins either side.
constexpr long kMainLobeBins = 2;
// Half-band filter halving the rate: flat over the IF filter's reach, and what
// would fold onto it is 55 dB down; taps at the odd offsets up to 2 * kHalfPairs - 1.
constexpr size_t kHalfPairs = 5;
constexpr double kHalfBeta = 5.0;
// The IF filter at the output rate: Kaiser-windowed low-pass of 33 taps, 50 dB stop
// band reached 9 % of the rate beyond the pass band.
constexpr size_t kIfHalfTaps = 16;
constexpr double kKaiserBeta = 4.5;
constexpr double kTransition = 0.0914;

// out[t] = sum over k of p[k] * in[t + k] for a symmetric p of 2 half + 1 taps,
// output by output (vectorised across t).
QORV_HOT_LOOP void symmetricFir(const float* __restrict p, size_t half, const float* __restrict in, float* __restrict out,
                               size_t n)
{
    const float centre = p[half];
    const float* mid = in + half;
    for (size_t t = 0; t < n; ++t)
        out[t] = centre * mid[t];
    for (size_t k = 0; k < half; ++k) {
        const float pk = p[k];
        const float* a = in + k;
        const float* b = in + 2 * half - k;
        for (size_t t = 0; t < n; ++t)
            out[t] += pk * (a[t] + b[t]);
    }
}

// out[t] = c * e[t] + sum over i of g[i] * (o[t + i] + o[t - 1 - i]).
QORV_HOT_LOOP void halfBand(const float* __restrict g, size_t pairs, float c, const float* __restrict e,
                           const float* __restrict o, float* __restrict out, size_t n)
{
    for (size_t t = 0; t < n; ++t)
        out[t] = c * e[t];
    for (size_t i = 0; i < pairs; ++i) {
        const float gi = g[i];
        const float* after = o + i;
        const float* before = o - 1 - static_cast<long>(i);
        for (size_t t = 0; t < n; ++t)
            out[t] += gi * (after[t] + before[t]);
    }
}

// Mixes `pairs` pairs of samples by lo * step^k and parts them into the even and the
// odd sample of each pair.
QORV_HOT_LOOP void mixPairs(const float* __restrict x, const float* __restrict wRe, const float* __restrict wIm, cf lo,
                            float* __restrict eRe, float* __restrict eIm, float* __restrict oRe, float* __restrict oIm,
                            size_t pairs)
{
    const float lr = lo.real(), li = lo.imag();
    for (size_t p = 0; p < pairs; ++p) {
        const float er = lr * wRe[2 * p] - li * wIm[2 * p], ei = lr * wIm[2 * p] + li * wRe[2 * p];
        const float orr = lr * wRe[2 * p + 1] - li * wIm[2 * p + 1], oi = lr * wIm[2 * p + 1] + li * wRe[2 * p + 1];
        const float* s = x + 4 * p;
        eRe[p] = s[0] * er - s[1] * ei;
        eIm[p] = s[0] * ei + s[1] * er;
        oRe[p] = s[2] * orr - s[3] * oi;
        oIm[p] = s[2] * oi + s[3] * orr;
    }
}

} // namespace

CarrierTuner::CarrierTuner(double inputRate, double ifHalfWidthHz, Span search, Span band)
    : rate_(inputRate), window_(kFftSize), spectrum_(kFftSize)
{
    const double binHz = rate_ / kFftSize;
    const double reach = static_cast<double>(
        std::min(static_cast<long>(kSearchHz / binHz), static_cast<long>(kFftSize / 2) - 2));
    auto bin = [&](double hz, bool up) {
        const double b = std::clamp(hz / binHz, -reach - 1, reach + 1);
        return static_cast<long>(std::clamp(up ? std::ceil(b - 1e-9) : std::floor(b + 1e-9), -reach, reach));
    };
    if (search.lowHz <= search.highHz) {
        peakLow_ = bin(search.lowHz, true);
        peakHigh_ = bin(search.highHz, false);
        searchLowHz_ = search.lowHz;
        searchHighHz_ = search.highHz;
        sharedLowHz_ = std::max(search.sharedLowHz, 0.0);
        sharedHighHz_ = std::max(search.sharedHighHz, 0.0);
    }
    if (band.lowHz <= band.highHz) {
        meanLow_ = bin(band.lowHz, true);
        meanHigh_ = bin(band.highHz, false);
    }
    maxBin_ = static_cast<long>(kFftSize / 2) - 1;
    reachBins_ = static_cast<long>(std::ceil((ifHalfWidthHz + kTransition * outputRate()) / binHz));

    double sum = 0.5;
    for (size_t i = 0; i < kHalfPairs; ++i) {
        const double n = 2.0 * static_cast<double>(i) + 1;
        const double h = std::sin(M_PI * n / 2) / (M_PI * n) * kaiser(n / (2.0 * kHalfPairs), kHalfBeta);
        half_.push_back(static_cast<float>(h));
        sum += 2 * h;
    }
    for (auto& h : half_)
        h = static_cast<float>(h / sum);
    halfCentre_ = static_cast<float>(0.5 / sum);

    const double out = outputRate();
    const double cutoff = std::min(ifHalfWidthHz + kTransition * out / 2, 0.5 * out);
    for (double t : kaiserLowPass(static_cast<int>(kIfHalfTaps), cutoff / out, kKaiserBeta))
        taps_.push_back(static_cast<float>(t));
    for (auto* v : {&eRe_, &eIm_, &oRe_, &oIm_})
        v->resize(2 * kHalfPairs + kMixBlock / 2);
    for (auto* v : {&yRe_, &yIm_})
        v->resize(2 * kIfHalfTaps + kMixBlock / 2);
    for (auto* v : {&zRe_, &zIm_})
        v->resize(kMixBlock / 2);
    for (size_t i = 0; i < kFftSize; ++i)
        hann_.push_back(static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * (static_cast<double>(i) + 0.5) / kFftSize)));
    plan_ = FftPlans::instance().plan(kFftSize, FftDirection::Forward);
    tune(0);
    restart(0);
}

std::optional<double> CarrierTuner::findCarrier(const cf* x)
{
    for (size_t i = 0; i < kFftSize; ++i)
        window_[i] = x[i] * hann_[i];
    plan_.run(window_.data(), spectrum_.data());
    const double binHz = rate_ / kFftSize;
    otherBurst_ = false;
    if (peakLow_ > peakHigh_ || meanLow_ > meanHigh_)
        return std::nullopt;
    auto wrap = [](long k) { return static_cast<size_t>((k + static_cast<long>(kFftSize)) % static_cast<long>(kFftSize)); };
    auto power = [&](long k) { return std::norm(spectrum_[wrap(k)]); };
    auto seen = [&](long k) { return response_.empty() ? 1.f : response_[wrap(k)]; };
    float total = 0;
    for (long k = meanLow_; k <= meanHigh_; ++k)
        total += power(k);
    const float mean = total / static_cast<float>(meanHigh_ - meanLow_ + 1);
    // The span's bins and the one beyond each of its ends, into which a carrier on
    // the end spills as much: where the line lies is told by its frequency.
    const long low = std::max(peakLow_ - 1, -maxBin_), high = std::min(peakHigh_ + 1, maxBin_);
    long peak = 0;
    float peakPower = -1;
    for (long k = low; k <= high; ++k) {
        const float p = power(k);
        if (p > peakPower) {
            peakPower = p;
            peak = k;
        }
    }
    const bool line = peakPower > kLineRatio * mean;
    // Between the bins: the vertex of a parabola through the log powers.
    auto lineHz = [&](long k) {
        const double l = std::log(std::max(power(k - 1), 1e-30f));
        const double c = std::log(std::max(power(k), 1e-30f));
        const double r = std::log(std::max(power(k + 1), 1e-30f));
        const double den = l - 2 * c + r;
        const double delta = den < 0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0.0;
        return (static_cast<double>(k) + delta) * binHz;
    };
    double hz = line ? lineHz(peak) : 0;
    const double slack = spanSlack(rate_);
    // The strongest bin from `from` to `to` beyond the IF filter's reach of the line found.
    auto strongestApart = [&](long from, long to) {
        std::pair<long, float> best{0, -1.0f};
        for (long k = from; k <= to; ++k)
            if (std::labs(k - peak) > reachBins_ && power(k) > best.second)
                best = {k, power(k)};
        return best;
    };
    // A line past halfway to the channel below, where both channels read it and the
    // lower one's reading is kept, is left to that channel when another line stands
    // out in the span beyond the IF filter's reach of it: a burst of this channel's
    // own, on the air at the same time, which the channel would otherwise miss.
    if (line && hz < searchLowHz_ - slack) {
        const auto [other, otherPower] = strongestApart(peakLow_, high);
        const double otherHz = otherPower > kLineRatio * mean ? lineHz(other) : 0;
        if (otherPower > kLineRatio * mean && otherHz >= searchLowHz_ - slack &&
            otherHz <= searchHighHz_ + slack + sharedHighHz_) {
            peak = other;
            peakPower = otherPower;
            hz = otherHz;
        }
    }
    // The receiver puts its own DC offset on the recording's centre, and its steps
    // and clicks: where the search reaches the centre from far off the channel (a
    // low rate, the channel halfway between the centre and the next channel), a
    // click there of a few milliseconds is a line as narrow as a carrier's and often
    // stronger than the burst's. Taken, it would tune the chain away from the
    // pre-key it is reading, step after step. A line near the channel that stands
    // out from the band's level without the centre's line and what the IF filter
    // would pass around it (the click's spread raises the mean of all) is taken
    // instead.
    if (line && std::fabs(centreHz_) > kNearHz && std::fabs(hz - centreHz_) <= binHz) {
        const long nearest = static_cast<long>(kNearHz / binHz);
        const auto [other, otherPower] = strongestApart(std::max(peakLow_, -nearest), std::min(peakHigh_, nearest));
        float rest = 0;
        long restBins = 0;
        for (long k = meanLow_; k <= meanHigh_; ++k)
            if (std::labs(k - peak) > reachBins_) {
                rest += power(k);
                ++restBins;
            }
        if (restBins > 0 && otherPower > kLineRatio * rest / static_cast<float>(restBins)) {
            const double otherHz = lineHz(other);
            if (std::fabs(otherHz) <= kNearHz) {
                peak = other;
                peakPower = otherPower;
                hz = otherHz;
            }
        }
    }
    const bool inSpan = line && hz >= searchLowHz_ - slack - sharedLowHz_ && hz <= searchHighHz_ + slack + sharedHighHz_;
    // The carrier is the strongest line of its burst. One that stands out beside
    // the span (just beyond its end, or further but within what the IF filter
    // would pass, tuned to the line found or, with none found in the span, where
    // the chain is tuned) and is stronger than what the span holds is the carrier
    // of a burst that is not this channel's (another channel's, or one beyond the
    // band's edge folded over): what the span holds is then its sideband or its
    // spill, and tuned there the filter would hand over that burst. Where the
    // channel's filter falls off towards its seam, a line is weighed at the
    // strength it had before the filter; not within the main lobe of the line
    // found, whose own spill the filter's fall would raise.
    if (line && !inSpan) {
        otherBurst_ = true;
        return std::nullopt;
    }
    const long from = line ? peak : std::lround(tunedHz_ / binHz);
    const float than = line ? peakPower : kLineRatio * mean;
    const float thanBefore = line ? peakPower / std::max(seen(peak), kFaintest) : than;
    for (long k = std::max(from - reachBins_, -maxBin_); k <= std::min(from + reachBins_, maxBin_); ++k) {
        if (k >= low && k <= high)
            continue;
        const float p = power(k);
        const bool beyondLobe = !line || std::labs(k - peak) > kMainLobeBins;
        if (p > than || (beyondLobe && seen(k) >= kFaintest && p / seen(k) > thanBefore)) {
            otherBurst_ = true;
            return std::nullopt;
        }
    }
    if (!line)
        return std::nullopt;
    return hz;
}

void CarrierTuner::setResponse(std::vector<float> powerGain)
{
    if (powerGain.size() == kFftSize)
        response_ = std::move(powerGain);
}

void CarrierTuner::tune(double hz)
{
    tunedHz_ = hz;
    stepRe_.resize(kMixBlock);
    stepIm_.resize(kMixBlock);
    // The turn over i samples by recurrence in double precision (exact enough over
    // kMixBlock samples, and no sine per entry).
    const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / rate_);
    std::complex<double> w = 1;
    for (size_t i = 0; i <= kMixBlock; ++i) {
        if (i < kMixBlock) {
            stepRe_[i] = static_cast<float>(w.real());
            stepIm_[i] = static_cast<float>(w.imag());
        }
        if (i % 2 == 0)
            turns_[i / 2] = cf(static_cast<float>(w.real()), static_cast<float>(w.imag()));
        w *= step;
    }
}

void CarrierTuner::restart(int64_t from)
{
    next_ = from;
    lo_ = {1, 0};
    held_ = false;
    // The samples before `from` count as silence: the history each filter needs.
    pairs_ = kHalfPairs;
    ys_ = kIfHalfTaps;
    for (auto* v : {&eRe_, &eIm_, &oRe_, &oIm_, &yRe_, &yIm_})
        std::fill(v->begin(), v->end(), 0.f);
}

void CarrierTuner::process(const cf* in, size_t n, std::vector<cf>& out)
{
    next_ += static_cast<int64_t>(n);
    if (held_ && n > 0) { // the odd sample of the pair begun in the last call
        const cf pair[2] = {heldSample_, in[0]};
        mix(pair, 1, out);
        held_ = false;
        ++in;
        --n;
    }
    while (n >= 2) {
        const size_t pairs = std::min(n / 2, kMixBlock / 2);
        mix(in, pairs, out);
        in += 2 * pairs;
        n -= 2 * pairs;
    }
    if (n == 1) {
        heldSample_ = in[0];
        held_ = true;
    }
}

void CarrierTuner::mix(const cf* in, size_t pairs, std::vector<cf>& out)
{
    mixPairs(reinterpret_cast<const float*>(in), stepRe_.data(), stepIm_.data(), lo_, eRe_.data() + pairs_,
             eIm_.data() + pairs_, oRe_.data() + pairs_, oIm_.data() + pairs_, pairs);
    lo_ *= turns_[pairs];
    lo_ *= 1.5f - 0.5f * std::norm(lo_); // back onto the unit circle
    pairs_ += pairs;

    // Half-band: output t (centre at pair kHalfPairs + t) needs the odd samples up to
    // pair t + 2 kHalfPairs - 1; then keep the history of the next output.
    const size_t c = kHalfPairs;
    const size_t keep = 2 * c - 1;
    if (pairs_ > keep) {
        const size_t count = pairs_ - keep;
        halfBand(half_.data(), kHalfPairs, halfCentre_, eRe_.data() + c, oRe_.data() + c, yRe_.data() + ys_, count);
        halfBand(half_.data(), kHalfPairs, halfCentre_, eIm_.data() + c, oIm_.data() + c, yIm_.data() + ys_, count);
        ys_ += count;
        for (auto* v : {&eRe_, &eIm_, &oRe_, &oIm_})
            std::copy(v->begin() + static_cast<long>(count), v->begin() + static_cast<long>(pairs_), v->begin());
        pairs_ = keep;
    }
    // IF filter: output t needs the half-band outputs t .. t + 2 kIfHalfTaps.
    const size_t span = 2 * kIfHalfTaps;
    if (ys_ > span) {
        const size_t count = ys_ - span;
        symmetricFir(taps_.data(), kIfHalfTaps, yRe_.data(), zRe_.data(), count);
        symmetricFir(taps_.data(), kIfHalfTaps, yIm_.data(), zIm_.data(), count);
        const size_t base = out.size();
        out.resize(base + count);
        for (size_t t = 0; t < count; ++t)
            out[base + t] = cf(zRe_[t], zIm_[t]);
        for (auto* v : {&yRe_, &yIm_})
            std::copy(v->begin() + static_cast<long>(count), v->begin() + static_cast<long>(ys_), v->begin());
        ys_ = span;
    }
}

} // namespace acars
