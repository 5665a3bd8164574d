#include "MskDemod.h"

#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace acars {
namespace {

constexpr double kBitRate = 2400;
constexpr double kSubcarrierHz = 1800;
constexpr float kIsi = static_cast<float>(1 / M_PI); // neighbour pulse overlap g(T)/g(0)

// Loop gains, per bit. "Acquire" while a branch searches for the sync sequence,
// "track" while it reads a block (narrower: the loops then follow rather than find).
constexpr float kAmpAcquire = 0.1f;         // signal amplitude average
constexpr float kAmpTrack = 0.03f;
constexpr float kPhaseAcquire = 0.2f;       // phase loop, proportional (radians per radian of error)
constexpr float kPhaseTrack = 0.08f;
constexpr float kFrequencyAcquire = 0.01f;  // phase loop, integral
constexpr float kFrequencyTrack = 0.002f;
constexpr float kMostFrequency = 0.08f;     // radians per bit the integral may hold (about 30 Hz)
constexpr double kClockGain = 0.15;         // early-late clock loop, share of the error
constexpr double kMostClockStep = 0.25;     // its largest step, in eighths of a bit

// exp(-i x) for the small phase steps of the loops.
std::complex<float> smallTurn(float x)
{
    const float x2 = x * x;
    return {1 - x2 * 0.5f + x2 * x2 * (1.0f / 24), -x * (1 - x2 * (1.0f / 6))};
}

// out[i] = sum over k of p[k] * in[i + k], each product added in turn to +0, k from 0 up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
// For AVX2 with FMA: sixteen outputs at a time held in registers over all the taps
// (each loaded and stored once), each in the steps the pass per tap below takes
// where the build fuses a product with the sum after it.
[[gnu::target("arch=x86-64-v3")]] void firBlock(const float* __restrict p, int taps, const float* __restrict inRe,
                                                const float* __restrict inIm, float* __restrict outRe,
                                                float* __restrict outIm, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256 re0 = _mm256_setzero_ps(), re1 = re0, im0 = re0, im1 = re0;
        for (int k = 0; k < taps; ++k) {
            const __m256 pk = _mm256_set1_ps(p[k]);
            const float* sr = inRe + k + i;
            const float* si = inIm + k + i;
            re0 = _mm256_fmadd_ps(pk, _mm256_loadu_ps(sr), re0);
            re1 = _mm256_fmadd_ps(pk, _mm256_loadu_ps(sr + 8), re1);
            im0 = _mm256_fmadd_ps(pk, _mm256_loadu_ps(si), im0);
            im1 = _mm256_fmadd_ps(pk, _mm256_loadu_ps(si + 8), im1);
        }
        _mm256_storeu_ps(outRe + i, re0);
        _mm256_storeu_ps(outRe + i + 8, re1);
        _mm256_storeu_ps(outIm + i, im0);
        _mm256_storeu_ps(outIm + i + 8, im1);
    }
    for (; i < n; ++i) {
        float re = 0, im = 0;
        for (int k = 0; k < taps; ++k) {
            re = std::fma(p[k], inRe[k + i], re);
            im = std::fma(p[k], inIm[k + i], im);
        }
        outRe[i] = re;
        outIm[i] = im;
    }
}
[[gnu::target("default")]]
#endif
void firBlock(const float* __restrict p, int taps, const float* __restrict inRe, const float* __restrict inIm,
              float* __restrict outRe, float* __restrict outIm, size_t n)
{
    std::fill(outRe, outRe + n, 0.0f);
    std::fill(outIm, outIm + n, 0.0f);
    for (int k = 0; k < taps; ++k) {
        const float pk = p[k];
        const float* sr = inRe + k;
        const float* si = inIm + k;
        for (size_t i = 0; i < n; ++i) {
            outRe[i] += pk * sr[i];
            outIm[i] += pk * si[i];
        }
    }
}

