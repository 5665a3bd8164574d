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
// elsewhere restarts the chain from the kept samples there; over exact silence (a
// recording without noise), so do a step 10 dB above the one before and a squelch
// opening on a carrier 20 dB above the AGC's level; an AGC level 20 dB
// above the channel's power then (left from something far stronger, gone while
// the squelch stayed open) is taken afresh. A burst whose carrier lies beside the
// search, where the IF filter would still reach it (another channel's, or one
// beyond the band's edge folded over), is not read at all: the chain waits until
// the tuner finds no such carrier. A carrier found keeps
// the tuning until the next one (a receiver's frequency error is steady). A
// carrier far stronger than the burst being read takes the channel (the chain
// starts afresh on it) only when it is another aircraft keying up over it: found
// elsewhere in frequency, or, on the same frequency, once the block being read
// can no longer be framed; the same carrier getting louder is read on.
#include <cstdint>
#include <functional>
#include <numeric>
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
    // Half-width the channel must have before the chain: a carrier as far off as a
    // 25 kHz plan leaves room for, plus the audio around it. With the filter's
    // transition it just fits in the lowest channel rate's band.
    static constexpr double kChannelHalfWidthHz = ChannelReach::kWholeBurstHz + CarrierTuner::kAudioHz;

    // Blocks are reported with their SOH position in input samples from the first
    // sample given to process().
    using BlockSink = std::function<void(const CheckedBlock&, int64_t sample)>;
    // `search` and `band` bound the carrier search (CarrierTuner) where the
    // recording's band ends near the channel.
    ChannelDemod(double inputRate, const DemodSettings& settings, BlockSink sink,
                 CarrierTuner::Span search = CarrierTuner::kFullSearch, CarrierTuner::Span band = CarrierTuner::kWholeBand);

    // The power gain of the channel's filter before the chain (CarrierTuner::setResponse).
    void setChannelResponse(std::vector<float> powerGain) { tuner_.setResponse(std::move(powerGain)); }
    // Where the recording's centre frequency lies from the channel's (CarrierTuner::setCentre).
    void setRecordingCentre(double hz) { tuner_.setCentre(hz); }
    void process(const cf* in, size_t n);
    void flush(); // end of input: hand over what is pending
    // A block starting before this sample is being read or waits to be handed over.
    bool busyBefore(int64_t sample) const;
    // No block starting before this sample can be handed over any more: none is
    // being read or waits, and the chain can no longer start afresh from the
    // samples it keeps before it.
    bool doneBefore(int64_t sample) const;
    // The chain measures its input in steps (the squelch) and halves its rate from an
    // even sample (the tuner): a chain given the input of another from a multiple of
    // this many samples on works on the same steps and samples as that one.
    size_t stepGrid() const { return std::lcm(squelch_.stepSize(), size_t{2}); }

    // Share of the input the demodulator ran on (the rest was squelched).
    double openShare() const;
    double tunedHz() const { return tuner_.tuned(); }
    bool open() const { return squelch_.open(); }
    bool reading() const { return msk_.collecting(); } // a block is being read

private:
    void feed(const cf* in, size_t n);
    void lookForCarrier(bool opened);
    bool retune(); // to the carrier in the last kept samples; true when it moved
    bool overSilence() const; // the squelch's floor was taken from exact silence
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
    // The burst on the air is another channel's (CarrierTuner::otherBurst()): the
    // chain waits, and starts afresh from the kept samples once one of this
    // channel's is found.
    bool elsewhere_ = false;
};

} // namespace acars
