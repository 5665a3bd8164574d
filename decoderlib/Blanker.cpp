#include "Blanker.h"

#include "GapPredictor.h"
#include "Simd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace acars {
namespace {

constexpr size_t kChunk = 128;    // samples per step of the level
// A click's samples are this many times the power of those on either side of it.
constexpr float kContrast = 4.0f;
// A click of at most kFewest samples is kShortFactor times higher again (15 dB over the level).
constexpr size_t kFewest = 2;
constexpr float kShortFactor = 4.0f;
// Below 200 kS/s, the samples within a click and up to kEdgeMost beside it this many
// times the level (6 dB) are its own.
constexpr float kEdge = 4.0f;
constexpr size_t kEdgeMost = 2;
// The level follows the chunks' means over about a millisecond, or from chunk to
// chunk at rates below 128 kS/s (several cycles of the AM audio either way, so
// that it stays near a burst's mean power, below its peaks): when a burst 46 dB
// over the noise ends, clicks are found again about 10 ms later.
constexpr double kLevelSeconds = 1e-3;
constexpr double kLongestClickSeconds = 40e-6;
constexpr size_t kLeastLongestClick = 8;
// A run filled by prediction (a click of at most kLeastLongestClick samples and its
// edges): the samples on either side its model is fitted to (up to the next blanked run).
constexpr size_t kContext = 64;
static_assert(kLeastLongestClick + 2 * kEdgeMost <= kMostPredictedGap);

// Each chunk's highest and summed power. Written with vectors of 8 floats: the
// squares of two vectors (8 samples) are paired into 8 powers by two shuffles and
// an addition, four such at a time so that the running maxima and sums do not
// wait on each other.
using Floats = float __attribute__((vector_size(32)));
using Swap = int __attribute__((vector_size(32)));
constexpr Swap kHalves{4, 5, 6, 7, 0, 1, 2, 3};
constexpr Swap kPairs{2, 3, 0, 1, 6, 7, 4, 5};
constexpr Swap kNeighbours{1, 0, 3, 2, 5, 4, 7, 6};
constexpr Swap kEven{0, 2, 8, 10, 4, 6, 12, 14}, kOdd{1, 3, 9, 11, 5, 7, 13, 15};

QORV_HOT_LOOP void chunkPowers(const cf* x, size_t n, float* peak, float* sum)
{
    static_assert(kChunk % 32 == 0);
    const float* v = reinterpret_cast<const float*>(x);
    size_t c = 0;
    for (; (c + 1) * kChunk <= n; ++c) {
        Floats hi[4] = {}, total[4] = {};
        for (size_t f = 2 * c * kChunk; f < 2 * (c + 1) * kChunk; f += 64)
            for (int k = 0; k < 4; ++k) {
                Floats a, b;
                std::memcpy(&a, v + f + 16 * static_cast<size_t>(k), sizeof a);
                std::memcpy(&b, v + f + 16 * static_cast<size_t>(k) + 8, sizeof b);
                a *= a;
                b *= b;
                const Floats p = __builtin_shuffle(a, b, kEven) + __builtin_shuffle(a, b, kOdd);
                total[k] += p;
                hi[k] = hi[k] > p ? hi[k] : p;
            }
        // Across the lanes by swaps of whole vectors (lane by lane would go through memory).
        Floats h = hi[0] > hi[1] ? hi[0] : hi[1];
        const Floats h23 = hi[2] > hi[3] ? hi[2] : hi[3];
        h = h > h23 ? h : h23;
        Floats t = (total[0] + total[1]) + (total[2] + total[3]);
        for (const Swap& swap : {kHalves, kPairs, kNeighbours}) {
            const Floats hs = __builtin_shuffle(h, swap);
            h = h > hs ? h : hs;
            t += __builtin_shuffle(t, swap);
        }
        peak[c] = h[0];
        sum[c] = t[0];
    }
    if (c * kChunk < n) { // the last, shorter chunk
        float most = 0, all = 0;
        for (size_t i = c * kChunk; i < n; ++i) {
            const float p = v[2 * i] * v[2 * i] + v[2 * i + 1] * v[2 * i + 1];
            most = std::max(most, p);
            all += p;
        }
        peak[c] = most;
        sum[c] = all;
    }
}

float power(cf s) { return s.real() * s.real() + s.imag() * s.imag(); }

// Below 200 kS/s: the samples on each side of a click its carrier's power is taken
// over (at 12 kS/s about two cycles of the lower tone), and how far above it a
// click's peak stands (5 dB, the middle of the 3-7 dB over which the benchmarks
// give the same counts). The carrier's power on a side is the one two thirds of
// its samples lie below: at full modulation an AM cycle's peak is under twice that
// (plus the noise), while other clicks among them (one every 2 ms or more) leave it
// where the carrier puts it.
constexpr size_t kCarrierSide = 24;
constexpr float kOverCarrier = 3.16f;

// Whether the highest sample of x[first .. last] stands kOverCarrier over the
// carrier's power on either side of the run x[from .. to).
bool standsOverCarrier(const cf* x, size_t n, size_t from, size_t to, size_t first, size_t last)
{
    float peak = 0;
    for (size_t k = first; k <= last; ++k)
        peak = std::max(peak, power(x[k]));
    auto carrier = [x](size_t a, size_t b) {
        std::array<float, kCarrierSide> p{};
        for (size_t k = a; k < b; ++k)
            p[k - a] = power(x[k]);
        if (b == a)
            return 0.0f;
        const auto at = p.begin() + static_cast<std::ptrdiff_t>((2 * (b - a)) / 3);
        std::nth_element(p.begin(), at, p.begin() + static_cast<std::ptrdiff_t>(b - a));
        return *at;
    };
    const float side = std::max(carrier(from - std::min(from, kCarrierSide), from), carrier(to, std::min(n, to + kCarrierSide)));
    return peak > kOverCarrier * side;
}

using cd = std::complex<double>;

} // namespace

