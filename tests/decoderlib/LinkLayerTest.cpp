// Block check, repair and message layout, without any signal processing.
#include <gtest/gtest.h>

#include "Framer.h"
#include "MessageFormat.h"
#include "TestSignals.h"

using namespace acars;

namespace {

RawBlock rawFromAir(const std::vector<uint8_t>& air)
{
    // airBytes ends with BCS low, BCS high, DEL.
    RawBlock raw;
    raw.chars.assign(air.begin(), air.end() - 3);
    raw.bcs = static_cast<uint16_t>(air[air.size() - 3] | air[air.size() - 2] << 8);
    raw.reliability.assign(raw.chars.size() * 8 + 16, 1.0f);
    return raw;
}

acarsgen::Burst downlink() { return testsig::burst(131.55, 0, "M01AUA1234#DFBA320,FL350", '3'); }

} // namespace

TEST(LinkLayer, Crc16IsTheReflected0x8408WithInitialZero)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16(check, sizeof check), 0x2189);
}

TEST(LinkLayer, CleanBlockChecksGood)
{
    const auto c = checkBlock(rawFromAir(testsig::airBytes(downlink())));
    EXPECT_TRUE(c.good);
    EXPECT_EQ(c.corrected, 0);
}

TEST(LinkLayer, RepairsOneAndTwoBitErrorsAndRefusesWhatItCannotPlace)
{
    struct Case {
        std::vector<int> flips;
        bool good;
        int corrected;
    } cases[] = {
        {{5}, true, 1},             // one data bit
        {{7}, true, 1},             // a parity bit
        {{20, 100}, true, 2},       // two characters
        {{1, 60, 150}, true, 3},    // three characters, least reliable bits marked below
        {{38 * 8 + 3}, true, 1},    // a bit of the block check sequence (38 characters before it)
        {{9, 10}, false, 0},        // two in one character: parity holds, CRC fails
        {{0, 8, 16, 24}, false, 0}, // too many
    };
    for (const Case& c : cases) {
        acarsgen::Burst b = downlink();
        const auto clean = testsig::airBytes(b);
        b.flipBits = c.flips;
        RawBlock raw = rawFromAir(testsig::airBytes(b));
        for (int bit : c.flips)
            if (bit < static_cast<int>(raw.chars.size()) * 8)
                raw.reliability[static_cast<size_t>(bit)] = 0.1f;
        const auto checked = checkBlock(raw);
        SCOPED_TRACE(testing::PrintToString(c.flips));
        EXPECT_EQ(checked.good, c.good);
        EXPECT_EQ(checked.corrected, c.corrected);
        if (c.good) {
            EXPECT_EQ(checked.chars, std::vector<uint8_t>(clean.begin(), clean.end() - 3));
        }
    }
}

TEST(LinkLayer, MessageLayoutKeepsAddressLabelAndFlightInPlace)
{
    CheckedBlock c = checkBlock(rawFromAir(testsig::airBytes(downlink())));
    const std::string m = formatMessage(c, 42);
    EXPECT_EQ(m, ".N12345  H1 Mode:2 Block:3 Ack:! [42]\r\nM01AUA1234#DFBA320,FL350");
    EXPECT_EQ(m.substr(9, 2), "H1");
    EXPECT_EQ(m.find('('), std::string::npos);
}

TEST(LinkLayer, UplinksEmptyTextsAndDamagedBlocks)
{
    acarsgen::Burst up = testsig::burst(131.55, 0, "HELLO\r\n", 'A', "_\x7f");
    up.ack = '3';
    EXPECT_EQ(formatMessage(checkBlock(rawFromAir(testsig::airBytes(up))), 7),
              ".N12345  _d Mode:2 Block:A Ack:3 [7]\r\n          HELLO");

    acarsgen::Burst empty = testsig::burst(131.55, 0, "", '5');
    EXPECT_EQ(formatMessage(checkBlock(rawFromAir(testsig::airBytes(empty))), 0),
              ".N12345  H1 Mode:2 Block:5 Ack:! [0]\r\n          ");

    acarsgen::Burst bad = downlink();
    bad.flipBits = {9, 10};
    const std::string m = formatMessage(checkBlock(rawFromAir(testsig::airBytes(bad))), 1);
    EXPECT_NE(m.find(std::string("[1]") + kDamagedMark + "\r\n"), std::string::npos);
}

TEST(LinkLayer, TextNeverCarriesSeparatorOrNul)
{
    acarsgen::Burst b = downlink();
    b.text = std::string("AB\x01" "C\x00" "D", 6);
    const std::string m = formatMessage(checkBlock(rawFromAir(testsig::airBytes(b))), 0);
    EXPECT_EQ(m.find('\x01'), std::string::npos);
    EXPECT_EQ(m.find('\0'), std::string::npos);
}

// A block read with more characters failing their parity than can be repaired
// (another carrier came over it) is given up at the fourth: it goes out damaged,
// and the framer reads the next block right behind it; three leave it whole.
TEST(LinkLayer, FramerGivesUpABlockThatCannotBeRepairedAndReadsTheNext)
{
    std::vector<RawBlock> out;
    Framer f([&](RawBlock&& raw) { out.push_back(std::move(raw)); });
    int64_t sample = 0;
    auto send = [&](const acarsgen::Burst& b) {
        for (uint8_t bit : acarsgen::burstBits(b, 1))
            f.pushBit(bit ? 1.f : -1.f, sample++);
    };
    acarsgen::Burst lost = downlink();
    lost.preKeyBits = 16;
    lost.flipBits = {8 * 14, 8 * 16, 8 * 18, 8 * 20}; // four text characters
    acarsgen::Burst three = lost;
    three.flipBits.pop_back();
    send(lost);
    send(three);
    send(downlink());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(f.lostBlocks(), 1);
    EXPECT_EQ(out[0].chars.size(), 21u); // up to the fourth failed character
    EXPECT_FALSE(checkBlock(out[0]).good);
    EXPECT_TRUE(checkBlock(out[1]).good) << "three are repaired";
    EXPECT_TRUE(checkBlock(out[2]).good);
    const auto clean = testsig::airBytes(downlink());
    EXPECT_EQ(out[2].chars, std::vector<uint8_t>(clean.begin(), clean.end() - 3));
}
