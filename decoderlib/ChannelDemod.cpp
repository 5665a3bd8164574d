#include "ChannelDemod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace acars {
namespace {

constexpr int kMfTaps = 15;   // half-sine over two bits
constexpr int kMfDelay = 7;
constexpr double kEarlyLate = 2; // samples either side of the decision
constexpr float kIsi = static_cast<float>(1 / M_PI); // neighbour pulse overlap g(T)/g(0)
constexpr int kBranches = 4;
constexpr int64_t kMergeWindow = 2 * kSamplesPerBit;
constexpr int64_t kReleaseDelay = 32 * kSamplesPerBit;

const std::array<float, kMfTaps>& pulse()
{
    static const std::array<float, kMfTaps> p = [] {
        std::array<float, kMfTaps> t{};
        float sum = 0;
        for (int i = 0; i < kMfTaps; ++i)
            sum += t[i] = static_cast<float>(std::sin(M_PI * (i + 1) / 16.0));
        for (auto& v : t)
            v /= sum;
        return t;
    }();
    return p;
}

// 1800 Hz at 19,200 S/s repeats every 32 samples.
const std::array<std::complex<float>, 32>& subcarrier()
{
    static const std::array<std::complex<float>, 32> lo = [] {
        std::array<std::complex<float>, 32> t{};
        for (int i = 0; i < 32; ++i)
            t[i] = std::polar(1.0f, static_cast<float>(-2 * M_PI * 3 * i / 32));
        return t;
    }();
    return lo;
}

bool better(const CheckedBlock& a, const CheckedBlock& b)
{
    if (a.good != b.good)
        return a.good;
    if (a.good)
        return a.corrected < b.corrected;
    return a.parityErrors < b.parityErrors;
}

} // namespace

struct ChannelDemod::Branch {
    explicit Branch(Framer::Sink sink) : framer(std::move(sink)) {}
    Framer framer;
    int slot = 0;        // grid offset in samples while searching
    double t = 0;        // next decision, in matched-filter samples
    int64_t k = 0;       // bit counter (selects the rail)
    float theta = 0, omega = 0, amp = 0;
    float prevIm = 0, prevA = 0, prev2A = 0;
    float prevEarly = 0, prevLate = 0;
    int have = 0;
};

ChannelDemod::ChannelDemod(double inputRate, const DemodSettings& s, BlockSink sink)
    : settings_(s), sink_(std::move(sink)), step_(inputRate / kDemodRate)
{
    const double fs = kDemodRate;
    aSmooth_ = static_cast<float>(1 - std::exp(-1.0 / (fs * 0.001)));
    const double decayMs = s.decay > 0 ? s.decay : 1;
    aDecay_ = static_cast<float>(1 - std::exp(-1.0 / (fs * decayMs / 1000)));
    hangSamples_ = s.agcHang ? static_cast<int64_t>(fs * decayMs / 1000) : 0;
    aDc_ = static_cast<float>(1 - std::exp(-1.0 / (fs * 0.02)));
    attackStep_ = s.slope > 0 ? static_cast<float>(std::pow(10.0, s.slope / 20 / (fs / 1000))) : 0;
    minLevel_ = static_cast<float>(std::max(std::pow(10.0, std::clamp(s.threshold, -300.0, 100.0) / 20), 1e-30));
    gain_ = static_cast<float>(std::pow(10.0, std::clamp(s.gain, -100.0, 100.0) / 20));
    for (int i = 0; i < kBranches; ++i) {
        auto b = std::make_unique<Branch>([this](RawBlock&& raw) { offer(std::move(raw)); });
        b->slot = i * kSamplesPerBit / kBranches;
        b->t = kMfTaps + b->slot;
        branches_.push_back(std::move(b));
    }
}

ChannelDemod::~ChannelDemod() = default;

void ChannelDemod::process(const cf* in, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        hist_[0] = hist_[1];
        hist_[1] = hist_[2];
        hist_[2] = hist_[3];
        hist_[3] = in[i];
        // Output points fall between hist_[1] and hist_[2].
        while (pos_ < 1.0) {
            const float u = static_cast<float>(pos_);
            const cf &p0 = hist_[0], &p1 = hist_[1], &p2 = hist_[2], &p3 = hist_[3];
            const cf a = -0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3;
            const cf b = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
            const cf c = -0.5f * p0 + 0.5f * p2;
            demodSample(((a * u + b) * u + c) * u + p1);
            pos_ += step_;
        }
        pos_ -= 1.0;
    }
    release(false);
}

