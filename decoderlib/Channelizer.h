#pragma once
// Shared channelizer: one large forward FFT per block of the wide-band input
// (overlap-save), then for each channel a small inverse FFT over the bins around
// it, shaped by the IF filter. Every channel comes out decimated to about 40 kS/s,
// mixed to 0 Hz exactly (the part of the offset finer than one bin is removed by a
// phase ramp at the low rate), so any centre frequency and sample rate work.
#include <complex>
#include <cstdint>
#include <vector>

#include "SampleReader.h"

namespace acars {

class Channelizer {
public:
    Channelizer(double sampleRate, const std::vector<double>& offsetsHz, double ifHalfWidthHz);
    ~Channelizer();
    Channelizer(const Channelizer&) = delete;
    Channelizer& operator=(const Channelizer&) = delete;

    double outputRate() const { return sampleRate_ / decim_; }
    size_t blockSize() const { return hop_; }        // input samples per process() call
    size_t outputPerBlock() const { return hop_ / decim_; }
    int decimation() const { return decim_; }

    // Takes exactly blockSize() new samples whose first has global index firstSample;
    // appends outputPerBlock() samples to out[channel].
    void process(const cf* in, int64_t firstSample, std::vector<std::vector<cf>>& out);

private:
    double sampleRate_;
    int decim_ = 1;
    size_t n_ = 0, nc_ = 0, hop_ = 0, overlap_ = 0;
    struct Chan { double offsetHz; long bin; };
    std::vector<Chan> chans_;
    std::vector<std::complex<float>> mask_; // nc_ bins, index 0 = DC, with the delay ramp
    cf* time_ = nullptr;
    cf* freq_ = nullptr;
    cf* small_ = nullptr;
    cf* smallOut_ = nullptr;
    void* fwd_ = nullptr;
    void* inv_ = nullptr;
};

} // namespace acars
