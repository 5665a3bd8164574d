#pragma once
// What a recording's band leaves of a channel. A recording of sample rate R holds
// R/2 either side of its centre frequency. The channel filters take the band's
// last kBandEdgeHz on either side for their transition; a burst still decodes with
// its carrier within it, up to kEdgeCarrierHz from the edge (its MSK audio, which
// reaches 2.4 kHz and more either side of the carrier, then loses part of one
// sideband, and the AM detector reads the audio from the other). So a carrier
// decodes within R/2 - kEdgeCarrierHz of the centre, a channel's carrier is
// searched within kCarrierSearchHz of the channel frequency as far as that reach
// goes, and a channel whose own frequency lies beyond it is not decoded; nor is any
// channel of a band narrower than 2 kCarrierRoomHz, which cannot hold an ACARS
// signal at all. The decision is taken on the offset rounded to the hertz, so that
// a channel frequency a double cannot hold exactly (131.55 MHz) fares the same
// above the centre as below it. Header only: the program applies the same rule to
// say why a channel of a recording is not decoded.
#include <algorithm>
#include <cmath>

namespace acars {

struct ChannelReach {
    // Carried: decoded. OutsideBand: the channel lies beyond the recording's band.
    // NoRoom: inside the band, but at its very edge (or the band too narrow) for an
    // ACARS signal on the channel frequency.
    enum class Fit { Carried, OutsideBand, NoRoom };

    static constexpr double kCarrierSearchHz = 9500; // a receiver's frequency error up to about 70 ppm at 131 MHz
    static constexpr double kBandEdgeHz = 1000;
    static constexpr double kEdgeCarrierHz = 250; // a carrier this near the edge is lost
    static constexpr double kCarrierRoomHz = 3000;

    Fit fit = Fit::OutsideBand;
    // How far from the centre frequency a carrier decodes (below 0: nowhere).
    double carrierReachHz = 0;
    // The span the channel's carrier is searched in, from the channel frequency.
    double searchLowHz = 0, searchHighHz = 0;
    // The band's edges, less the filters' transition, from the channel frequency.
    double bandLowHz = 0, bandHighHz = 0;
};

// The reach of the channel `offsetHz` from the centre of a recording at `sampleRate`.
inline ChannelReach channelReach(double offsetHz, double sampleRate)
{
    ChannelReach r;
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || !std::isfinite(offsetHz))
        return r;
    const double half = sampleRate / 2;
    const double offset = std::round(offsetHz);
    const double distance = std::fabs(offset);
    r.carrierReachHz = half < ChannelReach::kCarrierRoomHz ? -1 : half - ChannelReach::kEdgeCarrierHz;
    r.bandLowHz = -half + ChannelReach::kBandEdgeHz - offset;
    r.bandHighHz = half - ChannelReach::kBandEdgeHz - offset;
    if (distance > half) {
        r.fit = ChannelReach::Fit::OutsideBand;
    } else if (!(distance <= r.carrierReachHz)) {
        r.fit = ChannelReach::Fit::NoRoom;
    } else {
        r.fit = ChannelReach::Fit::Carried;
        r.searchLowHz = std::max(-ChannelReach::kCarrierSearchHz, -r.carrierReachHz - offset);
        r.searchHighHz = std::min(ChannelReach::kCarrierSearchHz, r.carrierReachHz - offset);
    }
    return r;
}

} // namespace acars
