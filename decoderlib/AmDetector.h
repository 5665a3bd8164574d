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
    void process(const cf* in, size_t n, float* audio);
    float level() const { return level_; } // tracked carrier amplitude

private:
    bool agcOn_;
    float smooth_ = 0, level_ = 0, dc_ = 0;
    int64_t hang_ = 0;
    float aSmooth_, aDecay_, aDc_, attackStep_, minLevel_, gain_;
    int64_t hangSamples_;
    bool fresh_ = true;
};

} // namespace acars
