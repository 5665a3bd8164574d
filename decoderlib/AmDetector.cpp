#include "AmDetector.h"

#include "Simd.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// |re + i im|, as the C library's hypotf gives it for finite values (the sum of
// the squares in double, its square root rounded to float), without the call.
inline float magnitude(float re, float im)
{
    if (!std::isfinite(re) || !std::isfinite(im))
        return std::abs(cf(re, im));
    // The squares of floats are exact in double: fused into the sum or not, alike.
    const double r = re, i = im;
    return static_cast<float>(std::sqrt(r * r + i * i));
}

// A product rounded as it is, not fused into the addition after it.
inline float rounded(float v)
{
#if defined(__x86_64__) && defined(__GNUC__)
    asm("" : "+x"(v));
#endif
    return v;
}

// a * b + c: in one rounding where the build has fused multiply-adds, else in two.
template <bool Fused>
inline float mulAdd(float a, float b, float c)
{
    if constexpr (Fused)
        return std::fma(a, b, c);
    else
        return rounded(a * b) + c;
}

// The AGC's state, carried from sample to sample.
struct Agc {
    float smooth, level, dc;
    int64_t hang;
    float aSmooth, aDecay, aDc, attackStep, minLevel, gain;
    int64_t hangSamples;
    bool on;

    // One magnitude in, its audio sample out; every step rounded on its own.
    // `Plain`: the AGC on and without a hang, which the hang count then never
    // leaves at 0 (the steps are the same, those of the hang left out).
    template <bool Plain = false>
    float step(float mag)
    {
        smooth += rounded((mag - smooth) * aSmooth);
        float env;
        if (Plain || on) {
            // Up at the attack's pace; down after the hang at the decay's (in selects
            // rather than branches: on noise either way is as likely).
            const bool up = smooth > level;
            const bool hold = !Plain && !up && hang > 0;
            const float attack = (attackStep <= 0 || level <= 0) ? smooth : std::min(smooth, level * attackStep);
            const float decay = level + rounded((smooth - level) * aDecay);
            level = up ? attack : hold ? level : decay;
            if (!Plain)
                hang = up ? hangSamples : hold ? hang - 1 : hang;
            // Limited, so that the moment a carrier appears above a level still low it
            // cannot kick the loops that follow.
            env = std::min(mag / std::max(level, minLevel), kMostGain);
        } else {
            env = rounded(mag * gain);
        }
        dc += rounded((env - dc) * aDc);
        return env - dc;
    }
    bool plain() const { return on && hangSamples <= 0; }
};

// What follows the carrier from one sample to the next, carried from call to call:
// however the input is cut into calls, the carrier is followed on the same samples
// and its turning moves after the same ones.
struct Follower {
    cf phase;      // the carrier's phasor at 0 Hz, smoothed over about a bit
    cf turning;    // what turns the carrier to 0 Hz
    float turnRate; // and its step per sample
    cf step;       // the turn over two samples at that rate
    cf turned;     // the phasor's turn summed over the samples of the stretch so far
    size_t fill;   // samples of the stretch so far
    float across;  // the power across the phase on the last sample followed
};

// The carrier followed on a run of samples: each followed sample's value, the value
// turned to 0 Hz and the smoothed phasor.
struct Followed {
    const float *xRe, *xIm, *yRe, *yIm, *pRe, *pIm;
};

