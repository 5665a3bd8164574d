#pragma once
// Kaiser-windowed FIR design shared by the channel and IF filters.
#include <vector>

namespace acars {

// Modified Bessel function of the first kind, order 0.
double besselI0(double x);
// The Kaiser window at r (-1 .. 1 across the filter).
double kaiser(double r, double beta);
// Low-pass of 2 half + 1 taps passing up to cutoffShare of the rate (the -6 dB
// point), zero phase, gain 1 at 0 Hz.
std::vector<double> kaiserLowPass(int half, double cutoffShare, double beta);

} // namespace acars
