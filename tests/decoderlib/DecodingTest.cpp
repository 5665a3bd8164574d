// Real recordings through the real library and the program's binding.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

#include "ChannelReach.h"
#include "LibraryHarness.h"
#include "TestSignals.h"

namespace {

using testsig::burst;
using testsig::Recording;
using testsig::spec;

std::vector<std::vector<std::string>> decode(LibraryHarness& h, const Recording& r, double centre, double rate,
                                             int bits = 16, int64_t dataStart = 0)
{
    h.lib.SetQACARSDelayTime(0);
    h.lib.ProcessAcarsIqFile(r.path.c_str(), dataStart, bits, centre, rate);
    EXPECT_EQ(h.lib.GetDataFeedTaskStatus(), 0) << "busy before ProcessAcarsIqFile returns";
    return h.drain();
}

// Made-up downlinks (each text unique) for the tests that count: every channel
// of `channelsMHz`, `perChannel` each, short texts, 58 dB-Hz, noise -36 dBFS.
acarsgen::TrafficSpec countedTraffic(std::vector<double> channelsMHz, int perChannel)
{
    acarsgen::TrafficSpec t;
    t.channelsMHz = std::move(channelsMHz);
    t.messagesPerChannel = perChannel;
    t.startSec = 0.1;
    t.gapSec = 0.1;
    t.cn0DbHz = 58;
    t.uplinkShare = 0;
    t.noTextShare = 0;
    t.maxTextLength = 60;
    t.seed = 21;
    return t;
}

// How many of `sent` came out exactly (once or more), how many more than once,
// and how many decoded messages match nothing sent.
struct Tally {
    int exact = 0, repeated = 0, wrong = 0;
    std::vector<bool> found; // per burst of `sent`
};

Tally tally(const std::vector<std::vector<std::string>>& msgs, const std::vector<double>& decoderMHz,
            const std::vector<acarsgen::Burst>& sent)
{
    // The message without its time: header before " [", text after "]\r\n" (an
    // uplink's behind the 10 blanks of its empty flight), without the blanks and
    // line ends that close it.
    auto key = [](const std::string& header, std::string text) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        return header + "|" + text;
    };
    Tally t;
    t.found.assign(sent.size(), false);
    for (size_t d = 0; d < msgs.size(); ++d)
        for (const std::string& m : msgs[d]) {
            const size_t open = m.find(" ["), close = m.find("]\r\n");
            bool matched = false;
            for (size_t i = 0; i < sent.size() && open != std::string::npos && close != std::string::npos; ++i) {
                const acarsgen::Burst& b = sent[i];
                if (std::fabs(b.channelMHz - decoderMHz[d]) > 1e-6)
                    continue;
                const std::string header = b.address + "  " + b.label + " Mode:" + b.mode + " Block:" + b.blockId +
                                           " Ack:" + (b.ack == acarsgen::kNak ? '!' : b.ack);
                if (key(m.substr(0, open), m.substr(close + 3)) !=
                    key(header, (b.isDownlink() ? "" : std::string(10, ' ')) + b.text))
                    continue;
                matched = true;
                (t.found[i] ? t.repeated : t.exact)++;
                t.found[i] = true;
                break;
            }
            t.wrong += matched ? 0 : 1;
        }
    return t;
}

std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Of the bursts clear of damage from `from` to `to` seconds (ending before it or
// starting after it, with the channel filters' and the squelch's settling time
// between): how many, and how many of them were not found.
struct Clear {
    int clear = 0, missed = 0;
};
Clear clearOf(const std::vector<acarsgen::Burst>& bursts, const Tally& t, double from, double to)
{
    Clear c;
    for (size_t i = 0; i < bursts.size(); ++i) {
        const double start = bursts[i].timeSec, end = start + acarsgen::burstDurationSec(bursts[i]);
        if (end < from - 0.05 || start > to + 0.05) {
            ++c.clear;
            c.missed += t.found[i] ? 0 : 1;
        }
    }
    return c;
}

} // namespace

TEST(Decoding, CleanMessagesOnSeveralChannelsComeOutExactlyAndInOrder)
{
    const double rate = 250000, centre = 131.5e6;
    Recording rec(spec(centre, rate, 2.6),
                  {burst(131.45, 0.30, "M01AUA1234#DFBA320,FL350"),
                   burst(131.45, 1.20, "UPLINK TEXT FOR THE CREW", 'B', "QA"),
                   burst(131.525, 0.25, "M02AAF0012PART ONE OF TWO", '3', "H1", false),
                   burst(131.525, 1.10, "M02AAF0012PART TWO", '4'),
                   burst(131.55, 0.40, "", '5', "Q0"),
                   burst(131.55, 1.00, "M03ADL0042\r\nTWO LINES\r\n", '6', "5Z")});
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
    for (auto format : {acarsgen::SampleFormat::U8, acarsgen::SampleFormat::S16, acarsgen::SampleFormat::S24,
                        acarsgen::SampleFormat::F32}) {
        const int bits = acarsgen::bitsPerSample(format);
        SCOPED_TRACE(bits);
        auto s = spec(centre, rate, 1.0);
        s.format = format;
        s.container = acarsgen::Container::Wav; // the samples start at byte 44
        Recording rec(s, {burst(129.98, 0.2, "M05AXX0005WIDTH TEST")});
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
        Recording rec(spec(centre, rate, 1.2),
                      {burst(131.55, 0.2, "M06AYY0006ODD RATE A"), burst(131.125, 0.5, "M07AYY0007ODD RATE B")});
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
        acarsgen::Burst b = burst(131.01, start, "M08AZZ0008ERRORS HERE");
        b.flipBits = std::move(flips);
        return b;
    };
    // One bit, two bits in two characters, two bits in one character (cannot be placed).
    Recording rec(spec(centre, rate, 1.6),
                  {withFlips(0.1, {30}), withFlips(0.5, {40, 130}), withFlips(0.9, {140, 141})});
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

// One bit error in the end character: the framer reads the check sequence and the
// DEL as text, and finds the block's tail behind them (for the ETB here, a check
// byte looks like an end, so the DEL is read as the first check byte).
TEST(Decoding, ADamagedEndCharacterStillGivesTheMessage)
{
    const double rate = 250000, centre = 131.0e6;
    const std::string text = "M11AZZ0011END HIT";
    const int end = 8 * (13 + static_cast<int>(text.size()));
    acarsgen::Burst etx = burst(131.01, 0.1, text), etb = burst(131.01, 0.5, text, '3', "H1", false),
                    empty = burst(131.01, 0.9, "", '4');
    etx.flipBits = {end + 3};
    etb.flipBits = {end + 6};
    empty.flipBits = {8 * 12};
    Recording rec(spec(centre, rate, 1.4), {etx, etb, empty});
    LibraryHarness h;
    ASSERT_EQ(h.plan({131.01e6}, centre, rate, 200000, 0), 1);
    const auto msgs = decode(h, rec, centre, rate);
    EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\n" + text,
                                                 ".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\n" + text,
                                                 ".N12345  H1 Mode:2 Block:4 Ack:! [0]\r\n          "}));
    EXPECT_EQ(h.lib.GetAcarsBadPackets(0), 0);
}

