#include "HalfwayTies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace acars {

HalfwayTies::HalfwayTies(std::vector<double> channelHz, int64_t sameBlock, Report report)
    : channelHz_(std::move(channelHz)), same_(sameBlock), report_(std::move(report)), waiting_(channelHz_.size())
{
}

long HalfwayTies::neighbourOf(size_t channel, double carrierHz) const
{
    long best = -1;
    double nearest = kTieHz;
    for (size_t j = 0; j < channelHz_.size(); ++j) {
        const double half = (channelHz_[j] - channelHz_[channel]) / 2;
        if (j == channel || std::fabs(half) < 0.5)
            continue;
        const double off = std::fabs(carrierHz - half);
        if (off <= nearest) {
            nearest = off;
            best = static_cast<long>(j);
        }
    }
    return best;
}

void HalfwayTies::offer(size_t channel, const CheckedBlock& block, int64_t sample)
{
    const long neighbour = neighbourOf(channel, block.carrierHz);
    if (neighbour >= 0)
        ties_.push_back({channel, static_cast<size_t>(neighbour), sample, block});
    if (neighbour < 0 && waiting_[channel].empty())
        report_(channel, block, sample);
    else
        waiting_[channel].push_back({block, sample, neighbour});
}

bool HalfwayTies::oneBurst(double hzA, const CheckedBlock& a, double hzB, const CheckedBlock& b)
{
    const double half = (hzB - hzA) / 2;
    return std::fabs(half) >= 0.5 && std::fabs(a.carrierHz - half) <= kTieHz && std::fabs(b.carrierHz + half) <= kTieHz &&
           (!a.good || !b.good || a.chars == b.chars); // else two blocks, both whole
}

bool HalfwayTies::kept(size_t channel, size_t neighbour, int64_t sample, const CheckedBlock& block) const
{
    for (const Reading& other : ties_) {
        if (other.channel != neighbour || other.neighbour != channel || std::llabs(other.sample - sample) > same_ ||
            !oneBurst(channelHz_[channel], block, channelHz_[other.channel], other.block))
            continue;
        // A reading that passed its checks over one that failed them; of two alike,
        // the lower channel's. Nothing finer: how many bits each repaired, say, may
        // differ between a decoding in one piece and one in stretches, whose chains
        // come to the same text by slightly different samples.
        if (other.block.good != block.good ? other.block.good : channelHz_[other.channel] < channelHz_[channel])
            return false;
    }
    return true;
}

void HalfwayTies::release(const Done& done)
{
    for (size_t c = 0; c < waiting_.size(); ++c) {
        auto& queue = waiting_[c];
        while (!queue.empty()) {
            const Waiting& w = queue.front();
            if (w.neighbour >= 0) {
                const auto n = static_cast<size_t>(w.neighbour);
                if (!done(n, w.sample + same_ + 1))
                    break;
                if (kept(c, n, w.sample, w.block))
                    report_(c, w.block, w.sample);
            } else {
                report_(c, w.block, w.sample);
            }
            queue.pop_front();
        }
    }
    prune(done);
}

void HalfwayTies::flush()
{
    release([](size_t, int64_t) { return true; });
}

bool HalfwayTies::waitingBefore(int64_t sample) const
{
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const auto& q) { return !q.empty() && q.front().sample < sample; });
}

void HalfwayTies::prune(const Done& done)
{
    // A reading is looked at by its neighbour's readings within same_ of it: it is
    // needed while the neighbour may still read one, or one of them still waits.
    ties_.erase(std::remove_if(ties_.begin(), ties_.end(),
                               [&](const Reading& r) {
                                   const auto& q = waiting_[r.neighbour];
                                   return done(r.neighbour, r.sample + same_ + 1) &&
                                          std::none_of(q.begin(), q.end(), [&](const Waiting& w) {
                                              return std::llabs(w.sample - r.sample) <= same_;
                                          });
                               }),
                ties_.end());
}

} // namespace acars
