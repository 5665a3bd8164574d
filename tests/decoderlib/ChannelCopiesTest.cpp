// A burst read on several channels at once (a receiver driven past full scale puts
// copies of it on other channels): one reading is handed over, the strongest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ChannelCopies.h"
#include "EngineRuns.h"
#include "TestSignals.h"

namespace {

acars::CheckedBlock reading(const std::string& text, float level, bool good = true)
{
    acars::CheckedBlock b;
    b.chars.assign(text.begin(), text.end());
    b.good = good;
    b.parityErrors = good ? 0 : 1;
    b.level = level;
    return b;
}

const std::string kBlock = "2.N12345!H12M01AAB123OVER THE TOP";

// The block with the characters at `at` turned into others.
std::string damaged(std::vector<size_t> at, std::string text = kBlock)
{
    for (size_t i : at)
        text[i] ^= 0x21;
    return text;
}

} // namespace

// Four channels; readings of one moment lie within 10 samples. Each case offers its
// readings in either order, and every channel is done past them.
TEST(ChannelCopies, OfOneBlockReadOnSeveralChannelsAtOnceTheStrongestReadingIsHandedOver)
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
        {"a copy far weaker than the burst", {{1, reading(kBlock, 1.0f), 1000}, {3, reading(kBlock, 0.1f), 1004}},
         {{1, 1000}}},
        {"the burst and two copies",
         {{0, reading(kBlock, 0.05f), 991}, {1, reading(kBlock, 1.0f), 1000}, {3, reading(kBlock, 0.1f), 1010}},
         {{1, 1000}}},
        {"as strong: the lower channel's", {{2, reading(kBlock, 0.5f), 1000}, {1, reading(kBlock, 0.5f), 1001}},
         {{1, 1001}}},
        {"the same text sent again a little later", {{1, reading(kBlock, 1.0f), 1000}, {3, reading(kBlock, 0.1f), 1011}},
         {{1, 1000}, {3, 1011}}},
        {"other text at the same moment", {{1, reading(kBlock, 1.0f), 1000}, {3, reading(damaged({20}), 0.1f), 1000}},
         {{1, 1000}, {3, 1000}}},
        {"a copy that failed its checks beside the burst",
         {{1, reading(kBlock, 1.0f), 1000}, {3, reading(damaged({14, 25}), 0.1f, false), 1002}}, {{1, 1000}}},
        {"a copy that passed beside the burst's own reading that failed",
         {{1, reading(damaged({14, 25}), 1.0f, false), 1000}, {3, reading(kBlock, 0.1f), 1002}}, {{1, 1000}}},
        {"a copy that passed beside the burst's reading given up after its header",
         {{1, reading(damaged({11}, kBlock.substr(0, 12)), 1.0f, false), 1000}, {3, reading(kBlock, 0.1f), 1002}},
         {{1, 1000}}},
        {"a reading given up before the end of its header is not compared",
         {{1, reading(kBlock.substr(0, 11), 1.0f, false), 1000}, {3, reading(kBlock, 0.1f), 1002}},
         {{1, 1000}, {3, 1002}}},
        {"a failed reading agreeing in less than three characters in four",
         {{1, reading(damaged({12, 14, 16, 18, 20, 22, 24, 26, 28}), 1.0f, false), 1000}, {3, reading(kBlock, 0.1f), 1002}},
         {{1, 1000}, {3, 1002}}},
    };
    for (const Case& c : cases)
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (reversed ? ", offered the other way round" : ""));
            std::vector<std::pair<size_t, int64_t>> handed;
            acars::ChannelCopies copies(4, 10, [&](size_t ch, const acars::CheckedBlock&, int64_t at) {
                handed.emplace_back(ch, at);
            });
            std::vector<Offer> offers = c.offers;
            if (reversed)
                std::reverse(offers.begin(), offers.end());
            for (const Offer& o : offers)
                copies.offer(o.channel, o.block, o.sample);
            copies.release([](int64_t) { return true; });
            std::sort(handed.begin(), handed.end());
            EXPECT_EQ(handed, c.handed);
            EXPECT_FALSE(copies.waitingBefore(INT64_MAX));
        }
}

