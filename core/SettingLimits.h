#pragma once
// The range each bounded setting is kept in, each written here once: the
// preferences table applies the ones a file is held to as it is read, and the
// settings window keeps what the user types within them.
#include <algorithm>
#include <cstdint>

#include "core/DemodLimits.h"

namespace settinglimits {

struct IntRange {
    int64_t low, high;
    constexpr int64_t clamp(int64_t v) const { return std::clamp(v, low, high); }
};

// Decoder tabs: the settings window offers 1 to 30, a file is held to the same.
constexpr IntRange kNumDecoders{1, 30};
// The Text Size menu; a file's size below it reads as the default size, one
// above it as the largest.
constexpr IntRange kTextSize{6, 30};
// The settings window's file-watch popup, in seconds; a first start takes 3 s,
// and so does a 0 in a file (what files written before held until a choice
// was made there).
constexpr IntRange kFileWaitSec{1, 10};
constexpr int64_t kFileWaitUnchosen = 3;
// The delay a stored value gives: 0 (or less) the first start's, otherwise
// the nearest of the popup's.
constexpr int64_t fileWaitSeconds(int64_t stored) {
    return stored < kFileWaitSec.low ? kFileWaitUnchosen : kFileWaitSec.clamp(stored);
}
// Recording clocks are off by whole time zones at most.
constexpr IntRange kUtcOffsetHours{-24, 24};
// The data start moves forward into the samples, never back into the header;
// the preferences file holds a signed 32-bit count.
constexpr IntRange kDataOffsetBytes{0, 2147483647};
// The decoding library waits at most a minute between blocks.
constexpr IntRange kFeedDelayMs{0, 60000};
// 0: the rolling log never rolls; at most one file a year.
constexpr IntRange kRollHours{0, 8760};
// Per cent of the sample rate; 0 (blank) means the recording's own.
constexpr demodlimits::Range kBandwidthPercent{0, 100};
// A highlight needs at least one point.
constexpr int64_t kMinHighlightScore = 1;

}  // namespace settinglimits
