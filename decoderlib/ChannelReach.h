#pragma once
// What a recording's band leaves of a channel. A recording of sample rate R holds
// R/2 either side of its centre frequency, and its band is a circle: what lay
// beyond one edge when it was recorded stands folded over at the other, so a burst
// near the edge keeps the whole of its signal, one sideband on each side of the
// band. Each channel sees one turn of that circle, cut at a seam where its filters
// take kBandEdgeHz on either side for their transition: the band's edge, unless the
// channel lies so near it that its own burst (kAudioHz either side of the carrier)
// would reach the seam; then the seam moves round past the edge just so far as to
// leave the burst whole (below about 15 kS/s, its carrier and one sideband: see
// channelReach()). So a channel decodes anywhere in the band, up to its very edge (where
// the edge above the centre and the one below it are one and the same: a channel
// there on either side takes a burst there); not in a band narrower than
// 2 kCarrierRoomHz, which cannot hold an ACARS signal at all.
// A channel's carrier is searched within kCarrierSearchHz of the channel frequency,
// inside the band, and no nearer the seam than kEdgeCarrierHz (a burst whose
// carrier lies in the seam's transition loses part of one sideband and still
// decodes, the AM detector reading the audio from the other). The decision is taken
// on the offset rounded to the hertz, so that a channel frequency a double cannot
// hold exactly (131.55 MHz) fares the same above the centre as below it. Header
// only: the program applies the same rule to say why a channel of a recording is
// not decoded.
#include <algorithm>
#include <cmath>

namespace acars {

struct ChannelReach {
    // Carried: decoded. OutsideBand: the channel lies beyond the recording's band.
    // NoRoom: inside the band, but the band is too narrow for an ACARS signal.
    enum class Fit { Carried, OutsideBand, NoRoom };

    // Halfway to the next channel of a 25 kHz plan: a receiver's frequency error up to
    // about 95 ppm at 131 MHz (an uncorrected dongle without a TCXO reaches 76 ppm).
    static constexpr double kCarrierSearchHz = 12500;
    // A carrier this far off still passes the channel's filter with the whole of its
    // audio (ChannelDemod::kChannelHalfWidthHz); one nearer the search's end loses a
    // little of its outer sideband, which the AM detector does without.
    static constexpr double kWholeBurstHz = 12000;
    // Where a channel's seam moves past the band's edge, it keeps the carrier search
    // this wide on the far side (as wide as it was before the search grew to
    // kCarrierSearchHz, so that a burst beyond the edge keeps its whole audio from
    // about 15 kS/s up; a narrow band clips the far side of the search instead).
    static constexpr double kSeamSearchHz = 9500;
    static constexpr double kAudioHz = 3600;         // the MSK audio's reach either side of the carrier
    static constexpr double kBandEdgeHz = 1000;
    static constexpr double kEdgeCarrierHz = 250; // a carrier this near the seam is lost
    static constexpr double kNarrowRoomHz = 1500; // a seam this far from the carrier leaves it one sideband
    static constexpr double kCarrierRoomHz = 3000;

    Fit fit = Fit::OutsideBand;
    // How far from the centre frequency a carrier decodes (below 0: nowhere).
    double carrierReachHz = 0;
    // The span the channel's carrier is searched in, from the channel frequency.
    double searchLowHz = 0, searchHighHz = 0;
    // The turn of the band the channel sees: from seamHz - R to seamHz, from the
    // channel frequency.
    double seamHz = 0;
    // The part of it that lies inside the band, less the filters' transition, from
    // the channel frequency.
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
    // From the nearer edge, the seam moves round by what the burst needs beyond it,
    // at most to the point opposite the channel; taken for a channel above the
    // centre and mirrored for one below it, so that both fare alike. Where it moves,
    // it comes to lie 'room' short of a band's width from the channel on the other
    // side, and there it must stay beyond kSeamSearchHz and the filters'
    // transition, lest it take a carrier with a receiver's frequency error. From
    // about 15 kS/s up that leaves the whole burst; below, the seam keeps
    // kNarrowRoomHz from the channel, as near as the band's edge used to come to a
    // channel that decoded as well as any within 2.5 kHz of it.
    const double whole = ChannelReach::kAudioHz + ChannelReach::kBandEdgeHz;
    const double wide = sampleRate - ChannelReach::kSeamSearchHz - ChannelReach::kBandEdgeHz;
    const double room = std::min(wide >= whole ? whole : ChannelReach::kNarrowRoomHz, half);
    const double seam = std::max(half - distance, room);
    r.seamHz = offset >= 0 ? seam : sampleRate - seam;
    r.carrierReachHz = half < ChannelReach::kCarrierRoomHz ? -1 : half;
    r.bandLowHz = std::max(-half - offset, r.seamHz - sampleRate) + ChannelReach::kBandEdgeHz;
    r.bandHighHz = std::min(half - offset, r.seamHz) - ChannelReach::kBandEdgeHz;
    if (distance > half) {
        r.fit = ChannelReach::Fit::OutsideBand;
    } else if (!(distance <= r.carrierReachHz)) {
        r.fit = ChannelReach::Fit::NoRoom;
    } else {
        r.fit = ChannelReach::Fit::Carried;
        r.searchLowHz = std::max({-ChannelReach::kCarrierSearchHz, -half - offset,
                                  r.seamHz - sampleRate + ChannelReach::kEdgeCarrierHz});
        r.searchHighHz =
            std::min({ChannelReach::kCarrierSearchHz, half - offset, r.seamHz - ChannelReach::kEdgeCarrierHz});
    }
    return r;
}

// Whether the channel `offsetHz` from a recording's centre lies inside its band,
// `bandwidthHz` wide around the centre (the header's, or the settings' share of
// the rate): both edges included, the offset taken to the hertz as above. The
// library sets up a decoder for each tab channel inside it.
inline bool insideBand(double offsetHz, double bandwidthHz)
{
    return std::isfinite(offsetHz) && std::fabs(std::round(offsetHz)) <= bandwidthHz / 2;
}

// Whether such a channel is decoded: inside the band, and carried by the samples.
inline bool decodedInBand(double offsetHz, double sampleRate, double bandwidthHz)
{
    return insideBand(offsetHz, bandwidthHz) && channelReach(offsetHz, sampleRate).fit == ChannelReach::Fit::Carried;
}

} // namespace acars