// A block waits, with those of its channel behind it, until no channel can hand
// over a block within the same moment after it; the end of the input hands over
// the rest.
TEST(ChannelCopies, ABlockWaitsUntilNoChannelCanStillReadACopyOfIt)
{
    std::vector<std::pair<size_t, int64_t>> handed;
    acars::ChannelCopies copies(2, 10, [&](size_t ch, const acars::CheckedBlock&, int64_t at) {
        handed.emplace_back(ch, at);
    });
    copies.offer(1, reading("ONE", 1.0f), 1000);
    copies.offer(1, reading("TWO", 1.0f), 1500);
    copies.offer(0, reading("THREE", 1.0f), 1200);
    int64_t doneTo = 1010; // every channel done before this sample
    const auto done = [&](int64_t sample) { return sample <= doneTo; };
    copies.release(done);
    EXPECT_TRUE(handed.empty()) << "a copy may still start 10 samples after the first";
    doneTo = 1300;
    copies.release(done);
    EXPECT_EQ(handed, (std::vector<std::pair<size_t, int64_t>>{{1, 1000}, {0, 1200}}));
    EXPECT_TRUE(copies.waitingBefore(1501));
    EXPECT_FALSE(copies.waitingBefore(1500));
    copies.flush();
    EXPECT_EQ(handed.back(), (std::pair<size_t, int64_t>{1, 1500}));
    EXPECT_FALSE(copies.waitingBefore(INT64_MAX));
}

