#include "Channelizer.h"

#include "ChannelReach.h"
#include "FilterDesign.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace acars {
namespace {

// a / b rounded down (b > 0), for a of either sign.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Twice what the demodulator wants (8 samples a bit): the channel is wide enough
// for a carrier well off its nominal frequency, and the demodulator halves the rate
// once it has found the carrier.
constexpr double kMinOutputRate = 38400;
constexpr size_t kSmallFft = 512;        // bins per channel at low rates
constexpr size_t kTaps = 33;             // IF filter length at the channel rate
constexpr double kKaiserBeta = 4.5;      // about 50 dB stop band
constexpr double kTransition = 0.0914;   // its transition width, share of the channel rate
constexpr size_t kLowRateFft = 1024;     // input samples per block when interpolating
constexpr size_t kMostInterpolation = 64;

// Bins per channel from a decimation of 16 up: a fixed size, never one timed at the
// start, for the block length shapes the rounding of every sample (a size chosen by
// how busy the machine was gave another decoding of a block at the edge). With
// FFTW's estimated plans, of all sizes from 300 to 1000 with factors 2, 3 and 5, 320
// cost least or nearly so per input sample (the forward FFT and 8 channels' inverse
// ones) at decimations of 25-150, and 384 at 250 (10 MS/s).
size_t channelBins(size_t decim)
{
    if (decim < 16)
        return kSmallFft;
    return decim < 200 ? 320 : 384;
}

bool smooth(size_t v)
{
    for (size_t p : {2u, 3u, 5u})
        while (v % p == 0)
            v /= p;
    return v == 1;
}

bool powerOfTwo(size_t v) { return (v & (v - 1)) == 0; }

// The largest decimation that keeps the channel rate at or above the minimum and
// gives FFT sizes FFTW handles fast (products of 2, 3 and 5; with FFTW's estimated
// plans, sizes holding a factor 3 or 5 run markedly faster than powers of two).
size_t pickDecimation(double sampleRate)
{
    const size_t most = static_cast<size_t>(std::max(1.0, std::floor(sampleRate / kMinOutputRate)));
    const size_t least = std::max<size_t>(1, most * 9 / 10);
    size_t best = 0;
    for (size_t d = most; d >= least && d > 0; --d) {
        if (!smooth(d))
            continue;
        if (best == 0)
            best = d;
        if (!powerOfTwo(d) || d < 16) {
            best = d;
            break;
        }
    }
    return best ? best : 1;
}

QORV_HOT_LOOP void multiply(const cf* a, const cf* b, cf* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

QORV_HOT_LOOP void multiplyScaled(const cf* a, const cf* b, cf scale, cf* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] * b[i] * scale;
}

} // namespace

