#include "DcRemover.h"

#include <algorithm>
#include <cmath>

#include "Simd.h"

namespace acars {

DcRemover::DcRemover(double sampleRate, double timeConstantSeconds)
    : rate_(sampleRate), tau_(timeConstantSeconds),
      primeStretch_(static_cast<size_t>(std::max(1.0, std::round(0.02 * sampleRate)))) // 20 ms
{
}

namespace {

constexpr size_t kLanes = 16; // floats summed side by side: even lanes real, odd imaginary

// Adds the values to the lanes of acc and subtracts sub's lanes from them; values
// is even (whole samples). The lanes are copied in and out so that they stay in
// registers (v might otherwise alias them).
QORV_HOT_LOOP void sumAndSubtractValues(float* v, size_t values, const float* subIn, float* accOut)
{
    float acc[kLanes] = {}, sub[kLanes];
    for (size_t j = 0; j < kLanes; ++j)
        sub[j] = subIn[j];
    size_t i = 0;
    for (; i + kLanes <= values; i += kLanes)
        for (size_t j = 0; j < kLanes; ++j) {
            acc[j] += v[i + j];
            v[i + j] -= sub[j];
        }
    for (size_t j = 0; i + j < values; ++j) {
        acc[j] += v[i + j];
        v[i + j] -= sub[j];
    }
    for (size_t j = 0; j < kLanes; ++j)
        accOut[j] += acc[j];
}

QORV_HOT_LOOP void sumValues(const float* v, size_t values, float* accOut)
{
    float acc[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= values; i += kLanes)
        for (size_t j = 0; j < kLanes; ++j)
            acc[j] += v[i + j];
    for (size_t j = 0; i + j < values; ++j)
        acc[j] += v[i + j];
    for (size_t j = 0; j < kLanes; ++j)
        accOut[j] += acc[j];
}

// The sum of n samples, in float over short runs (by `lanes`, which adds the
// floats of run [at, at + count) to 16 lanes) and in double beyond.
template <typename Lanes>
std::complex<double> sumInRuns(size_t n, Lanes&& lanes)
{
    double re = 0, im = 0;
    constexpr size_t kRun = 4096;
    for (size_t at = 0; at < n; at += kRun) {
        float acc[kLanes] = {};
        lanes(at, std::min(kRun, n - at), acc);
        for (size_t j = 0; j < kLanes; j += 2) {
            re += acc[j];
            im += acc[j + 1];
        }
    }
    return {re, im};
}

} // namespace

std::complex<double> DcRemover::mean(const cf* x, size_t n)
{
    if (n == 0)
        return {0, 0};
    const auto sum = sumInRuns(n, [x](size_t at, size_t count, float* acc) {
        sumValues(reinterpret_cast<const float*>(x + at), 2 * count, acc);
    });
    return sum / static_cast<double>(n);
}

void DcRemover::prime(std::vector<std::complex<double>> means)
{
    if (means.empty())
        return;
    const auto median = [](std::vector<double> v) {
        const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), mid, v.end());
        return *mid;
    };
    std::vector<double> re, im;
    for (const auto& m : means)
        if (std::isfinite(m.real()) && std::isfinite(m.imag())) {
            re.push_back(m.real());
            im.push_back(m.imag());
        }
    dc_ = re.empty() ? std::complex<double>(0, 0) : std::complex<double>(median(re), median(im));
    primed_ = true;
}

void DcRemover::process(cf* x, size_t n)
{
    if (n == 0)
        return;
    if (!primed_)
        prime({mean(x, n)});
    // One pass: the samples' sum, taken before the offset comes off them.
    float sub[kLanes];
    for (size_t j = 0; j < kLanes; j += 2) {
        sub[j] = static_cast<float>(dc_.real());
        sub[j + 1] = static_cast<float>(dc_.imag());
    }
    const std::complex<double> m = sumInRuns(n, [x, &sub](size_t at, size_t count, float* acc) {
        sumAndSubtractValues(reinterpret_cast<float*>(x + at), 2 * count, sub, acc);
    }) / static_cast<double>(n);
    // Values too large for a float sum (a damaged float recording) leave the
    // offset as it was rather than spoil everything after them.
    if (!std::isfinite(m.real()) || !std::isfinite(m.imag()))
        return;
    const double a = 1.0 - std::exp(-static_cast<double>(n) / (tau_ * rate_));
    dc_ += a * (m - dc_);
}

} // namespace acars