Blanker::Blanker(double sampleRate)
    : longest_(std::max(kLeastLongestClick, static_cast<size_t>(std::lround(sampleRate * kLongestClickSeconds)))),
      predicting_(sampleRate * kLongestClickSeconds < static_cast<double>(kLeastLongestClick)),
      predictedLonger_(sampleRate * kLongestClickSeconds),
      follow_(static_cast<float>(std::min(1.0, static_cast<double>(kChunk) / (sampleRate * kLevelSeconds))))
{
}

size_t Blanker::process(cf* x, size_t n, cf fill)
{
    if (n == 0)
        return 0;
    runs_.clear();
    const size_t chunks = (n + kChunk - 1) / kChunk;
    peak_.resize(chunks);
    sum_.resize(chunks);
    const float* peak = peak_.data();
    const float* sum = sum_.data();
    chunkPowers(x, n, peak_.data(), sum_.data());
    double total = 0;
    for (size_t c = 0; c < chunks; ++c)
        total += sum[c];
    power_ = total / static_cast<double>(n);
    if (!(level_ > 0)) {
        level_ = static_cast<float>(power_);
        if (!(level_ > 0 && std::isfinite(level_))) {
            level_ = 0;
            if (predicting_)
                remember(x, n);
            return 0; // silence so far (or values no level can be taken of)
        }
    }
    // The level in a register for the block (as a member it would go through memory).
    float level = level_;
    size_t blanked = 0;
    size_t i = 0;
    size_t carried = tailRun_;
    tailRun_ = 0;
    const float keep = 1 - follow_, perSum = follow_ / static_cast<float>(kChunk);
    while (i < n) {
        const size_t c = i / kChunk;
        const size_t end = std::min(n, (c + 1) * kChunk);
        // Whole chunks with nothing far above the level: only the level moves (one
        // multiply-add from one chunk to the next).
        if (i == c * kChunk && end - i == kChunk && peak[c] * (1 / kThreshold) <= level) {
            level = level * keep + sum[c] * perSum;
            i = end;
            continue;
        }
        float limit = kThreshold * level;
        // A sample above the threshold lies in this chunk: sample by sample.
        float kept = 0;
        size_t keptCount = 0;
        size_t keptFrom = i; // kept holds each sample from here to i
        while (i < end) {
            const float p = power(x[i]);
            if (p <= limit) {
                kept += p;
                ++keptCount;
                ++i;
                continue;
            }
            // Below 200 kS/s a click takes in the samples within it and up to kEdgeMost
            // either side that stand kEdge over the level: where it adds against a
            // carrier it may dip below the threshold at its edges or within it. Its
            // length is that of its samples above the threshold, from the first to the last.
            const size_t first = i;
            const float edge = predicting_ ? kEdge * level : limit;
            while (i > keptFrom && first - i < kEdgeMost && power(x[i - 1]) > edge) {
                --i;
                kept = std::max(0.0f, kept - power(x[i]));
                --keptCount;
            }
            double run = 0;
            for (size_t k = i; k <= first; ++k)
                run += power(x[k]);
            size_t j = first + 1, last = first;
            double throughLast = run;
            float lowest = p; // of the samples above the threshold
            for (; j < n; ++j) {
                const float q = power(x[j]);
                if (q <= edge)
                    break;
                run += q;
                if (q > limit) {
                    last = j;
                    throughLast = run;
                    lowest = std::min(lowest, q);
                }
            }
            if (last + 1 - first <= longest_ && j > last + 1 + kEdgeMost) {
                j = last + 1 + kEdgeMost; // a click's edge, and what follows it is kept
                run = throughLast;
                for (size_t k = last + 1; k < j; ++k)
                    run += power(x[k]);
            }
            // A click stands out from the samples on either side of it; a genuine
            // signal's peak grows out of them (at a block's edge the side is taken as quiet).
            const bool continued = i == 0 && carried > 0;
            const float before = i > 0 ? power(x[i - 1]) : continued ? 0.0f : lastPower_;
            const float after = j < n ? power(x[j]) : 0.0f;
            bool apart = std::max(before, after) * kContrast < lowest;
            // Below 200 kS/s a cycle of a deeply modulated carrier lasts only a few
            // samples and its troughs fall near nothing: it stands apart from them like
            // a click. A click also stands far above the carrier's mean power on either
            // side of it, over a few cycles of its audio; a cycle's peak does not.
            if (predicting_ && apart && !continued)
                apart = standsOverCarrier(x, n, i, j, first, last);
            // One or two samples must stand higher still: noise alone reaches the
            // threshold now and then, but not this (and then leaves the recording as it was).
            const size_t core = last + 1 - first;
            const bool tall = core > kFewest || lowest > kShortFactor * limit;
            const size_t length = core + (continued ? carried : 0);
            const size_t extent = j - i + (continued ? carried : 0);
            const bool predicted = static_cast<double>(extent) > predictedLonger_;
            if (length <= longest_ && (tall || predicted) && (apart || continued)) {
                if (predicted) {
                    total -= run; // and the power of what fills it, once filled
                } else {
                    std::fill(x + i, x + j, fill);
                    total += static_cast<double>(j - i) * power(fill) - run;
                }
                if (predicting_)
                    runs_.push_back({i, j, predicted, limit});
                blanked += j - i;
                if (j == n)
                    tailRun_ = extent;
            } else if (length <= longest_) {
                kept += static_cast<float>(run);
                keptCount += j - i;
            } else {
                // A signal: the level is its power from here (and below 200 kS/s the
                // rest of the run is looked at again against it: clicks on a strong carrier).
                level = static_cast<float>(run / static_cast<double>(j - i));
                limit = kThreshold * level;
                if (predicting_) {
                    kept = 0;
                    keptCount = 0;
                    i = keptFrom = std::min(j, first + longest_ + 1);
                    continue;
                }
            }
            i = keptFrom = j;
        }
        if (keptCount > 0)
            level += (kept / static_cast<float>(keptCount) - level) * follow_;
    }
    if (predicting_) {
        predict(x, n, fill, &total);
        remember(x, n);
    }
    power_ = total / static_cast<double>(n);
    level_ = std::isfinite(level) ? level : 0.0f; // a damaged float recording: start again
    lastPower_ = tailRun_ > 0 ? 0.0f : power(x[n - 1]);
    return blanked;
}

