// Synthesis of the I/Q recording: AM carriers keyed with MSK audio, plus noise,
// written block by block so that memory does not depend on the duration.
#include "AcarsGenerator.h"
#include "Random.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace acarsgen {
namespace {

// Builds a complex baseband recording of AM carriers keyed with two-tone audio, plus noise,
// clicks, a DC offset and clipping, and writes it in fixed blocks. prepareAll checks the settings,
// turns each burst into one or two PreparedBursts (a second one for a delayed second path), sorts
// them by first sample and draws the click times; renderBlock relies on both orders. renderBlock
// then fills one block: Gaussian noise seeded only by the recording seed and the block index, then
// every overlapping burst, clicks, DC and clip. Because each block depends on nothing but its
// index, writeRecording can render batches of blocks on several threads and write them in order,
// and renderSamples can reproduce any stretch of the file's samples.
constexpr double kPi = 3.14159265358979323846;
// 65536 samples; the noise seed follows the block index, so changing this size changes the noise
// of every recording.
constexpr std::int64_t kBlockSamples = 1 << 16;
constexpr double kFallSec = 0.0005;   // carrier fall (its rise is the burst's keyUpSec)
constexpr double kTailSec = 0.5;      // silence after the last burst when no duration is given

using cplx = std::complex<double>;

// Everything about one burst that the block loop needs.
struct PreparedBurst {
    // One value per transmitted bit, drawn by burstBits from a seed made from the burst's index.
    std::vector<std::uint8_t> bits;
    std::vector<std::uint8_t> sameAsPrevious; // 1: 2400 Hz bit, 0: 1200 Hz bit
    std::vector<std::uint8_t> oddHalfCycles;  // parity of the half cycles before each bit
    double startSec = 0;       // time of the first bit
    double lengthSec = 0;
    // Half-open range [firstSample, endSample) at the true sample rate, both rounded up from the
    // first bit's time and the burst's end.
    std::int64_t firstSample = 0, endSample = 0;
    double amplitude = 0, modulationIndex = 0;
    double carrierHz = 0, carrierPhase = 0, audioPhase = 0;
    double bitRate = kBitRate;  // with the modem clock's error; the tones follow it
    double rampDb = 0, rampFromSec = 0, rampToSec = 0; // level ramp, from the first bit
    double riseSec = 0;        // carrier rise from the first bit
    double driftHzPerSec = 0;
    // Fading: steady + scattered * (the sum of the paths at fadeHz[m] from fadePhase[m]).
    bool fading = false;
    // Line-of-sight and scattered shares of the amplitude; Rayleigh fading has steady 0.
    double steady = 1, scattered = 0;
    std::vector<double> fadeHz, fadePhase;
};

// The scattered part is divided by the square root of this count, so its mean power stays 1/(K+1)
// whatever the count.
constexpr int kFadingPaths = 16;

// A click of impulsive noise.
struct Click {
    std::int64_t start;
    std::complex<float> value;
};

// Everything the block loop needs.
struct Prepared {
    // renderBlock stops at the first burst starting past its block, so this order must hold.
    std::vector<PreparedBurst> bursts; // by first sample
    // Built in rising time, which the lower_bound in renderBlock needs.
    std::vector<Click> clicks;         // by start; 16 bytes for every 2-8 ms of recording
    // Every click lasts this many samples.
    int clickSamples = 0;
    // Burst and click sample indexes use this rate, while the WAV header carries the nominal rate.
    double rate = 0;                   // the true sample rate
};

// For example 2,400,000 S/s with +10 ppm gives 2,400,024 S/s.
double trueRate(const RecordingSpec& spec) { return spec.sampleRate * (1.0 + spec.rateErrorPpm * 1e-6); }

// The amplitude's factor at tau seconds into the burst from its level ramp.
double rampGain(const PreparedBurst& p, double tau)
{
    if (p.rampDb == 0)
        return 1.0;
    // Share of the dB ramp reached: 0 up to rampFromSec, 1 from rampToSec, linear between; equal
    // ends give a step without dividing by zero.
    double share;
    if (tau <= p.rampFromSec)
        share = 0;
    else if (tau >= p.rampToSec)
        share = 1;
    else
        share = (tau - p.rampFromSec) / (p.rampToSec - p.rampFromSec);
    // Interpolates in dB, so a −6 dB ramp at its midpoint gives 10^(−3/20) ≈ 0.708.
    return std::pow(10.0, p.rampDb * share / 20.0);
}

// The burst's complex gain at tau seconds: level ramp and fading.
cplx gainAt(const PreparedBurst& p, double tau)
{
    const double ramp = rampGain(p, tau);
    if (!p.fading)
        return ramp;
    // Sum of unit phasors each turning at its own Doppler frequency; with Rayleigh fading K is 0,
    // so steady is 0 and scattered is sqrt(1/16) = 0.25.
    cplx sum = 0;
    for (std::size_t m = 0; m < p.fadeHz.size(); ++m)
        sum += std::polar(1.0, 2 * kPi * p.fadeHz[m] * tau + p.fadePhase[m]);
    return ramp * (p.steady + p.scattered * sum);
}

// The burst as it arrives over its first path or, with `second`, over the second.
PreparedBurst prepare(const Burst& b, std::size_t index, const RecordingSpec& spec, double noisePower, bool second)
{
    const double rate = trueRate(spec);
    PreparedBurst p;
    // Both paths of one burst use the same index, so the second path carries exactly the same
    // bits.
    p.bits = burstBits(b, splitMix64(spec.seed + 0x1000 * (index + 1)));
    p.sameAsPrevious.resize(p.bits.size());
    p.oddHalfCycles.resize(p.bits.size());
    // Starting from 1, a leading 1 bit counts as unchanged and gets the high tone; bits 1,0,0,1
    // give sameAsPrevious 1,0,1,0 and oddHalfCycles 0,0,1,1.
    std::uint8_t previous = 1;
    std::uint8_t odd = 0;
    // The high tone finishes whole cycles per bit and the low tone half a cycle, so each bit's
    // starting audio phase is audioPhase plus π times this parity; addBurst restarts each bit from
    // it exactly.
    for (std::size_t k = 0; k < p.bits.size(); ++k) {
        p.oddHalfCycles[k] = odd;
        p.sameAsPrevious[k] = p.bits[k] == previous ? 1 : 0;
        if (!p.sameAsPrevious[k])
            odd ^= 1; // 1200 Hz: half a cycle per bit
        previous = p.bits[k];
    }
    // The second path arrives secondPathDelayUs later; its sample range is shifted with it.
    p.startSec = b.timeSec + (second ? b.path.secondPathDelayUs * 1e-6 : 0.0);
    // Modem clock error scales the bit rate and so both tones, which addBurst derives from it.
    p.bitRate = kBitRate * (1.0 + b.clockErrorPpm * 1e-6);
    p.lengthSec = static_cast<double>(p.bits.size()) / p.bitRate;
    p.firstSample = static_cast<std::int64_t>(std::ceil(p.startSec * rate));
    p.endSample = static_cast<std::int64_t>(std::ceil((p.startSec + p.lengthSec) * rate));
    // Chosen so that amplitude squared over the noise density (noisePower/rate) equals C/N0: noise
    // −30 dBFS, C/N0 50 dB-Hz and 1 MS/s give amplitude sqrt(0.001·1e5/1e6) = 0.01. noisePower
    // comes from noiseDbfs even with noise off, so burst levels do not depend on that switch.
    p.amplitude = std::sqrt(noisePower * std::pow(10.0, b.cn0DbHz / 10.0) / rate);
    p.modulationIndex = b.modulationIndex;
    // Baseband offset of the carrier from the recording's centre frequency.
    p.carrierHz = b.channelMHz * 1e6 + b.frequencyOffsetHz - spec.centreHz;
    p.carrierPhase = b.carrierPhaseRad;
    if (second) {
        p.amplitude *= std::pow(10.0, b.path.secondPathDb / 20.0);
        p.carrierPhase += b.path.secondPathPhaseRad;
    }
    p.driftHzPerSec = b.path.driftHzPerSec;
    if (b.path.fading != Fading::None) {
        p.fading = true;
        // Rician K as a power ratio; any fading other than Rician uses K = 0.
        const double k = b.path.fading == Fading::Rician ? std::pow(10.0, b.path.ricianKDb / 10.0) : 0.0;
        p.steady = std::sqrt(k / (k + 1));
        p.scattered = std::sqrt(1 / (k + 1) / kFadingPaths);
        // Arrival angles spread evenly around the aircraft, each turned at random.
        Random r(splitMix64(spec.seed ^ (0xFADE0000ull + 2 * index + (second ? 1 : 0))));
        for (int m = 0; m < kFadingPaths; ++m) {
            // One arrival angle inside each of kFadingPaths equal sectors, jittered within its
            // sector.
            const double angle = 2 * kPi * (m + r.uniform()) / kFadingPaths;
            p.fadeHz.push_back(b.path.dopplerHz * std::cos(angle));
            p.fadePhase.push_back(2 * kPi * r.uniform());
        }
    }
    p.audioPhase = b.audioPhaseRad;
    p.riseSec = b.keyUpSec;
    p.rampDb = b.levelRampDb;
    // levelRampFrom and levelRampTo are fractions of the burst's length.
    p.rampFromSec = b.levelRampFrom * p.lengthSec;
    p.rampToSec = b.levelRampTo * p.lengthSec;
    return p;
}

// The carrier's rise over riseSec from the first bit and its fall over the last kFallSec.
double envelope(double tau, double length, double riseSec)
{
    // rise and fall run from 0 to 1 over their edges; the smaller decides, so a burst shorter than
    // both edges never reaches full level.
    const double rise = std::min(tau / riseSec, 1.0);
    const double fall = std::min((length - tau) / kFallSec, 1.0);
    const double edge = std::min(rise, fall);
    if (edge >= 1)
        return 1.0;
    if (edge <= 0)
        return 0.0;
    // Raised-cosine edge: an edge share of 0.5 gives 0.5, 0.25 gives about 0.146.
    return 0.5 * (1.0 - std::cos(kPi * edge));
}

// Adds the burst's samples that fall in [blockStart, blockStart + out.size()).
void addBurst(const PreparedBurst& p, std::int64_t blockStart, std::int64_t blockEnd, double fs,
              std::complex<float>* out)
{
    // Only the overlap of the block and the burst's sample range is rendered.
    const std::int64_t from = std::max(blockStart, p.firstSample);
    const std::int64_t to = std::min(blockEnd, p.endSample);
    const double high = p.bitRate, low = p.bitRate / 2;  // 2400 and 1200 Hz on a true clock
    // Per-sample rotators: multiplying the phasors each sample replaces a polar call per sample.
    const cplx rotHigh = std::polar(1.0, 2 * kPi * high / fs);
    const cplx rotLow = std::polar(1.0, 2 * kPi * low / fs);
    cplx rotCarrier = std::polar(1.0, 2 * kPi * p.carrierHz / fs);
    std::int64_t n = from;
    while (n < to) {
        const double tau = static_cast<double>(n) / fs - p.startSec;
        // Clamped to the bit list because rounding can put the first sample a hair before the
        // first bit or the last one past the last bit.
        auto k = static_cast<std::size_t>(std::max(0.0, std::floor(tau * p.bitRate)));
        k = std::min(k, p.bits.size() - 1);
        // Last sample of this bit, then continue with the next bit's exact phase.
        auto segmentEnd = static_cast<std::int64_t>(std::ceil((p.startSec + static_cast<double>(k + 1) / p.bitRate) * fs));
        // At least one sample per segment keeps the loop moving; never past the block's or burst's
        // end.
        segmentEnd = std::clamp<std::int64_t>(segmentEnd, n + 1, to);
        const double toneHz = p.sameAsPrevious[k] ? high : low;
        const double bitPhase = p.audioPhase + kPi * p.oddHalfCycles[k];
        // Audio phase computed exactly at the segment's first sample, so rotator rounding error
        // cannot build up over the burst.
        cplx audio = std::polar(1.0, bitPhase + 2 * kPi * toneHz * (tau - static_cast<double>(k) / p.bitRate));
        const cplx audioRot = p.sameAsPrevious[k] ? rotHigh : rotLow;
        const double segmentSec = static_cast<double>(segmentEnd - n) / fs;
        // A drifting carrier: its phase at the bit's start exactly, its frequency at the bit's middle.
        cplx carrier = std::polar(1.0, p.carrierPhase + 2 * kPi * (p.carrierHz + 0.5 * p.driftHzPerSec * tau) * tau);
        if (p.driftHzPerSec != 0)
            rotCarrier = std::polar(1.0, 2 * kPi * (p.carrierHz + p.driftHzPerSec * (tau + segmentSec / 2)) / fs);
        // The envelope is only evaluated in segments that touch the rise or the fall.
        const bool ramp = tau < p.riseSec || tau + segmentSec > p.lengthSec - kFallSec;
        // The level ramp and the fading, linear within one bit.
        const cplx gainFrom = gainAt(p, tau);
        // Two gainAt calls per bit instead of one per sample; the gain in between is interpolated
        // linearly.
        const cplx gainSlope = (gainAt(p, tau + segmentSec) - gainFrom) / static_cast<double>(segmentEnd - n);
        for (const std::int64_t segmentStart = n; n < segmentEnd; ++n) {
            // AM: audio.imag() is the sine of the audio phase, so the level swings between 1 − m
            // and 1 + m times the amplitude.
            double a = p.amplitude * (1.0 + p.modulationIndex * audio.imag());
            if (ramp)
                a *= envelope(static_cast<double>(n) / fs - p.startSec, p.lengthSec, p.riseSec);
            const cplx s = a * (gainFrom + gainSlope * static_cast<double>(n - segmentStart)) * carrier;
            // Added, not stored: the noise and other bursts are already in the block.
            out[n - blockStart] += std::complex<float>(static_cast<float>(s.real()), static_cast<float>(s.imag()));
            audio *= audioRot;
            carrier *= rotCarrier;
        }
    }
}

std::vector<std::uint8_t> wavHeader(const RecordingSpec& spec, std::uint64_t dataBytes)
{
    const int bits = bitsPerSample(spec.format);
    const auto rate = static_cast<std::uint32_t>(std::llround(spec.sampleRate));
    const auto blockAlign = static_cast<std::uint32_t>(2 * bits / 8);
    std::vector<std::uint8_t> h(44, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::memcpy(&h[0], "RIFF", 4);
    put(4, static_cast<std::uint32_t>(36 + dataBytes), 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, spec.format == SampleFormat::F32 ? 3 : 1, 2); // IEEE float or PCM
    put(22, 2, 2);
    put(24, rate, 4);
    put(28, rate * blockAlign, 4);
    put(32, blockAlign, 2);
    put(34, static_cast<std::uint32_t>(bits), 2);
    std::memcpy(&h[36], "data", 4);
    put(40, static_cast<std::uint32_t>(dataBytes), 4);
    return h;
}

// Converts one block to the file's sample format; returns the number of clipped values.
std::uint64_t convert(const std::complex<float>* in, std::size_t count, SampleFormat format, std::uint8_t* out)
{
    std::uint64_t clipped = 0;
    // Rounds to the nearest integer and saturates to [lo, hi], counting each saturated value.
    auto scaled = [&](float x, double scale, double lo, double hi) {
        const double v = std::nearbyint(static_cast<double>(x) * scale);
        if (v < lo || v > hi) {
            ++clipped;
            return v < lo ? lo : hi;
        }
        return v;
    };
    const float* v = reinterpret_cast<const float*>(in);
    const std::size_t values = 2 * count;
    switch (format) {
    case SampleFormat::U8:
        for (std::size_t i = 0; i < values; ++i)
            out[i] = static_cast<std::uint8_t>(128 + static_cast<int>(scaled(v[i], 127.0, -128, 127)));
        break;
    case SampleFormat::S16:
        for (std::size_t i = 0; i < values; ++i) {
            // Two bytes, least significant first.
            const auto s = static_cast<std::int16_t>(scaled(v[i], 32767.0, -32768, 32767));
            out[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
        }
        break;
    case SampleFormat::S24:
        for (std::size_t i = 0; i < values; ++i) {
            // Three bytes, least significant first.
            const auto s = static_cast<std::int32_t>(scaled(v[i], 8388607.0, -8388608, 8388607));
            out[3 * i] = static_cast<std::uint8_t>(s & 0xFF);
            out[3 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
            out[3 * i + 2] = static_cast<std::uint8_t>((s >> 16) & 0xFF);
        }
        break;
    case SampleFormat::F32:
        for (std::size_t i = 0; i < values; ++i) {
            if (std::fabs(v[i]) > 1.0f)
                ++clipped; // not cut: float files keep the value
            std::memcpy(out + 4 * i, &v[i], 4); // little-endian machines only
        }
        break;
    }
    return clipped;
}

// Samples of block `block` (kBlockSamples from block * kBlockSamples, fewer at the
// end): the noise, seeded by the block, plus every burst reaching into it, cut at
// the clip level; returns the number of I and Q values cut there.
std::uint64_t renderBlock(const RecordingSpec& spec, const Prepared& prepared, double noiseSigma, std::int64_t block,
                          std::int64_t totalSamples, std::complex<float>* out)
{
    // The last block stops at totalSamples and may be shorter.
    const std::int64_t start = block * kBlockSamples;
    const std::int64_t end = std::min(totalSamples, start + kBlockSamples);
    const auto count = static_cast<std::size_t>(end - start);
    if (noiseSigma > 0) {
        // Seeded only by the recording seed and block index, so any block can be rendered alone,
        // in any order or thread, with the same noise.
        Random rng(splitMix64(spec.seed) ^ splitMix64(static_cast<std::uint64_t>(block) + 0xB10C));
        for (std::size_t i = 0; i < count; ++i) {
            double a, b;
            rng.gaussianPair(a, b);
            out[i] = {static_cast<float>(a * noiseSigma), static_cast<float>(b * noiseSigma)};
        }
    } else {
        std::fill_n(out, count, std::complex<float>{});
    }
    for (const PreparedBurst& p : prepared.bursts) {
        if (p.firstSample >= end)
            break;
        if (p.endSample > start)
            addBurst(p, start, end, prepared.rate, out);
    }
    // Clicks that began before the block may reach into it.
    auto click = std::lower_bound(prepared.clicks.begin(), prepared.clicks.end(), start - prepared.clickSamples,
                                  [](const Click& c, std::int64_t at) { return c.start < at; });
    for (; click != prepared.clicks.end() && click->start < end; ++click)
        for (std::int64_t n = std::max(start, click->start); n < std::min(end, click->start + prepared.clickSamples); ++n)
            out[n - start] += click->value;
    // DC is added after signal and noise, so it is clipped with them.
    if (spec.dcOffsetI != 0 || spec.dcOffsetQ != 0) {
        const std::complex<float> dc(static_cast<float>(spec.dcOffsetI), static_cast<float>(spec.dcOffsetQ));
        for (std::size_t i = 0; i < count; ++i)
            out[i] += dc;
    }
    std::uint64_t cut = 0;
    if (spec.clipLevel > 0) {
        const auto level = static_cast<float>(spec.clipLevel);
        float* v = reinterpret_cast<float*>(out);
        for (std::size_t i = 0; i < 2 * count; ++i)
            if (std::fabs(v[i]) > level) {
                v[i] = std::copysign(level, v[i]);
                ++cut;
            }
    }
    return cut;
}

// Checks the recording settings and the bursts and prepares them (sorted by start); the
// recording's length in samples.
bool prepareAll(const RecordingSpec& spec, const std::vector<Burst>& bursts, Prepared* prepared,
                std::int64_t* totalSamples, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };
    // Written as negated ranges so a NaN setting fails too.
    if (!(spec.sampleRate >= 1000.0 && spec.sampleRate < 4.0e9))
        return fail("sample rate must lie between 1 kS/s and 4 GS/s");
    if (!(spec.durationSec >= 0.0) || !std::isfinite(spec.durationSec))
        return fail("duration must not be negative");
    // −30 dBFS gives 0.001; the finiteness check catches NaN and overflow.
    const double noisePower = std::pow(10.0, spec.noiseDbfs / 10.0);
    if (!std::isfinite(noisePower))
        return fail("noise level out of range");
    if (!(std::fabs(spec.dcOffsetI) <= 1.0 && std::fabs(spec.dcOffsetQ) <= 1.0))
        return fail("DC offset must lie within full scale");
    if (!(spec.clipLevel >= 0 && spec.clipLevel <= 1))
        return fail("clip level must lie within full scale");
    if (!(std::fabs(spec.rateErrorPpm) < 1e5))
        return fail("sample rate error must lie within 100,000 ppm");
    if (spec.clicks.samples < 0 || spec.clicks.samples > 100000 ||
        (spec.clicks.samples > 0 && !(spec.clicks.minGapSec > 0 && spec.clicks.maxGapSec >= spec.clicks.minGapSec &&
                                    spec.clicks.maxGapSec < 1e4 && std::fabs(spec.clicks.db) <= 200)))
        return fail("clicks need 0 to 100,000 samples, a gap above 0 (the longest not below the shortest) "
                    "and a level within 200 dB");
    const double rate = trueRate(spec);
    // End of the latest burst, used only when no duration is given.
    double lastEnd = 0;
    prepared->bursts.clear();
    prepared->bursts.reserve(bursts.size());
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        const Burst& b = bursts[i];
        if (std::string why = checkBurst(b); !why.empty())
            return fail("burst " + std::to_string(i + 1) + ": " + why);
        const double offset = b.channelMHz * 1e6 + b.frequencyOffsetHz - spec.centreHz;
        // The carrier within the band (to the hertz, so that a channel frequency no
        // double holds exactly fares alike on either side of the centre); what of
        // its audio lies beyond the band's edge folds over to the other edge, as a
        // receiver without an anti-alias filter there would record it.
        if (std::fabs(std::round(offset)) > spec.sampleRate / 2)
            return fail("burst " + std::to_string(i + 1) + ": its carrier lies outside the recorded band");
        if (!std::isfinite(b.cn0DbHz))
            return fail("burst " + std::to_string(i + 1) + ": C/N0 must be finite");
        // Each burst yields one PreparedBurst, two with a second path.
        prepared->bursts.push_back(prepare(b, i, spec, noisePower, false));
        if (b.path.secondPath)
            prepared->bursts.push_back(prepare(b, i, spec, noisePower, true));
        // The second path's delay extends the burst's end.
        lastEnd = std::max(lastEnd, b.timeSec + burstDurationSec(b) + (b.path.secondPath ? b.path.secondPathDelayUs * 1e-6 : 0.0));
    }
    // renderBlock's early break relies on this order.
    std::sort(prepared->bursts.begin(), prepared->bursts.end(),
              [](const PreparedBurst& a, const PreparedBurst& b) { return a.firstSample < b.firstSample; });
    // The duration is given, or else the latest burst's end plus kTailSec; samples are counted at
    // the true rate.
    const double duration = spec.durationSec > 0 ? spec.durationSec : lastEnd + kTailSec;
    *totalSamples = static_cast<std::int64_t>(std::llround(duration * rate));
    prepared->rate = rate;
    prepared->clickSamples = spec.clicks.samples;
    prepared->clicks.clear();
    if (spec.clicks.samples > 0) {
        Random r(splitMix64(spec.seed ^ 0xC11C4ull));
        const double amplitude = std::sqrt(noisePower * std::pow(10.0, spec.clicks.db / 10.0));
        // Each gap is drawn uniformly between the shortest and longest; the shortest is above 0,
        // so t grows and the loop ends at the recording's end, leaving clicks sorted by start.
        for (double t = spec.clicks.minGapSec + r.uniform() * (spec.clicks.maxGapSec - spec.clicks.minGapSec);; ) {
            const auto start = static_cast<std::int64_t>(t * rate);
            if (start >= *totalSamples)
                break;
            const cplx v = std::polar(amplitude, 2 * kPi * r.uniform());
            prepared->clicks.push_back({start, {static_cast<float>(v.real()), static_cast<float>(v.imag())}});
            t += spec.clicks.minGapSec + r.uniform() * (spec.clicks.maxGapSec - spec.clicks.minGapSec);
        }
    }
    return true;
}

double noiseSigmaOf(const RecordingSpec& spec)
{
    // Per-component sigma; with noise off renderBlock fills the block with zeros instead.
    return spec.noise ? std::sqrt(std::pow(10.0, spec.noiseDbfs / 10.0) / 2) : 0.0;
}

// Closes the file on every early return from writeRecording.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

int bitsPerSample(SampleFormat format)
{
    switch (format) {
    case SampleFormat::U8: return 8;
    case SampleFormat::S16: return 16;
    case SampleFormat::S24: return 24;
    case SampleFormat::F32: return 32;
    }
    return 0;
}

// Exact, lower-case names only; format is left untouched when no name matches.
bool parseSampleFormat(const std::string& name, SampleFormat* format)
{
    static const struct {
        const char* name;
        SampleFormat format;
    } names[] = {{"u8", SampleFormat::U8}, {"s16", SampleFormat::S16}, {"s24", SampleFormat::S24}, {"f32", SampleFormat::F32}};
    for (const auto& n : names)
        if (name == n.name) {
            *format = n.format;
            return true;
        }
    return false;
}

// Raw files start with samples; WAV data follows its 44-byte header.
int dataStartByte(Container container) { return container == Container::Wav ? 44 : 0; }

bool writeRecording(const std::string& path, const RecordingSpec& spec, const std::vector<Burst>& bursts,
                    std::string* error, RecordingStats* stats)
{
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };
    Prepared prepared;
    std::int64_t totalSamples = 0;
    if (!prepareAll(spec, bursts, &prepared, &totalSamples, error))
        return false;
    // Bytes per complex sample, for example 2 × 24/8 = 6 for S24.
    const std::uint64_t bytesPerSample = 2ull * static_cast<std::uint64_t>(bitsPerSample(spec.format)) / 8;
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(totalSamples) * bytesPerSample;
    // The RIFF size field holds 36 + dataBytes in 32 bits.
    if (spec.container == Container::Wav && dataBytes > 0xFFFFFFFFull - 36)
        return fail("recording too long for a WAV file (4 GB); write a raw file");

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return fail("cannot create " + path + ": " + std::strerror(errno));
    if (spec.container == Container::Wav) {
        const auto header = wavHeader(spec, dataBytes);
        if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size())
            return fail("cannot write " + path + ": " + std::strerror(errno));
    }