TEST(Decoding, NoiseAloneGivesNoMessage)
{
    const double rate = 250000, centre = 131.0e6;
    auto s = spec(centre, rate, 30.0, true);
    s.noiseDbfs = -20;
    Recording rec(s, {});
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
    // C/N0 56 dB-Hz at modulation index 0.8: well inside what must decode.
    std::vector<acarsgen::Burst> bursts{burst(130.97, 0.2, "M09ANN0009NOISY ONE"), burst(130.97, 1.0, "M10ANN0010NOISY TWO")};
    for (auto& b : bursts) {
        b.cn0DbHz = 56;
        b.modulationIndex = 0.8;
    }
    Recording rec(spec(centre, rate, 2.0, true), bursts);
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
    std::ofstream(shortFile, std::ios::binary) << "abc"; // 3 bytes: no whole sample
    Recording ok(spec(131.0e6, 250000, 0.5), {burst(131.0, 0.1, "M11AQQ0011NEVER")});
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
    Recording rec(spec(centre, rate, 3.5), {burst(131.0, 0.2, "M12AFF0012FIRST"), burst(131.0, 3.0, "M13AFF0013LAST")});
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

// The abort returns while the file is still being fed (a pause of 5 s after each
// second fed would make it last 20 s), leaves the library idle with nothing to
// read, and the library decodes the next file. How long it takes is measured by
// bench_speed --abort.
TEST(Feed, AbortEndsTheFeedBeforeTheFileEndsAndTheLibraryDecodesAgain)
{
    const double rate = 250000, centre = 131.0e6;
    Recording rec(spec(centre, rate, 4.0), {burst(131.0, 0.2, "M14AGG0014AGAIN")});
    LibraryHarness h;
    ASSERT_EQ(h.plan({131.0e6}, centre, rate, 200000), 1);
    h.lib.SetQACARSDelayTime(5000);
    h.lib.ProcessAcarsIqFile(rec.path.c_str(), 0, 16, centre, rate);
    while (h.lib.TessareneAcarsGetStatus(0) < 1) // into the pause after the first second
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(h.lib.GetDataFeedTaskStatus(), 0);
    h.lib.AbortDataFeedTask(1);
    EXPECT_GT(h.lib.GetDataFeedTaskStatus(), 0);
    EXPECT_LT(h.lib.TessareneAcarsGetStatus(0), 4);
    char buf[100];
    EXPECT_EQ(h.lib.ReadAcarsDecodeText(buf, 100, 0), 0);

    const auto msgs = decode(h, rec, centre, rate);
    EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM14AGG0014AGAIN"}));
    h.lib.QuitTessareneAcarsStuff();
    EXPECT_GT(h.lib.GetDataFeedTaskStatus(), 0);
}

// A receiver's frequency error moves every carrier by the same ppm: up to 60 ppm
// (about 8 kHz at 131 MHz) must decode with the settings untouched.
TEST(Decoding, CarriersOffTheirChannelByTheReceiversFrequencyErrorDecode)
{
    const double rate = 250000, centre = 131.5e6;
    for (double ppm : {-70.0, -60.0, -30.0, 15.0, 50.0, 60.0, 70.0}) {
        SCOPED_TRACE(ppm);
        std::vector<acarsgen::Burst> bursts{burst(131.45, 0.2, "M21APP0021ERROR ONE"),
                                            burst(131.45, 0.9, "M22APP0022ERROR TWO", '3'),
                                            burst(131.55, 0.5, "M23APP0023OTHER CHANNEL")};
        for (auto& b : bursts) {
            b.frequencyOffsetHz = ppm * b.channelMHz;
            b.cn0DbHz = 58;
        }
        Recording rec(spec(centre, rate, 1.8, true), bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.45e6, 131.55e6}, centre, rate, 200000), 2);
        const auto msgs = decode(h, rec, centre, rate);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM21APP0021ERROR ONE",
                                                     ".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM22APP0022ERROR TWO"}));
        EXPECT_EQ(msgs[1], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM23APP0023OTHER CHANNEL"}));
    }
}

// The neighbour 25 kHz away, 30 dB stronger and on the air first, neither hides
// the weaker burst nor shows on its channel, whichever way the error moves both.
TEST(Decoding, AStrongNeighbourTwentyFiveKilohertzAwayStaysOnItsOwnChannel)
{
    const double rate = 250000, centre = 131.5e6;
    for (double ppm : {-60.0, 0.0, 60.0}) {
        SCOPED_TRACE(ppm);
        std::vector<acarsgen::Burst> bursts{
            burst(131.525, 0.15, "M31ASS0031A MUCH STRONGER NEIGHBOUR THAT STARTS FIRST AND LASTS LONGER"),
            burst(131.550, 0.25, "M32AWW0032WEAK ONE", '4'),
            burst(131.500, 0.25, "M33AWW0033WEAK TWO", '5')};
        for (auto& b : bursts) {
            b.frequencyOffsetHz = ppm * b.channelMHz;
            b.cn0DbHz = b.blockId == '2' ? 90 : 60;
        }
        auto s = spec(centre, rate, 1.2, true);
        s.noiseDbfs = -60; // the strong one well below full scale
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.5e6, 131.525e6, 131.55e6}, centre, rate, 200000), 3);
        const auto msgs = decode(h, rec, centre, rate);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:5 Ack:! [0]\r\nM33AWW0033WEAK TWO"}));
        EXPECT_EQ(msgs[1], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\n"
                                                     "M31ASS0031A MUCH STRONGER NEIGHBOUR THAT STARTS FIRST AND LASTS LONGER"}));
        EXPECT_EQ(msgs[2], (std::vector<std::string>{".N12345  H1 Mode:2 Block:4 Ack:! [0]\r\nM32AWW0032WEAK ONE"}));
    }
}

