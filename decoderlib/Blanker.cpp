#include "Blanker.h"

#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace acars {
namespace {

constexpr size_t kChunk = 32;     // samples per step of the level
// A click's samples are this many times the power of those on either side of it.
constexpr float kContrast = 4.0f;
// The level follows the chunks' means over about a millisecond (several cycles of
// the AM audio, so that it stays near a burst's mean power, below its peaks): when
// a burst 46 dB over the noise ends, clicks are found again about 10 ms later.
constexpr double kLevelSeconds = 1e-3;
constexpr double kLongestClickSeconds = 40e-6;
constexpr size_t kLeastLongestClick = 8;

// Each chunk's highest and summed power.
QORV_HOT_LOOP void chunkPowers(const cf* x, size_t n, float* peak, float* sum)
{
    const float* v = reinterpret_cast<const float*>(x);
    for (size_t c = 0; c * kChunk < n; ++c) {
        const size_t from = c * kChunk, to = std::min(n, from + kChunk);
        float hi = 0, total = 0;
#pragma omp simd reduction(max : hi) reduction(+ : total)
        for (size_t i = from; i < to; ++i) {
            const float p = v[2 * i] * v[2 * i] + v[2 * i + 1] * v[2 * i + 1];
            hi = std::max(hi, p);
            total += p;
        }
        peak[c] = hi;
        sum[c] = total;
    }
}

float power(cf s) { return s.real() * s.real() + s.imag() * s.imag(); }


} // namespace

Blanker::Blanker(double sampleRate)
    : longest_(std::max(kLeastLongestClick, static_cast<size_t>(std::lround(sampleRate * kLongestClickSeconds)))),
      follow_(static_cast<float>(std::min(0.5, static_cast<double>(kChunk) / (sampleRate * kLevelSeconds))))
{
}

size_t Blanker::process(cf* x, size_t n, cf fill)
{
    if (n == 0)
        return 0;
    const size_t chunks = (n + kChunk - 1) / kChunk;
    peak_.resize(chunks);
    sum_.resize(chunks);
    const float* peak = peak_.data();
    const float* sum = sum_.data();
    chunkPowers(x, n, peak_.data(), sum_.data());
    if (level_ <= 0) {
        double total = 0;
        for (size_t c = 0; c < chunks; ++c)
            total += sum[c];
        level_ = static_cast<float>(total / static_cast<double>(n));
        if (!(level_ > 0))
            return 0; // silence so far
    }
    size_t blanked = 0;
    size_t i = 0;
    size_t carried = tailRun_;
    tailRun_ = 0;
    while (i < n) {
        const size_t c = i / kChunk;
        const size_t end = std::min(n, (c + 1) * kChunk);
        float limit = kThreshold * level_;
        if (i == c * kChunk && peak[c] <= limit) {
            level_ += (sum[c] / static_cast<float>(end - i) - level_) * follow_;
            i = end;
            continue;
        }
        // A sample above the threshold lies in this chunk: sample by sample.
        float kept = 0;
        size_t keptCount = 0;
        while (i < end) {
            const float p = power(x[i]);
            if (p <= limit) {
                kept += p;
                ++keptCount;
                ++i;
                continue;
            }
            size_t j = i + 1;
            double run = p;
            float lowest = p;
            for (; j < n; ++j) {
                const float q = power(x[j]);
                if (q <= limit)
                    break;
                run += q;
                lowest = std::min(lowest, q);
            }
            // A click stands out from the samples on either side of it; a genuine
            // signal's peak grows out of them (at a block's edge the side is taken as quiet).
            const bool continued = i == 0 && carried > 0;
            const float before = i > 0 ? power(x[i - 1]) : continued ? 0.0f : lastPower_;
            const float after = j < n ? power(x[j]) : 0.0f;
            const bool apart = std::max(before, after) * kContrast < lowest;
            const size_t length = j - i + (continued ? carried : 0);
            if (length <= longest_ && (apart || continued)) {
                std::fill(x + i, x + j, fill);
                blanked += j - i;
                if (j == n)
                    tailRun_ = length;
            } else if (length <= longest_) {
                kept += static_cast<float>(run);
                keptCount += j - i;
            } else {
                // A signal: the level is its power from here.
                level_ = static_cast<float>(run / static_cast<double>(j - i));
                limit = kThreshold * level_;
            }
            i = j;
        }
        if (keptCount > 0)
            level_ += (kept / static_cast<float>(keptCount) - level_) * follow_;
    }
    lastPower_ = tailRun_ > 0 ? 0.0f : power(x[n - 1]);
    return blanked;
}

} // namespace acars