Channelizer::Channelizer(double sampleRate, const std::vector<double>& offsetsHz, double ifHalfWidthHz)
    : sampleRate_(sampleRate)
{
    if (sampleRate >= kMinOutputRate) {
        decim_ = pickDecimation(sampleRate);
        nc_ = channelBins(decim_);
        taps_ = kTaps;
        n_ = nc_ * decim_;
        overlap_ = (taps_ - 1) * decim_;
    } else {
        // The filter's transition (kTransition * (kTaps - 1) * rate / (taps - 1) for a
        // Kaiser design of this stop band) fits in kBandEdgeHz beside the seam.
        interp_ = static_cast<size_t>(
            std::clamp(std::ceil(kMinOutputRate / sampleRate), 2.0, static_cast<double>(kMostInterpolation)));
        overlap_ = static_cast<size_t>(
            std::ceil(kTransition * (kTaps - 1) * sampleRate / ChannelReach::kBandEdgeHz));
        overlap_ = std::max<size_t>(overlap_ + (overlap_ * interp_) % 2, 2);
        taps_ = overlap_ * interp_ + 1;
        n_ = kLowRateFft;
        while (n_ < 8 * overlap_)
            n_ *= 2;
        nc_ = n_ * interp_;
    }
    hop_ = n_ - overlap_;
    const double binHz = sampleRate / static_cast<double>(n_);
    const size_t keep = nc_ - (taps_ - 1);
    for (double off : offsetsHz) {
        Chan ch{off, std::lround(off / binHz), 0, {}, {}};
        // The rest of the mixing, finer than one bin, sample by sample within a block.
        ch.step = static_cast<double>(decim_) / static_cast<double>(interp_) *
                  (off / sampleRate - static_cast<double>(ch.bin) / static_cast<double>(n_));
        ch.ramp.resize(keep);
        for (size_t j = 0; j < keep; ++j) {
            const double cyc = ch.step * static_cast<double>(j);
            const std::complex<double> r = std::polar(1.0, -2 * M_PI * (cyc - std::floor(cyc)));
            ch.ramp[j] = cf(static_cast<float>(r.real()), static_cast<float>(r.imag()));
        }
        if (interp_ > 1)
            ch.mask = bandMask(static_cast<double>(ch.bin) * binHz, std::round(off) + channelReach(off, sampleRate).seamHz,
                               ifHalfWidthHz);
        chans_.push_back(std::move(ch));
    }

    if (interp_ == 1) {
        // IF filter: Kaiser-windowed low-pass at the channel rate, flat to ifHalfWidth,
        // centred on output sample 0 (zero phase), scaled by 1/N for the inverse FFT.
        const double rate = outputRate();
        const double cutoff = std::min(ifHalfWidthHz + kTransition * rate / 2, 0.5 * rate);
        const int half = static_cast<int>(taps_ / 2);
        const std::vector<double> h = kaiserLowPass(half, cutoff / rate, kKaiserBeta);
        mask_.resize(nc_);
        for (size_t k = 0; k < nc_; ++k) {
            std::complex<double> acc = 0;
            for (int i = -half; i <= half; ++i)
                acc += h[static_cast<size_t>(i + half)] *
                       std::polar(1.0, -2 * M_PI * static_cast<double>(k) * i / static_cast<double>(nc_));
            acc /= static_cast<double>(n_);
            mask_[k] = cf(static_cast<float>(acc.real()), static_cast<float>(acc.imag()));
        }
    }

    fwd_ = FftPlans::instance().plan(n_, FftDirection::Forward);
    inv_ = FftPlans::instance().plan(nc_, FftDirection::Backward);
    time_ = FftBuffer(n_);
    freq_ = FftBuffer(n_);
    small_ = FftBuffer(nc_);
    smallOut_ = FftBuffer(nc_);
}

std::vector<cf> Channelizer::bandMask(double binOffsetHz, double seamHz, double ifHalfWidthHz) const
{
    // Flat over the channel's IF width as far as its turn of the recording's band
    // goes, and the stop band reached at the seam, seamHz above the centre frequency,
    // and one band's width below it (beyond stand the band's copies): a low-pass
    // moved to the middle of that span. Bins of the channel's inverse FFT lie
    // binOffsetHz above the centre frequency, bin 0 first.
    const double rate = outputRate();
    const double transition = kTransition * (kTaps - 1) * rate / static_cast<double>(taps_ - 1);
    double high = std::min(ifHalfWidthHz, seamHz - binOffsetHz - transition);
    double low = std::max(-ifHalfWidthHz, seamHz - sampleRate_ - binOffsetHz + transition);
    if (high < low)
        low = high = (low + high) / 2;
    const double middle = (low + high) / 2;
    const double cutoff = std::min((high - low) / 2 + transition / 2, 0.5 * rate);
    const int half = static_cast<int>(taps_ / 2);
    const std::vector<double> h = kaiserLowPass(half, cutoff / rate, kKaiserBeta);
    FftBuffer taps(nc_), spectrum(nc_);
    for (int i = -half; i <= half; ++i) {
        const std::complex<double> t =
            h[static_cast<size_t>(i + half)] * std::polar(1.0, 2 * M_PI * middle * i / rate) / static_cast<double>(n_);
        taps[static_cast<size_t>((i + static_cast<long>(nc_)) % static_cast<long>(nc_))] =
            cf(static_cast<float>(t.real()), static_cast<float>(t.imag()));
    }
    FftPlans::instance().plan(nc_, FftDirection::Forward).run(taps.data(), spectrum.data());
    return std::vector<cf>(spectrum.data(), spectrum.data() + nc_);
}

