#pragma once
// Per-channel chain after the channelizer: resampling to 19,200 S/s (8 samples a
// bit), AM envelope with AGC, and a coherent 2400 bit/s MSK demodulator. The MSK
// audio is mixed down from 1800 Hz, matched-filtered with the half-sine pulse and
// read as offset-QPSK; a decision-directed phase loop follows the sub-carrier and,
// inside a block, an early-late loop follows the bit clock. Four demodulator
// branches start a quarter bit apart, each with its own framer; blocks found by
// several branches are merged, keeping the best.
#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "DemodSettings.h"
#include "Framer.h"
#include "SampleReader.h"

namespace acars {

inline constexpr double kDemodRate = 19200;
inline constexpr int kSamplesPerBit = 8;

class ChannelDemod {
public:
    // Blocks are reported with their SOH position in demodulator samples (19,200/s
    // from the first input sample).
    using BlockSink = std::function<void(const CheckedBlock&, int64_t demodSample)>;
    ChannelDemod(double inputRate, const DemodSettings& settings, BlockSink sink);
    ~ChannelDemod();

    void process(const cf* in, size_t n);
    void flush(); // end of input: hand over what is pending

private:
    struct Branch;
    struct Candidate {
        CheckedBlock block;
        int64_t start;
        int64_t readyAt;
    };
    void demodSample(cf x);
    void decide(Branch& b);
    void offer(RawBlock&& raw);
    void release(bool all);

    DemodSettings settings_;
    BlockSink sink_;
    // resampler (cubic, Catmull-Rom)
    double step_;
    double pos_ = 0;
    std::array<cf, 4> hist_{};
    // AGC and envelope
    float smooth_ = 0, level_ = 0, dc_ = 0;
    int64_t hang_ = 0;
    float aSmooth_, aDecay_, aDc_, attackStep_, minLevel_, gain_;
    int64_t hangSamples_;
    // MSK
    int64_t n_ = 0; // demodulator samples so far
    std::array<std::complex<float>, 16> bb_{};
    std::array<std::complex<float>, 64> mf_{};
    std::vector<std::unique_ptr<Branch>> branches_;
    std::vector<Candidate> pending_;
    int64_t lastEmitted_ = INT64_MIN / 2;
};

} // namespace acars
