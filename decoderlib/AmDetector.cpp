#include "AmDetector.h"

#include "Simd.h"

#include <algorithm>
#include <cmath>

namespace acars {
namespace {
constexpr double kSmoothSeconds = 0.001; // envelope smoothing before the level follows it
constexpr double kDcSeconds = 0.02;      // the envelope's mean
constexpr float kMostGain = 3.0f;        // envelope over level at most
constexpr double kPhaseSeconds = 0.0005; // the carrier's phasor: through fades, past the audio
constexpr float kTurnFollow = 1.0f;      // share of the carrier's leftover turn taken up at a time
constexpr size_t kTurnSamples = 32;      // samples between two such steps
constexpr float kMostTurn = 1.0f;        // radians per sample, whatever the input

QORV_HOT_LOOP void magnitudes(const cf* __restrict in, float* __restrict out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = std::sqrt(in[i].real() * in[i].real() + in[i].imag() * in[i].imag());
}

// The carrier turned to 0 Hz, its phasor smoothed, and the power of each sample at
// right angles to it. Only the phasor and the turning go from sample to sample;
// the rest is worked out after them, run by run, where it needs no chain.
QORV_HOT_LOOP void followCarrier(const cf* in, size_t n, float aPhase, cf& phaseState, cf& turningState,
                                 float& turnRateState, float* __restrict quadrature)
{
    cf phase = phaseState, turning = turningState;
    float turnRate = turnRateState;
    float yRe[kTurnSamples], yIm[kTurnSamples], pRe[kTurnSamples], pIm[kTurnSamples];
    for (size_t from = 0; from < n; from += kTurnSamples) {
        const size_t len = std::min(n - from, kTurnSamples);
        const cf* x = in + from;
        const cf step = std::polar(1.0f, -turnRate);
        cf turned{};
        for (size_t i = 0; i < len; ++i) {
            const cf y = x[i] * turning;
            turning *= step;
            const cf before = phase;
            phase += (y - phase) * aPhase;
            turned += phase * std::conj(before);
            yRe[i] = y.real();
            yIm[i] = y.imag();
            pRe[i] = phase.real();
            pIm[i] = phase.imag();
        }
        float* q = quadrature + from;
        for (size_t i = 0; i < len; ++i) {
            const float p = pRe[i] * pRe[i] + pIm[i] * pIm[i];
            const float across = yIm[i] * pRe[i] - yRe[i] * pIm[i];
            // With no carrier to turn to, half the power lies across any phase.
            const float half = (x[i].real() * x[i].real() + x[i].imag() * x[i].imag()) / 2;
            q[i] = p > 0 ? across * across / p : half;
        }
        turning /= std::abs(turning);
        if (std::norm(turned) > 0)
            turnRate = std::clamp(turnRate + kTurnFollow * std::arg(turned), -kMostTurn, kMostTurn);
    }
    phaseState = phase;
    turningState = turning;
    turnRateState = turnRate;
}
} // namespace

AmDetector::AmDetector(double fs, const DemodSettings& s) : agcOn_(s.agcOn)
{
    aSmooth_ = static_cast<float>(1 - std::exp(-1.0 / (fs * kSmoothSeconds)));
    const double decayMs = s.decay > 0 ? s.decay : 1;
    aDecay_ = static_cast<float>(1 - std::exp(-1.0 / (fs * decayMs / 1000)));
    hangSamples_ = s.agcHang ? static_cast<int64_t>(fs * decayMs / 1000) : 0;
    aDc_ = static_cast<float>(1 - std::exp(-1.0 / (fs * kDcSeconds)));
    aPhase_ = static_cast<float>(1 - std::exp(-1.0 / (fs * kPhaseSeconds)));
    attackStep_ = s.slope > 0 ? static_cast<float>(std::pow(10.0, s.slope / 20 / (fs / 1000))) : 0;
    minLevel_ = static_cast<float>(std::max(std::pow(10.0, std::clamp(s.threshold, -300.0, 100.0) / 20), 1e-30));
    gain_ = static_cast<float>(std::pow(10.0, std::clamp(s.gain, -100.0, 100.0) / 20));
}

void AmDetector::process(const cf* in, size_t n, float* audio, float* envelope, float* quadrature)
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
        phase_ = {};
        turning_ = {1, 0};
        turnRate_ = 0;
    }
    // The magnitudes go where the envelope is wanted, else straight into the audio;
    // the loop below then turns each into its audio sample.
    float* mags = envelope ? envelope : audio;
    magnitudes(in, mags, n);
    if (quadrature) {
        // The carrier is turned to 0 Hz first (a receiver's frequency error and drift
        // leave it off, and the tuner only centres it when a burst begins), so that
        // the smoothed phasor neither lags it nor turns with the audio; the turn left
        // over moves the turning for the next samples.
        followCarrier(in, n, aPhase_, phase_, turning_, turnRate_, quadrature);
    }
    // The state in locals over the loop: the stores to the output, which might alias
    // members, would otherwise put a store and a load on every sample's chain.
    float smooth = smooth_, level = level_, dc = dc_;
    int64_t hang = hang_;
    const float aSmooth = aSmooth_, aDecay = aDecay_, aDc = aDc_, attackStep = attackStep_, minLevel = minLevel_;
    const int64_t hangSamples = hangSamples_;
    for (size_t i = 0; i < n; ++i) {
        const float mag = mags[i];
        smooth += (mag - smooth) * aSmooth;
        float env;
        if (agcOn_) {
            // Up at the attack's pace; down after the hang at the decay's (in selects
            // rather than branches: on noise either way is as likely).
            const bool up = smooth > level;
            const bool hold = !up && hang > 0;
            const float attack = (attackStep <= 0 || level <= 0) ? smooth : std::min(smooth, level * attackStep);
            const float decay = level + (smooth - level) * aDecay;
            level = up ? attack : hold ? level : decay;
            hang = up ? hangSamples : hold ? hang - 1 : hang;
            // Limited, so that the moment a carrier appears above a level still low it
            // cannot kick the loops that follow.
            env = std::min(mag / std::max(level, minLevel), kMostGain);
        } else {
            env = mag * gain_;
        }
        dc += (env - dc) * aDc;
        audio[i] = env - dc;
    }
    smooth_ = smooth;
    level_ = level;
    dc_ = dc;
    hang_ = hang;
    // A state no longer finite (values beyond any the reader lets through): start
    // afresh from the next samples.
    if (!std::isfinite(level_ + smooth_ + dc_ + phase_.real() + phase_.imag() + turnRate_ + turning_.real()))
        fresh_ = true;
}

} // namespace acars
