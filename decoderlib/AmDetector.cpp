#include "AmDetector.h"

#include "Simd.h"

#include <algorithm>
#include <cmath>

namespace acars {
namespace {
constexpr double kSmoothSeconds = 0.001; // envelope smoothing before the level follows it
constexpr double kDcSeconds = 0.02;      // the envelope's mean
constexpr float kMostGain = 3.0f;        // envelope over level at most

QORV_HOT_LOOP void magnitudes(const cf* __restrict in, float* __restrict out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = std::sqrt(in[i].real() * in[i].real() + in[i].imag() * in[i].imag());
}
} // namespace

AmDetector::AmDetector(double fs, const DemodSettings& s) : agcOn_(s.agcOn)
{
    aSmooth_ = static_cast<float>(1 - std::exp(-1.0 / (fs * kSmoothSeconds)));
    const double decayMs = s.decay > 0 ? s.decay : 1;
    aDecay_ = static_cast<float>(1 - std::exp(-1.0 / (fs * decayMs / 1000)));
    hangSamples_ = s.agcHang ? static_cast<int64_t>(fs * decayMs / 1000) : 0;
    aDc_ = static_cast<float>(1 - std::exp(-1.0 / (fs * kDcSeconds)));
    attackStep_ = s.slope > 0 ? static_cast<float>(std::pow(10.0, s.slope / 20 / (fs / 1000))) : 0;
    minLevel_ = static_cast<float>(std::max(std::pow(10.0, std::clamp(s.threshold, -300.0, 100.0) / 20), 1e-30));
    gain_ = static_cast<float>(std::pow(10.0, std::clamp(s.gain, -100.0, 100.0) / 20));
}

void AmDetector::process(const cf* in, size_t n, float* audio)
{
    if (n == 0)
        return;
    if (fresh_) {
        fresh_ = false;
        double power = 0;
        for (size_t i = 0; i < n; ++i)
            power += std::norm(in[i]);
        level_ = smooth_ = static_cast<float>(std::sqrt(power / static_cast<double>(n)));
        dc_ = agcOn_ ? std::min(smooth_ / std::max(level_, minLevel_), kMostGain) : smooth_ * gain_;
        hang_ = 0;
    }
    magnitudes(in, audio, n); // the loop below then turns each into its audio sample
    for (size_t i = 0; i < n; ++i) {
        const float mag = audio[i];
        smooth_ += (mag - smooth_) * aSmooth_;
        float env;
        if (agcOn_) {
            // Up at the attack's pace; down after the hang at the decay's (in selects
            // rather than branches: on noise either way is as likely).
            const bool up = smooth_ > level_;
            const bool hold = !up && hang_ > 0;
            const float attack = (attackStep_ <= 0 || level_ <= 0) ? smooth_ : std::min(smooth_, level_ * attackStep_);
            const float decay = level_ + (smooth_ - level_) * aDecay_;
            level_ = up ? attack : hold ? level_ : decay;
            hang_ = up ? hangSamples_ : hold ? hang_ - 1 : hang_;
            // Limited, so that the moment a carrier appears above a level still low it
            // cannot kick the loops that follow.
            env = std::min(mag / std::max(level_, minLevel_), kMostGain);
        } else {
            env = mag * gain_;
        }
        dc_ += (env - dc_) * aDc_;
        audio[i] = env - dc_;
    }
    // A state no longer finite (values beyond any the reader lets through): start
    // afresh from the next samples.
    if (!std::isfinite(level_ + smooth_ + dc_))
        fresh_ = true;
}

} // namespace acars