// The power across the phasor's phase on followed sample j: what the value turned to
// 0 Hz holds at right angles to the phasor, on the scale of its power.
template <bool Fused>
inline float acrossOne(const Followed& f, size_t j)
{
    const float p = mulAdd<Fused>(f.pRe[j], f.pRe[j], rounded(f.pIm[j] * f.pIm[j]));
    const float across = mulAdd<Fused>(-f.pIm[j], f.yRe[j], rounded(f.pRe[j] * f.yIm[j]));
    // With no carrier to turn to, half the power lies across any phase.
    const float half = mulAdd<Fused>(f.xIm[j], f.xIm[j], rounded(f.xRe[j] * f.xRe[j])) / 2;
    return p > 0 ? rounded(across * across) / p : half;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
// acrossOne<true> on followed samples 0 .. 8 * blocks - 1, eight at a time in the
// same steps (a product rounded on its own is one multiply, a fused one one fused
// multiply-add), each value written for its sample and the one after it, from q on.
// Returns how many followed samples that was.
[[gnu::target("arch=x86-64-v3")]] size_t acrossByEights(const Followed& f, size_t blocks, float* q)
{
    const __m256 zero = _mm256_setzero_ps(), halve = _mm256_set1_ps(0.5f);
    for (size_t b = 0; b < blocks; ++b) {
        const size_t j = 8 * b;
        const __m256 pr = _mm256_loadu_ps(f.pRe + j), pi = _mm256_loadu_ps(f.pIm + j);
        const __m256 yr = _mm256_loadu_ps(f.yRe + j), yi = _mm256_loadu_ps(f.yIm + j);
        const __m256 xr = _mm256_loadu_ps(f.xRe + j), xi = _mm256_loadu_ps(f.xIm + j);
        const __m256 p = _mm256_fmadd_ps(pr, pr, _mm256_mul_ps(pi, pi));
        const __m256 across = _mm256_fnmadd_ps(pi, yr, _mm256_mul_ps(pr, yi));
        const __m256 half = _mm256_mul_ps(_mm256_fmadd_ps(xi, xi, _mm256_mul_ps(xr, xr)), halve);
        const __m256 turned = _mm256_div_ps(_mm256_mul_ps(across, across), p);
        const __m256 v = _mm256_blendv_ps(half, turned, _mm256_cmp_ps(p, zero, _CMP_GT_OQ));
        // v0 v0 v1 v1 .. v7 v7
        const __m256 low = _mm256_unpacklo_ps(v, v), high = _mm256_unpackhi_ps(v, v);
        _mm256_storeu_ps(q + 2 * j, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(q + 2 * j + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    return 8 * blocks;
}
#else
inline size_t acrossByEights(const Followed&, size_t, float*) { return 0; }
#endif

// The AGC over the magnitudes, and beside it the carrier turned to 0 Hz, its phasor
// smoothed, and the power at right angles to it. The AGC goes from sample to sample;
// the carrier is followed on every second sample (its phase and the noise beside it
// change far more slowly than the samples come), and the power across its phase on
// each of those samples stands for the sample after it too. The turn left over moves
// the turning after every kTurnSamples samples. Both chains wait on the step before:
// in one loop, each runs while the other waits. The carrier's steps are spelled out
// one rounding at a time, so that what the compiler makes of the loop around them
// changes none of them. The rest is worked out after them, run by run, where it needs
// no chain.
template <bool Fused, bool Plain>
[[gnu::always_inline]] inline void detectFollowingBody(const cf* in, const float* mags, size_t n, Agc& agcState,
                                                       float aPhase, Follower& state, float* audio,
                                                       float* __restrict quadrature)
{
    constexpr size_t kPairs = kTurnSamples / 2;
    Agc agc = agcState;
    float phRe = state.phase.real(), phIm = state.phase.imag();
    float tRe = state.turning.real(), tIm = state.turning.imag();
    float turnRate = state.turnRate;
    float sRe = state.step.real(), sIm = state.step.imag();
    float turnedRe = state.turned.real(), turnedIm = state.turned.imag();
    size_t fill = state.fill;
    float lastAcross = state.across;
    float xRe[kPairs], xIm[kPairs], yRe[kPairs], yIm[kPairs], pRe[kPairs], pIm[kPairs], out[kTurnSamples];
    size_t from = 0;
    while (from < n) {
        const size_t len = std::min(n - from, kTurnSamples - fill);
        const cf* x = in + from;
        const float* m = mags + from;
        float* q = quadrature + from;
        // A call that ended on the first sample of a pair: its second comes first here.
        const size_t first = fill % 2;
        if (first != 0) {
            out[0] = agc.step<Plain>(m[0]);
            q[0] = lastAcross;
        }
        const size_t followed = (len - first + 1) / 2;
        for (size_t j = 0; j < followed; ++j) {
            const size_t i = first + 2 * j;
            const float xr = x[i].real(), xi = x[i].imag();
            // y = x * turning
            const float yr = rounded(tRe * xr) - rounded(tIm * xi);
            const float yi = rounded(tRe * xi) + rounded(tIm * xr);
            // turning *= step
            const float nextRe = mulAdd<Fused>(tRe, sRe, -rounded(sIm * tIm));
            const float nextIm = mulAdd<Fused>(tIm, sRe, rounded(sIm * tRe));
            tRe = nextRe;
            tIm = nextIm;
            // phase += (y - phase) * aPhase, and turned += phase * conj(phase before)
            const float bRe = phRe, bIm = phIm;
            phRe = mulAdd<Fused>(yr - phRe, aPhase, phRe);
            phIm = mulAdd<Fused>(yi - phIm, aPhase, phIm);
            turnedRe += mulAdd<Fused>(bRe, phRe, rounded(phIm * bIm));
            turnedIm += mulAdd<Fused>(-bIm, phRe, rounded(phIm * bRe));
            xRe[j] = xr;
            xIm[j] = xi;
            yRe[j] = yr;
            yIm[j] = yi;
            pRe[j] = phRe;
            pIm[j] = phIm;
            out[i] = agc.step<Plain>(m[i]);
            if (i + 1 < len)
                out[i + 1] = agc.step<Plain>(m[i + 1]);
        }
        // The pairs whose both samples lie in this call, eight at a time where the
        // build has the vectors for it; the rest one by one.
        const Followed f{xRe, xIm, yRe, yIm, pRe, pIm};
        size_t j = Fused ? acrossByEights(f, (len - first) / 2 / 8, q + first) : 0;
        if (j > 0)
            lastAcross = q[first + 2 * j - 1];
        for (; j < followed; ++j) {
            const size_t i = first + 2 * j;
            const float v = acrossOne<Fused>(f, j);
            q[i] = v;
            if (i + 1 < len)
                q[i + 1] = v;
            lastAcross = v;
        }
        std::copy(out, out + len, audio + from);
        from += len;
        fill += len;
        if (fill == kTurnSamples) {
            fill = 0;
            const float size = magnitude(tRe, tIm);
            tRe /= size;
            tIm /= size;
            // The phasor's turn from one followed sample to the next spans two samples.
            if (mulAdd<Fused>(turnedRe, turnedRe, rounded(turnedIm * turnedIm)) > 0) {
                turnRate = std::clamp(turnRate + kTurnFollow * std::arg(cf(turnedRe, turnedIm)) / 2, -kMostTurn, kMostTurn);
                const cf step = std::polar(1.0f, -2 * turnRate);
                sRe = step.real();
                sIm = step.imag();
            }
            turnedRe = turnedIm = 0;
        }
    }
    agcState = agc;
    state = {{phRe, phIm}, {tRe, tIm}, turnRate, {sRe, sIm}, {turnedRe, turnedIm}, fill, lastAcross};
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
// Built like the other hot loops (Simd.h): for AVX2 with FMA, and for the baseline
// (GCC's function versions; clang takes no x86-64-v3 among them).
[[gnu::target("arch=x86-64-v3")]] void detectFollowing(const cf* in, const float* mags, size_t n, Agc& agc,
                                                       float aPhase, Follower& follower, float* audio,
                                                       float* quadrature)
{
    if (agc.plain())
        detectFollowingBody<true, true>(in, mags, n, agc, aPhase, follower, audio, quadrature);
    else
        detectFollowingBody<true, false>(in, mags, n, agc, aPhase, follower, audio, quadrature);
}
[[gnu::target("default")]]
#endif
void detectFollowing(const cf* in, const float* mags, size_t n, Agc& agc, float aPhase, Follower& follower,
                     float* audio, float* quadrature)
{
    if (agc.plain())
        detectFollowingBody<false, true>(in, mags, n, agc, aPhase, follower, audio, quadrature);
    else
        detectFollowingBody<false, false>(in, mags, n, agc, aPhase, follower, audio, quadrature);
}
} // namespace

AmDetector::AmDetector(double fs, const DemodSettings& s) : agcOn_(s.agcOn)
{
    aSmooth_ = static_cast<float>(1 - std::exp(-1.0 / (fs * kSmoothSeconds)));
    const double decayMs = s.decay > 0 ? s.decay : 1;
    aDecay_ = static_cast<float>(1 - std::exp(-1.0 / (fs * decayMs / 1000)));
    hangSamples_ = s.agcHang ? static_cast<int64_t>(fs * decayMs / 1000) : 0;
    aDc_ = static_cast<float>(1 - std::exp(-1.0 / (fs * kDcSeconds)));
    // Smoothed over the samples the carrier is followed on: every second one.
    aPhase_ = static_cast<float>(1 - std::exp(-2.0 / (fs * kPhaseSeconds)));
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
        step_ = std::polar(1.0f, -2 * turnRate_);
        turned_ = {};
        fill_ = 0;
        across_ = 0;
    }
    // The magnitudes go where the envelope is wanted, else straight into the audio,
    // which the AGC then turns each into its audio sample.
    float* mags = envelope ? envelope : audio;
    magnitudes(in, mags, n);
    // The state in locals over the loops: the stores to the output, which might alias
    // members, would otherwise put a store and a load on every sample's chain.
    Agc agc{smooth_, level_, dc_, hang_, aSmooth_, aDecay_, aDc_, attackStep_, minLevel_, gain_, hangSamples_, agcOn_};
    if (quadrature) {
        // The carrier is turned to 0 Hz first (a receiver's frequency error and drift
        // leave it off, and the tuner only centres it when a burst begins), so that
        // the smoothed phasor neither lags it nor turns with the audio; the turn left
        // over moves the turning for the next samples.
        Follower follower{phase_, turning_, turnRate_, step_, turned_, fill_, across_};
        detectFollowing(in, mags, n, agc, aPhase_, follower, audio, quadrature);
        phase_ = follower.phase;
        turning_ = follower.turning;
        turnRate_ = follower.turnRate;
        step_ = follower.step;
        turned_ = follower.turned;
        fill_ = follower.fill;
        across_ = follower.across;
    } else {
        for (size_t i = 0; i < n; ++i)
            audio[i] = agc.step(mags[i]);
    }
    smooth_ = agc.smooth;
    level_ = agc.level;
    dc_ = agc.dc;
    hang_ = agc.hang;
    // A state no longer finite (values beyond any the reader lets through): start
    // afresh from the next samples.
    if (!std::isfinite(level_ + smooth_ + dc_ + phase_.real() + phase_.imag() + turnRate_ + turning_.real() +
                          turned_.real() + turned_.imag() + across_))
        fresh_ = true;
}

} // namespace acars
