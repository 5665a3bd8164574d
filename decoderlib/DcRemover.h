#pragma once
// Finds a receiver's DC offset, which the channelizer then takes out of the
// wide-band input (at no cost per sample: it is the one bin at 0 Hz of each
// block's spectrum). Many receivers (8-bit ones most of all) put a steady offset
// on the centre frequency; on a channel tuned right there it would hold the
// squelch open and bend the AM envelope. The offset is the mean of the input:
// found at the start from the quietest quarter of short stretches (a burst adds
// power about the mean, even on the centre: its AM; the offset is in every one), as
// the median of their means,
// then followed slowly, over seconds, so a receiver's drift is tracked. An AM
// carrier on or near the centre is a signal, not an offset: the means of blocks
// over which a channel near the centre was open never count, nor those of the
// blocks just before (the squelch opens a little after the carrier came).
#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "SampleReader.h"

namespace acars {

class DcRemover {
public:
    explicit DcRemover(double sampleRate, double timeConstantSeconds = 5.0);

    struct Stretch {
        std::complex<double> mean;
        double power = 0; // mean power about the mean (a carrier's AM and the noise)
    };
    static Stretch measure(const cf* x, size_t n);

    // Length of the stretches whose measures prime() takes.
    size_t primeStretch() const { return primeStretch_; }
    // Sets the offset from short stretches of the input.
    void prime(const std::vector<Stretch>& stretches);

    // The mean of the next n input samples, before the offset came off them: held
    // until settle() says whether a carrier near the centre was on the air.
    void add(std::complex<double> mean, size_t n);
    // `carrierNear`: a channel near the centre is open after the samples added
    // last. The means held over such a carrier are dropped (for at most
    // kMostHeldSeconds in a row: a lasting step of the offset is followed then);
    // those held longer than the squelch needs to open follow the offset.
    void settle(bool carrierNear);
    std::complex<double> offset() const { return dc_; }

private:
    void follow(std::complex<double> mean, size_t n);

    struct Held {
        std::complex<double> mean;
        size_t n;
    };
    double rate_, tau_;
    size_t primeStretch_;
    int64_t settleSamples_, mostDropped_;
    std::deque<Held> held_;
    int64_t heldSamples_ = 0;
    int64_t dropped_ = 0; // samples dropped in a row
    std::complex<double> dc_{0, 0};
};

} // namespace acars
