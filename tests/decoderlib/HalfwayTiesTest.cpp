// Two channels' readings of a burst whose carrier lies halfway between them: one
// of them is handed over, by one rule, whichever came first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "HalfwayTies.h"

namespace {

acars::CheckedBlock reading(const std::string& text, double carrierHz, bool good = true, int corrected = 0)
{
    acars::CheckedBlock b;
    b.chars.assign(text.begin(), text.end());
    b.carrierHz = carrierHz;
    b.good = good;
    b.corrected = corrected;
    b.parityErrors = good ? 0 : 1;
    return b;
}

} // namespace

// Channels 25 kHz apart (0, 25000, 50000 Hz); blocks of one burst lie within 100
// samples. Each case offers readings of channels 0 and 1 (or 1 and 2) around one
// burst, in either order, and every channel is done past them.
TEST(HalfwayTies, OneOfTwoReadingsOfABurstHalfwayIsHandedOverByOneRule)
{
    struct Offer {
        size_t channel;
        acars::CheckedBlock block;
        int64_t sample;
    };
    struct Case {
        const char* what;
        std::vector<Offer> offers;
        std::vector<std::pair<size_t, int64_t>> handed; // channel, sample
    } cases[] = {
        {"alike: the lower channel's", {{0, reading("A", 12490), 1000}, {1, reading("A", -12495), 1003}}, {{0, 1000}}},
        {"alike, the upper pair", {{1, reading("A", 12500), 1000}, {2, reading("A", -12500), 998}}, {{1, 1000}}},
        {"the upper one passed its checks", {{0, reading("A", 12490, false), 1000}, {1, reading("A", -12490), 1001}},
         {{1, 1001}}},
        {"both whole, one repaired", {{0, reading("A", 12490, true, 2), 1000}, {1, reading("A", -12490), 1001}},
         {{0, 1000}}},
        {"both failed their checks", {{0, reading("A", 12490, false), 1000}, {1, reading("B", -12490, false), 1001}},
         {{0, 1000}}},
        {"a few hundred hertz off halfway", {{0, reading("A", 12150), 1000}, {1, reading("A", -12140), 1001}},
         {{0, 1000}}},
        {"two whole blocks of different text", {{0, reading("A", 12490), 1000}, {1, reading("B", -12490), 1001}},
         {{0, 1000}, {1, 1001}}},
        {"one reading only", {{1, reading("A", -12490), 1001}}, {{1, 1001}}},
        {"too far apart in time", {{0, reading("A", 12490), 1000}, {1, reading("A", -12490), 1200}},
         {{0, 1000}, {1, 1200}}},
        {"carriers far from halfway pass straight through",
         {{0, reading("A", 11000), 1000}, {1, reading("A", -11000), 1001}}, {{0, 1000}, {1, 1001}}},
    };
    for (const Case& c : cases)
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (reversed ? ", offered the other way round" : ""));
            std::vector<std::pair<size_t, int64_t>> handed;
            acars::HalfwayTies ties({0, 25000, 50000}, 100, [&](size_t ch, const acars::CheckedBlock&, int64_t at) {
                handed.emplace_back(ch, at);
            });
            std::vector<Offer> offers = c.offers;
            if (reversed)
                std::reverse(offers.begin(), offers.end());
            for (const Offer& o : offers)
                ties.offer(o.channel, o.block, o.sample);
            ties.release([](size_t, int64_t) { return true; });
            std::sort(handed.begin(), handed.end());
            EXPECT_EQ(handed, c.handed);
            EXPECT_FALSE(ties.waitingBefore(INT64_MAX));
        }
}

// A reading halfway waits, with those of its channel behind it, until its
// neighbour is done past it; those far from halfway pass at once, in order.
TEST(HalfwayTies, AReadingHalfwayWaitsUntilItsNeighbourIsDonePastIt)
{
    std::vector<std::tuple<size_t, int64_t>> handed;
    acars::HalfwayTies ties({0, 25000}, 100, [&](size_t ch, const acars::CheckedBlock&, int64_t at) {
        handed.emplace_back(ch, at);
    });
    int64_t doneTo = 0; // channel 1 is done before this sample; channel 0 always
    const acars::HalfwayTies::Done done = [&](size_t ch, int64_t sample) { return ch == 0 || sample <= doneTo; };
    ties.offer(0, reading("A", 3000), 500);  // no tie: at once
    ties.offer(0, reading("B", 12500), 1000); // waits on channel 1
    ties.offer(0, reading("C", 2000), 3000);  // waits behind it
    EXPECT_EQ(handed, (std::vector<std::tuple<size_t, int64_t>>{{0, 500}}));
    ties.release(done);
    EXPECT_TRUE(ties.waitingBefore(1001));
    EXPECT_FALSE(ties.waitingBefore(1000));
    doneTo = 1100; // the same block's reading could still come within 100 samples
    ties.release(done);
    EXPECT_EQ(handed.size(), 1u);
    doneTo = 1101;
    ties.release(done);
    EXPECT_EQ(handed, (std::vector<std::tuple<size_t, int64_t>>{{0, 500}, {0, 1000}, {0, 3000}}));
    // At the end what waits is decided by what was read.
    ties.offer(0, reading("D", 12500), 5000);
    ties.flush();
    EXPECT_EQ(handed.size(), 4u);
}
