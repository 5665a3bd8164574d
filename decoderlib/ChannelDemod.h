#pragma once
// Per-channel chain after the channelizer, at the channel rate (from 38,400 S/s to
// twice that), in stages:
//
//   Squelch -> CarrierTuner -> AmDetector -> MskDemod -> BranchMerger
//
// The squelch compares the channel power with the noise floor it tracks; while it
// is shut nothing else runs. A step after it opens, the tuner looks for the burst's
// carrier within +/- CarrierTuner::kSearchHz of the channel frequency (as far as the
// recording's band goes) and the chain
// starts afresh from some 30 ms of kept samples, so it sees the whole pre-key; the tuner
// brings the carrier to 0 Hz, applies the IF filter and halves the rate; the AM
// detector gives the MSK audio at a steady level; the demodulator's branches read
// bits and blocks; the merger hands each block over once. While the squelch is open
// and no block is being read, the tuner looks again every step, and a carrier found
// elsewhere restarts the chain from the kept samples there; an AGC level 20 dB
// above the channel's power then (left from something far stronger, gone while
// the squelch stayed open) is taken afresh. A carrier found keeps
// the tuning until the next one (a receiver's frequency error is steady). A
// carrier far stronger than the burst being read takes the channel (the chain
// starts afresh on it) only when it is another aircraft keying up over it: found
// elsewhere in frequency, or, on the same frequency, once the block being read
// can no longer be framed; the same carrier getting louder is read on.
#include <cstdint>
#include <functional>
#include <vector>

#include "AmDetector.h"
#include "BranchMerger.h"
#include "CarrierTuner.h"
#include "DemodSettings.h"
#include "MskDemod.h"
#include "Squelch.h"

namespace acars {

class ChannelDemod {
public:
    // Half-width the channel must have before the chain: the carrier search plus
    // the audio around the carrier.
    static constexpr double kChannelHalfWidthHz = CarrierTuner::kSearchHz + CarrierTuner::kAudioHz;

    // Blocks are reported with their SOH position in input samples from the first
    // sample given to process().
    using BlockSink = std::function<void(const CheckedBlock&, int64_t sample)>;
    // `search` and `band` bound the carrier search (CarrierTuner) where the
    // recording's band ends near the channel.
    ChannelDemod(double inputRate, const DemodSettings& settings, BlockSink sink,
                 CarrierTuner::Span search = CarrierTuner::kFullSearch, CarrierTuner::Span band = CarrierTuner::kWholeBand);

    void process(const cf* in, size_t n);
    void flush(); // end of input: hand over what is pending
    // A block starting before this sample is being read or waits to be handed over.
    bool busyBefore(int64_t sample) const;

    // Share of the input the demodulator ran on (the rest was squelched).
    double openShare() const;
    double tunedHz() const { return tuner_.tuned(); }
    bool open() const { return squelch_.open(); }

private:
    void feed(const cf* in, size_t n);
    void lookForCarrier(bool opened);
    bool retune(); // to the carrier in the last kept samples; true when it moved
    void judgeStep(); // the step after the power stepped far above the block's
    int64_t keptFrom(int64_t from) const;
    void restartFrom(int64_t from);
    void release();

    Squelch squelch_;
    CarrierTuner tuner_;
    AmDetector am_;
    MskDemod msk_;
    BranchMerger merger_;
    std::vector<cf> narrow_, look_, replay_;
    std::vector<float> audio_, envelope_, quadrature_;
    int64_t demodulated_ = 0;
    bool starting_ = false; // opened: the carrier is looked for at the end of the next step
    float burstPower_ = 0;  // power of the step before the block being read began
    double carrierHz_ = 0;  // carrier of the burst being read, as last found
    int64_t stepFrom_ = -1; // a replay from before the power stepped up over the block
    bool judgeStep_ = false; // the carrier of that step is looked at at the end of the next
    int64_t lostSeen_ = 0;   // MskDemod::lostBlocks() at the last step's end
};

} // namespace acars