// A transmitter's modem clock that runs fast or slow stretches the bits and both
// tones alike; the clock recovery follows it.
TEST(Decoding, ATransmitterClockOffByUpToTwoThousandPpmDecodes)
{
    const double rate = 250000, centre = 131.5e6;
    for (double ppm : {-2000.0, -1000.0, -500.0, -200.0, 200.0, 500.0, 1000.0, 2000.0}) {
        SCOPED_TRACE(ppm);
        std::vector<acarsgen::Burst> bursts{
            burst(131.45, 0.2, "M41ACK0041" + std::string(150, 'X') + "A LONG ONE WHOSE LAST BITS DRIFT THE MOST"),
            burst(131.55, 0.5, "M42ACK0042SHORT", '3')};
        for (auto& b : bursts) {
            b.clockErrorPpm = ppm;
            b.cn0DbHz = 58;
        }
        Recording rec(spec(centre, rate, 1.5, true), bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.45e6, 131.55e6}, centre, rate, 200000), 2);
        const auto msgs = decode(h, rec, centre, rate);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM41ACK0041" +
                                                     std::string(150, 'X') + "A LONG ONE WHOSE LAST BITS DRIFT THE MOST"}));
        EXPECT_EQ(msgs[1], (std::vector<std::string>{".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM42ACK0042SHORT"}));
    }
}

// A transmitter that settles slowly leaves only part of the 128 pre-key bits on
// the air before the bit sync.
TEST(Decoding, AShortPreKeyDecodes)
{
    const double rate = 250000, centre = 131.5e6;
    for (int preKey : {0, 8, 16, 32, 64}) {
        SCOPED_TRACE(preKey);
        std::vector<acarsgen::Burst> bursts{burst(131.45, 0.2, "M51AKY0051SHORT PRE-KEY"),
                                            burst(131.55, 0.3, "M52AKY0052ANOTHER", '3')};
        for (auto& b : bursts) {
            b.preKeyBits = preKey;
            b.cn0DbHz = 58;
        }
        Recording rec(spec(centre, rate, 0.8, true), bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.45e6, 131.55e6}, centre, rate, 200000), 2);
        const auto msgs = decode(h, rec, centre, rate);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM51AKY0051SHORT PRE-KEY"}));
        EXPECT_EQ(msgs[1], (std::vector<std::string>{".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM52AKY0052ANOTHER"}));
    }
}

// A burst strong enough to clip an 8-bit recording, and bursts of a shallow or a
// deep modulation, as real transmitters give them.
TEST(Decoding, ClippedAndShallowOrDeepModulationDecode)
{
    const double rate = 250000, centre = 131.5e6;
    struct Case {
        double cn0, index;
    } cases[] = {{88, 0.5}, {95, 0.5}, {105, 0.9}, {58, 0.25}, {58, 0.95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cn0 << " dB-Hz, index " << c.index);
        std::vector<acarsgen::Burst> bursts{burst(131.45, 0.2, "M61ACL0061LEVELS AND DEPTHS")};
        bursts[0].cn0DbHz = c.cn0;
        bursts[0].modulationIndex = c.index;
        auto s = spec(centre, rate, 0.7, true);
        s.format = acarsgen::SampleFormat::U8;
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.45e6}, centre, rate, 200000), 1);
        const auto msgs = decode(h, rec, centre, rate, 8);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM61ACL0061LEVELS AND DEPTHS"}));
    }
}

// An 8-bit receiver's DC offset lies on the centre frequency; a channel tuned
// right there must still decode, and the offset alone must give nothing.
TEST(Decoding, AChannelOnTheCentreDecodesBesideTheReceiversDcOffset)
{
    const double rate = 250000, centre = 131.55e6;
    for (int dc : {0, 2, 6, 20}) {
        SCOPED_TRACE(dc);
        std::vector<acarsgen::Burst> bursts{burst(131.55, 0.3, "M71ADC0071ON THE CENTRE"),
                                            burst(131.525, 0.4, "M72ADC0072BESIDE IT", '3')};
        for (auto& b : bursts) b.cn0DbHz = 62;
        auto s = spec(centre, rate, 1.0, true);
        s.format = acarsgen::SampleFormat::U8;
        s.dcOffsetI = dc / 127.0; // steps of the 8-bit file
        s.dcOffsetQ = -dc / 2 / 127.0;
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.525e6, 131.55e6}, centre, rate, 200000), 2);
        const auto msgs = decode(h, rec, centre, rate, 8);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM72ADC0072BESIDE IT"}));
        EXPECT_EQ(msgs[1], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM71ADC0071ON THE CENTRE"}));
    }
}

// Narrow recordings of one channel, as single-channel receivers and SDR programs
// write them at low sample rates.
TEST(Decoding, NarrowRecordingsAtLowRatesDecode)
{
    for (double rate : {48000.0, 62500.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        const double centre = 131.5475e6; // the channel 2.5 kHz above the centre
        std::vector<acarsgen::Burst> bursts{burst(131.55, 0.2, "M81ALR0081LOW RATE ONE"),
                                            burst(131.55, 0.8, "M82ALR0082LOW RATE TWO", '3')};
        for (auto& b : bursts) {
            b.cn0DbHz = 58;
            b.frequencyOffsetHz = 1500;
        }
        Recording rec(spec(centre, rate, 1.5, true), bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.55e6}, centre, rate, rate), 1);
        const auto msgs = decode(h, rec, centre, rate);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM81ALR0081LOW RATE ONE",
                                                     ".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM82ALR0082LOW RATE TWO"}));
    }
}