QORV_HOT_LOOP void mixDown(const float* __restrict audio, const float* __restrict turnRe,
                           const float* __restrict turnIm, std::complex<float> lo, float* __restrict re,
                           float* __restrict im, size_t n)
{
    const float lr = lo.real(), li = lo.imag();
    for (size_t i = 0; i < n; ++i) {
        re[i] = audio[i] * (lr * turnRe[i] - li * turnIm[i]);
        im[i] = audio[i] * (lr * turnIm[i] + li * turnRe[i]);
    }
}

} // namespace

struct MskDemod::Branch {
    explicit Branch(Framer::Sink sink) : framer(std::move(sink)) {}
    Framer framer;
    double slot = 0;     // offset in the search grid, in samples
    double origin = 0;   // start of the search grid
    double t = 0;        // next decision, in matched-filter samples
    int64_t k = 0;       // bit counter (selects the rail)
    std::complex<float> rot{1, 0}; // exp(-i theta), theta the tracked sub-carrier phase
    float omega = 0, amp = 0;
    float prevIm = 0, prevA = 0, prev2A = 0;
    float prevEarly = 0, prevLate = 0;
    int have = 0;
};

MskDemod::MskDemod(double rate, Framer::Sink sink) : sink_(std::move(sink))
{
    const double fs = std::max(rate, 4 * kBitRate);
    sps_ = fs / kBitRate;
    // Half-sine over two bits, sampled symmetrically about its centre.
    taps_ = std::clamp(static_cast<int>(std::floor(2 * sps_)), 3, 64);
    mfDelay_ = (taps_ - 1) / 2.0;
    earlyLate_ = sps_ / 4;
    const double shift = sps_ - mfDelay_;
    float sum = 0;
    for (int i = 0; i < taps_; ++i) {
        pulse_.push_back(static_cast<float>(std::sin(M_PI * (i + shift) / (2 * sps_))));
        sum += pulse_.back();
    }
    for (auto& v : pulse_)
        v /= sum;
    std::reverse(pulse_.begin(), pulse_.end()); // oldest sample first
    for (size_t i = 0; i <= kBlock; ++i) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI * kSubcarrierHz * static_cast<double>(i) / fs);
        loRe_[i] = static_cast<float>(w.real());
        loIm_[i] = static_cast<float>(w.imag());
    }
    for (int i = 0; i < kBranches; ++i) {
        // A block read while the branches decide in turns waits until they are done
        // (see processBlock); blocks found otherwise go to the sink at once.
        auto b = std::make_unique<Branch>([this, i](RawBlock&& raw) {
            if (!deciding_) {
                sink_(std::move(raw));
                return;
            }
            // Swapped with a waiting place's block rather than moved: the framer
            // gets that one's buffers back, and neither side allocates anew.
            if (foundCount_ == found_.size())
                found_.emplace_back();
            found_[foundCount_].branch = i;
            std::swap(found_[foundCount_].block, raw);
            ++foundCount_;
        });
        b->slot = i * sps_ / kBranches;
        branches_.push_back(std::move(b));
    }
    restart(0);
}

MskDemod::~MskDemod() = default;

bool MskDemod::collecting() const
{
    return std::any_of(branches_.begin(), branches_.end(), [](const auto& b) { return b->framer.collecting(); });
}

int64_t MskDemod::lostBlocks() const
{
    int64_t n = 0;
    for (const auto& b : branches_)
        n += b->framer.lostBlocks();
    return n;
}

bool MskDemod::readingNear(int64_t start, int64_t distance) const
{
    return std::any_of(branches_.begin(), branches_.end(), [&](const auto& b) {
        return b->framer.collecting() && std::llabs(b->framer.blockStart() - start) <= distance;
    });
}

bool MskDemod::readingBefore(int64_t sample) const
{
    return std::any_of(branches_.begin(), branches_.end(),
                       [&](const auto& b) { return b->framer.collecting() && b->framer.blockStart() < sample; });
}

