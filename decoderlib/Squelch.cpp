#include "Squelch.h"

#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace acars {
namespace {

constexpr double kStepSeconds = 0.0064;  // one power measurement
constexpr double kReplaySeconds = 0.03; // kept for a replay when the squelch opens
constexpr double kStartupSeconds = 0.1;  // never shut before this much input
// Kept beyond the replay: a replay may start where a carrier came up a little
// while ago (ChannelDemod: the block read before it turned out lost).
constexpr double kHoldSeconds = 0.1;
// About 200 samples a step: 1.5 (1.8 dB) over the floor lies some 8 standard
// deviations of the noise's step power above it.
constexpr float kOpenRatio = 1.5f;
constexpr float kCloseRatio = 1.25f; // below this for kQuietSteps (about 25 ms) shuts
constexpr int kQuietSteps = 4;
// The floor settles a little under the mean noise power: it follows a lower power
// faster than a higher one that still looks like noise, and creeps up (about
// 0.7 dB/s, only while shut) under anything stronger.
constexpr float kFloorFall = 0.2f;
constexpr float kFloorFollow = 0.1f;
constexpr float kFloorRise = 1.001f;
// A step this far below the floor (20 dB) shows that what the floor was taken
// from was no noise; the floor starts again from the step.
constexpr float kFarBelow = 100.0f;
// A floor of exact zeros (a recording without noise, or a receiver's dropout)
// holds the squelch open on anything. A burst is being read well within this
// time, so this long open over such a floor, on steps that are not silent, with
// no block being read, is noise come back after a dropout: the floor is taken
// afresh from the quietest of those steps, so that a carrier that came up
// meanwhile (a burst not read yet) is never taken for the noise. The first of
// them is left out: it may hold the end of the dropout. Until the squelch shuts,
// the floor is taken so again after each such time.
constexpr double kIdleOverSilenceSeconds = 0.5;

QORV_HOT_LOOP double powerSum(const cf* in, size_t n)
{
    float sum = 0;
#pragma omp simd reduction(+ : sum)
    for (size_t i = 0; i < n; ++i)
        sum += in[i].real() * in[i].real() + in[i].imag() * in[i].imag();
    return sum;
}

size_t ringFor(size_t samples)
{
    size_t n = 1;
    while (n < samples)
        n *= 2;
    return n;
}

} // namespace

Squelch::Squelch(double rate)
    : step_(static_cast<size_t>(std::max(16.0, std::round(rate * kStepSeconds)))),
      replay_(static_cast<int64_t>(std::round(rate * kReplaySeconds))),
      startup_(static_cast<int64_t>(rate * kStartupSeconds)),
      idleLimit_(std::max(static_cast<int64_t>(step_), static_cast<int64_t>(rate * kIdleOverSilenceSeconds)))
{
    ring_.resize(ringFor(static_cast<size_t>(replay_ + static_cast<int64_t>(rate * kHoldSeconds)) + 2 * step_));
    mask_ = ring_.size() - 1;
}

void Squelch::add(const cf* in, size_t n)
{
    power_ += powerSum(in, n);
    for (size_t done = 0; done < n;) { // into the ring, in at most two runs
        const size_t at = static_cast<size_t>(pos_ + static_cast<int64_t>(done)) & mask_;
        const size_t len = std::min(n - done, ring_.size() - at);
        std::copy(in + done, in + done + len, ring_.begin() + static_cast<long>(at));
        done += len;
    }
    pos_ += static_cast<int64_t>(n);
    fill_ += n;
}

Squelch::Event Squelch::endStep(bool busy)
{
    const float p = static_cast<float>(power_ / static_cast<double>(step_));
    lastPower_ = p;
    fill_ = 0;
    power_ = 0;
    // Open, with no block being read, on a step that is not silent.
    if (!(open_ && !busy && p > 0)) {
        idleSince_ = -1;
    } else if (idleSince_ < 0) {
        idleSince_ = pos_;
        idleLeast_ = std::numeric_limits<float>::infinity();
    } else {
        idleLeast_ = std::min(idleLeast_, p);
    }
    // The first step; or the floor was no noise (a burst, or values a damaged
    // recording held, at the start) or is no number.
    if (!(floor_ >= 0 && std::isfinite(floor_)) || p * kFarBelow < floor_) {
        floor_ = p;
    } else if (afterSilence_ && idleSince_ >= 0 && pos_ - idleSince_ >= idleLimit_) {
        floor_ = idleLeast_;
        idleSince_ = pos_;
        idleLeast_ = std::numeric_limits<float>::infinity();
    } else if (p < floor_)
        floor_ += (p - floor_) * kFloorFall;
    else if (p < floor_ * kCloseRatio)
        floor_ += (p - floor_) * kFloorFollow;
    else if (!open_)
        floor_ = std::min(p, floor_ * kFloorRise);

    afterSilence_ = afterSilence_ || floor_ == 0;

    if (open_) {
        // Exact silence over a floor of zeros (a recording without noise) is quiet too.
        const bool quiet = (p < floor_ * kCloseRatio || p == 0) && !busy && pos_ >= startup_;
        quietSteps_ = quiet ? quietSteps_ + 1 : 0;
        if (quietSteps_ < kQuietSteps)
            return Event::None;
        open_ = false;
        afterSilence_ = false;
        return Event::Closed;
    }
    if (!(p > floor_ * kOpenRatio))
        return Event::None;
    open_ = true;
    quietSteps_ = 0;
    return Event::Opened;
}

int64_t Squelch::replayFrom() const { return std::max<int64_t>(0, pos_ - replay_); }

void Squelch::last(size_t n, cf* out) const
{
    n = std::min(n, ring_.size());
    size_t k = 0;
    replay(pos_ - static_cast<int64_t>(n), [&](const cf* p, size_t len) {
        std::copy(p, p + len, out + k);
        k += len;
    });
}

} // namespace acars
