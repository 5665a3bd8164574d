// Real recordings through the real library and the program's binding.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <thread>

#include "AcarsSynth.h"
#include "LibraryHarness.h"

namespace {

synth::Burst burst(double offsetHz, double start, const std::string& text, char blockId = '2',
                   const std::string& label = "H1", bool last = true)
{
    synth::Burst b;
    b.offsetHz = offsetHz;
    b.startSec = start;
    b.block.blockId = blockId;
    b.block.label = label;
    b.block.text = text;
    b.block.lastBlock = last;
    b.carrierPhase = start * 7;
    return b;
}

struct Recording {
    QTemporaryDir dir;
    std::string path;
    Recording(double rate, double seconds, const std::vector<synth::Burst>& bursts, int bits = 16,
              size_t header = 0, double noisePower = 0)
    {
        path = dir.filePath(QStringLiteral("rec.iq")).toStdString();
        synth::writeIq(path, synth::render(rate, seconds, bursts, noisePower), bits, header);
    }
};

std::vector<std::vector<std::string>> decode(LibraryHarness& h, const Recording& r, double centre, double rate,
                                             int bits = 16, int64_t dataStart = 0)
{
    h.lib.SetQACARSDelayTime(0);
    h.lib.ProcessAcarsIqFile(r.path.c_str(), dataStart, bits, centre, rate);
    EXPECT_EQ(h.lib.GetDataFeedTaskStatus(), 0) << "busy before ProcessAcarsIqFile returns";
    return h.drain();
}

} // namespace

TEST(Decoding, CleanMessagesOnSeveralChannelsComeOutExactlyAndInOrder)
{
    const double rate = 250000, centre = 131.5e6;
    Recording rec(rate, 2.6,
                  {burst(-50000, 0.30, "M01AUA1234#DFBA320,FL350"),
                   burst(-50000, 1.20, "UPLINK TEXT FOR THE CREW", 'B', "QA"),
                   burst(25000, 0.25, "M02AAF0012PART ONE OF TWO", '3', "H1", false),
                   burst(25000, 1.10, "M02AAF0012PART TWO", '4'),
                   burst(50000, 0.40, "", '5', "Q0"),
                   burst(50000, 1.00, "M03ADL0042\r\nTWO LINES\r\n", '6', "5Z")});
    LibraryHarness h;
    ASSERT_EQ(h.plan({131.45e6, 131.525e6, 131.55e6, 131.8e6, 0.0}, centre, rate, 200000), 3);
    const auto msgs = decode(h, rec, centre, rate);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0], (std::vector<std::string>{
                           ".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM01AUA1234#DFBA320,FL350",
                           ".N12345  QA Mode:2 Block:B Ack:! [1]\r\n          UPLINK TEXT FOR THE CREW"}));
    EXPECT_EQ(msgs[1], (std::vector<std::string>{
                           ".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM02AAF0012PART ONE OF TWO",
                           ".N12345  H1 Mode:2 Block:4 Ack:! [1]\r\nM02AAF0012PART TWO"}));
    EXPECT_EQ(msgs[2], (std::vector<std::string>{
                           ".N12345  Q0 Mode:2 Block:5 Ack:! [0]\r\n          ",
                           ".N12345  5Z Mode:2 Block:6 Ack:! [1]\r\nM03ADL0042\r\nTWO LINES"}));
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(h.lib.GetAcarsGoodPackets(d), 2);
        EXPECT_EQ(h.lib.GetAcarsBadPackets(d), 0);
    }
    EXPECT_EQ(h.lib.TessareneAcarsGetStatus(0), 2);
}

TEST(Decoding, EverySampleWidthFromTheDataStart)
{
    const double rate = 250000, centre = 130.0e6;
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        Recording rec(rate, 1.0, {burst(-20000, 0.2, "M05AXX0005WIDTH TEST")}, bits, 44);
        LibraryHarness h;
        ASSERT_EQ(h.plan({129.98e6}, centre, rate, 200000), 1);
        const auto msgs = decode(h, rec, centre, rate, bits, 44);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{
                               ".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM05AXX0005WIDTH TEST"}));
    }
}