    const double noiseSigma = noiseSigmaOf(spec);
    // Also the number of blocks per batch and of work buffers.
    const int threads = spec.threads > 0 ? spec.threads : std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t blockCount = (totalSamples + kBlockSamples - 1) / kBlockSamples;

    struct Work {
        std::vector<std::complex<float>> samples;
        std::vector<std::uint8_t> bytes;
        std::uint64_t clipped = 0;
        std::size_t byteCount = 0;
    };
    // One buffer set per thread, reused in every batch.
    std::vector<Work> work(static_cast<std::size_t>(threads));
    for (auto& w : work) {
        w.samples.resize(kBlockSamples);
        w.bytes.resize(kBlockSamples * bytesPerSample);
    }
    // Each call writes only its own Work; spec, prepared and noiseSigma are only read, so threads
    // share them.
    auto makeBlock = [&](std::int64_t block, Work& w) {
        const std::int64_t start = block * kBlockSamples;
        const auto count = static_cast<std::size_t>(std::min(totalSamples, start + kBlockSamples) - start);
        w.clipped = renderBlock(spec, prepared, noiseSigma, block, totalSamples, w.samples.data());
        w.clipped += convert(w.samples.data(), count, spec.format, w.bytes.data());
        w.byteCount = count * bytesPerSample;
    };

