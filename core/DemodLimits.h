#pragma once
// The range each demodulator setting is kept in, wherever a value comes from
// (the settings window, the preferences file). Wide enough for any setting that
// means something to the demodulator, narrow enough that every product the
// decoding library forms from them stays a finite number of samples.
#include <algorithm>

namespace demodlimits {

struct Range {
    double low, high;
    double clamp(double v) const { return std::clamp(v, low, high); }
};

constexpr Range kIfWidthHz{0, 100000};
constexpr Range kThresholdDb{-1000, 1000};
constexpr Range kGainDb{-1000, 1000};
constexpr Range kSlopeDbPerMs{-1000, 1000};
constexpr Range kDecayMs{0, 3600000};  // one hour

}  // namespace demodlimits