// Recordings below the channel rate, as a KiwiSDR (12 kS/s) or a narrow SDR writes
// them: a channel on the centre or off it, up to the band's edge, decodes, its
// carrier off the channel by a receiver's frequency error too, 9.5 kHz off among
// them (the carrier inside the band). A channel beside it decodes nothing: the band does not carry it, or
// the carrier lies nearer the channel that sent it.
TEST(Decoding, LowSampleRatesDecodeEveryChannelTheBandHolds)
{
    struct Case {
        double rate, channelOffsetHz, carrierOffsetHz;
    };
    const Case cases[] = {
        {12000, 0, 0},     {12000, 0, 2500},    {12000, 0, -3000},  {12000, 2000, 0},   {12000, -3000, 0},
        {12500, 0, 0},     {12500, 3200, 0},    {16000, 0, 0},      {16000, -4500, 0},  {16000, 0, 4900},
        {24000, 0, 0},     {24000, 8000, 500},  {24000, -9000, 0},  {48000, 0, 0},      {48000, 21000, 0},
        {48000, 0, -9000}, {9600, 0, 1500},     {12000, 500, -3500}, {12000, 5900, -2500}, {24000, -11900, 4000},
        {16000, -7990, 900},  {12000, 4500, -9500}, {48000, 23900, -9500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " S/s, channel " << c.channelOffsetHz << " Hz from the centre, carrier "
                                        << c.carrierOffsetHz << " Hz off it");
        const double channelMHz = 131.55;
        const double centre = channelMHz * 1e6 - c.channelOffsetHz;
        std::vector<acarsgen::Burst> bursts{burst(channelMHz, 0.2, "M91ALR0091NARROW ONE"),
                                            burst(channelMHz, 0.9, "M92ALR0092NARROW TWO", '3')};
        for (auto& b : bursts) {
            b.cn0DbHz = 58;
            b.frequencyOffsetHz = c.carrierOffsetHz;
        }
        Recording rec(spec(centre, c.rate, 1.6, true), bursts);
        LibraryHarness h;
        // Beside it a channel 4.5 kHz further out (from one on the centre, on the
        // side away from the carrier): inside the band or beyond it.
        const bool below = c.channelOffsetHz < 0 || (c.channelOffsetHz == 0 && c.carrierOffsetHz > 0);
        const double beside = channelMHz * 1e6 + (below ? -4500 : 4500);
        const int64_t planned = h.plan({channelMHz * 1e6, beside}, centre, c.rate, c.rate);
        ASSERT_GE(planned, 1);
        const auto msgs = decode(h, rec, centre, c.rate);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM91ALR0091NARROW ONE",
                                                     ".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM92ALR0092NARROW TWO"}));
        if (planned > 1) {
            EXPECT_TRUE(msgs[1].empty());
        }
    }
}

// A recording without noise (a synthesised file, or a receiver's digital silence
// between bursts) at low and odd rates: long texts on a channel on the centre all
// come out. Silence must not hold the squelch open, nor may the offset at the
// centre be taken from the carrier of a burst.
TEST(Decoding, RecordingsWithoutNoiseDecodeWholeAtLowAndOddRates)
{
    for (double rate : {12000.0, 12500.0, 16000.0, 22050.0, 48000.0}) {
        SCOPED_TRACE(rate);
        const double centre = 131.55e6;
        auto traffic = countedTraffic({131.55}, 60);
        traffic.cn0DbHz = 60;
        traffic.maxTextLength = 220;
        traffic.gapSec = 0.3;
        const auto bursts = acarsgen::makeTraffic(traffic);
        Recording rec(spec(centre, rate, 0, false), bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.55e6}, centre, rate, rate), 1);
        const Tally t = tally(decode(h, rec, centre, rate), {131.55}, bursts);
        EXPECT_EQ(t.exact, 60);
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}

// Traffic as it comes at low and odd rates: a channel on the centre, busy (gaps of
// 50 to 300 ms between bursts, some shorter than two of the channelizer's blocks
// there), from transmitters as they differ (pre-keys of 16 to 160 bits, carriers
// rising over up to 20 ms, any audio phase, clocks within 200 ppm), every carrier
// starting at one phase as some generators write them, with and without noise:
// every message comes out, and nothing wrong. Such gaps once had the offset at the
// centre take in the bursts' carriers after two seconds of traffic (at one phase
// their means add up), and a short pre-key after digital silence went by while the
// AGC climbed to its carrier.
TEST(Decoding, BusyTrafficFromDifferingTransmittersDecodesWholeAtLowAndOddRates)
{
    for (double rate : {12000.0, 12500.0, 14000.0, 16000.0, 22050.0, 48000.0})
        for (bool noise : {false, true}) {
            SCOPED_TRACE(testing::Message() << rate << " S/s, " << (noise ? "60 dB-Hz" : "no noise"));
            const double centre = 131.55e6;
            auto traffic = countedTraffic({131.55}, 40);
            traffic.cn0DbHz = 60;
            traffic.maxTextLength = 220;
            traffic.gapSec = 0.05;
            traffic.gapMostSec = 0.3;
            traffic.transmitters = acarsgen::realTransmitters();
            traffic.transmitters.oneCarrierPhase = true;
            const auto bursts = acarsgen::makeTraffic(traffic);
            auto s = spec(centre, rate, 0, noise);
            s.format = acarsgen::SampleFormat::F32;
            Recording rec(s, bursts);
            LibraryHarness h;
            ASSERT_EQ(h.plan({131.55e6}, centre, rate, rate), 1);
            const Tally t = tally(decode(h, rec, centre, rate, 32), {131.55}, bursts);
            EXPECT_EQ(t.exact, 40);
            EXPECT_EQ(t.wrong, 0);
            EXPECT_EQ(t.repeated, 0);
        }
}

// A channel near the edge of a narrow band decodes up to the edge itself, the same
// above the centre as below it (131.55 MHz is no exact double: its offset from the
// centre comes out a little more or less than the whole hertz). Its burst reaches
// beyond the edge, and what lies there stands folded over at the other edge of the
// recording. One beyond the edge is not decoded.
TEST(Decoding, ChannelsNearTheBandsEdgeDecodeAlikeAboveAndBelowTheCentre)
{
    struct Case {
        double rate, distanceHz;
        bool carried;
    };
    const Case cases[] = {
        {12000, 3000, true},   {12000, 5500, true},   {12000, 5900, true},   {12000, 5999, true},
        {12000, 6000, true},   {12000, 6001, false},  {12345, 6172, true},   {16000, 7950, true},
        {22050, 11025, true},  {24000, 9000, true},   {24000, 11500, true},  {24000, 11900, true},
        {24000, 12000, true},  {44100, 22000, true},  {48000, 21000, true},  {48000, 23500, true},
        {48000, 23900, true},  {48000, 24000, true},  {64000, 31990, true},
    };
    for (const Case& c : cases)
        for (double side : {1.0, -1.0}) {
            const double offset = side * c.distanceHz;
            SCOPED_TRACE(testing::Message() << c.rate << " S/s, channel " << offset << " Hz from the centre");
            const double channelMHz = 131.55;
            const double centre = channelMHz * 1e6 - offset;
            EXPECT_EQ(acars::channelReach(channelMHz * 1e6 - centre, c.rate).fit == acars::ChannelReach::Fit::Carried,
                      c.carried);
            LibraryHarness h;
            ASSERT_EQ(h.plan({channelMHz * 1e6}, centre, c.rate, c.rate), c.carried ? 1 : 0);
            if (!c.carried)
                continue;
            std::vector<acarsgen::Burst> bursts{burst(channelMHz, 0.2, "M95AED0095AT THE EDGE ONE"),
                                                burst(channelMHz, 0.9, "M96AED0096AT THE EDGE TWO", '3')};
            for (auto& b : bursts)
                b.cn0DbHz = 60;
            Recording rec(spec(centre, c.rate, 1.6, true), bursts);
            const auto msgs = decode(h, rec, centre, c.rate);
            EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM95AED0095AT THE EDGE ONE",
                                                         ".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM96AED0096AT THE EDGE TWO"}));
        }
}

