#pragma once
// Merges the blocks that the demodulator's branches find: one block read by
// several branches (their SOH positions a sample or two apart) is handed over
// once, the best reading kept, in the order of the blocks' starts.
#include <cstdint>
#include <functional>
#include <vector>

#include "Framer.h"

namespace acars {

class BranchMerger {
public:
    using Sink = std::function<void(const CheckedBlock&, int64_t start)>;
    // Blocks within `mergeDistance` samples of each other are one; a block waits
    // `releaseDelay` samples for the slower branches' readings.
    BranchMerger(int64_t mergeDistance, int64_t releaseDelay, Sink sink);

    // A branch's block, found when the demodulator had reached sample `now`.
    void offer(RawBlock&& raw, int64_t now);
    // Hands over the blocks due by `now` that no branch is still reading
    // (`stillRead(start)`), or all of them.
    void release(int64_t now, const std::function<bool(int64_t)>& stillRead);
    void flush();
    bool pendingBefore(int64_t sample) const;

private:
    struct Candidate {
        CheckedBlock block;
        int64_t start;
        int64_t readyAt;
    };
    void handOver(size_t count);

    int64_t merge_, delay_;
    Sink sink_;
    std::vector<Candidate> pending_; // by start
    int64_t lastEmitted_ = INT64_MIN / 2;
};

} // namespace acars