void Blanker::predict(cf* x, size_t n, cf fill, double* total)
{
    const cd offset(fill.real(), fill.imag());
    for (size_t k = 0; k < runs_.size(); ++k) {
        const Run& run = runs_[k];
        if (!run.predicted)
            continue;
        // The samples either side, up to the blanked runs next to it (into the
        // blocks before when it lies near this one's start).
        const size_t cleanBefore = run.from - (k > 0 ? runs_[k - 1].to : 0);
        const size_t left = std::min(kContext, cleanBefore);
        const size_t before = k == 0 && left == cleanBefore ? std::min(kContext - left, historyClean_) : 0;
        const size_t right = std::min(kContext, (k + 1 < runs_.size() ? runs_[k + 1].from : n) - run.to);
        const size_t gap = run.to - run.from;
        context_.assign(before + left + gap + right, cd(0));
        cd* c = context_.data();
        for (size_t i = 0; i < before; ++i)
            c[i] = cd(history_[history_.size() - before + i]) - offset;
        for (size_t i = 0; i < left; ++i)
            c[before + i] = cd(x[run.from - left + i]) - offset;
        for (size_t i = 0; i < right; ++i)
            c[before + left + gap + i] = cd(x[run.to + i]) - offset;
        bool filled = fillGap(c, before + left, gap, right);
        // What fills it must not stand out like a click itself.
        for (size_t i = 0; filled && i < gap; ++i) {
            const cd v = c[before + left + i] + offset;
            x[run.from + i] = cf(static_cast<float>(v.real()), static_cast<float>(v.imag()));
            filled = power(x[run.from + i]) <= run.limit;
        }
        if (!filled)
            std::fill(x + run.from, x + run.to, fill);
        for (size_t i = run.from; i < run.to; ++i)
            *total += power(x[i]);
    }
}

void Blanker::remember(const cf* x, size_t n)
{
    const size_t keep = std::min(n, kContext);
    if (history_.size() + keep > kContext)
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(history_.size() + keep - kContext));
    history_.insert(history_.end(), x + n - keep, x + n);
    historyClean_ = std::min(history_.size(), runs_.empty() ? historyClean_ + n : n - runs_.back().to);
}

} // namespace acars
