#include "BranchMerger.h"

#include <algorithm>
#include <cstdlib>

namespace acars {
namespace {
bool better(const CheckedBlock& a, const CheckedBlock& b)
{
    if (a.good != b.good)
        return a.good;
    if (a.good)
        return a.corrected < b.corrected;
    return a.parityErrors < b.parityErrors;
}
} // namespace

BranchMerger::BranchMerger(int64_t mergeDistance, int64_t releaseDelay, Sink sink)
    : merge_(mergeDistance), delay_(releaseDelay), sink_(std::move(sink))
{
}

void BranchMerger::offer(RawBlock&& raw, int64_t now)
{
    Candidate c{checkBlock(raw), raw.startSample, now + delay_};
    if (std::llabs(c.start - lastEmitted_) <= merge_)
        return; // already handed over by a faster branch
    for (auto& p : pending_)
        if (std::llabs(p.start - c.start) <= merge_) {
            if (better(c.block, p.block))
                p.block = std::move(c.block);
            return;
        }
    const auto at = std::upper_bound(pending_.begin(), pending_.end(), c.start,
                                     [](int64_t s, const Candidate& p) { return s < p.start; });
    pending_.insert(at, std::move(c));
}

void BranchMerger::release(int64_t now, const std::function<bool(int64_t)>& stillRead)
{
    // A branch that synchronised badly may end its block long before one that reads
    // the same block well: a block waits while any branch still reads one begun there.
    size_t i = 0;
    while (i < pending_.size() && pending_[i].readyAt <= now && !stillRead(pending_[i].start))
        ++i;
    handOver(i);
}

void BranchMerger::flush() { handOver(pending_.size()); }

void BranchMerger::handOver(size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        lastEmitted_ = pending_[i].start;
        sink_(pending_[i].block, pending_[i].start);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(count));
}

bool BranchMerger::pendingBefore(int64_t sample) const
{
    return !pending_.empty() && pending_.front().start < sample;
}

} // namespace acars
