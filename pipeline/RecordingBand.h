#pragma once
// Which channels of a recording are decoded, as the decoding library and the
// pipeline decide it; the passband calculator shows the same.
#include <algorithm>
#include <cmath>

#include "decoderlib/ChannelReach.h"

namespace recordingband {

// A channel is decoded when it lies inside the recording's band, `bandwidthHz`
// wide around the centre (the header's, or the settings' share of the rate),
// where the library sets up a decoder for it, and the samples carry it: half
// the rate either side of the centre, in a band wide enough for an ACARS signal.
inline bool decodes(double channelHz, double centreHz, double sampleRate, double bandwidthHz) {
    return acars::decodedInBand(channelHz - centreHz, sampleRate, bandwidthHz);
}

// The channels decoded lie from lowHz to highHz, both included: the band, no
// wider than the samples hold. None is decoded at a rate too low for an ACARS
// signal (`none`).
struct Range {
    double lowHz = 0, highHz = 0;
    bool none = false;
};
inline Range decodedRange(double centreHz, double sampleRate, double bandwidthHz) {
    const double half = std::min(bandwidthHz, sampleRate) / 2;
    const bool carries = std::isfinite(sampleRate) && sampleRate / 2 >= acars::ChannelReach::kCarrierRoomHz;
    return {centreHz - half, centreHz + half, !carries};
}

}  // namespace recordingband