    RecordingStats result;
    result.sampleCount = static_cast<std::uint64_t>(totalSamples);
    // Each batch renders up to `threads` blocks in parallel, then writes them in block order, so
    // the file does not depend on thread timing.
    for (std::int64_t first = 0; first < blockCount; first += threads) {
        const std::int64_t n = std::min<std::int64_t>(threads, blockCount - first);
        // A single block is rendered on the calling thread without starting one.
        if (n == 1) {
            makeBlock(first, work[0]);
        } else {
            std::vector<std::thread> pool;
            for (std::int64_t t = 0; t < n; ++t)
                pool.emplace_back(makeBlock, first + t, std::ref(work[static_cast<std::size_t>(t)]));
            for (auto& th : pool)
                th.join();
        }
        for (std::int64_t t = 0; t < n; ++t) {
            Work& w = work[static_cast<std::size_t>(t)];
            if (std::fwrite(w.bytes.data(), 1, w.byteCount, file.get()) != w.byteCount)
                return fail("cannot write " + path + ": " + std::strerror(errno));
            result.clippedValues += w.clipped;
        }
    }
    // Buffered writes can fail only at the flush, so this is checked before closing.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        return fail("cannot write " + path + ": " + std::strerror(errno));
    // Released first so the deleter does not close the file a second time.
    if (std::fclose(file.release()) != 0)
        return fail("cannot close " + path + ": " + std::strerror(errno));
    // Counts the header too.
    result.byteCount = dataBytes + static_cast<std::uint64_t>(dataStartByte(spec.container));
    if (stats)
        *stats = result;
    return true;
}

