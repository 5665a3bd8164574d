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
// A click blanked at a high rate lasts a small part of a bit, and the receiver's DC
// offset in its place (no signal for a few microseconds) costs nothing. Below 200
// kS/s a click may take 8 samples, and at 12 kS/s one sample lasts a fifth of a bit:
// a hole that long in an AM carrier is a pulse twice the height of its audio. So a
// run lasting longer than the longest click of the high rates (40 us) is filled with
// what the samples on either side predict instead (a short autoregressive model
// fitted to them, which follows the carrier and its audio wherever they lie in the
// band), and one or two such samples need stand no higher than a longer click: a
// noise peak taken for one is replaced by what the noise around it predicts. There
// the carrier of a burst may fill the level, and a click adding against it can dip
// below the threshold at its edges or within it: the samples within a click and up
// to two beside it that stand 6 dB over the level are taken with it (its length is
// still that of its samples over the threshold, from the first to the last). And a
// signal's run is looked at again against its own level (a block lasts up to 80 ms,
// and clicks on the first part of a burst would otherwise pass). Below 200 kS/s, too,
// a cycle of a fully modulated carrier lasts only a few samples, between troughs near
// nothing, so it stands apart like a click: there a click must also stand 5 dB over
// the carrier's power on one side of it or the other (taken over 24 samples each,
// where an AM cycle's peak stays under twice that power).
#include <complex>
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
    // signal: the receiver's DC offset), or, for a run longer than 40 us, by what
    // its neighbours predict around that offset; returns how many samples it replaced.
    size_t process(cf* x, size_t n, cf fill);
    // Mean power per sample of the block process() was given last, as it left it.
    double meanPower() const { return power_; }

private:
    struct Run {
        size_t from, to; // [from, to) within the block
        bool predicted;
        float limit; // the threshold where it was found
    };
    void predict(cf* x, size_t n, cf fill, double* total);
    void remember(const cf* x, size_t n);

    size_t longest_;
    bool predicting_;        // a click may last longer than 40 us (below 200 kS/s)
    double predictedLonger_; // samples: runs longer are filled by prediction
    float follow_;         // the level's step towards a chunk's mean
    float level_ = 0;      // mean power per sample; 0 before the first block
    size_t tailRun_ = 0;   // a run above the threshold reaching the last block's end
    float lastPower_ = 0;  // of the last block's last sample
    double power_ = 0;
    std::vector<float> peak_, sum_; // per chunk of the block
    std::vector<Run> runs_;         // blanked in the block
    std::vector<cf> history_;       // the last samples of the blocks before, as blanked
    size_t historyClean_ = 0;       // of them, the last ones after the last blanked run
    std::vector<std::complex<double>> context_;
};

} // namespace acars
