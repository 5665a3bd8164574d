#pragma once
// Conversions of values taken from recordings. A file can hold any bit pattern:
// a rate of 0, a negative or NaN double, a count beyond every integer type. Each
// conversion here is defined for all of them; a value with no sensible result
// gives 0, which the pipeline's check of the header then rejects.
#include <cmath>
#include <cstdint>

namespace checked {

// Truncated toward zero; NaN, infinities, negatives and values of 2^64 or more give 0.
inline uint64_t toU64(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    if (v < 0 || v >= 18446744073709551616.0) return 0;
    return uint64_t(v);
}

// Truncated toward zero; NaN, infinities and values outside the signed range give 0.
inline int64_t toI64(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    if (v < -9223372036854775808.0 || v >= 9223372036854775808.0) return 0;
    return int64_t(v);
}

// Whole seconds of `bytes` at `bytesPerSecond`, divided as floating-point numbers
// and truncated; 0 when the rate is not a positive number.
inline int64_t wholeSeconds(double bytes, double bytesPerSecond) {
    if (!(bytesPerSecond > 0) || !std::isfinite(bytesPerSecond)) return 0;
    return toI64(bytes / bytesPerSecond);
}

// a - b, or 0 when b is larger.
inline uint64_t lessOrZero(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// A position in the file: base plus a user's offset, never before the file's
// start and never beyond what a signed 64-bit file position holds.
inline uint64_t position(uint64_t base, int64_t offset) {
    constexpr uint64_t kMax = uint64_t(INT64_MAX);
    if (base > kMax) base = kMax;
    if (offset < 0) {
        const uint64_t back = offset == INT64_MIN ? kMax + 1 : uint64_t(-offset);
        return lessOrZero(base, back);
    }
    const uint64_t fwd = uint64_t(offset);
    return base > kMax - fwd ? kMax : base + fwd;
}

// A finite double, or 0.
inline double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace checked
