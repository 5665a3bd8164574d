#include "Ranks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace acars {
namespace {

constexpr uint64_t kSign = uint64_t(1) << 63;
constexpr uint64_t kExponent = uint64_t(0x7FF) << 52;
constexpr uint64_t kMantissa = (uint64_t(1) << 52) - 1;

} // namespace

bool Ranks::load(const std::vector<double>& v)
{
    const size_t n = v.size();
    values_.assign(v.begin(), v.end());
    bool nan = false;
    size_t negativeZeros = 0, positiveZeros = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t b = std::bit_cast<uint64_t>(v[i]);
        nan |= (b & ~kSign) > kExponent;
        negativeZeros += b == kSign;
        positiveZeros += b == 0;
    }
    bothZeros_ = negativeZeros > 0 && positiveZeros > 0;
    return !nan;
}

bool Ranks::pick(size_t k, double* value)
{
    // Quickselect whose partition does not branch on the values: each pass writes
    // every value both to the front of its own array (kept where below the pivot)
    // and to the front of the other (kept where above), and goes on in the part
    // that holds place k, or stops where k falls among the values equal to the pivot.
    const size_t n = values_.size();
    below_.assign(values_.begin(), values_.end());
    above_.resize(n);
    double* a = below_.data();
    double* b = above_.data();
    size_t left = n;
    for (int pass = 0; left > 8 && pass < 64; ++pass) {
        const double x = a[0], y = a[left / 2], z = a[left - 1];
        const double pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
        size_t under = 0, over = 0;
        for (size_t i = 0; i < left; ++i) {
            const double w = a[i];
            a[under] = w;
            b[over] = w;
            under += w < pivot;
            over += pivot < w;
        }
        if (k < under) {
            left = under;
        } else if (k < left - over) {
            *value = pivot;
            left = 0;
        } else {
            k -= left - over;
            left = over;
            std::swap(a, b);
        }
    }
    if (left > 0) {
        std::nth_element(a, a + k, a + left);
        *value = a[k];
    }
    // std::nth_element takes -0 and +0 for one value: which of them it leaves there
    // depends on its own steps.
    return !(*value == 0 && bothZeros_);
}

double Ranks::at(std::vector<double>& v, size_t k)
{
    double value;
    if (load(v) && pick(k, &value))
        return value;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

double Ranks::middleMean(std::vector<double>& v)
{
    const size_t n = v.size(), lo = n / 4, hi = n - n / 4;
    const auto count = static_cast<double>(hi - lo);
    double low, high;
    if (exactSums(v) && load(v) && pick(lo, &low) && pick(hi - 1, &high)) {
        // The middle half: every value between the two ends, and as many of each
        // end as the places from lo to hi hold, summed in any order.
        double sum[4] = {};
        size_t upToLow = 0, belowHigh = 0, i = 0;
        for (; i + 4 <= n; i += 4)
            for (size_t j = 0; j < 4; ++j) {
                const double x = v[i + j];
                sum[j] += x > low && x < high ? x : 0.0;
                upToLow += x <= low;
                belowHigh += x < high;
            }
        for (; i < n; ++i) {
            const double x = v[i];
            sum[0] += x > low && x < high ? x : 0.0;
            upToLow += x <= low;
            belowHigh += x < high;
        }
        const size_t lows = low == high ? hi - lo : std::min(hi, upToLow) - lo;
        const size_t highs = low == high ? 0 : hi - belowHigh;
        return ((sum[0] + sum[1]) + (sum[2] + sum[3]) + low * static_cast<double>(lows) +
                high * static_cast<double>(highs)) / count;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lo), v.end());
    std::nth_element(v.begin() + static_cast<std::ptrdiff_t>(lo), v.begin() + static_cast<std::ptrdiff_t>(hi), v.end());
    double sum = 0;
    for (size_t i = lo; i < hi; ++i)
        sum += v[i];
    return sum / count;
}

bool Ranks::exactSums(const std::vector<double>& v)
{
    // Every value a whole multiple of 2^(top - 51), where all of them together stay
    // below 2^(top + 1) (below 2^(top + 2) however their sum rounded): every sum of
    // some of them is a whole multiple of that within 53 bits.
    double size[4] = {};
    const size_t n = v.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (size_t j = 0; j < 4; ++j)
            size[j] += std::fabs(v[i + j]);
    for (; i < n; ++i)
        size[0] += std::fabs(v[i]);
    const double all = (size[0] + size[1]) + (size[2] + size[3]);
    if (!(all < INFINITY))
        return false;
    if (all == 0)
        return true;
    const int least = std::ilogb(all) - 51;
    for (const double x : v) {
        const uint64_t b = std::bit_cast<uint64_t>(x) & ~kSign;
        if (b == 0)
            continue;
        const auto exponent = static_cast<int>(b >> 52);
        const uint64_t mantissa = exponent ? (b & kMantissa) | (kMantissa + 1) : b & kMantissa;
        if ((exponent ? exponent : 1) - 1075 + std::countr_zero(mantissa) < least)
            return false;
    }
    return true;
}

} // namespace acars