// Two channels as far above the centre as below it: around the band's circle each
// lies near the other's mirror image, so a burst on one reaches the other's filter
// beyond the edge (at 0.45 and 0.48 of the rate its carrier only just, where the
// filter falls off; at 0.4 of the rate its carrier lies a receiver's frequency
// error away across the band; two channels 25 kHz apart at 44.1 kS/s come as near
// with a receiver's frequency error of 9 kHz). Each burst comes out on the channel
// that sent it and nowhere else, strong or faint, with noise or without.
TEST(Decoding, ABurstComesOutOnlyOnItsOwnChannelNotOnItsMirror)
{
    struct Case {
        double rate, share, cn0;
        bool noise;
        double errorHz = 0;
    };
    const Case cases[] = {
        {12000, 0.4, 60, true},    {12000, 0.48, 60, false}, {12500, 0.4, 60, false},  {16000, 0.45, 75, true},
        {22050, 0.4, 90, true},    {24000, 5.0 / 12, 68, true}, {32000, 0.48, 60, false}, {48000, 5.0 / 12, 75, true},
        {44100, 12500.0 / 44100, 73, true, -9000},
    };
    for (const Case& c : cases) {
        const double distance = std::round(c.share * c.rate);
        SCOPED_TRACE(testing::Message() << c.rate << " S/s, channels " << distance << " Hz either side of the centre, "
                                        << c.cn0 << " dB-Hz" << (c.noise ? "" : " without noise") << ", carriers "
                                        << c.errorHz << " Hz off");
        const double low = 131.55, centre = low * 1e6 + distance, high = low + 2 * distance / 1e6;
        std::vector<acarsgen::Burst> bursts{burst(low, 0.2, "M51AMI0051BELOW ONE"), burst(high, 0.7, "M52AMI0052ABOVE ONE", '3'),
                                            burst(low, 1.2, "M53AMI0053BELOW TWO", '4'), burst(high, 1.7, "M54AMI0054ABOVE TWO", '5')};
        for (auto& b : bursts) {
            b.cn0DbHz = c.cn0;
            b.frequencyOffsetHz = c.errorHz;
        }
        auto s = spec(centre, c.rate, 2.2, c.noise);
        s.format = acarsgen::SampleFormat::F32;
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({low * 1e6, high * 1e6}, centre, c.rate, c.rate), 2);
        const auto msgs = decode(h, rec, centre, c.rate, 32);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\nM51AMI0051BELOW ONE",
                                                     ".N12345  H1 Mode:2 Block:4 Ack:! [1]\r\nM53AMI0053BELOW TWO"}));
        EXPECT_EQ(msgs[1], (std::vector<std::string>{".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM52AMI0052ABOVE ONE",
                                                     ".N12345  H1 Mode:2 Block:5 Ack:! [1]\r\nM54AMI0054ABOVE TWO"}));
    }
}

// Two aircraft keying up on one channel: a much stronger burst that starts while
// a weaker one is on the air still comes out, and nothing wrong does.
TEST(Decoding, AStrongBurstOverAWeakOneOnTheSameChannelComesOut)
{
    const double rate = 250000, centre = 131.5e6;
    for (double strongOffsetHz : {-3000.0, 0.0, 2500.0}) {
        SCOPED_TRACE(strongOffsetHz);
        std::vector<acarsgen::Burst> bursts{
            burst(131.55, 0.2, "M91AWK0091THE WEAK ONE THAT IS TALKED OVER BY ANOTHER AIRCRAFT MUCH CLOSER"),
            burst(131.55, 0.35, "M92AST0092THE STRONG ONE", '3')};
        bursts[0].cn0DbHz = 55;
        bursts[1].cn0DbHz = 75;
        bursts[1].frequencyOffsetHz = strongOffsetHz;
        Recording rec(spec(centre, rate, 1.2, true), bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.55e6}, centre, rate, 200000), 1);
        const auto msgs = decode(h, rec, centre, rate);
        EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:3 Ack:! [0]\r\nM92AST0092THE STRONG ONE"}));
    }
    // The other way round, a weaker carrier coming on under the block being read
    // leaves it alone.
    std::vector<acarsgen::Burst> bursts{
        burst(131.55, 0.2, "M93AST0093THE STRONG ONE READ TO ITS END WHILE A WEAKER ONE KEYS UP UNDER IT"),
        burst(131.55, 0.35, "M94AWK0094THE WEAK ONE", '3')};
    bursts[0].cn0DbHz = 75;
    bursts[1].cn0DbHz = 55;
    bursts[1].frequencyOffsetHz = 2000;
    Recording rec(spec(centre, rate, 1.2, true), bursts);
    LibraryHarness h;
    ASSERT_EQ(h.plan({131.55e6}, centre, rate, 200000), 1);
    const auto msgs = decode(h, rec, centre, rate);
    EXPECT_EQ(msgs[0], (std::vector<std::string>{".N12345  H1 Mode:2 Block:2 Ack:! [0]\r\n"
                                                 "M93AST0093THE STRONG ONE READ TO ITS END WHILE A WEAKER ONE KEYS UP UNDER IT"}));
}

// The same aircraft getting louder within its burst (a fading path, a turn, a
// receiver's gain step) is read on: a rise of 12 to 20 dB over a tenth of the
// burst, and a slow one over most of it.
TEST(Decoding, ABurstWhoseLevelRisesComesOut)
{
    const double rate = 200000, centre = 131.4875e6;
    const std::vector<double> channels{131.45, 131.475, 131.5, 131.525};
    struct Case {
        double db, from, to;
    } cases[] = {{12, 0.25, 0.35}, {15, 0.25, 0.35}, {20, 0.25, 0.35}, {15, 0.1, 0.9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.db << " dB from " << c.from << " to " << c.to);
        auto traffic = countedTraffic(channels, 50);
        traffic.levelRampDb = c.db;
        traffic.levelRampFrom = c.from;
        traffic.levelRampTo = c.to;
        const auto bursts = acarsgen::makeTraffic(traffic);
        auto s = spec(centre, rate, 0, true);
        s.noiseDbfs = -36;
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.45e6, 131.475e6, 131.5e6, 131.525e6}, centre, rate, rate * 0.9), 4);
        const Tally t = tally(decode(h, rec, centre, rate), {131.45, 131.475, 131.5, 131.525}, bursts);
        EXPECT_GE(t.exact, 199);
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}

