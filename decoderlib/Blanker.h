#pragma once
// Blanks impulsive noise (ignition and switching clicks, common on airband
// receivers) on the wide-band input before it is channelized: a click of a few
// samples far above the input's running level would otherwise ring through every
// channel's filter for a whole bit or more. A click is short, far above the level
// and stands out from the samples on either side; a genuine carrier, however
// strong, stays up and grows out of its neighbours: a run of samples above the
// threshold that lasts longer than a click is a signal, and the level takes its
// power at once (a strong burst near the receiver is never blanked, only its
// first samples at most when it keys up within a click's length of a block's end).
// The level is the mean power of the samples that were not blanked, followed in
// chunks of 128 samples over about a millisecond, so the test costs one pass of
// arithmetic over each block and nothing per sample beyond it while no sample is
// far above the level.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SampleReader.h"

namespace acars {

class Blanker {
public:
    // A sample this many times the running power is far above it (9 dB).
    static constexpr float kThreshold = 8.0f;
    // The longest run above it taken for a click: 40 us, at least 8 samples (an
    // AM cycle of a deeply modulated carrier rises above its troughs for longer).
    explicit Blanker(double sampleRate);

    // Replaces the clicks among x[0 .. n) by `fill` (what the input holds without
    // signal: the receiver's DC offset); returns how many samples it replaced.
    size_t process(cf* x, size_t n, cf fill);
    // Mean power per sample of the block process() was given last, as it left it.
    double meanPower() const { return power_; }

private:
    size_t longest_;
    float follow_;         // the level's step towards a chunk's mean
    float level_ = 0;      // mean power per sample; 0 before the first block
    size_t tailRun_ = 0;   // a run above the threshold reaching the last block's end
    float lastPower_ = 0;  // of the last block's last sample
    double power_ = 0;
    std::vector<float> peak_, sum_; // per chunk of the block
};

} // namespace acars
