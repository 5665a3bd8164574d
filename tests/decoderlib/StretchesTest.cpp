// Cutting a recording into stretches, and the hand-over of blocks at their seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "Stretches.h"

TEST(Stretches, ShortRecordingsUseEveryCoreAndLongOnesKeepStretchesLong)
{
    const double rate = 1000;
    struct Case {
        double seconds;
        int64_t cores;
        double longest;
        int64_t length, count, workers;
        int64_t grid = 1; // stretches a whole number of these long
    } cases[] = {
        {600, 8, 20, 20000, 30, 8}, // long: stretches at their longest
        {10, 8, 20, 6000, 2, 2},    // short: never below 6 s, so fewer workers
        {100, 4, 20, 20000, 5, 4},
        {50, 1, 20, 20000, 3, 1},   // one core: one worker (the engine then streams)
        {9, 4, 1.5, 1500, 6, 4},    // stretches longest 1.5 s
        {0.5, 8, 20, 6000, 1, 1},
        {70, 8, 20, 8000, 9, 8, 2000},   // 8.75 s: on a grid of 2 s, 8 s
        {600, 8, 20, 18000, 34, 8, 3000}, // the longest not on the grid: the next below
        {10, 8, 20, 4000, 3, 3, 4000},   // the shortest neither: the next below
        {10, 8, 20, 7000, 2, 2, 7000},   // shorter than one step: one step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s on " << c.cores << ", grid " << c.grid);
        const auto p =
            acars::planStretches(static_cast<int64_t>(c.seconds * rate), rate, c.cores, 6, c.longest, c.grid);
        EXPECT_EQ(p.length, c.length);
        EXPECT_EQ(p.count, c.count);
        EXPECT_EQ(p.workers, c.workers);
    }
    EXPECT_EQ(acars::planStretches(0, rate, 8, 6, 20).count, 0);
}

TEST(Stretches, BlocksAtASeamComeOutOnceAndNeverGetLost)
{
    // Stretches of 1000 samples cut 50 past their seams: stretch 0 reports SOHs
    // before 1050, stretch 1 from 1040 on; reports of one channel within 10 samples
    // are one block, and so are those of two channels 25 kHz apart of one burst
    // halfway between them, and those of the same block on two channels within 4
    // samples (a receiver driven past full scale puts copies of a burst on other
    // channels). Stretch 0 has reported its blocks (channel, sample, text, carrier
    // from the channel); then stretch 1 reports one: is it delivered?
    struct Report {
        size_t channel;
        int64_t sample;
        char text = 'A';
        double carrierHz = 0;
    };
    struct Case {
        const char* what;
        std::vector<Report> before;
        Report report;
        bool delivered;
    } cases[] = {
        {"the same block a sample later", {{0, 1045}}, {0, 1046}, false},
        {"the same block a sample earlier", {{0, 1045}}, {0, 1044}, false},
        {"the same block on either side of the cut", {{0, 1049}}, {0, 1051}, false},
        {"the same block, as far apart as one block's reports go", {{0, 1049}}, {0, 1059}, false},
        {"the same block near the start of the later stretch's reports", {{0, 1035}}, {0, 1040}, false},
        {"placed past the cut by the earlier stretch, which left it", {}, {0, 1048}, true},
        {"another block on another channel", {{1, 1045}}, {0, 1046, 'B'}, true},
        {"further apart than one block", {{0, 1035}}, {0, 1050}, true},
        {"nothing before it", {}, {0, 1051}, true},
        {"a block of stretch 0 far from the cut", {{0, 500}}, {0, 505}, true},
        {"a burst halfway, given to the other channel by the later stretch", {{0, 1049, 'A', 12490}},
         {1, 1051, 'A', -12510}, false},
        {"two bursts halfway, both whole, of different text", {{0, 1049, 'A', 12490}}, {1, 1051, 'B', -12510}, true},
        {"the same block on another channel at the same moment, far from halfway", {{0, 1049, 'A', 3000}},
         {1, 1051, 'A', -3000}, false},
        {"the same text on another channel, sent a little later", {{0, 1045, 'A', 3000}}, {1, 1051, 'A', -3000}, true},
    };
    auto block = [](const Report& r) {
        acars::CheckedBlock b;
        b.chars = {static_cast<uint8_t>(r.text)};
        b.good = true;
        b.carrierHz = r.carrierHz;
        return b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        acars::SeamHandover seams(1000, 50, 10, {131.525e6, 131.55e6}, 4);
        EXPECT_EQ(seams.cut(1), 1050);
        for (const Report& r : c.before)
            EXPECT_TRUE(seams.take(0, r.channel, block(r), r.sample)) << "stretch 0 has nothing to compare with";
        seams.finish(0);
        EXPECT_EQ(seams.take(1, c.report.channel, block(c.report), c.report.sample), c.delivered);
    }
    // Only the stretch just before counts: a seam two stretches back is gone.
    acars::SeamHandover seams(1000, 50, 10);
    seams.take(0, 0, {}, 1045);
    seams.finish(0);
    seams.finish(1);
    EXPECT_TRUE(seams.take(2, 0, {}, 1046));
}

TEST(Stretches, WorkersHandOverInRecordingOrderAndStopWhenAsked)
{
    acars::StretchPlan plan{100, 10, 3};
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        std::vector<int64_t> delivered, progress;
        acars::StretchWork work;
        std::atomic<int> decoded{0};
        work.decode = [&](int64_t from, int64_t to, const acars::BlockReport& report, const acars::KeepGoing& keepGoing) {
            // One block per stretch in the middle of what it owns, reported late by the
            // first stretches so that later ones finish first.
            const int64_t own = from == 0 ? 0 : from + 2; // the stretch reports from 2 before its seam
            if (own < 300)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ++decoded;
            if (keepGoing(to))
                report(0, acars::CheckedBlock{{}, true, 0, 0}, own + 50);
        };
        work.deliver = [&](size_t, const acars::CheckedBlock&, int64_t at) { delivered.push_back(at); };
        work.progress = [&](int64_t at) { progress.push_back(at); };
        work.stopped = [&] { return stop && decoded.load() >= 2; };
        acars::runStretches(plan, 1000, 0, 2, work);
        if (!stop) {
            ASSERT_EQ(delivered.size(), 10u);
            for (size_t i = 0; i < delivered.size(); ++i)
                EXPECT_EQ(delivered[i], static_cast<int64_t>(i) * 100 + 50);
            EXPECT_EQ(progress.back(), 1000);
        } else {
            EXPECT_LT(delivered.size(), 10u);
            EXPECT_LT(decoded.load(), 10);
        }
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}
