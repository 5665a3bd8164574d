#pragma once
// Finds the AM carrier of a burst in the wide channel and brings the burst down to
// the demodulator: mixes the carrier to 0 Hz, passes it through the IF filter
// (+/- the IF half-width) and halves the rate. The carrier is the strongest line of
// a burst (the sidebands of the MSK audio lie 12 dB or more below it at index 0.5);
// it is searched within +/- kSearchHz of the channel frequency (no further than the
// recording's band leaves room for the burst: ChannelReach.h; nor beyond halfway to
// another channel of the plan, but for the overlap with a decoded neighbour's search
// there: RecordingDecoder.cpp, HalfwayTies.h), with an FFT of the
// last few milliseconds, so a receiver's frequency error of tens of ppm costs
// nothing. A line on the recording's centre frequency far off the channel (beyond
// 9.5 kHz, where the search reaches only for a receiver's large error) is taken
// only while none stands out near the channel: the receiver puts its own DC
// offset there, with its steps and clicks. The filter is the same as a channel
// filter of that half-width centred on the carrier, so a burst on frequency meets
// the same filter as without the search.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "ChannelReach.h"
#include "Fft.h"

namespace acars {

// Frequencies from the channel frequency, in Hz. A search also takes a carrier
// found up to `sharedLowHz` below its low end or `sharedHighHz` above its high end
// (besides CarrierTuner::spanSlack()): where the search of another channel ends at
// the same point, the two overlap there, both read a carrier there and one of their
// readings is kept (HalfwayTies.h).
struct SearchSpan {
    double lowHz, highHz;
    double sharedLowHz = 0, sharedHighHz = 0;
};

class CarrierTuner {
public:
    static constexpr double kSearchHz = ChannelReach::kCarrierSearchHz; // carriers this far off the channel frequency are found
    static constexpr double kAudioHz = ChannelReach::kAudioHz; // the MSK audio's reach either side of the carrier
    static constexpr size_t kFftSize = 256;    // samples of the wide channel a search looks at
    using Span = SearchSpan;
    static constexpr Span kFullSearch{-kSearchHz, kSearchHz};
    static constexpr Span kWholeBand{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    // The carrier is looked for within `search`; the level it must stand out from is
    // the mean over the search reach within `band` (where the channel holds the
    // recording's band, not the silence beyond it).
    CarrierTuner(double inputRate, double ifHalfWidthHz, Span search = kFullSearch, Span band = kWholeBand);

    double outputRate() const { return rate_ / 2; }
    // How far beyond the search span's ends a carrier still counts as inside it,
    // at `inputRate`: a quarter of the search's bin, more than the error of the
    // frequency it finds.
    static double spanSlack(double inputRate) { return inputRate / kFftSize / 4; }
    // The carrier in the last kFftSize samples x[0..kFftSize), in Hz from the channel
    // frequency, when one line stands out within the search span.
    std::optional<double> findCarrier(const cf* x);
    // The channel filter's power gain at each bin of the search's FFT (bin k at k
    // times the input rate over kFftSize, the upper half below the channel), as a
    // share of its pass band's: the search then weighs the lines where it falls off
    // at their strength before it.
    void setResponse(std::vector<float> powerGain);
    // Where the recording's centre frequency lies from the channel frequency, in Hz
    // (unknown until set: no line is then taken for the receiver's own).
    void setCentre(double hz) { centreHz_ = hz; }
    // The last search found none because the burst on the air is not this
    // channel's: its carrier lies beside the span, where the IF filter would reach
    // it from the line found.
    bool otherBurst() const { return otherBurst_; }

    void tune(double hz);
    double tuned() const { return tunedHz_; }
    // Starts afresh at input sample `from` (even): output sample j is then the
    // filtered input at sample 2j. The filter's history is cleared.
    void restart(int64_t from);
    // Mixes, filters and halves the rate; appends the outputs to out.
    void process(const cf* in, size_t n, std::vector<cf>& out);
    int64_t nextInput() const { return next_; }

private:
    static constexpr size_t kMixBlock = 256; // samples mixed per turn of the table
    void mix(const cf* in, size_t pairs, std::vector<cf>& out);

    double rate_;
    long peakLow_ = 0, peakHigh_ = -1, meanLow_ = 0, meanHigh_ = -1; // bins searched, bins the mean is taken over
    double searchLowHz_ = 0, searchHighHz_ = 0;
    double sharedLowHz_ = 0, sharedHighHz_ = 0;
    bool otherBurst_ = false;
    long reachBins_ = 0, maxBin_ = 0; // the IF filter's reach around a carrier, the furthest bin either side
    std::vector<float> half_;  // half-band taps at the odd offsets 1, 3, 5 ... from the centre
    float halfCentre_ = 0.5f;
    std::vector<float> taps_;  // IF filter at the output rate, odd length, symmetric
    double tunedHz_ = 0;
    cf lo_{1, 0};
    std::vector<float> stepRe_, stepIm_;      // the mixer's turn over 0 .. kMixBlock - 1 samples
    std::array<cf, kMixBlock / 2 + 1> turns_; // and over 0, 2, 4 .. kMixBlock samples
    int64_t next_ = 0;
    bool held_ = false; // an even sample waits for its odd one
    cf heldSample_{};
    // Mixed input by pairs (even and odd sample apart), then the half-band output,
    // each with the history its filter needs in front.
    std::vector<float> eRe_, eIm_, oRe_, oIm_, yRe_, yIm_, zRe_, zIm_;
    size_t pairs_ = 0, ys_ = 0;
    FftBuffer window_, spectrum_;
    FftPlan plan_;
    std::vector<float> hann_;
    std::vector<float> response_; // empty: flat
    double centreHz_ = std::numeric_limits<double>::quiet_NaN();
};

} // namespace acars
