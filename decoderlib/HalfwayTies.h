#pragma once
// A carrier halfway between two channels of the plan lies at the end of both
// channels' carrier searches, which overlap there (RecordingDecoder.cpp: each
// reaches halfway to the other, and takes a carrier a little past it), and each
// channel finds the carrier's frequency on its own samples, some tens of hertz
// apart: near the tie both may read the burst. Their readings are put side by side
// here, so that such a burst comes out under one channel, by one rule, whichever
// reading came first and wherever the stretch that reads it begins.
//
// A block whose carrier a channel found within kTieHz of halfway to another
// decoded channel waits (with the blocks of its channel behind it) until that
// neighbour can hand over no more blocks starting as early. When the neighbour read
// the same burst with its carrier within kTieHz of the same halfway point (its SOH
// within `sameBlock` samples; the same text, unless either reading failed its
// checks), one of the two readings is kept: one that passed its checks over one
// that failed them, and of two alike the lower channel's. Both channels come to the
// same choice, since each looks at both readings. Any other block passes straight
// through.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "Framer.h"

namespace acars {

class HalfwayTies {
public:
    // A carrier found this near halfway to a neighbour may be read by both channels:
    // more than the two channels' findings of one carrier differ by.
    static constexpr double kTieHz = 400;

    // channel, block, SOH sample
    using Report = std::function<void(size_t, const CheckedBlock&, int64_t)>;
    // Whether the channel can no longer hand over a block whose SOH lies before the sample.
    using Done = std::function<bool(size_t, int64_t)>;

    // `channelHz`: each decoded channel's frequency (from any common point, as the
    // carriers of the blocks are from their channel's); two readings of one channel
    // whose SOHs lie within `sameBlock` samples are one block.
    HalfwayTies(std::vector<double> channelHz, int64_t sameBlock, Report report);

    // A block of `channel` with its SOH at `sample` (samples counted alike for
    // every channel), in the order the channel reads them.
    void offer(size_t channel, const CheckedBlock& block, int64_t sample);
    // Hands over the blocks whose neighbours are done with them.
    void release(const Done& done);
    // End of the input: what waits is handed over, or not, by what was read.
    void flush();
    // A block whose SOH lies before the sample waits.
    bool waitingBefore(int64_t sample) const;

    // Whether two channels' blocks (of channels at `hzA` and `hzB`, their SOHs close)
    // are readings of one burst halfway between the two: each carrier within
    // kTieHz of halfway to the other channel, and the same text unless either
    // failed its checks.
    static bool oneBurst(double hzA, const CheckedBlock& a, double hzB, const CheckedBlock& b);

private:
    struct Reading {
        size_t channel;
        size_t neighbour;
        int64_t sample;
        CheckedBlock block;
    };
    struct Waiting {
        CheckedBlock block;
        int64_t sample;
        long neighbour; // -1: none, the block waits only on those before it
    };
    long neighbourOf(size_t channel, double carrierHz) const;
    // Whether the channel's reading is handed over, beside its neighbour's readings.
    bool kept(size_t channel, size_t neighbour, int64_t sample, const CheckedBlock& block) const;
    void prune(const Done& done);

    std::vector<double> channelHz_;
    int64_t same_;
    Report report_;
    std::vector<std::deque<Waiting>> waiting_; // per channel, in its order
    std::vector<Reading> ties_;                // readings near a halfway point, of every channel
};

} // namespace acars
