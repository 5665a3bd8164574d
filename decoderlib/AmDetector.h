#pragma once
// AM detection of one burst: the envelope, divided by the carrier level an AGC
// tracks (or times a fixed gain), with its mean taken out: the MSK audio around
// zero at a level that does not depend on the signal's strength.
#include <cstddef>

#include "DemodSettings.h"
#include "SampleReader.h"

namespace acars {

class AmDetector {
public:
    AmDetector(double rate, const DemodSettings& settings);
    // Starts afresh: the level is taken from the next samples given.
    void restart() { fresh_ = true; }
    // What the framer weighs each bit by, when asked for: `envelope` receives each
    // sample's envelope before any gain (the carrier's strength: a fade sinks it, a
    // click makes it leap), `quadrature` the power at right angles to the carrier's
    // phase, where amplitude modulation puts nothing: the noise beside the carrier
    // (measured on every second sample, each value standing for the next sample too).
    void process(const cf* in, size_t n, float* audio, float* envelope = nullptr, float* quadrature = nullptr);
    float level() const { return level_; } // tracked carrier amplitude

private:
    bool agcOn_;
    float smooth_ = 0, level_ = 0, dc_ = 0;
    int64_t hang_ = 0;
    float aSmooth_, aDecay_, aDc_, attackStep_, minLevel_, gain_;
    int64_t hangSamples_;
    bool fresh_ = true;
    cf phase_{0, 0};    // the carrier's phasor at 0 Hz, smoothed over about a bit
    cf turning_{1, 0};  // what turns the carrier to 0 Hz
    float turnRate_ = 0; // and its step per sample
    cf step_{1, 0};      // the turn over two samples at that rate
    cf turned_{0, 0};    // the phasor's turn over the samples since the turning last moved
    size_t fill_ = 0;    // how many samples that is
    float across_ = 0;   // the noise beside the carrier on the last sample it was followed on
    float aPhase_;
};

} // namespace acars