TEST(Decoding, OddRatesAndACentreOffTheChannelGrid)
{
    const double centre = 131.5123457e6;
    for (double rate : {1.92e6, 2.048e6}) {
        SCOPED_TRACE(rate);
        const double a = 131.55e6 - centre, b = 131.125e6 - centre;
        Recording rec(rate, 1.2, {burst(a, 0.2, "M06AYY0006ODD RATE A"), burst(b, 0.5, "M07AYY0007ODD RATE B")}, 16);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.55e6, 131.125e6}, centre, rate, rate * 0.9), 2);
        const auto msgs = decode(h, rec, centre, rate);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM06AYY0006ODD RATE A"}));
        EXPECT_EQ(msgs[1], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM07AYY0007ODD RATE B"}));
    }
}

TEST(Decoding, BitErrorsAreRepairedAndDamagedBlocksFollowTheParityFlag)
{
    const double rate = 250000, centre = 131.0e6;
    auto withFlips = [&](double start, std::vector<int> flips) {
        synth::Burst b = burst(10000, start, "M08AZZ0008ERRORS HERE");
        b.block.flipBits = std::move(flips);
        return b;
    };
    // One bit, two bits in two characters, two bits in one character (cannot be placed).
    Recording rec(rate, 1.6, {withFlips(0.1, {30}), withFlips(0.5, {40, 130}), withFlips(0.9, {140, 141})});
    for (int64_t suppress : {1, 0}) {
        SCOPED_TRACE(suppress);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.01e6}, centre, rate, 200000, suppress), 1);
        const auto msgs = decode(h, rec, centre, rate);
        const std::string good = "\r\nM08AZZ0008ERRORS HERE";
        ASSERT_EQ(msgs[0].size(), suppress ? 2u : 3u);
        EXPECT_EQ(msgs[0][0], ".N12345  H1 Mode:2 Block:2 Ack:! [0]" + good);
        EXPECT_EQ(msgs[0][1], ".N12345  H1 Mode:2 Block:2 Ack:! [0]" + good);
        if (!suppress) {
            EXPECT_EQ(msgs[0][2].substr(0, 46), ".N12345  H1 Mode:2 Block:2 Ack:! [0] DAMAGED\r\n");
        }
        EXPECT_EQ(h.lib.GetAcarsGoodPackets(0), 2);
        EXPECT_EQ(h.lib.GetAcarsBadPackets(0), 1);
        h.lib.ResetAcarsGoodBadPackets(0);
        EXPECT_EQ(h.lib.GetAcarsGoodPackets(0), 0);
        EXPECT_EQ(h.lib.GetAcarsBadPackets(0), 0);
    }
}

TEST(Decoding, NoiseAloneGivesNoMessage)
{
    const double rate = 250000, centre = 131.0e6;
    Recording rec(rate, 30.0, {}, 16, 0, 0.01);
    LibraryHarness h;
    ASSERT_EQ(h.plan({130.95e6, 131.0e6, 131.05e6}, centre, rate, 200000, 0), 3);
    const auto msgs = decode(h, rec, centre, rate);
    for (int d = 0; d < 3; ++d) {
        EXPECT_TRUE(msgs[static_cast<size_t>(d)].empty());
        EXPECT_EQ(h.lib.GetAcarsGoodPackets(d), 0);
    }
}

TEST(Decoding, NoisyBurstsStillComeOutExact)
{
    const double rate = 250000, centre = 131.0e6;
    // C/N0 about 56 dB-Hz at modulation index 0.8: well inside what must decode.
    const double carrier = 0.1 * 0.1, n0 = carrier / std::pow(10, 5.6);
    Recording rec(rate, 2.0, {burst(-30000, 0.2, "M09ANN0009NOISY ONE"), burst(-30000, 1.0, "M10ANN0010NOISY TWO")}, 16, 0,
                  n0 * rate);
    LibraryHarness h;
    ASSERT_EQ(h.plan({130.97e6}, centre, rate, 200000), 1);
    const auto msgs = decode(h, rec, centre, rate);
    EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM09ANN0009NOISY ONE",
                                                 ".N12345  H1 Mode:2 Block:2 Ack:! [1]\r\nM10ANN0010NOISY TWO"}));
}

