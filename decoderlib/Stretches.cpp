#include "Stretches.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "ChannelCopies.h"
#include "HalfwayTies.h"

#include <sys/resource.h>

namespace acars {

namespace {

// The workers decode at a lower priority than the thread that started the
// decoding: with a worker on every core, the program's window would otherwise
// wait its turn behind them for tens of milliseconds at a time. Two nice steps
// (about 0.64 of the CPU weight) give the window the first turn, while busy
// programs beside the decoding (in the same session) take no more than about a
// fifth of its speed; at ten steps they took three quarters. On Linux the priority
// belongs to the thread; failing to change it changes nothing else.
constexpr int kWorkerNiceSteps = 2;

void lowerThisThreadsPriority()
{
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, 0, std::min(now + kWorkerNiceSteps, 19));
}

} // namespace

StretchPlan planStretches(int64_t totalSamples, double rate, int64_t cores, double shortestSeconds,
                          double longestSeconds, int64_t grid)
{
    StretchPlan p;
    if (totalSamples <= 0 || !(rate > 0))
        return p;
    cores = std::max<int64_t>(1, cores);
    const double seconds = std::clamp(static_cast<double>(totalSamples) / rate / static_cast<double>(cores),
                                      std::min(shortestSeconds, longestSeconds), longestSeconds);
    grid = std::max<int64_t>(grid, 1);
    p.length = std::max<int64_t>(static_cast<int64_t>(seconds * rate) / grid * grid, grid);
    p.count = (totalSamples + p.length - 1) / p.length;
    p.workers = std::min<int64_t>(cores, p.count);
    return p;
}

SeamHandover::SeamHandover(int64_t stretchLength, int64_t reach, int64_t sameBlock, std::vector<double> channelHz,
                           int64_t sameMoment)
    : length_(stretchLength), reach_(reach), same_(sameBlock), channelHz_(std::move(channelHz)), sameMoment_(sameMoment)
{
}

bool SeamHandover::take(int64_t index, size_t channel, const CheckedBlock& block, int64_t sample)
{
    const bool copy = std::any_of(previous_.begin(), previous_.end(), [&](const Report& e) {
        const int64_t apart = std::llabs(e.sample - sample);
        if (e.channel != channel && apart <= sameMoment_ && ChannelCopies::sameBlock(e.block, block))
            return true;
        if (apart > same_)
            return false;
        if (e.channel == channel)
            return true;
        return e.channel < channelHz_.size() && channel < channelHz_.size() &&
               HalfwayTies::oneBurst(channelHz_[e.channel], e.block, channelHz_[channel], block);
    });
    // What the next stretch may report of the same blocks lies within same_ (or
    // sameMoment_) of its cut.
    if (sample >= cut(index + 1) - 2 * std::max(same_, sameMoment_))
        tail_.push_back({channel, sample, block});
    return !copy;
}

void SeamHandover::finish(int64_t)
{
    previous_ = std::move(tail_);
    tail_.clear();
}

void runStretches(const StretchPlan& plan, int64_t total, int64_t reach, int64_t sameBlock, const StretchWork& work)
{
    struct Stretch {
        std::vector<std::tuple<size_t, CheckedBlock, int64_t>> blocks;
        std::atomic<int64_t> progress{0};
        bool done = false;
    };
    const SeamHandover cuts(plan.length, reach, sameBlock, work.channelHz);
    std::vector<std::unique_ptr<Stretch>> stretches;
    for (int64_t i = 0; i < plan.count; ++i)
        stretches.push_back(std::make_unique<Stretch>());
    std::mutex mu;
    std::condition_variable cv;
    int64_t next = 0, handed = 0; // guarded by mu
    bool over = false;
    constexpr auto kPoll = std::chrono::milliseconds(50); // how soon a stop is seen
    auto stopped = [&] { return over || work.stopped(); };

    std::vector<std::thread> pool;
    for (int64_t w = 0; w < plan.workers; ++w)
        pool.emplace_back([&] {
            lowerThisThreadsPriority();
            for (;;) {
                int64_t i;
                {
                    std::unique_lock<std::mutex> lock(mu);
                    while (!stopped() && next >= handed + plan.workers + 1)
                        cv.wait_for(lock, kPoll);
                    if (stopped() || next >= plan.count)
                        return;
                    i = next++;
                }
                Stretch& s = *stretches[static_cast<size_t>(i)];
                work.decode(
                    std::max<int64_t>(0, cuts.cut(i) - sameBlock), std::min(total, cuts.cut(i + 1)),
                    [&](size_t ch, const CheckedBlock& b, int64_t g) { s.blocks.emplace_back(ch, b, g); },
                    [&](int64_t pos) {
                        s.progress = pos;
                        return !work.stopped();
                    });
                std::lock_guard<std::mutex> lock(mu);
                s.done = true;
                cv.notify_all();
            }
        });

    SeamHandover seams(plan.length, reach, sameBlock, work.channelHz, work.sameMoment);
    for (int64_t i = 0; i < plan.count && !work.stopped(); ++i) {
        Stretch& s = *stretches[static_cast<size_t>(i)];
        {
            std::unique_lock<std::mutex> lock(mu);
            while (!s.done && !work.stopped()) {
                cv.wait_for(lock, kPoll);
                work.progress(std::clamp(s.progress.load(), i * plan.length, (i + 1) * plan.length));
            }
            if (!s.done)
                break;
        }
        for (auto& [ch, b, g] : s.blocks)
            if (seams.take(i, ch, b, g))
                work.deliver(ch, b, g);
        seams.finish(i);
        s.blocks.clear();
        s.blocks.shrink_to_fit();
        std::lock_guard<std::mutex> lock(mu);
        handed = i + 1;
        work.progress(std::min(total, (i + 1) * plan.length));
        cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        over = true;
        cv.notify_all();
    }
    for (auto& t : pool)
        t.join();
}

} // namespace acars