std::vector<float> Channelizer::powerResponse(size_t channel, size_t bins) const
{
    // The filter's bins lie sampleRate_ / n_ apart, bin 0 on the channel frequency.
    const std::vector<cf>& mask = chans_[channel].mask.empty() ? mask_ : chans_[channel].mask;
    float most = 0;
    for (const cf& m : mask)
        most = std::max(most, std::norm(m));
    std::vector<float> out(bins, 0.f);
    const double step = outputRate() / static_cast<double>(bins) / (sampleRate_ / static_cast<double>(n_));
    const long nc = static_cast<long>(nc_);
    for (size_t k = 0; k < bins && most > 0; ++k) {
        const double signedBin = k < bins / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(bins);
        const long j = ((std::lround(signedBin * step) % nc) + nc) % nc;
        out[k] = std::norm(mask[static_cast<size_t>(j)]) / most;
    }
    return out;
}

int64_t Channelizer::inputSample(int64_t m) const
{
    return floorDiv((m - static_cast<int64_t>(taps_ / 2)) * static_cast<int64_t>(decim_), static_cast<int64_t>(interp_));
}

int64_t Channelizer::outputSample(int64_t s) const
{
    return floorDiv(s * static_cast<int64_t>(interp_), static_cast<int64_t>(decim_)) + static_cast<int64_t>(taps_ / 2);
}

void Channelizer::process(const cf* in, int64_t firstSample, std::vector<std::vector<cf>>& out)
{
    std::memcpy(static_cast<void*>(input()), in, hop_ * sizeof(cf));
    run(firstSample, out);
}

void Channelizer::setDcOffset(std::complex<double> dc)
{
    dc_ = dc;
    if (!ran_)
        std::fill(time_.data(), time_.data() + overlap_, cf(static_cast<float>(dc.real()), static_cast<float>(dc.imag())));
}

void Channelizer::run(int64_t firstSample, std::vector<std::vector<cf>>& out)
{
    ran_ = true;
    fwd_.run(time_.data(), freq_.data());
    const double n0 = static_cast<double>(n_);
    windowMean_ = std::complex<double>(freq_[0].real(), freq_[0].imag()) / n0;
    freq_[0] -= cf(static_cast<float>(dc_.real() * n0), static_cast<float>(dc_.imag() * n0));
    // The last overlap_ samples start the next block.
    std::memmove(static_cast<void*>(time_.data()), time_.data() + hop_, overlap_ * sizeof(cf));

    const long n = static_cast<long>(n_);
    const long half = static_cast<long>(nc_ / 2);
    const size_t lead = taps_ / 2;
    const size_t keep = nc_ - (taps_ - 1);
    const int64_t bufferStart = firstSample - static_cast<int64_t>(overlap_);
    out.resize(chans_.size());
    for (size_t c = 0; c < chans_.size(); ++c) {
        const Chan& ch = chans_[c];
        // Bins bin-half .. bin+half-1 of the big spectrum (taken round it U times when
        // interpolating), bin first, weighted by the filter.
        const cf* mask = ch.mask.empty() ? mask_.data() : ch.mask.data();
        auto take = [&](long from, size_t dst, size_t len) {
            from = ((from % n) + n) % n;
            while (len > 0) {
                const size_t run = std::min(len, static_cast<size_t>(n - from));
                multiply(freq_.data() + from, mask + dst, small_.data() + dst, run);
                dst += run;
                len -= run;
                from = 0;
            }
        };
        take(ch.bin - half, nc_ / 2, nc_ / 2);
        take(ch.bin, 0, nc_ / 2);
        inv_.run(small_.data(), smallOut_.data());
        // Output j is the input at bufferStart + j*D/U mixed by the bin frequency from the
        // buffer's start; finish the mixing to the exact offset from the recording's start.
        const long double cycles0 = static_cast<long double>(ch.offsetHz) * static_cast<long double>(bufferStart) /
                                    static_cast<long double>(sampleRate_);
        const double cyc = static_cast<double>(cycles0 - std::floor(cycles0)) + ch.step * static_cast<double>(lead);
        const std::complex<double> start = std::polar(1.0, -2 * M_PI * (cyc - std::floor(cyc)));
        std::vector<cf>& o = out[c];
        const size_t base = o.size();
        o.resize(base + keep);
        multiplyScaled(smallOut_.data() + lead, ch.ramp.data(), cf(static_cast<float>(start.real()), static_cast<float>(start.imag())),
                       o.data() + base, keep);
    }
}

} // namespace acars
