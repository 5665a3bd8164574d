// Real recordings through the real library and the program's binding.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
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
