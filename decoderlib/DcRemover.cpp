#include "DcRemover.h"

#include <algorithm>
#include <cmath>

#include "Simd.h"

namespace acars {
namespace {

constexpr double kPrimeStretchSeconds = 0.02;
// How long the mean of a block waits: longer than a channel's squelch takes to
// open on a carrier that came in that block (a step of 6.4 ms, the filters' delay).
constexpr double kSettleSeconds = 0.03;
// A channel near the centre open for longer than any burst: the offset itself
// stepped (a receiver's gain change); follow it again.
constexpr double kMostDroppedSeconds = 2.0;

constexpr size_t kLanes = 16; // floats summed side by side: even lanes real, odd imaginary

QORV_HOT_LOOP void sumValues(const float* v, size_t values, float* sum, float* squares)
{
    float acc[kLanes] = {}, sq[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= values; i += kLanes)
        for (size_t j = 0; j < kLanes; ++j) {
            acc[j] += v[i + j];
            sq[j] += v[i + j] * v[i + j];
        }
    for (size_t j = 0; i + j < values; ++j) {
        acc[j] += v[i + j];
        sq[j] += v[i + j] * v[i + j];
    }
    for (size_t j = 0; j < kLanes; ++j) {
        sum[j] += acc[j];
        squares[j] += sq[j];
    }
}

bool finite(std::complex<double> v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

// The value with `share` of v below it.
double quantile(std::vector<double> v, double share)
{
    const auto at = v.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(v.size() - 1) * share);
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

} // namespace

DcRemover::DcRemover(double sampleRate, double timeConstantSeconds)
    : rate_(sampleRate), tau_(timeConstantSeconds),
      primeStretch_(static_cast<size_t>(std::max(1.0, std::round(kPrimeStretchSeconds * sampleRate)))),
      settleSamples_(static_cast<int64_t>(kSettleSeconds * sampleRate)),
      mostDropped_(static_cast<int64_t>(kMostDroppedSeconds * sampleRate))
{
}

DcRemover::Stretch DcRemover::measure(const cf* x, size_t n)
{
    if (n == 0)
        return {};
    // In float over short runs, in double beyond.
    double re = 0, im = 0, power = 0;
    constexpr size_t kRun = 4096;
    for (size_t at = 0; at < n; at += kRun) {
        float sum[kLanes] = {}, squares[kLanes] = {};
        sumValues(reinterpret_cast<const float*>(x + at), 2 * std::min(kRun, n - at), sum, squares);
        for (size_t j = 0; j < kLanes; j += 2) {
            re += sum[j];
            im += sum[j + 1];
            power += static_cast<double>(squares[j]) + squares[j + 1];
        }
    }
    const double count = static_cast<double>(n);
    const std::complex<double> mean = std::complex<double>(re, im) / count;
    return {mean, power / count - std::norm(mean)};
}

void DcRemover::prime(const std::vector<Stretch>& stretches)
{
    std::vector<Stretch> usable;
    for (const Stretch& s : stretches)
        if (finite(s.mean) && std::isfinite(s.power))
            usable.push_back(s);
    dc_ = {0, 0};
    if (usable.empty())
        return;
    // The quietest quarter, then the median of their means.
    std::vector<double> powers;
    for (const Stretch& s : usable)
        powers.push_back(s.power);
    const double quiet = quantile(powers, 0.25);
    std::vector<double> re, im;
    for (const Stretch& s : usable)
        if (s.power <= quiet) {
            re.push_back(s.mean.real());
            im.push_back(s.mean.imag());
        }
    dc_ = {quantile(re, 0.5), quantile(im, 0.5)};
}

void DcRemover::add(std::complex<double> mean, size_t n)
{
    // Values too large for a float sum (a damaged float recording) leave the
    // offset as it was rather than spoil everything after them.
    if (n == 0 || !finite(mean))
        return;
    held_.push_back({mean, n});
    heldSamples_ += static_cast<int64_t>(n);
}

void DcRemover::settle(bool carrierNear)
{
    if (carrierNear && dropped_ < mostDropped_) {
        dropped_ += heldSamples_;
        held_.clear();
        heldSamples_ = 0;
        return;
    }
    if (!carrierNear)
        dropped_ = 0;
    while (!held_.empty() && heldSamples_ - static_cast<int64_t>(held_.front().n) >= settleSamples_) {
        follow(held_.front().mean, held_.front().n);
        heldSamples_ -= static_cast<int64_t>(held_.front().n);
        held_.pop_front();
    }
}

void DcRemover::follow(std::complex<double> mean, size_t n)
{
    const double a = 1.0 - std::exp(-static_cast<double>(n) / (tau_ * rate_));
    dc_ += a * (mean - dc_);
}

} // namespace acars