// A carrier on the recording's centre frequency is a signal, not the receiver's
// DC offset: rounds of a weak burst 500 Hz off the channel on the centre and a
// 20 dB stronger one exactly on it, in 8 and 16 bits, or both at one level, all
// come out; and a real DC offset of 6 steps of an 8-bit receiver still goes.
TEST(Decoding, BurstsOnTheCentreFrequencyAreNotTakenForTheDcOffset)
{
    const double rate = 100000, centre = 131.55e6;
    struct Case {
        acarsgen::SampleFormat format;
        bool alternate;
        double strongerDb, dcSteps;
        int rounds;
    } cases[] = {{acarsgen::SampleFormat::U8, true, 20, 0, 100},
                 {acarsgen::SampleFormat::S16, true, 20, 0, 100},
                 {acarsgen::SampleFormat::S16, true, 0, 0, 100},
                 {acarsgen::SampleFormat::U8, false, 0, 6, 25}};
    for (const Case& c : cases) {
        const int bits = acarsgen::bitsPerSample(c.format);
        SCOPED_TRACE(::testing::Message() << bits << " bits, " << c.strongerDb << " dB stronger, DC " << c.dcSteps);
        auto traffic = countedTraffic({131.55}, 2 * c.rounds);
        traffic.cn0DbHz = 56;
        traffic.frequencyOffsetHz = 500;
        traffic.alternate = c.alternate;
        traffic.alternateDb = c.strongerDb;
        traffic.alternateOffsetHz = 0;
        const auto bursts = acarsgen::makeTraffic(traffic);
        auto s = spec(centre, rate, 0, true);
        s.noiseDbfs = -36;
        s.format = c.format;
        s.dcOffsetI = c.dcSteps / 127;
        s.dcOffsetQ = -c.dcSteps / 2 / 127;
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.55e6}, centre, rate, rate), 1);
        const Tally t = tally(decode(h, rec, centre, rate, bits), {131.55}, bursts);
        int weak = 0, strong = 0;
        for (size_t i = 0; i < bursts.size(); ++i)
            (bursts[i].frequencyOffsetHz != 0 ? weak : strong) += t.found[i] ? 1 : 0;
        if (c.strongerDb > 0) {
            EXPECT_GE(weak, c.rounds - 1);
            EXPECT_GE(strong, c.rounds - 1);
        } else {
            EXPECT_EQ(t.exact, 2 * c.rounds);
        }
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}

// Two aircraft at once: a stronger burst 400 Hz away that starts 40 % into a
// weak one takes the channel and comes out; nothing wrong does.
TEST(Decoding, AStrongerBurstStartingWithinAWeakOneElsewhereComesOut)
{
    const double rate = 100000, centre = 131.55e6;
    for (double db : {10.0, 20.0}) {
        SCOPED_TRACE(db);
        auto traffic = countedTraffic({131.55}, 100);
        traffic.cn0DbHz = 56;
        traffic.alternate = true;
        traffic.alternateDb = db;
        traffic.alternateOffsetHz = 400;
        traffic.alternateStart = 0.4;
        const auto bursts = acarsgen::makeTraffic(traffic);
        auto s = spec(centre, rate, 0, true);
        s.noiseDbfs = -36;
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.55e6}, centre, rate, rate), 1);
        const Tally t = tally(decode(h, rec, centre, rate), {131.55}, bursts);
        int strong = 0;
        for (size_t i = 0; i < bursts.size(); ++i)
            strong += bursts[i].frequencyOffsetHz != 0 && t.found[i] ? 1 : 0;
        EXPECT_EQ(strong, 50);
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}

// Impulsive noise (ignition, switching): clicks 30 dB over the noise for 5
// samples or 1, or 20 dB for 5, every 2 to 8 ms, are blanked before the channels
// are cut out. A burst near the receiver, 46 dB over the noise and fully
// modulated, is a signal, not a click, with the clicks or without.
TEST(Decoding, ClicksAreBlankedAndAStrongBurstIsNot)
{
    const double rate = 250000, centre = 131.4875e6;
    const std::vector<double> channels{131.45, 131.475, 131.5, 131.525};
    struct Case {
        double db;
        int samples;
        double cn0;
        double noiseDbfs;
        int perChannel, least;
    } cases[] = {{30, 5, 58, -36, 50, 195}, {30, 1, 58, -36, 50, 195}, {20, 5, 58, -36, 50, 195},
                 {30, 5, 100, -60, 5, 20}, {0, 0, 100, -60, 5, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.samples << " samples +" << c.db << " dB, bursts at " << c.cn0 << " dB-Hz");
        auto traffic = countedTraffic(channels, c.perChannel);
        traffic.cn0DbHz = c.cn0;
        traffic.modulationIndex = c.cn0 > 90 ? 1.0 : 0.5;
        const auto bursts = acarsgen::makeTraffic(traffic);
        auto s = spec(centre, rate, 0, true);
        s.noiseDbfs = c.noiseDbfs;
        s.clicks.samples = c.samples;
        s.clicks.db = c.db;
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.45e6, 131.475e6, 131.5e6, 131.525e6}, centre, rate, rate * 0.9), 4);
        const Tally t = tally(decode(h, rec, centre, rate), channels, bursts);
        EXPECT_GE(t.exact, c.least);
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}

// Below 200 kS/s the generator's clicks, so many samples long, last a sizeable part
// of a bit (at 12 kS/s one sample is a fifth of one): blanked and filled with what
// the samples around them predict, they cost a burst about what they cost at 250
// kS/s, the carrier on the channel or off it.
TEST(Decoding, ClicksAtLowSampleRatesAreFilledFromTheirNeighbours)
{
    struct Case {
        double rate, carrierOffsetHz, db;
        int samples, least;
    } cases[] = {{12000, 0, 30, 1, 38},    {12000, 2000, 40, 1, 38}, {12000, -1000, 30, 3, 38},
                 {12500, -2500, 30, 2, 38}, {16000, 0, 30, 3, 38},    {24000, 1500, 30, 5, 38},
                 {48000, -4000, 30, 8, 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " S/s, carrier " << c.carrierOffsetHz << " Hz off, clicks "
                                          << c.samples << " samples +" << c.db << " dB");
        auto traffic = countedTraffic({131.55}, 40);
        traffic.frequencyOffsetHz = c.carrierOffsetHz;
        const auto bursts = acarsgen::makeTraffic(traffic);
        const double centre = 131.55e6;
        auto s = spec(centre, c.rate, 0, true);
        s.noiseDbfs = -36;
        s.clicks.samples = c.samples;
        s.clicks.db = c.db;
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.55e6}, centre, c.rate, c.rate), 1);
        const Tally t = tally(decode(h, rec, centre, c.rate), {131.55}, bursts);
        EXPECT_GE(t.exact, c.least);
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}

