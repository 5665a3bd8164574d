#include "ChannelCopies.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>

namespace acars {

ChannelCopies::ChannelCopies(size_t channels, int64_t sameMoment, Report report)
    : same_(sameMoment), report_(std::move(report)), waiting_(channels)
{
}

void ChannelCopies::offer(size_t channel, const CheckedBlock& block, int64_t sample)
{
    waiting_[channel].push_back({channel, sample, block});
    seen_.push_back({channel, sample, block});
}

bool ChannelCopies::sameBlock(const CheckedBlock& a, const CheckedBlock& b)
{
    if (a.good && b.good)
        return a.chars == b.chars;
    // A reading that failed its checks differs from the block in a few characters, or
    // was given up part way: most of what both read agrees. (The blocks of two
    // transmissions differ in their address, label or text almost throughout.)
    const size_t n = std::min(a.chars.size(), b.chars.size());
    if (n < kLeastCompared)
        return false;
    const auto equal = static_cast<size_t>(
        std::inner_product(a.chars.begin(), a.chars.begin() + static_cast<long>(n), b.chars.begin(), size_t{0},
                           std::plus<>(), [](uint8_t x, uint8_t y) { return x == y ? size_t{1} : size_t{0}; }));
    return equal * kAgreeingOf >= n * kAgreeing;
}

bool ChannelCopies::givesWay(size_t ca, const CheckedBlock& a, size_t cb, const CheckedBlock& b)
{
    return b.level > a.level || (b.level == a.level && cb < ca);
}

bool ChannelCopies::kept(const Reading& r) const
{
    return std::none_of(seen_.begin(), seen_.end(), [&](const Reading& o) {
        return o.channel != r.channel && std::llabs(o.sample - r.sample) <= same_ && sameBlock(o.block, r.block) &&
               givesWay(r.channel, r.block, o.channel, o.block);
    });
}

void ChannelCopies::release(const Done& done)
{
    // The earliest waiting block first: once no channel can hand over a block within
    // same_ after it, every reading it may be a copy of is here.
    for (;;) {
        std::deque<Reading>* first = nullptr;
        for (auto& q : waiting_)
            if (!q.empty() && (!first || q.front().sample < first->front().sample))
                first = &q;
        if (!first || !done(first->front().sample + same_ + 1))
            break;
        const Reading& r = first->front();
        if (kept(r))
            report_(r.channel, r.block, r.sample);
        first->pop_front();
    }
    prune(done);
}

void ChannelCopies::flush()
{
    release([](int64_t) { return true; });
}

bool ChannelCopies::waitingBefore(int64_t sample) const
{
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const auto& q) { return !q.empty() && q.front().sample < sample; });
}

void ChannelCopies::prune(const Done& done)
{
    // A reading is looked at by the readings within same_ of it: it is needed while
    // one may still come, or one of them still waits. (None is done with while the
    // earliest is not.)
    const auto earliest = std::min_element(seen_.begin(), seen_.end(),
                                           [](const Reading& a, const Reading& b) { return a.sample < b.sample; });
    if (earliest == seen_.end() || !done(earliest->sample + same_ + 1))
        return;
    seen_.erase(std::remove_if(seen_.begin(), seen_.end(),
                               [&](const Reading& r) {
                                   return done(r.sample + same_ + 1) &&
                                          std::none_of(waiting_.begin(), waiting_.end(), [&](const auto& q) {
                                              return std::any_of(q.begin(), q.end(), [&](const Reading& w) {
                                                  return std::llabs(w.sample - r.sample) <= same_;
                                              });
                                          });
                               }),
                seen_.end());
}

} // namespace acars
