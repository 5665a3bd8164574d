#include "Ranks.h"

#include "Simd.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace acars {
namespace {

constexpr uint64_t kSign = uint64_t(1) << 63;
constexpr uint64_t kExponent = uint64_t(0x7FF) << 52;
constexpr uint64_t kMantissa = (uint64_t(1) << 52) - 1;
constexpr int kNone = 1 << 20;

// The exponent of the lowest bit set in a value's bits (sign left out), kNone for a
// zero; an infinity or NaN counts as its own exponent.
int lowestBit(uint64_t b)
{
    if (b == 0)
        return kNone;
    const auto exponent = static_cast<int>(b >> 52);
    const uint64_t mantissa = exponent ? (b & kMantissa) | (kMantissa + 1) : b & kMantissa;
    return (exponent ? exponent : 1) - 1075 + std::countr_zero(mantissa);
}

// A pass of the partitions below: every value of a[0, n) written both to the front
// of a (kept where below the pivot, the median of a[0], a[n / 2] and a[n - 1]) and
// to the front of b (kept where above), without a branch on it. How many fell
// below (now a[0, under)) and above (now b[0, over)).
struct Split {
    double pivot;
    size_t under, over;
};
inline Split split(double* a, double* b, size_t n)
{
    const double x = a[0], y = a[n / 2], z = a[n - 1];
    const double pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
    size_t under = 0, over = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = a[i];
        a[under] = w;
        b[over] = w;
        under += w < pivot;
        over += pivot < w;
    }
    return {pivot, under, over};
}

// Place k of a[0, n): pass after pass, going on in the part that holds place k, or
// stopping where k falls among the values equal to the pivot. b has room for n values.
double select(double* a, double* b, size_t n, size_t k)
{
    for (int pass = 0; n > 8 && pass < 64; ++pass) {
        const auto [pivot, under, over] = split(a, b, n);
        if (k < under) {
            n = under;
        } else if (k < n - over) {
            return pivot;
        } else {
            k -= n - over;
            n = over;
            std::swap(a, b);
        }
    }
    std::nth_element(a, a + k, a + n);
    return a[k];
}

// The passes over all the values below: sums and comparisons only (no product
// that a build with fused multiply-adds could fuse), so each gives the same on
// every build of it.
struct Kinds {
    bool nan;
    size_t negativeZeros, positiveZeros;
};
QORV_HOT_LOOP Kinds kindsOf(const double* v, size_t n)
{
    uint64_t nan = 0, negativeZeros = 0, positiveZeros = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t b = std::bit_cast<uint64_t>(v[i]);
        nan |= (b & ~kSign) > kExponent;
        negativeZeros += b == kSign;
        positiveZeros += b == 0;
    }
    return {nan != 0, negativeZeros, positiveZeros};
}

// The sum of the magnitudes, in four lanes (value i in lane i % 4).
QORV_HOT_LOOP double magnitudeSum(const double* v, size_t n)
{
    double size[4] = {};
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (size_t j = 0; j < 4; ++j)
            size[j] += std::fabs(v[i + j]);
    for (; i < n; ++i)
        size[i % 4] += std::fabs(v[i]);
    return (size[0] + size[1]) + (size[2] + size[3]);
}

// Whether every |v| is a whole multiple of the step of the binade [top, 2 top),
// each |v| lying below top: |v| + top lies in that binade, exact there, and gives
// |v| back when top is taken off again just where |v| is such a multiple.
QORV_HOT_LOOP bool onGrid(const double* v, size_t n, double top)
{
    size_t off = 0;
    for (size_t i = 0; i < n; ++i) {
        const double a = std::fabs(v[i]);
        off += (a + top) - top != a;
    }
    return off == 0;
}

// The middle half's pass: the values strictly between low and high summed in four
// lanes (by a mask, not a branch: about half the values lie between them, in no
// order), and how many lie at or below low and below high.
struct Middle {
    double sum[4];
    size_t upToLow, belowHigh;
};
QORV_HOT_LOOP Middle middleOf(const double* v, size_t n, double low, double high)
{
    Middle m{{}, 0, 0};
    const auto take = [&](size_t lane, double x) {
        const bool aboveLow = x > low, belowTop = x < high;
        const uint64_t keep = uint64_t{0} - static_cast<uint64_t>(aboveLow & belowTop);
        m.sum[lane] += std::bit_cast<double>(std::bit_cast<uint64_t>(x) & keep);
        m.upToLow += !aboveLow; // no NaN here
        m.belowHigh += belowTop;
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (size_t j = 0; j < 4; ++j)
            take(j, v[i + j]);
    for (; i < n; ++i)
        take(i % 4, v[i]);
    return m;
}

} // namespace