// At 48 kS/s with the centre halfway between two channels 25 kHz apart, each
// channel's carrier search reaches the centre, where the generator's clicks (a
// constant added to 100-150 samples, 2-3 ms here) stand as a line as narrow as a
// carrier's, often stronger than the burst's. Read as the carrier, it would tune
// the chain away from the pre-key it is reading, over and over. Recordings of the
// hunt for wrong messages (bench_hunt --rate 48000 --centre 131.0625 --kinds clicks)
// where that cost most of a channel's messages: each keeps at least the count
// taken once the chain keeps to the burst near its channel, and nothing wrong.
TEST(Decoding, ClicksOnTheCentreBetweenTwoChannelsDoNotTakeTheirBursts)
{
    const double rate = 48000, centre = 131.0625e6;
    struct Case {
        uint64_t seed;
        double cn0, clickDb;
        int clickSamples, bitErrors, least;
    } cases[] = {{13200012, 56.5, 20, 138, 0, 50},
                 {13200001, 54, 15, 109, 0, 50},
                 {13200017, 53, 16, 133, 0, 50},
                 {13200013, 60.5, 19, 147, 2, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "--seed " << c.seed << " --cn0 " << c.cn0 << " --clicks " << c.clickDb
                                          << "," << c.clickSamples << " --bit-errors " << c.bitErrors);
        acarsgen::TrafficSpec traffic;
        traffic.channelsMHz = {131.05, 131.075};
        traffic.messagesPerChannel = 25;
        traffic.cn0DbHz = c.cn0;
        traffic.bitErrors = c.bitErrors;
        traffic.seed = c.seed;
        const auto bursts = acarsgen::makeTraffic(traffic);
        auto s = spec(centre, rate, 0, true);
        s.seed = c.seed;
        s.clicks.samples = c.clickSamples;
        s.clicks.db = c.clickDb;
        Recording rec(s, bursts);
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.05e6, 131.075e6}, centre, rate, rate * 0.9), 2);
        const Tally t = tally(decode(h, rec, centre, rate), traffic.channelsMHz, bursts);
        EXPECT_GE(t.exact, c.least);
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}

// A receiver's dropout: the samples it lost written as zeros (in an 8-bit file
// also as bytes 0, a full-scale DC), at the start of the recording and within the
// noise; after each, a burst on every channel a set time after the noise comes
// back, from at once to 1.4 s. Every one comes out, whenever it starts.
TEST(Decoding, ABurstStartingAnyTimeAfterADropoutComesOut)
{
    const double rate = 250000, centre = 131.5125e6;
    const std::vector<double> channels{131.475, 131.5, 131.525, 131.55};
    const double starts[] = {0,    0.05, 0.1,  0.2,  0.3,  0.4, 0.44, 0.46, 0.47, 0.48, 0.49, 0.5,
                             0.51, 0.52, 0.55, 0.6,  0.7,  0.8, 0.9,  1.0,  1.1,  1.2,  1.3,  1.4};
    const double dropout = 0.3, lead = 1.0;
    auto bursts = acarsgen::makeTraffic(countedTraffic(channels, 6));
    std::vector<double> backs{dropout}; // where the noise comes back, seconds
    while (backs.size() < 6)
        backs.push_back(backs.back() + 1.4 + 0.4 + lead + dropout);
    size_t taken[4] = {};
    std::vector<double> after; // per burst: its start after the noise came back
    for (auto& b : bursts) { // a channel's d-th burst after the d-th dropout
        const auto c = static_cast<size_t>(std::find(channels.begin(), channels.end(), b.channelMHz) - channels.begin());
        ASSERT_LT(c, 4u);
        const size_t d = taken[c]++;
        after.push_back(starts[4 * d + c]);
        b.timeSec = backs[d] + after.back();
    }
    struct Kind {
        acarsgen::SampleFormat format;
        char lost; // each byte of a lost sample
    } kinds[] = {{acarsgen::SampleFormat::S16, 0},
                 {acarsgen::SampleFormat::F32, 0},
                 {acarsgen::SampleFormat::U8, static_cast<char>(128)},
                 {acarsgen::SampleFormat::U8, 0}};
    for (const Kind& k : kinds) {
        const int bits = acarsgen::bitsPerSample(k.format);
        SCOPED_TRACE(::testing::Message() << bits << "-bit, lost samples written as bytes " << (k.lost & 0xff));
        auto s = spec(centre, rate, backs.back() + 1.4 + 0.4, true);
        s.format = k.format;
        s.noiseDbfs = -36;
        const Recording rec(s, bursts);
        {
            std::fstream f(rec.path, std::ios::in | std::ios::out | std::ios::binary);
            const auto bytes = static_cast<int64_t>(bits / 4); // per complex sample
            const std::vector<char> lost(static_cast<size_t>(dropout * rate) * static_cast<size_t>(bytes), k.lost);
            for (double back : backs) {
                f.seekp(std::llround((back - dropout) * rate) * bytes);
                f.write(lost.data(), static_cast<std::streamsize>(lost.size()));
            }
            ASSERT_TRUE(f.good());
        }
        LibraryHarness h;
        ASSERT_EQ(h.plan({131.475e6, 131.5e6, 131.525e6, 131.55e6}, centre, rate, rate * 0.9), 4);
        const Tally t = tally(decode(h, rec, centre, rate, bits), channels, bursts);
        for (size_t i = 0; i < bursts.size(); ++i)
            EXPECT_TRUE(t.found[i]) << "a burst " << after[i] << " s after the noise came back, at " << bursts[i].timeSec
                                    << " s";
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}

// A damaged float recording: values from 1e10 to the largest float, one sample
// or a stretch of them (and a stretch of NaN), near the start, in the middle or
// near the end. Every message clear of the damage comes out; nothing wrong does.
TEST(Decoding, HugeFloatValuesLoseOnlyTheMessagesTheyFallOn)
{
    const double rate = 250000, centre = 131.5125e6;
    const std::vector<double> channels{131.475, 131.5, 131.525, 131.55};
    const auto bursts = acarsgen::makeTraffic(countedTraffic(channels, 5));
    auto s = spec(centre, rate, 0, true);
    s.format = acarsgen::SampleFormat::F32;
    s.noiseDbfs = -36;
    const std::vector<char> original = fileBytes(Recording(s, bursts).path);
    const int64_t total = static_cast<int64_t>(original.size() / 8);
    ASSERT_GT(total, static_cast<int64_t>(2 * rate));

    const float most = std::numeric_limits<float>::max();
    const float values[] = {1e10f, 1e20f, 1e30f, 1e38f, most, -most};
    struct Case {
        float value;
        int64_t at, count;
    };
    std::vector<Case> cases;
    for (const float v : values)
        for (const int64_t at : {int64_t{1000}, total / 2, total - 1000})
            cases.push_back({v, at, 1});
    const int64_t stretch = static_cast<int64_t>(0.1 * rate);
    for (const float v : {1e38f, -most, std::numeric_limits<float>::quiet_NaN()})
        for (const int64_t at : {int64_t{1000}, total / 2})
            cases.push_back({v, at, stretch});
    cases.push_back({most, total / 2, 200});

    LibraryHarness h;
    ASSERT_EQ(h.plan({131.475e6, 131.5e6, 131.525e6, 131.55e6}, centre, rate, rate * 0.9), 4);
    const Recording rec(s, {}); // its file is written anew for each case
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " x " << c.value << " at sample " << c.at);
        std::vector<char> damaged = original;
        for (int64_t i = c.at; i < c.at + c.count; ++i)
            for (int part = 0; part < 2; ++part) // the I and the Q of the sample
                std::memcpy(damaged.data() + 8 * i + 4 * part, &c.value, 4);
        writeBytes(rec.path, damaged);
        const Tally t = tally(decode(h, rec, centre, rate, 32), channels, bursts);
        const Clear clear = clearOf(bursts, t, static_cast<double>(c.at) / rate, static_cast<double>(c.at + c.count) / rate);
        EXPECT_GE(clear.clear, 14);
        EXPECT_EQ(clear.missed, 0);
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}

