#pragma once
// Takes a receiver's DC offset out of the wide-band input. Many receivers
// (8-bit ones most of all) put a steady offset on the centre frequency; on a
// channel tuned right there it would hold the squelch open and bend the AM
// envelope. The offset is the mean of the input: found at the start as the
// median of short stretches' means (a burst's carrier on the centre covers only
// a few of them), then followed slowly, over seconds, so a receiver's drift is
// tracked while a burst of under a second moves it only a little.
#include <complex>
#include <cstddef>
#include <vector>

#include "SampleReader.h"

namespace acars {

class DcRemover {
public:
    explicit DcRemover(double sampleRate, double timeConstantSeconds = 5.0);

    // Length of the stretches whose means prime() takes.
    size_t primeStretch() const { return primeStretch_; }
    // Sets the offset from the means of consecutive stretches of the input.
    void prime(std::vector<std::complex<double>> means);
    // Subtracts the offset from n samples, then follows it with their mean.
    void process(cf* x, size_t n);
    std::complex<double> offset() const { return dc_; }

    static std::complex<double> mean(const cf* x, size_t n);

private:
    double rate_, tau_;
    size_t primeStretch_;
    bool primed_ = false;
    std::complex<double> dc_{0, 0};
};

} // namespace acars