bool renderSamples(const RecordingSpec& spec, const std::vector<Burst>& bursts, std::int64_t first,
                   std::size_t count, std::vector<std::complex<float>>* out, std::string* error)
{
    Prepared prepared;
    std::int64_t totalSamples = 0;
    if (!prepareAll(spec, bursts, &prepared, &totalSamples, error))
        return false;
    if (first < 0) {
        if (error)
            *error = "the first sample must not be negative";
        return false;
    }
    // Samples past the recording's end stay zero because `last` stops at totalSamples.
    out->assign(count, std::complex<float>{});
    const std::int64_t last = std::min<std::int64_t>(totalSamples, first + static_cast<std::int64_t>(count));
    std::vector<std::complex<float>> block(kBlockSamples);
    // Starts at the block holding `first` and renders whole blocks, copying only the wanted part.
    for (std::int64_t b = first / kBlockSamples; b * kBlockSamples < last; ++b) {
        renderBlock(spec, prepared, noiseSigmaOf(spec), b, totalSamples, block.data());
        const std::int64_t from = std::max(first, b * kBlockSamples);
        const std::int64_t to = std::min(last, (b + 1) * kBlockSamples);
        std::copy(block.begin() + (from - b * kBlockSamples), block.begin() + (to - b * kBlockSamples),
                  out->begin() + (from - first));
    }
    return true;
}

} // namespace acarsgen