// Damage in the first seconds of a float recording: huge values or random bytes
// over the first 0.17 s or more (before any burst, or for over 2 s, ending 60 ms
// before a burst near the centre), or later, and single samples of a value in
// every 10,000 all through it (in step with the stretches from which the
// receiver's DC offset is first found, or not). Two of the channels lie near the
// centre. Every burst clear of the damage comes out; nothing wrong does.
TEST(Decoding, DamageAtTheStartLosesOnlyTheBurstsUnderIt)
{
    const double rate = 250000, centre = 131.5125e6;
    const std::vector<double> channels{131.475, 131.5, 131.525, 131.55};
    auto traffic = countedTraffic(channels, 4);
    traffic.startSec = 0.5;
    traffic.gapSec = 0.6;
    const auto bursts = acarsgen::makeTraffic(traffic);
    auto s = spec(centre, rate, 0, true);
    s.format = acarsgen::SampleFormat::F32;
    s.noiseDbfs = -36;
    s.dcOffsetI = 0.004;
    const std::vector<char> original = fileBytes(Recording(s, bursts).path);
    const int64_t total = static_cast<int64_t>(original.size() / 8);
    const double near = std::find_if(bursts.begin(), bursts.end(), [](const acarsgen::Burst& b) {
                            return b.timeSec > 2.1 && (b.channelMHz == 131.5 || b.channelMHz == 131.525);
                        })->timeSec - 0.06;

    enum Kind { Uniform, Bytes, Every };
    struct Case {
        Kind kind;
        double value, from, seconds; // Every: one sample of `value` in 10,000 from sample `from`
    };
    std::vector<Case> cases{{Uniform, 1e3, 0, 0.17},  {Uniform, 1e6, 0, 0.17}, {Uniform, 1e9, 0, 0.17},
                            {Uniform, 1e9, 0, 0.4},   {Uniform, 1e9, 0.2, 0.17}, {Bytes, 0, 0, 0.17},
                            {Every, 1.0, 0, 0},       {Every, 1e3, 0, 0},      {Every, 1e6, 0, 0},
                            {Every, 1e9, 0, 0},       {Every, 1e6, 5000, 0},   {Bytes, 0, 0, near}};
    // Over 2 s of them, ending at 16 places across one of the decoder's blocks (about
    // 12 ms here), the last 60 ms before a burst near the centre.
    for (int k = 0; k < 16; ++k)
        cases.push_back({Uniform, 1e9, 0, near - 0.0008 * k});
    LibraryHarness h;
    ASSERT_EQ(h.plan({131.475e6, 131.5e6, 131.525e6, 131.55e6}, centre, rate, rate * 0.9), 4);
    const Recording rec(s, {}); // its file is written anew for each case
    std::mt19937 random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << ": " << c.value << " from " << c.from << " for " << c.seconds);
        std::vector<char> damaged = original;
        auto put = [&](int64_t sample, float v) {
            std::memcpy(damaged.data() + 8 * sample, &v, 4);
            std::memcpy(damaged.data() + 8 * sample + 4, &v, 4);
        };
        const auto first = static_cast<int64_t>(c.from * rate), last = first + static_cast<int64_t>(c.seconds * rate);
        std::uniform_real_distribution<float> uniform(-static_cast<float>(c.value), static_cast<float>(c.value));
        if (c.kind == Every)
            for (int64_t i = static_cast<int64_t>(c.from); i < total; i += 10000)
                put(i, static_cast<float>(c.value));
        for (int64_t i = first; c.kind != Every && i < last; ++i)
            if (c.kind == Uniform)
                put(i, uniform(random));
            else
                for (size_t b = 0; b < 8; ++b)
                    damaged[static_cast<size_t>(8 * i) + b] = static_cast<char>(random());
        writeBytes(rec.path, damaged);
        const Tally t = tally(decode(h, rec, centre, rate, 32), channels, bursts);
        const Clear clear = c.kind == Every ? clearOf(bursts, t, -1, -1) : clearOf(bursts, t, c.from, c.from + c.seconds);
        EXPECT_GE(clear.clear, c.seconds > 1 ? 4 : static_cast<int>(bursts.size()));
        EXPECT_EQ(clear.missed, 0);
        EXPECT_EQ(t.wrong, 0);
        EXPECT_EQ(t.repeated, 0);
    }
}
