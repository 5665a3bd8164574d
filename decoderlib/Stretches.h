#pragma once
// Decoding one recording in stretches on several threads: how it is cut, the
// workers that decode the stretches, and the hand-over that delivers their blocks
// in recording order, each block once although the stretches overlap.
#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

#include "Framer.h"
#include "RecordingDecoder.h"

namespace acars {

struct StretchPlan {
    int64_t length = 1;  // samples per stretch
    int64_t count = 0;
    int64_t workers = 1;
};
// Stretches short enough to keep every core busy on a short recording, long enough
// that the re-decoded lead-in and tail stay a small share.
StretchPlan planStretches(int64_t totalSamples, double rate, int64_t cores, double longestSeconds);

// Each stretch also reports the blocks just past its seams (within `margin`): the
// two stretches beside a seam may place the same SOH a sample apart, and a block
// there must come out once, not twice or never.
class SeamHandover {
public:
    // `sameBlock`: two reports of one channel this close are one block.
    SeamHandover(int64_t stretchLength, int64_t margin, int64_t sameBlock);
    // A block of stretch `index`, in the order the stretch reported them: whether to
    // deliver it. A second copy is dropped unless only it is good.
    bool take(int64_t index, size_t channel, int64_t sample, bool good);
    // Stretch `index` is handed over: the blocks near its end are what the next
    // stretch's copies are checked against.
    void finish(int64_t index);

private:
    int64_t length_, margin_, same_;
    std::vector<std::tuple<size_t, int64_t, bool>> previous_, tail_; // channel, SOH, good
};

struct StretchWork {
    // Decodes so that blocks whose SOH lies in [from, to) are reported.
    std::function<void(int64_t from, int64_t to, const BlockReport&, const KeepGoing&)> decode;
    std::function<void(size_t channel, const CheckedBlock&, int64_t sample)> deliver;
    std::function<void(int64_t sample)> progress; // decoded up to about this sample
    std::function<bool()> stopped;                // polled; true ends the run soon
};

// Runs the plan's stretches on its workers, each at most a few stretches ahead of
// the hand-over (so memory stays bounded); delivers on the calling thread.
void runStretches(const StretchPlan& plan, int64_t totalSamples, int64_t seamMargin, int64_t sameBlock,
                  const StretchWork& work);

} // namespace acars