void ChannelDemod::demodSample(cf x)
{
    // AM envelope and AGC.
    const float mag = std::abs(x);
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

    // Down from the 1800 Hz sub-carrier, then the matched filter.
    const auto& lo = subcarrier();
    bb_[n_ & 15] = audio * lo[n_ & 31];
    std::complex<float> acc = 0;
    const auto& p = pulse();
    for (int i = 0; i < kMfTaps; ++i)
        acc += p[i] * bb_[(n_ - i) & 15];
    mf_[n_ & 63] = acc;
    for (auto& b : branches_)
        while (b->t + kEarlyLate + 1 <= static_cast<double>(n_))
            decide(*b);
    ++n_;
}

void ChannelDemod::decide(Branch& b)
{
    auto at = [&](double t) {
        const double fl = std::floor(t);
        const float fr = static_cast<float>(t - fl);
        const int64_t i = static_cast<int64_t>(fl);
        return mf_[i & 63] * (1 - fr) + mf_[(i + 1) & 63] * fr;
    };
    // Rail of bit k: rotate by (-j)^k and by the tracked sub-carrier phase.
    static const std::complex<float> quarter[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    const std::complex<float> rot = quarter[b.k & 3] * std::polar(1.0f, -b.theta);
    const std::complex<float> v = at(b.t) * rot;
    const float soft = v.real();
    const float a = soft >= 0 ? 1.f : -1.f;
    const float mag = std::abs(v);
    b.amp = b.amp <= 0 ? mag : b.amp + (mag - b.amp) * (b.framer.collecting() ? 0.03f : 0.1f);
    const float A = std::max(b.amp, 1e-12f);
    const bool collecting = b.framer.collecting();

    if (b.have >= 2) {
        // Phase error of the previous bit, its neighbours' overlap taken out.
        const float eps = b.prevA * (b.prevIm / A - kIsi * (a - b.prev2A));
        const float kp = collecting ? 0.08f : 0.2f;
        const float ki = collecting ? 0.002f : 0.01f;
        b.theta += kp * eps;
        b.omega = std::clamp(b.omega + ki * eps, -0.08f, 0.08f);
        if (collecting) {
            const float eT = b.prevA * (b.prevLate - b.prevEarly) / A;
            b.t += std::clamp(0.15f * eT, -0.25f, 0.25f);
        }
    }
    b.theta += b.omega;
    if (b.theta > static_cast<float>(M_PI))
        b.theta -= static_cast<float>(2 * M_PI);
    else if (b.theta < static_cast<float>(-M_PI))
        b.theta += static_cast<float>(2 * M_PI);
    b.prev2A = b.prevA;
    b.prevA = a;
    b.prevIm = v.imag();
    b.prevEarly = (at(b.t - kEarlyLate) * rot).real();
    b.prevLate = (at(b.t + kEarlyLate) * rot).real();
    b.have = std::min(b.have + 1, 2);

    b.framer.pushBit(soft / A, static_cast<int64_t>(b.t) - kMfDelay);
    if (collecting && !b.framer.collecting()) {
        // Block over: back onto this branch's place in the search grid.
        const double rel = std::round((b.t - b.slot) / kSamplesPerBit);
        b.t = rel * kSamplesPerBit + b.slot;
    }
    ++b.k;
    b.t += kSamplesPerBit;
}

void ChannelDemod::offer(RawBlock&& raw)
{
    Candidate c{checkBlock(raw), raw.startSample, n_ + kReleaseDelay};
    if (std::llabs(c.start - lastEmitted_) <= kMergeWindow)
        return; // already handed over by a faster branch
    for (auto& p : pending_)
        if (std::llabs(p.start - c.start) <= kMergeWindow) {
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
    size_t i = 0;
    for (; i < pending_.size() && (all || pending_[i].readyAt <= n_); ++i) {
        lastEmitted_ = pending_[i].start;
        sink_(pending_[i].block, pending_[i].start);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(i));
}

void ChannelDemod::flush()
{
    release(true);
}

} // namespace acars
