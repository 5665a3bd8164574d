#pragma once
// Decoding one recording in stretches on several threads: how it is cut, the
// workers that decode the stretches, and the hand-over that delivers their blocks
// in recording order, each block once, as a decoding in one piece gives them.
//
// Stretch i owns the blocks whose SOH lies between its cut, `reach` past its start
// (i * length), and the next stretch's cut; each is decoded from a lead-in before
// that (RecordingDecoder.h) on the sample grid of a decoding from the recording's
// start, so that a block is read from the same samples, the same way, whichever
// stretch reads it.
#include <cstdint>
#include <functional>
#include <utility>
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
// that the re-decoded lead-in and tail stay a small share; a whole number of `grid`
// samples long (at least one), so that every stretch starts on that grid.
StretchPlan planStretches(int64_t totalSamples, double rate, int64_t cores, double shortestSeconds,
                          double longestSeconds, int64_t grid = 1);

// Where two stretches meet, the earlier one, decoding without a break from well
// before, reads on to the end of every block it began before the cut, as a decoding
// in one piece does, and its reading of a block there is the one delivered. The
// later stretch, whose lead-in may still be settling, places the same SOH up to a
// few samples apart, so it also reports the blocks up to `sameBlock` before the
// cut: a block the earlier stretch placed just past the cut comes out once, not
// never, and one both placed comes out once, not twice. So does a burst halfway
// between two channels (HalfwayTies) that the two stretches, each reading it on
// its own samples, gave to different channels, and a burst read on several
// channels at once (ChannelCopies) whose readings the two stretches weighed apart.
class SeamHandover {
public:
    // `sameBlock`: two reports this close are one block (of one channel, or of
    // one burst halfway between two channels at `channelHz`, when given);
    // `sameMoment`: two reports of different channels this close are one block when
    // ChannelCopies takes them for one.
    SeamHandover(int64_t stretchLength, int64_t reach, int64_t sameBlock, std::vector<double> channelHz = {},
                 int64_t sameMoment = 0);
    // Where the blocks of stretch `index` begin (0 for the first).
    int64_t cut(int64_t index) const { return index > 0 ? index * length_ + reach_ : 0; }
    // A block of stretch `index`, in the order the stretch reported them: whether to
    // deliver it (not when the stretch before delivered it already).
    bool take(int64_t index, size_t channel, const CheckedBlock& block, int64_t sample);
    // Stretch `index` is handed over: the blocks near its end are what the next
    // stretch's reports are checked against.
    void finish(int64_t index);

private:
    struct Report {
        size_t channel;
        int64_t sample; // of the SOH
        CheckedBlock block;
    };
    int64_t length_, reach_, same_;
    std::vector<double> channelHz_;
    int64_t sameMoment_;
    std::vector<Report> previous_, tail_;
};

struct StretchWork {
    // Decodes so that blocks whose SOH lies in [from, to) are reported.
    std::function<void(int64_t from, int64_t to, const BlockReport&, const KeepGoing&)> decode;
    std::function<void(size_t channel, const CheckedBlock&, int64_t sample)> deliver;
    std::function<void(int64_t sample)> progress; // decoded up to about this sample
    std::function<bool()> stopped;                // polled; true ends the run soon
    std::vector<double> channelHz;                // each channel's frequency (SeamHandover)
    int64_t sameMoment = 0;                       // SeamHandover's
};

// Runs the plan's stretches on its workers, each at most a few stretches ahead of
// the hand-over (so memory stays bounded); delivers on the calling thread.
void runStretches(const StretchPlan& plan, int64_t totalSamples, int64_t reach, int64_t sameBlock,
                  const StretchWork& work);

} // namespace acars
