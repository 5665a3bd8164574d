#pragma once
// One burst read on several channels at the same moment: a receiver driven past
// full scale (its gain set too high) clips I and Q, which puts each burst also at
// three times its distance from the centre, on the other side, and two carriers on
// the air together also at twice the one less the other; those copies are strong
// enough to decode on whatever channel they fall. Of the readings of one block whose
// SOHs lie within `sameMoment` samples of each other on different channels, only
// the one whose carrier was the strongest is handed over: the burst's own, as what
// the clipping adds is weaker than what it comes from. Two readings that passed
// their checks are one block when they hold the same characters; where either
// failed them, when they agree in most of the characters both read (so a copy that
// passed is not shown under another channel where the burst's own reading failed,
// nor one that failed beside the burst's own). The same text sent again later (by
// the same aircraft or another, on any channel) starts elsewhere and passes.
//
// Every block waits, with the blocks of its channel behind it, until no channel
// can hand over any more blocks starting within `sameMoment` after it; which of
// the readings is kept depends only on the readings, never on which came first.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "Framer.h"

namespace acars {

class ChannelCopies {
public:
    // Two channels place the SOH of one burst up to a bit apart (0.35 ms seen; the
    // branch each takes it from reads the bits at its own phase); this leaves five
    // bits, and the same text sent twice starts further apart.
    static constexpr double kSameMomentSeconds = 0.002;

    // channel, block, SOH sample
    using Report = std::function<void(size_t, const CheckedBlock&, int64_t)>;
    // Whether no channel can hand over a block whose SOH lies before the sample any more.
    using Done = std::function<bool(int64_t)>;

    ChannelCopies(size_t channels, int64_t sameMoment, Report report);

    // A block of `channel` with its SOH at `sample` (samples counted alike for every
    // channel), in the order the channel reads them.
    void offer(size_t channel, const CheckedBlock& block, int64_t sample);
    // Hands over (or drops) the blocks no later reading can be a copy of.
    void release(const Done& done);
    // End of the input: everything waiting is decided.
    void flush();
    // A block whose SOH lies before the sample waits.
    bool waitingBefore(int64_t sample) const;

    // A reading that failed its checks is compared over at least the header (mode to
    // block id), and is one block with another when 3 in 4 of the characters agree.
    static constexpr size_t kLeastCompared = 12;
    static constexpr size_t kAgreeing = 3, kAgreeingOf = 4;

    // Whether two readings on different channels, their SOHs close, are one block.
    static bool sameBlock(const CheckedBlock& a, const CheckedBlock& b);
    // Of two readings of one block, whether `a` (on channel `ca`) gives way to `b`
    // (on `cb`): b's carrier is stronger, or as strong on a lower channel.
    static bool givesWay(size_t ca, const CheckedBlock& a, size_t cb, const CheckedBlock& b);

private:
    struct Reading {
        size_t channel;
        int64_t sample;
        CheckedBlock block;
    };
    bool kept(const Reading& r) const;
    void prune(const Done& done);

    int64_t same_;
    Report report_;
    std::vector<std::deque<Reading>> waiting_; // per channel, in its order
    std::vector<Reading> seen_;                // the readings still needed, of every channel
};

} // namespace acars
