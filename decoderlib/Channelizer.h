#pragma once
// Shared channelizer: one large forward FFT per block of the wide-band input
// (overlap-save), then for each channel a small inverse FFT over the bins around
// it, weighted by the IF filter. The filter is a short windowed FIR designed at
// the channel rate, so the overlap needed is exact and small (one eighth of the
// block). Every channel comes out decimated by an integer D to a rate just above
// 38,400 S/s, mixed to 0 Hz exactly (the part of the offset finer than one bin is
// removed by a phase ramp at the low rate, continuous from block to block), so any
// centre frequency and sample rate work. A recording below 38,400 S/s is
// interpolated by an integer U instead: its spectrum stands U times over a
// channel's inverse FFT (the input zero-stuffed), and each channel's filter holds
// one turn of the band, the stop band reached at the channel's seam (the band's
// edge, or past it for a channel near the edge, whose burst then comes out whole
// with what of it lies folded over at the other edge: ChannelReach.h), taking
// ChannelReach::kBandEdgeHz on either side for its transition, so the band's
// copies are stopped and the channel chain runs at its one rate whatever the
// recording's. FFT plans
// come from the library's one store (Fft.h), shared by every channelizer of the
// process.
#include <complex>
#include <cstdint>
#include <vector>

#include "Fft.h"
#include "SampleReader.h"

namespace acars {

class Channelizer {
public:
    Channelizer(double sampleRate, const std::vector<double>& offsetsHz, double ifHalfWidthHz);
    Channelizer(const Channelizer&) = delete;
    Channelizer& operator=(const Channelizer&) = delete;

    double outputRate() const { return sampleRate_ * static_cast<double>(interp_) / static_cast<double>(decim_); }
    size_t blockSize() const { return hop_; }        // input samples per block
    size_t outputPerBlock() const { return hop_ * interp_ / decim_; }
    int decimation() const { return static_cast<int>(decim_); }     // D (1 when interpolating)
    int interpolation() const { return static_cast<int>(interp_); } // U (1 when decimating)
    // Output sample m of a channel is the filtered input at sample (m - outputLead()) * D / U
    // counted from the first sample fed.
    size_t outputLead() const { return taps_ / 2; }
    // That input sample, rounded down.
    int64_t inputSample(int64_t m) const;
    // The output sample standing for input sample s (the first one, rounded down).
    int64_t outputSample(int64_t s) const;
    size_t fftSize() const { return n_; }
    // The power gain of channel `channel`'s filter at `bins` frequencies spread
    // evenly over the channel rate, k * outputRate() / bins from the channel
    // frequency (k from bins / 2 on standing for the frequencies below it), as a
    // share of its gain in the pass band.
    std::vector<float> powerResponse(size_t channel, size_t bins) const;

    // Where the caller writes the next blockSize() input samples (then calls run()).
    cf* input() { return time_.data() + overlap_; }
    // A constant taken out of the input (a receiver's DC offset): it lies wholly in
    // the spectrum's bin at 0 Hz, so it costs nothing per sample. Before the first
    // block, the silence in front of the input is set to it as well.
    void setDcOffset(std::complex<double> dc);
    // The mean of the last block's FFT window (its samples and the overlap before
    // them), before the offset came off.
    std::complex<double> windowMean() const { return windowMean_; }
    // Filters the block written through input(), whose first sample has global index
    // firstSample; appends outputPerBlock() samples to out[channel].
    void run(int64_t firstSample, std::vector<std::vector<cf>>& out);
    // Same, copying the block from in first.
    void process(const cf* in, int64_t firstSample, std::vector<std::vector<cf>>& out);

private:
    double sampleRate_;
    size_t decim_ = 1, interp_ = 1;
    size_t n_ = 0, nc_ = 0, hop_ = 0, overlap_ = 0, taps_ = 0;
    struct Chan {
        double offsetHz;
        long bin;
        double step;          // the fine mixing's turn per output sample, in cycles
        std::vector<cf> ramp; // the fine mixing over one block's output, from phase 0
        std::vector<cf> mask; // interpolating: the channel's own filter (else mask_)
    };
    std::vector<cf> bandMask(double binOffsetHz, double seamHz, double ifHalfWidthHz) const;
    std::vector<Chan> chans_;
    std::complex<double> dc_{0, 0}, windowMean_{0, 0};
    bool ran_ = false;
    std::vector<cf> mask_; // nc_ bins, index 0 = DC, the FIR's response over 1/N
    FftBuffer time_, freq_, small_, smallOut_;
    FftPlan fwd_, inv_;
};

} // namespace acars