bool Ranks::inspect(const std::vector<double>& v, bool sums)
{
    const size_t n = v.size();
    const Kinds kinds = kindsOf(v.data(), n);
    bothZeros_ = kinds.negativeZeros > 0 && kinds.positiveZeros > 0;
    exactSums_ = false;
    if (sums && !kinds.nan) {
        // Every value a whole multiple of 2^lowest; all of them together below
        // 2^(top + 1) (below 2^(top + 2) however their sum rounded): within 53 bits
        // where lowest is no lower than top - 51, and so is every sum of some of them.
        // Each |v| lies below 2^(top + 1), in whose binade the step is 2^(top - 51).
        const double all = magnitudeSum(v.data(), n);
        if (all == 0)
            exactSums_ = true;
        else if (all < INFINITY)
            exactSums_ = onGrid(v.data(), n, std::ldexp(1.0, std::ilogb(all) + 1));
    }
    return !kinds.nan;
}

bool Ranks::pick(double* values, size_t n, size_t k, size_t l, double* atK, double* atL)
{
    second_.resize(n);
    third_.resize(n);
    // Both places in one part: the passes that keep them together serve both.
    double* a = values;
    double* b = second_.data();
    size_t left = n;
    bool done = false;
    for (int pass = 0; left > 8 && pass < 64 && !done; ++pass) {
        const auto [pivot, under, over] = split(a, b, left);
        const size_t equalTo = left - over;
        if (l < under) {
            left = under;
        } else if (k >= equalTo) {
            k -= equalTo;
            l -= equalTo;
            left = over;
            std::swap(a, b);
        } else {
            // Apart: k below or among the equal values, l among them or above.
            *atK = k < under ? select(a, third_.data(), under, k) : pivot;
            *atL = l >= equalTo ? select(b, a, over, l - equalTo) : pivot;
            done = true;
        }
    }
    if (!done) {
        std::nth_element(a, a + k, a + left);
        *atK = a[k];
        std::nth_element(a + k, a + l, a + left);
        *atL = a[l];
    }
    // std::nth_element takes -0 and +0 for one value: which of them it leaves at a
    // place depends on its own steps.
    return !(bothZeros_ && (*atK == 0 || *atL == 0));
}

double Ranks::at(std::vector<double>& v, size_t k)
{
    // The values themselves are worked in (they may be reordered), unless zeros of
    // both signs may leave the answer to std::nth_element's steps.
    double value;
    if (inspect(v, false) && !bothZeros_ && pick(v.data(), v.size(), k, k, &value, &value))
        return value;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

double Ranks::middleMean(std::vector<double>& v)
{
    const size_t n = v.size(), lo = n / 4, hi = n - n / 4;
    const auto count = static_cast<double>(hi - lo);
    // Values whose sums round (the means of parts of a length no power of two, as a
    // rule) go the ordinary way at once: their sum hangs on the order.
    const bool worth = n == 0 || std::bit_cast<uint64_t>(v[0]) << 12 == 0 ||
                       lowestBit(std::bit_cast<uint64_t>(v[0]) & ~kSign) >= int64_t{std::ilogb(v[0])} - 40;
    double low, high;
    if (worth && inspect(v, true) && exactSums_ &&
        (values_.assign(v.begin(), v.end()), pick(values_.data(), n, lo, hi - 1, &low, &high))) {
        // The middle half: every value between the two ends, and as many of each
        // end as the places from lo to hi hold, summed in any order.
        const Middle m = middleOf(v.data(), n, low, high);
        const size_t lows = low == high ? hi - lo : std::min(hi, m.upToLow) - lo;
        const size_t highs = low == high ? 0 : hi - m.belowHigh;
        return ((m.sum[0] + m.sum[1]) + (m.sum[2] + m.sum[3]) + low * static_cast<double>(lows) +
                high * static_cast<double>(highs)) / count;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lo), v.end());
    std::nth_element(v.begin() + static_cast<std::ptrdiff_t>(lo), v.begin() + static_cast<std::ptrdiff_t>(hi), v.end());
    double sum = 0;
    for (size_t i = lo; i < hi; ++i)
        sum += v[i];
    return sum / count;
}

} // namespace acars
