#include "ChannelDemod.h"

#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace acars {
namespace {

constexpr double kBitRate = 2400;
constexpr double kSubcarrierHz = 1800;
constexpr float kIsi = static_cast<float>(1 / M_PI); // neighbour pulse overlap g(T)/g(0)
constexpr int kBranches = 4;
constexpr int64_t kMergeBits = 2;
constexpr int64_t kReleaseBits = 32;
// Squelch
constexpr size_t kStep = 64;          // samples per power measurement (about 3 ms)
constexpr size_t kBlock = 64;         // samples demodulated at a time
constexpr float kOpenRatio = 2.0f;    // 3 dB over the floor opens
constexpr float kCloseRatio = 1.5f;   // below 1.8 dB over it for kQuietSteps shuts
constexpr int kQuietSteps = 8;
// The floor settles a little under the mean noise power: it follows a lower power
// faster than a higher one that still looks like noise, and creeps up (about
// 0.7 dB/s, only while shut) under anything stronger.
constexpr float kFloorFall = 0.1f;
constexpr float kFloorFollow = 0.05f;
constexpr float kFloorRise = 1.0005f;
constexpr size_t kHistory = 384;      // samples replayed when the squelch opens (about 20 ms)
constexpr size_t kHistoryRing = 512;
constexpr double kStartupSeconds = 0.1; // never shut before this much input

bool better(const CheckedBlock& a, const CheckedBlock& b)
{
    if (a.good != b.good)
        return a.good;
    if (a.good)
        return a.corrected < b.corrected;
    return a.parityErrors < b.parityErrors;
}

// exp(-i x) for the small phase steps of the loops.
std::complex<float> smallTurn(float x)
{
    const float x2 = x * x;
    return {1 - x2 * 0.5f + x2 * x2 * (1.0f / 24), -x * (1 - x2 * (1.0f / 6))};
}

// out[i] += sum over k of p[k] * in[i + k], output by output (no reduction to vectorise).
QORV_HOT_LOOP void firBlock(const float* p, int taps, const float* inRe, const float* inIm, float* outRe, float* outIm,
                            size_t n)
{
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

QORV_HOT_LOOP double powerSum(const cf* in, size_t n)
{
    float sum = 0;
#pragma omp simd reduction(+ : sum)
    for (size_t i = 0; i < n; ++i)
        sum += in[i].real() * in[i].real() + in[i].imag() * in[i].imag();
    return sum;
}

} // namespace

struct ChannelDemod::Branch {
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

ChannelDemod::ChannelDemod(double inputRate, const DemodSettings& s, BlockSink sink)
    : settings_(s), sink_(std::move(sink))
{
    const double fs = std::max(inputRate, 4 * kBitRate);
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
    loStep_ = std::polar(1.0f, static_cast<float>(-2 * M_PI * kSubcarrierHz / fs));

    aSmooth_ = static_cast<float>(1 - std::exp(-1.0 / (fs * 0.001)));
    const double decayMs = s.decay > 0 ? s.decay : 1;
    aDecay_ = static_cast<float>(1 - std::exp(-1.0 / (fs * decayMs / 1000)));
    hangSamples_ = s.agcHang ? static_cast<int64_t>(fs * decayMs / 1000) : 0;
    aDc_ = static_cast<float>(1 - std::exp(-1.0 / (fs * 0.02)));
    attackStep_ = s.slope > 0 ? static_cast<float>(std::pow(10.0, s.slope / 20 / (fs / 1000))) : 0;
    minLevel_ = static_cast<float>(std::max(std::pow(10.0, std::clamp(s.threshold, -300.0, 100.0) / 20), 1e-30));
    gain_ = static_cast<float>(std::pow(10.0, std::clamp(s.gain, -100.0, 100.0) / 20));
    history_.resize(kHistoryRing);
    for (int i = 0; i < kBranches; ++i) {
        auto b = std::make_unique<Branch>([this](RawBlock&& raw) { offer(std::move(raw)); });
        b->slot = i * sps_ / kBranches;
        b->t = taps_ + b->slot;
        branches_.push_back(std::move(b));
    }
}

ChannelDemod::~ChannelDemod() = default;

bool ChannelDemod::collecting() const
{
    for (const auto& b : branches_)
        if (b->framer.collecting())
            return true;
    return false;
}

void ChannelDemod::process(const cf* in, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const size_t len = std::min(n - i, kStep - stepFill_);
        for (size_t j = 0; j < len; ++j)
            history_[static_cast<size_t>(pos_ + static_cast<int64_t>(j)) & (kHistoryRing - 1)] = in[i + j];
        stepPower_ += powerSum(in + i, len);
        if (open_)
            demod(in + i, len);
        pos_ += static_cast<int64_t>(len);
        stepFill_ += len;
        i += len;
        if (stepFill_ == kStep) {
            squelchStep(nullptr, 0);
            stepFill_ = 0;
            stepPower_ = 0;
        }
    }
    release(false);
}

void ChannelDemod::squelchStep(const cf*, size_t)
{
    const float p = static_cast<float>(stepPower_ / kStep);
    if (floor_ < 0)
        floor_ = p;
    else if (p < floor_)
        floor_ += (p - floor_) * kFloorFall;
    else if (p < floor_ * kCloseRatio)
        floor_ += (p - floor_) * kFloorFollow;
    else if (!open_)
        floor_ = std::min(p, floor_ * kFloorRise);

    if (open_) {
        const bool quiet = p < floor_ * kCloseRatio && !collecting() &&
                           static_cast<double>(pos_) >= kStartupSeconds * sps_ * kBitRate;
        quietSteps_ = quiet ? quietSteps_ + 1 : 0;
        if (quietSteps_ >= kQuietSteps)
            open_ = false;
        return;
    }
    if (!(p > floor_ * kOpenRatio))
        return;
    open_ = true;
    quietSteps_ = 0;
    const int64_t from = std::max(pos_ - static_cast<int64_t>(kHistory), n_);
    if (from > n_)
        restart(from, p);
    // Catch up on the kept samples.
    while (n_ < pos_) {
        const size_t at = static_cast<size_t>(n_) & (kHistoryRing - 1);
        const size_t len = static_cast<size_t>(std::min<int64_t>(pos_ - n_, static_cast<int64_t>(kHistoryRing - at)));
        demod(history_.data() + at, len);
    }
}

void ChannelDemod::restart(int64_t from, float power)
{
    n_ = from;
    level_ = smooth_ = std::sqrt(power);
    dc_ = settings_.agcOn ? std::min(smooth_ / std::max(level_, minLevel_), 3.0f) : smooth_ * gain_;
    hang_ = 0;
    lo_ = {1, 0};
    bbRe_.fill(0);
    bbIm_.fill(0);
    mf_.fill({});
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

void ChannelDemod::demod(const cf* in, size_t n)
{
    while (n > 0) {
        const size_t len = std::min(n, kBlock);
        demodBlock(in, len);
        in += len;
        n -= len;
    }
}

void ChannelDemod::demodBlock(const cf* in, size_t n)
{
    const size_t hist = static_cast<size_t>(taps_) - 1;
    float* bbRe = bbRe_.data() + hist;
    float* bbIm = bbIm_.data() + hist;
    for (size_t i = 0; i < n; ++i) {
        const cf x = in[i];
        // AM envelope and AGC.
        const float mag = std::sqrt(x.real() * x.real() + x.imag() * x.imag());
        smooth_ += (mag - smooth_) * aSmooth_;
        float env;
        if (settings_.agcOn) {
            if (smooth_ > level_) {
                level_ = (attackStep_ <= 0 || level_ <= 0) ? smooth_ : std::min(smooth_, level_ * attackStep_);
                hang_ = hangSamples_;
            } else if (hang_ > 0) {
                --hang_;
            } else {
                level_ += (smooth_ - level_) * aDecay_;
            }
            // Limited, so that the moment a carrier appears above a level still low it
            // cannot kick the loops that follow.
            env = std::min(mag / std::max(level_, minLevel_), 3.0f);
        } else {
            env = mag * gain_;
        }
        dc_ += (env - dc_) * aDc_;
        const float audio = env - dc_;
        // Down from the 1800 Hz sub-carrier.
        bbRe[i] = audio * lo_.real();
        bbIm[i] = audio * lo_.imag();
        lo_ *= loStep_;
    }
    lo_ /= std::abs(lo_);

    // The matched filter, output by output across the block (p[0] meets the oldest).
    std::array<float, kBlock> outRe{}, outIm{};
    firBlock(pulse_.data(), taps_, bbRe_.data(), bbIm_.data(), outRe.data(), outIm.data(), n);
    for (size_t i = 0; i < n; ++i)
        mf_[static_cast<size_t>(n_ + static_cast<int64_t>(i)) & 255] = {outRe[i], outIm[i]};
    std::copy(bbRe_.begin() + static_cast<long>(n), bbRe_.begin() + static_cast<long>(n + hist), bbRe_.begin());
    std::copy(bbIm_.begin() + static_cast<long>(n), bbIm_.begin() + static_cast<long>(n + hist), bbIm_.begin());
    n_ += static_cast<int64_t>(n);
    demodulated_ += static_cast<int64_t>(n);

    const double last = static_cast<double>(n_ - 1);
    if (last >= nextDecision_) {
        nextDecision_ = 1e300;
        for (auto& b : branches_) {
            while (b->t + earlyLate_ + 1 <= last)
                decide(*b);
            nextDecision_ = std::min(nextDecision_, b->t + earlyLate_ + 1);
        }
    }
}

QORV_HOT_LOOP void ChannelDemod::decide(Branch& b)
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
    b.amp = b.amp <= 0 ? mag : b.amp + (mag - b.amp) * (collecting ? 0.03f : 0.1f);
    const float invA = 1 / std::max(b.amp, 1e-12f);

    float turn = 0;
    if (b.have >= 2) {
        // Phase error of the previous bit, its neighbours' overlap taken out.
        const float eps = b.prevA * (b.prevIm * invA - kIsi * (a - b.prev2A));
        const float kp = collecting ? 0.08f : 0.2f;
        const float ki = collecting ? 0.002f : 0.01f;
        turn = kp * eps;
        b.omega = std::clamp(b.omega + ki * eps, -0.08f, 0.08f);
        if (collecting) {
            const float eT = b.prevA * (b.prevLate - b.prevEarly) * invA;
            const double scale = sps_ / 8;
            b.t += scale * std::clamp(0.15 * eT, -0.25, 0.25);
        }
    }
    turn += b.omega;
    b.rot *= smallTurn(turn);
    b.rot *= 1.5f - 0.5f * std::norm(b.rot);
    b.prev2A = b.prevA;
    b.prevA = a;
    b.prevIm = v.imag();
    b.have = std::min(b.have + 1, 2);

    b.framer.pushBit(soft * invA, static_cast<int64_t>(b.t - mfDelay_ + 0.5));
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

void ChannelDemod::offer(RawBlock&& raw)
{
    const int64_t merge = static_cast<int64_t>(kMergeBits * sps_);
    Candidate c{checkBlock(raw), raw.startSample, n_ + static_cast<int64_t>(kReleaseBits * sps_)};
    if (std::llabs(c.start - lastEmitted_) <= merge)
        return; // already handed over by a faster branch
    for (auto& p : pending_)
        if (std::llabs(p.start - c.start) <= merge) {
            if (better(c.block, p.block))
                p.block = std::move(c.block);
            return;
        }
    pending_.push_back(std::move(c));
}

void ChannelDemod::release(bool all)
{
    if (pending_.empty())
        return;
    std::sort(pending_.begin(), pending_.end(), [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
    // A branch that synchronised badly may end its block long before one that reads
    // the same block well: hold a block while any branch still reads one begun there.
    const int64_t merge = static_cast<int64_t>(kMergeBits * sps_);
    auto stillRead = [&](const Candidate& c) {
        for (const auto& b : branches_)
            if (b->framer.collecting() && std::llabs(b->framer.blockStart() - c.start) <= merge)
                return true;
        return false;
    };
    size_t i = 0;
    for (; i < pending_.size() && (all || (pending_[i].readyAt <= pos_ && !stillRead(pending_[i]))); ++i) {
        lastEmitted_ = pending_[i].start;
        sink_(pending_[i].block, pending_[i].start);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(i));
}

bool ChannelDemod::busyBefore(int64_t sample) const
{
    for (const auto& b : branches_)
        if (b->framer.collecting() && b->framer.blockStart() < sample)
            return true;
    for (const auto& c : pending_)
        if (c.start < sample)
            return true;
    return false;
}

void ChannelDemod::flush()
{
    release(true);
}

} // namespace acars