// Recordings of a receiver driven past full scale, at 64 kS/s, 250 kS/s and 2.4 MS/s,
// 8- and 16-bit: the carrier's amplitude (unmodulated) a share of full scale, the
// noise 30 dB below it. The channels lie where what the clipping adds falls: three
// times a carrier's distance from the centre on the other side, and with two
// carriers on the air at once, twice the one less the other. Every message comes
// out once, under the channel that sent it, and nothing else, on one thread and on
// eight (stretches of 1 s). Two aircraft sending the same text on two channels at
// different times are two messages.
TEST(ChannelCopies, AnOverdrivenReceiverShowsEachMessageOnceUnderItsOwnChannel)
{
    struct Sent {
        double channelMHz;
        double timeSec;
        const char* text;
    };
    struct Case {
        const char* what;
        double rate, centreMHz;
        acarsgen::SampleFormat format;
        double fullScaleShare;
        std::vector<double> channelsMHz;
        std::vector<Sent> sent;
    } cases[] = {
        {"250 kS/s, 16-bit, 1.19 of full scale, taking turns", 250000, 131.5125, acarsgen::SampleFormat::S16, 1.19,
         {131.475, 131.5, 131.525, 131.55},
         {{131.5, 0.2, "M01AXY0001FIRST ONE"}, {131.525, 0.55, "M02AXY0002SECOND ONE"},
          {131.5, 0.9, "M03AXY0003THIRD ONE"}, {131.525, 1.25, "M04AXY0004FOURTH ONE"}}},
        {"250 kS/s, 8-bit, twice full scale, taking turns", 250000, 131.5125, acarsgen::SampleFormat::U8, 2,
         {131.475, 131.5, 131.525, 131.55},
         {{131.525, 0.2, "M05AXY0005FIFTH ONE"}, {131.5, 0.55, "M06AXY0006SIXTH ONE"}}},
        {"64 kS/s, 16-bit, 1.19 of full scale", 64000, 131.50625, acarsgen::SampleFormat::S16, 1.19,
         {131.5, 131.525},
         {{131.5, 0.2, "M07AXY0007SEVENTH ONE"}, {131.525, 0.55, "M08AXY0008EIGHTH ONE"},
          {131.5, 0.9, "M09AXY0009NINTH ONE"}}},
        {"2.4 MS/s, 8-bit, 1.19 of full scale", 2.4e6, 131.5125, acarsgen::SampleFormat::U8, 1.19,
         {131.475, 131.5, 131.525, 131.55},
         {{131.5, 0.2, "M10AXY0010TENTH ONE"}, {131.525, 0.55, "M11AXY0011ELEVENTH ONE"}}},
        {"two carriers at once at 250 kS/s, full scale each", 250000, 131.4625, acarsgen::SampleFormat::S16, 1,
         {131.475, 131.5, 131.525, 131.55},
         {{131.5, 0.2, "M12AXY0012TWELFTH ONE"}, {131.525, 0.25, "M13AXY0013THIRTEENTH"},
          {131.525, 0.7, "M14AXY0014FOURTEENTH"}, {131.5, 0.78, "M15AXY0015FIFTEENTH"}}},
        {"two carriers at once at 2.4 MS/s, 0.8 of full scale each", 2.4e6, 131.0, acarsgen::SampleFormat::S16, 0.8,
         {131.475, 131.5, 131.525, 131.55, 131.575},
         {{131.525, 0.2, "M16AXY0016SIXTEENTH"}, {131.55, 0.26, "M17AXY0017SEVENTEENTH"},
          {131.55, 0.6, "M20AXY0020TWENTIETH"}, {131.525, 0.63, "M21AXY0021TWENTY-FIRST"},
          {131.525, 1.0, "M22AXY0022TWENTY-SECOND"}, {131.55, 1.1, "M23AXY0023TWENTY-THIRD"}}},
        {"the same text on two channels one after the other, 1.19 of full scale", 250000, 131.5125,
         acarsgen::SampleFormat::S16, 1.19, {131.475, 131.5, 131.525, 131.55},
         {{131.5, 0.2, "M18AXY0018THE SAME"}, {131.525, 0.5, "M18AXY0018THE SAME"}}},
        {"the same text on two channels 30 ms apart, 0.3 of full scale", 250000, 131.5125, acarsgen::SampleFormat::S16,
         0.3, {131.475, 131.5, 131.525, 131.55},
         {{131.5, 0.2, "M19AXY0019AT ONCE"}, {131.525, 0.23, "M19AXY0019AT ONCE"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = testsig::spec(c.centreMHz * 1e6, c.rate, 0, true);
        s.format = c.format;
        s.clipLevel = 1;
        std::vector<acarsgen::Burst> bursts;
        std::vector<std::pair<double, std::string>> expected; // channel, text
        for (const Sent& x : c.sent) {
            acarsgen::Burst b = testsig::burst(x.channelMHz, x.timeSec, x.text);
            b.cn0DbHz = 10 * std::log10(c.fullScaleShare * c.fullScaleShare * c.rate / std::pow(10.0, s.noiseDbfs / 10));
            s.durationSec = std::max(s.durationSec, x.timeSec + acarsgen::burstDurationSec(b) + 0.3);
            bursts.push_back(b);
            expected.emplace_back(x.channelMHz, x.text);
        }
        testsig::Recording rec(s, bursts);
        std::vector<double> planHz;
        for (double mhz : c.channelsMHz)
            planHz.push_back(mhz * 1e6);
        std::sort(expected.begin(), expected.end());
        for (unsigned workers : {1u, 8u}) {
            SCOPED_TRACE(testing::Message() << workers << " threads");
            const auto got = testsig::decodeOnThreads(workers, rec.path, planHz, s.centreHz, c.rate, 1,
                                                      acarsgen::bitsPerSample(c.format), true);
            std::vector<std::pair<double, std::string>> under;
            for (size_t d = 0; d < got.size(); ++d)
                for (const std::string& m : got[d]) {
                    const size_t body = m.find("\r\n");
                    under.emplace_back(c.channelsMHz[d], body == std::string::npos ? m : m.substr(body + 2));
                }
            std::sort(under.begin(), under.end());
            EXPECT_EQ(under, expected);
        }
    }
}
