/*
 * Builds zero-phase low-pass FIR taps by multiplying an ideal sinc response by a Kaiser window,
 * using a truncated I0 series, then scales the taps to sum to one.
 */
#include "FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace acars {

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        // Each term is the previous one times (x/2k)^2, giving (x/2)^(2k)/(k!)^2 without
        // factorials.
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

double kaiser(double r, double beta) { return besselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(beta); }

std::vector<double> kaiserLowPass(int half, double cutoffShare, double beta)
{
    std::vector<double> h;
    double sum = 0;
    const double x = 2 * cutoffShare;
    for (int i = -half; i <= half; ++i) {
        // At i = 0 the sinc takes its limit, 2 cutoffShare.
        const double sinc = i == 0 ? x : std::sin(M_PI * x * i) / (M_PI * i);
        h.push_back(sinc * kaiser(static_cast<double>(i) / half, beta));
        sum += h.back();
    }
    for (auto& v : h)
        v /= sum;
    return h;
}

} // namespace acars