void MskDemod::restart(int64_t from)
{
    n_ = from;
    lo_ = {1, 0};
    bbRe_.fill(0);
    bbIm_.fill(0);
    mf_.fill({});
    envelopeSum_.fill(0);
    quadratureSum_.fill(0);
    envelopeTotal_ = quadratureTotal_ = 0;
    for (auto& b : branches_) {
        b->framer.reset();
        b->origin = static_cast<double>(from);
        b->t = b->origin + taps_ + b->slot;
        b->k = 0;
        b->rot = {1, 0};
        b->omega = b->amp = 0;
        b->prevIm = b->prevA = b->prev2A = b->prevEarly = b->prevLate = 0;
        b->have = 0;
    }
    nextDecision_ = 0;
}

void MskDemod::process(const float* audio, size_t n, const float* envelope, const float* quadrature)
{
    while (n > 0) {
        const size_t len = std::min(n, kBlock);
        processBlock(audio, envelope, quadrature, len);
        audio += len;
        envelope = envelope ? envelope + len : nullptr;
        quadrature = quadrature ? quadrature + len : nullptr;
        n -= len;
    }
}

void MskDemod::processBlock(const float* audio, const float* envelope, const float* quadrature, size_t n)
{
    const size_t hist = static_cast<size_t>(taps_) - 1;
    float* bbRe = bbRe_.data() + hist;
    float* bbIm = bbIm_.data() + hist;
    // Down from the 1800 Hz sub-carrier: lo_ times the turn over i samples.
    mixDown(audio, loRe_.data(), loIm_.data(), lo_, bbRe, bbIm, n);
    lo_ *= std::complex<float>(loRe_[n], loIm_[n]);
    lo_ *= 1.5f - 0.5f * std::norm(lo_); // back onto the unit circle

    // The matched filter, output by output across the block (p[0] meets the oldest).
    std::array<float, kBlock> outRe, outIm;
    firBlock(pulse_.data(), taps_, bbRe_.data(), bbIm_.data(), outRe.data(), outIm.data(), n);
    // The running sums in locals: a store to the rings could alias them, which would
    // put a store and a load on every sample's addition.
    double envelopeTotal = envelopeTotal_, quadratureTotal = quadratureTotal_;
    for (size_t i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(n_ + static_cast<int64_t>(i)) & 255;
        mf_[at] = {outRe[i], outIm[i]};
        envelopeTotal += envelope ? envelope[i] : 1.0f;
        quadratureTotal += quadrature ? quadrature[i] : 0.0f;
        envelopeSum_[at] = envelopeTotal;
        quadratureSum_[at] = quadratureTotal;
    }
    envelopeTotal_ = envelopeTotal;
    quadratureTotal_ = quadratureTotal;
    std::copy(bbRe_.begin() + static_cast<long>(n), bbRe_.begin() + static_cast<long>(n + hist), bbRe_.begin());
    std::copy(bbIm_.begin() + static_cast<long>(n), bbIm_.begin() + static_cast<long>(n + hist), bbIm_.begin());
    n_ += static_cast<int64_t>(n);

    const double last = static_cast<double>(n_ - 1);
    if (last >= nextDecision_) {
        // Each branch's decisions wait on its own decision before (its loops), never
        // on another's: taken a bit from each in turn, the processor works on several
        // branches' chains at once. The blocks found on the way go to the sink
        // afterwards, branch by branch, in the order one branch after another gives.
        deciding_ = true;
        decideInTurns(last);
        deciding_ = false;
        nextDecision_ = 1e300;
        for (auto& b : branches_)
            nextDecision_ = std::min(nextDecision_, b->t + earlyLate_ + 1);
        if (foundCount_ > 0) {
            const auto end = found_.begin() + static_cast<long>(foundCount_);
            std::stable_sort(found_.begin(), end, [](const Found& a, const Found& b) { return a.branch < b.branch; });
            for (auto f = found_.begin(); f != end; ++f)
                sink_(std::move(f->block));
            foundCount_ = 0;
        }
    }
}