TEST(Decoding, BadInputLeavesTheLibraryIdleWithNothingDecoded)
{
    QTemporaryDir dir;
    const std::string shortFile = dir.filePath(QStringLiteral("short.iq")).toStdString();
    synth::writeIq(shortFile, std::vector<std::complex<float>>{}, 16, 3); // 3 bytes: no whole sample
    Recording ok(250000, 0.5, {burst(0, 0.1, "M11AQQ0011NEVER")});
    struct Case {
        std::string path;
        int64_t dataStart, bits;
        double rate;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.iq")).toStdString(), 0, 16, 250000},
        {shortFile, 0, 16, 250000},
        {ok.path, 0, 16, 0},
        {ok.path, 0, 16, -5},
        {ok.path, 0, 16, 1e12}, // a damaged header's rate must not size the buffers
        {ok.path, 1 << 30, 16, 250000},
        {ok.path, -10, 16, 250000},
        {ok.path, 0, 12, 250000},
        {dir.path().toStdString(), 0, 16, 250000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.dataStart) + " " + std::to_string(c.bits) + " " +
                     std::to_string(c.rate));
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.0e6}, 131.0e6, 250000, 200000), 1);
        h.lib.ProcessAcarsIqFile(c.path.c_str(), c.dataStart, c.bits, 131.0e6, c.rate);
        const auto msgs = h.drain(std::chrono::seconds(5));
        EXPECT_GT(h.lib.GetDataFeedTaskStatus(), 0);
        EXPECT_TRUE(msgs[0].empty());
        EXPECT_EQ(h.lib.GetAcarsGoodPackets(0), 0);
    }
    LibraryHarness h;
    h.plan({131.0e6}, 131.0e6, 250000, 200000);
    h.lib.ProcessAcarsIqFile(nullptr, 0, 16, 131.0e6, 250000);
    h.drain(std::chrono::seconds(5));
    EXPECT_GT(h.lib.GetDataFeedTaskStatus(), 0);
}

TEST(Feed, StatusCountsSecondsAndIdleWaitsForTheLastRead)
{
    const double rate = 250000, centre = 131.0e6;
    Recording rec(rate, 3.5, {burst(0, 0.2, "M12AFF0012FIRST"), burst(0, 3.0, "M13AFF0013LAST")});
    LibraryHarness h;
    ASSERT_EQ(h.plan({131.0e6}, centre, rate, 200000), 1);
    h.lib.SetQACARSDelayTime(150); // a pause after each second fed
    const auto t0 = std::chrono::steady_clock::now();
    h.lib.ProcessAcarsIqFile(rec.path.c_str(), 0, 16, centre, rate);
    EXPECT_EQ(h.lib.GetDataFeedTaskStatus(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t early = h.lib.TessareneAcarsGetStatus(0);
    EXPECT_LT(early, 3);
    while (h.lib.TessareneAcarsGetStatus(0) < 3 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300)); // two pauses before the third second
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(h.lib.TessareneAcarsGetStatus(0), 3);
    EXPECT_EQ(h.lib.GetDataFeedTaskStatus(), 0) << "text not yet read: not idle";
    const auto msgs = h.drain();
    ASSERT_EQ(msgs[0].size(), 2u);
    EXPECT_EQ(msgs[0][1], ".N12345  H1 Mode:2 Block:2 Ack:! [3]\r\nM13AFF0013LAST");
    EXPECT_GT(h.lib.GetDataFeedTaskStatus(), 0);
}

TEST(Feed, AbortStopsQuicklyAndTheLibraryCanBeUsedAgain)
{
    const double rate = 250000, centre = 131.0e6;
    Recording rec(rate, 4.0, {burst(0, 0.2, "M14AGG0014AGAIN")});
    LibraryHarness h;
    ASSERT_EQ(h.plan({131.0e6}, centre, rate, 200000), 1);
    h.lib.SetQACARSDelayTime(5000);
    h.lib.ProcessAcarsIqFile(rec.path.c_str(), 0, 16, centre, rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto t0 = std::chrono::steady_clock::now();
    h.lib.AbortDataFeedTask(1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
    EXPECT_GT(h.lib.GetDataFeedTaskStatus(), 0);
    char buf[100];
    EXPECT_EQ(h.lib.ReadAcarsDecodeText(buf, 100, 0), 0);

    const auto msgs = decode(h, rec, centre, rate);
    EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM14AGG0014AGAIN"}));
    h.lib.QuitTessareneAcarsStuff();
    EXPECT_GT(h.lib.GetDataFeedTaskStatus(), 0);
}
