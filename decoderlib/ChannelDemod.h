#pragma once
// Per-channel chain after the channelizer, at the channel rate (any rate from
// about 19,200 S/s up): a squelch, the AM envelope with AGC, and a coherent
// 2400 bit/s MSK demodulator. The MSK audio is mixed down from 1800 Hz,
// matched-filtered with the half-sine pulse and read as offset-QPSK; a
// decision-directed phase loop follows the sub-carrier and, inside a block, an
// early-late loop follows the bit clock. Four demodulator branches start a quarter
// bit apart, each with its own framer; blocks found by several branches are
// merged, keeping the best.
//
// The squelch compares the channel power, over steps of a few milliseconds, with
// the noise floor it tracks. While it is shut only the power is measured; when a
// carrier appears the demodulator restarts from about 20 ms of kept samples, so it
// sees the whole pre-key.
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

class ChannelDemod {
public:
    // Blocks are reported with their SOH position in input samples from the first
    // sample given to process().
    using BlockSink = std::function<void(const CheckedBlock&, int64_t sample)>;
    ChannelDemod(double inputRate, const DemodSettings& settings, BlockSink sink);
    ~ChannelDemod();

    void process(const cf* in, size_t n);
    void flush(); // end of input: hand over what is pending
    // A block starting before this sample is being read or waits to be handed over.
    bool busyBefore(int64_t sample) const;

    // Share of the input the demodulator ran on (the rest was squelched).
    double openShare() const { return pos_ > 0 ? static_cast<double>(demodulated_) / static_cast<double>(pos_) : 0; }

private:
    struct Branch;
    struct Candidate {
        CheckedBlock block;
        int64_t start;
        int64_t readyAt;
    };
    void squelchStep(const cf* in, size_t n);
    void restart(int64_t from, float power);
    void demod(const cf* in, size_t n);
    void demodBlock(const cf* in, size_t n);
    void decide(Branch& b);
    void offer(RawBlock&& raw);
    void release(bool all);
    bool collecting() const;

    DemodSettings settings_;
    BlockSink sink_;
    double sps_;           // samples per bit
    int taps_;             // matched filter length
    double mfDelay_;       // matched filter delay in samples
    double earlyLate_;     // early and late sample distance from the decision
    std::vector<float> pulse_;
    // Squelch: power per step against the tracked floor; kept input for the restart.
    int64_t pos_ = 0;      // input samples seen
    int64_t demodulated_ = 0;
    size_t stepFill_ = 0;
    double stepPower_ = 0;
    float floor_ = -1;
    bool open_ = true;
    int quietSteps_ = 0;
    std::vector<cf> history_; // ring, indexed by input sample
    // AGC and envelope
    float smooth_ = 0, level_ = 0, dc_ = 0;
    int64_t hang_ = 0;
    float aSmooth_, aDecay_, aDc_, attackStep_, minLevel_, gain_;
    int64_t hangSamples_;
    // MSK
    int64_t n_ = 0; // next sample the demodulator takes
    double nextDecision_ = 0; // no branch decides before this sample
    std::complex<float> lo_{1, 0}, loStep_;
    std::array<float, 128> bbRe_{}, bbIm_{}; // the filter's history, then the block
    std::array<std::complex<float>, 256> mf_{};
    std::vector<std::unique_ptr<Branch>> branches_;
    std::vector<Candidate> pending_;
    int64_t lastEmitted_ = INT64_MIN / 2;
};

} // namespace acars