// The branches due a decision, a bit each in turn, up to the last sample given.
QORV_HOT_LOOP void MskDemod::decideInTurns(double last)
{
    for (bool more = true; more;) {
        more = false;
        for (auto& b : branches_)
            if (b->t + earlyLate_ + 1 <= last) {
                decide(*b);
                more = true;
            }
    }
}

[[gnu::always_inline]] inline void MskDemod::decide(Branch& b)
{
    auto at = [&](double t) { // t >= 0: truncation is the floor
        const int64_t fl = static_cast<int64_t>(t);
        const float fr = static_cast<float>(t - static_cast<double>(fl));
        const size_t i = static_cast<size_t>(fl);
        return mf_[i & 255] * (1 - fr) + mf_[(i + 1) & 255] * fr;
    };
    // Rail of bit k: rotate by (-j)^k and by the tracked sub-carrier phase.
    static const std::complex<float> quarter[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    const std::complex<float> rot = quarter[b.k & 3] * b.rot;
    const std::complex<float> v = at(b.t) * rot;
    const float soft = v.real();
    const float a = soft >= 0 ? 1.f : -1.f;
    const float mag = std::sqrt(v.real() * v.real() + v.imag() * v.imag());
    const bool collecting = b.framer.collecting();
    b.amp = b.amp <= 0 ? mag : b.amp + (mag - b.amp) * (collecting ? kAmpTrack : kAmpAcquire);
    const float invA = 1 / std::max(b.amp, 1e-12f);

    float turn = 0;
    if (b.have >= 2) {
        // Phase error of the previous bit, its neighbours' overlap taken out.
        const float eps = b.prevA * (b.prevIm * invA - kIsi * (a - b.prev2A));
        turn = (collecting ? kPhaseTrack : kPhaseAcquire) * eps;
        b.omega = std::clamp(b.omega + (collecting ? kFrequencyTrack : kFrequencyAcquire) * eps, -kMostFrequency,
                             kMostFrequency);
        if (collecting) {
            const float eT = b.prevA * (b.prevLate - b.prevEarly) * invA;
            b.t += sps_ / 8 * std::clamp(kClockGain * eT, -kMostClockStep, kMostClockStep);
        }
    }
    turn += b.omega;
    b.rot *= smallTurn(turn);
    b.rot *= 1.5f - 0.5f * std::norm(b.rot);
    b.prev2A = b.prevA;
    b.prevA = a;
    b.prevIm = v.imag();
    b.have = std::min(b.have + 1, 2);

    // The carrier and the noise beside it over the bit's span (the matched filter's
    // two bits around its centre): only a block's bits are weighed, not those
    // searched for its sync.
    const double centre = b.t - mfDelay_;
    BitCarrier carrier;
    if (collecting) {
        const int64_t spanTo = std::min(static_cast<int64_t>(centre + sps_), n_ - 1);
        const int64_t spanFrom = std::max(static_cast<int64_t>(centre - sps_), spanTo - 255);
        auto overSpan = [&](const std::array<double, 256>& sum) {
            return static_cast<float>((sum[static_cast<size_t>(spanTo) & 255] - sum[static_cast<size_t>(spanFrom) & 255]) /
                                      static_cast<double>(spanTo - spanFrom));
        };
        carrier = {overSpan(envelopeSum_), overSpan(quadratureSum_)};
    }
    b.framer.pushBit(soft * invA, static_cast<int64_t>(centre + 0.5), carrier);
    if (b.framer.collecting()) { // the clock loop runs inside a block only
        b.prevEarly = (at(b.t - earlyLate_) * rot).real();
        b.prevLate = (at(b.t + earlyLate_) * rot).real();
    }
    if (collecting && !b.framer.collecting()) {
        // Block over: back onto this branch's place in the search grid.
        const double rel = std::round((b.t - b.origin - b.slot) / sps_);
        b.t = b.origin + rel * sps_ + b.slot;
    }
    ++b.k;
    b.t += sps_;
}

} // namespace acars
