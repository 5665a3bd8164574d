// Block check, repair and message layout, without any signal processing.
#include <gtest/gtest.h>

#include "AcarsSynth.h"
#include "Framer.h"
#include "MessageFormat.h"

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

synth::Block downlink()
{
    synth::Block b;
    b.address = ".N12345";
    b.label = "H1";
    b.blockId = '3';
    b.text = "M01AUA1234#DFBA320,FL350";
    return b;
}

} // namespace

TEST(LinkLayer, Crc16IsTheReflected0x8408WithInitialZero)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16(check, sizeof check), 0x2189);
}

TEST(LinkLayer, CleanBlockChecksGood)
{
    const auto c = checkBlock(rawFromAir(synth::airBytes(downlink())));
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
        synth::Block b = downlink();
        const auto clean = synth::airBytes(b);
        b.flipBits = c.flips;
        RawBlock raw = rawFromAir(synth::airBytes(b));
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
    CheckedBlock c = checkBlock(rawFromAir(synth::airBytes(downlink())));
    const std::string m = formatMessage(c, 42);
    EXPECT_EQ(m, ".N12345  H1 Mode:2 Block:3 Ack:! [42]\r\nM01AUA1234#DFBA320,FL350");
    EXPECT_EQ(m.substr(9, 2), "H1");
    EXPECT_EQ(m.find('('), std::string::npos);
}

TEST(LinkLayer, UplinksEmptyTextsAndDamagedBlocks)
{
    synth::Block up;
    up.blockId = 'A';
    up.ack = '3';
    up.label = "_\x7f";
    up.text = "HELLO\r\n";
    EXPECT_EQ(formatMessage(checkBlock(rawFromAir(synth::airBytes(up))), 7),
              ".N12345  _d Mode:2 Block:A Ack:3 [7]\r\n          HELLO");

    synth::Block empty;
    empty.blockId = '5';
    EXPECT_EQ(formatMessage(checkBlock(rawFromAir(synth::airBytes(empty))), 0),
              ".N12345  H1 Mode:2 Block:5 Ack:! [0]\r\n          ");

    synth::Block bad = downlink();
    bad.flipBits = {9, 10};
    const std::string m = formatMessage(checkBlock(rawFromAir(synth::airBytes(bad))), 1);
    EXPECT_NE(m.find(std::string("[1]") + kDamagedMark + "\r\n"), std::string::npos);
}

TEST(LinkLayer, TextNeverCarriesSeparatorOrNul)
{
    synth::Block b = downlink();
    b.text = std::string("AB\x01" "C\x00" "D", 6);
    const std::string m = formatMessage(checkBlock(rawFromAir(synth::airBytes(b))), 0);
    EXPECT_EQ(m.find('\x01'), std::string::npos);
    EXPECT_EQ(m.find('\0'), std::string::npos);
}
