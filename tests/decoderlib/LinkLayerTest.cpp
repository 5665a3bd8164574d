// Block check, repair and message layout, without any signal processing.
#include <gtest/gtest.h>

#include "Framer.h"
#include "LinkTrials.h"
#include "MessageFormat.h"
#include "TestSignals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

std::vector<uint8_t> cleanChars(const acarsgen::Burst& b)
{
    const auto air = testsig::airBytes(b);
    return std::vector<uint8_t>(air.begin(), air.end() - 3);
}

// The burst's bits through one framer, then random bits (the carrier gone): the
// blocks it hands over.
std::vector<RawBlock> framed(const acarsgen::Burst& b)
{
    std::vector<RawBlock> out;
    Framer f([&](RawBlock&& raw) { out.push_back(std::move(raw)); });
    int64_t sample = 0;
    for (uint8_t bit : acarsgen::burstBits(b, 1))
        f.pushBit(bit ? 1.f : -1.f, sample++);
    std::mt19937 rng(3);
    for (int i = 0; i < 400; ++i)
        f.pushBit(rng() & 1 ? 0.3f : -0.3f, sample++);
    return out;
}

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
        {{5, 38 * 8 + 12}, true, 2},          // a character and the check sequence
        {{20, 100, 38 * 8 + 1}, true, 3},     // two characters and the check sequence
        {{1, 60, 150, 38 * 8 + 7}, true, 4},  // three characters and the check sequence
        {{20, 38 * 8 + 1, 38 * 8 + 9}, false, 0}, // two in the check sequence: not placed
        {{9, 10}, true, 2},         // two in one character (parity holds), both marked: the pair
        {{0, 8, 16, 24}, false, 0}, // too many
    };
    for (const Case& c : cases) {
        acarsgen::Burst b = downlink();
        const auto clean = testsig::airBytes(b);
        b.flipBits = c.flips;
        RawBlock raw = rawFromAir(testsig::airBytes(b));
        for (int bit : c.flips)
            raw.reliability[static_cast<size_t>(bit)] = 0.1f;
        const auto checked = checkBlock(raw);
        SCOPED_TRACE(testing::PrintToString(c.flips));
        EXPECT_EQ(checked.good, c.good);
        EXPECT_EQ(checked.corrected, c.corrected);
        if (c.good) {
            EXPECT_EQ(checked.chars, std::vector<uint8_t>(clean.begin(), clean.end() - 3));
        }
    }
    // Two in one character that the soft decisions call certain: nothing marks them.
    acarsgen::Burst b = downlink();
    b.flipBits = {9, 10};
    EXPECT_FALSE(checkBlock(rawFromAir(testsig::airBytes(b))).good);
}

// The end character sits after the text; one bit error there makes the framer read
// on. The tail's fixed layout (end, two check bytes, DEL) still ends the block.
TEST(LinkLayer, ADamagedEndCharacterIsTakenWhenTheTailFits)
{
    acarsgen::Burst etb = downlink();
    etb.lastBlock = false;
    acarsgen::Burst empty = testsig::burst(131.55, 0, "", '5');
    const int end = 8 * (13 + static_cast<int>(downlink().text.size())); // the suffix's first bit
    struct Case {
        const char* what;
        acarsgen::Burst burst;
        std::vector<int> flips;
        bool good;
    } cases[] = {
        {"ETX, bit 0", downlink(), {end}, true},
        {"ETX, bit 4", downlink(), {end + 4}, true},
        {"ETB, bit 1", etb, {end + 1}, true},
        {"ETX of a block without text", empty, {8 * 12}, true},
        {"ETX and the DEL", downlink(), {end + 2, end + 8 * 3 + 1}, false},
        {"ETX and a text character", downlink(), {end + 2, 8 * 15 + 3}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto clean = cleanChars(c.burst);
        c.burst.flipBits = c.flips;
        c.burst.preKeyBits = 16;
        int good = 0;
        for (const RawBlock& raw : framed(c.burst)) {
            const CheckedBlock checked = checkBlock(raw);
            if (!checked.good)
                continue;
            ++good;
            EXPECT_EQ(checked.chars, clean);
            EXPECT_EQ(checked.corrected, 1);
        }
        EXPECT_EQ(good, c.good ? 1 : 0);
    }
}

// The check can agree with a wrong repair by chance; a repaired block must also
// hold only what a block carries. A clean block is taken whatever it holds.
TEST(LinkLayer, ARepairThatLeavesCharactersNoBlockCarriesIsRefused)
{
    struct Case {
        const char* what;
        acarsgen::Burst burst;
        bool repaired;
    } cases[] = {
        {"a control character in the text", testsig::burst(131.55, 0, "M01AUA1234#DF\x18" "BA320", '3'), false},
        {"a DEL in the text", testsig::burst(131.55, 0, "M01AUA1234#DF\x7f", '3'), false},
        {"line ends and a tab", testsig::burst(131.55, 0, "M01AUA1234\r\nPOS\tN51", '3'), true},
        {"the no-information label and a NAK", testsig::burst(131.55, 0, "", 'A', "_\x7f"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        acarsgen::Burst b = c.burst;
        EXPECT_TRUE(checkBlock(rawFromAir(testsig::airBytes(b))).good);
        b.flipBits = {8 * 3 + 2};
        RawBlock raw = rawFromAir(testsig::airBytes(b));
        raw.reliability[8 * 3 + 2] = 0.1f;
        const CheckedBlock checked = checkBlock(raw);
        EXPECT_EQ(checked.good, c.repaired);
        if (c.repaired) {
            EXPECT_EQ(checked.chars, cleanChars(c.burst));
        }
    }
}

// Two characters with one bit error each: in steady reception the check places them.
// In a deep fade (the soft values of six characters down in the noise) the parity
// may hide two errors in any character there, a combination the check alone cannot
// be trusted to tell from the true one: the block is refused.
TEST(LinkLayer, InADeepFadeTheCheckAloneDoesNotRepair)
{
    for (const bool fade : {false, true}) {
        SCOPED_TRACE(fade ? "fade" : "steady");
        acarsgen::Burst b = downlink();
        b.flipBits = {8 * 16 + 2, 8 * 18 + 5};
        RawBlock raw = rawFromAir(testsig::airBytes(b));
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.f, 0.07f);
        for (size_t i = 0; i < raw.reliability.size(); ++i) {
            const bool faded = fade && i >= 8 * 14 && i < 8 * 20;
            raw.reliability[i] = std::fabs((faded ? 0.03f : 1.f) + noise(rng));
        }
        for (int bit : b.flipBits)
            raw.reliability[static_cast<size_t>(bit)] = 0.02f;
        const CheckedBlock checked = checkBlock(raw);
        EXPECT_EQ(checked.good, !fade);
        if (!fade) {
            EXPECT_EQ(checked.chars, cleanChars(downlink()));
        }
    }
}

// Soft values pulled down over a stretch of text, beside two characters whose turned
// bits look as certain as the rest (so the true repair stands in place 55 of 64 alike
// candidates). What the carrier did over that stretch decides: where it sank with the
// values (a fade, well above the noise) they are no sign of hidden errors and the
// repair is taken; where it stood steady (a click's wake) or leapt (the click), or sank
// into the noise, the stretch may hide errors and the block is left.
TEST(LinkLayer, AWeakStretchIsWeighedByTheCarrierItCameOn)
{
    struct Case {
        const char* what;
        bool carrierKnown;
        float carrierThere; // the carrier over the stretch, its strength elsewhere 1
        bool taken;
    } cases[] = {
        {"carrier not known", false, 1, false},
        {"the carrier sank with the values, 24 dB under its strength elsewhere, 13 dB above the noise", true, 0.15f, true},
        {"the carrier stood steady", true, 1, false},
        {"the carrier leapt", true, 3, false},
        {"the carrier sank into the noise", true, 0.04f, false},
    };
    acarsgen::Burst b = downlink();
    b.flipBits = {3 * 8 + 6, 32 * 8 + 6};
    const RawBlock base = rawFromAir(testsig::airBytes(b));
    const auto inStretch = [](size_t bit) { return bit >= 20 * 8 && bit < 27 * 8; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawBlock raw = base;
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.f, 0.025f);
        for (size_t i = 0; i < raw.reliability.size(); ++i) {
            raw.reliability[i] = std::fabs((inStretch(i) ? 0.15f : 1.f) + noise(rng));
            if (c.carrierKnown) {
                raw.carrier.push_back(inStretch(i) ? c.carrierThere : 1.f);
                raw.noise.push_back(5e-4f); // 30 dB under the carrier's strength elsewhere
            }
        }
        const CheckedBlock checked = checkBlock(raw);
        EXPECT_EQ(checked.good, c.taken);
        if (checked.good) {
            EXPECT_EQ(checked.chars, cleanChars(downlink()));
        }
    }
}

// Whether a match is taken, from what is known of it: its place among the candidates
// and its share of their likelihood, a rival's, the room the soft decisions leave for
// errors no candidate holds, and whether the block may end elsewhere. A match needs
// odds of 512 over a chance agreement with the check (1 in 65,536); the room for unseen
// errors u gives the chance that the true repair is missing, 1 - exp(-u) (never below
// 1 in 10,000), and the reach, 8 over that chance. Nor is one taken where another
// repair, with two more errors hidden in one character, meets the check too and is
// more than 1 in 512 as likely.
TEST(LinkLayer, AMatchIsTakenWhenTheModelMakesItFarLikelierThanAChanceOne)
{
    struct Case {
        const char* what;
        repair::MatchEvidence e;
        size_t reach;
        bool taken;
    } cases[] = {
        {"the only match, no room for unseen errors: anywhere on the list",
         {.rank = 512, .candidates = 1088, .share = -7}, 1088, true},
        {"the same with a share too small to stand out from a chance match",
         {.rank = 1, .candidates = 1088, .share = -17}, 1088, false},
        {"some room (u = 0.1): a match in place 84",
         {.rank = 84, .candidates = 1088, .share = -5, .unseenErrors = 0.1}, 84, true},
        {"the same in place 85",
         {.rank = 85, .candidates = 1088, .share = -5, .unseenErrors = 0.1}, 84, false},
        {"much room (a fast fade): a strong match among the first eight",
         {.rank = 3, .candidates = 1088, .share = -0.5, .unseenErrors = 50}, 8, true},
        {"much room: a weaker one is not",
         {.rank = 3, .candidates = 1088, .share = -4, .unseenErrors = 50}, 8, false},
        {"much room: the ninth place is beyond the reach, however strong",
         {.rank = 9, .candidates = 1088, .share = -0.5, .unseenErrors = 50}, 8, false},
        {"a rival beyond the reach, bits in doubt",
         {.rank = 1, .rivalRank = 21, .candidates = 1088, .share = -0.1, .rivalShare = -3, .unseenErrors = 0.5, .bitsInDoubt = true},
         20, true},
        {"the same with the bits called certain",
         {.rank = 1, .rivalRank = 21, .candidates = 1088, .share = -0.1, .rivalShare = -3, .unseenErrors = 0.5}, 20, false},
        {"a rival within the reach too weak to be taken on its own, bits in doubt",
         {.rank = 1, .rivalRank = 5, .candidates = 1088, .share = -0.1, .rivalShare = -9, .unseenErrors = 0.5, .bitsInDoubt = true},
         20, true},
        {"a rival that would be taken on its own",
         {.rank = 1, .rivalRank = 5, .candidates = 1088, .share = -0.1, .rivalShare = -2, .unseenErrors = 0.5, .bitsInDoubt = true},
         20, false},
        {"end in doubt: no further than 64", {.rank = 64, .candidates = 8704, .share = -8, .endInDoubt = true}, 64, true},
        {"end in doubt: the 65th is not", {.rank = 65, .candidates = 8704, .share = -8, .endInDoubt = true}, 64, false},
        {"end in doubt, the tail reads on, two damaged",
         {.rank = 1, .candidates = 1088, .share = 0, .endInDoubt = true, .tailReadsOn = true, .damagedChars = 2}, 64, false},
        {"the same with the bits in doubt",
         {.rank = 1, .candidates = 1088, .share = 0, .bitsInDoubt = true, .endInDoubt = true, .tailReadsOn = true, .damagedChars = 2},
         64, true},
        {"the same with one damaged character",
         {.rank = 1, .candidates = 136, .share = 0, .endInDoubt = true, .tailReadsOn = true, .damagedChars = 1}, 64, true},
        {"only the check sequence's bits, all alike: the last of 16",
         {.rank = 16, .candidates = 16, .share = -2.77}, 16, true},
        {"errors hidden in a character explain the check too, 1 in 1,100 as likely",
         {.rank = 1, .candidates = 1088, .share = -1, .hiddenShare = -8}, 1088, true},
        {"the same 1 in 400 as likely: the check cannot tell the two apart",
         {.rank = 1, .candidates = 1088, .share = -1, .hiddenShare = -7}, 1088, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(repair::reach(c.e), c.reach);
        EXPECT_EQ(repair::matchTaken(c.e), c.taken);
    }
}

// Blocks read off generated recordings whose check a wrong repair met by chance: one
// in a fast fade where the model found room for some twenty unseen errors (a match in
// second place was taken), one behind clicks with two bits turned in one character
// where every bit looked certain (a match in place 612 of 1,088), and one in a fade
// read with a bit wrong in each of two characters and two in a third (which its parity
// does not show), where the match in place 17 of 1,088 was only some 20 times
// likelier than a repair with two more errors hidden in one character, as the true
// one is. None is taken as anything but the block sent.
TEST(LinkLayer, BlocksAChanceMatchOnceRepairedWronglyAreNotTakenAsWhatWasNotSent)
{
    std::ifstream in(LINK_DATA_DIR "/chance-matches.txt");
    ASSERT_TRUE(in.good());
    auto bytes = [](std::istringstream& fields) {
        std::vector<uint8_t> out;
        std::string hex;
        while (fields >> hex)
            out.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        return out;
    };
    RawBlock raw;
    std::vector<uint8_t> sent;
    int blocks = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "chars") {
            raw = RawBlock{};
            raw.chars = bytes(fields);
        } else if (key == "bcs") {
            std::string hex;
            fields >> hex;
            raw.bcs = static_cast<uint16_t>(std::stoul(hex, nullptr, 16));
        } else if (key == "soft" || key == "carrier" || key == "noise") {
            auto& values = key == "soft" ? raw.reliability : key == "carrier" ? raw.carrier : raw.noise;
            float v = 0;
            while (fields >> v)
                values.push_back(v);
        } else if (key == "sent") {
            sent = bytes(fields);
        } else if (key == "taken") {
            ++blocks;
            SCOPED_TRACE(blocks);
            ASSERT_EQ(raw.reliability.size(), raw.chars.size() * 8 + 16);
            ASSERT_NE(bytes(fields), sent);
            const CheckedBlock checked = checkBlock(raw);
            EXPECT_TRUE(!checked.good || checked.chars == sent);
        }
    }
    EXPECT_EQ(blocks, 3);
}

// Random blocks, random bit errors from white noise, from fading (where errors come
// in bunches that the parity does not all show), in bits the soft decisions call
// certain (turned before the noise, one in each of a few characters: the soft
// decisions cannot tell which bit of a character is wrong), and in a stretch whose
// soft values a fade or a click pulled down while the noise elsewhere stays low (a
// demodulator's decisions turn there far more often than that noise says), and in
// fades whose carrier the framer is told of: every block accepted is one that was
// sent, and the repair still restores many.
TEST(LinkLayer, RandomBitErrorsNeverGiveABlockThatWasNotSent)
{
    // On these seeds a repair that trusted the check alone took a wrong block twice,
    // one that took the only match among the likeliest few combinations took wrong
    // blocks when three bits it called certain were turned, and one that measured
    // the noise over the whole block took wrong blocks where a fade or a click
    // pulled a stretch down beside three turned bits.
    using linktrials::Pull;
    const linktrials::Path paths[] = {{6, 0},
                                      {7, 0},
                                      {20, 5},
                                      {25, 5},
                                      {20, 20},
                                      {25, 20},
                                      {30, 0, 1},
                                      {30, 0, 2},
                                      {30, 0, 3},
                                      {12, 0, 3},
                                      {30, 0, 0, 0, Pull::Fade},
                                      {30, 0, 0, 0, Pull::Click},
                                      {20, 0, 1, 0, Pull::Fade},
                                      {20, 0, 2, 0, Pull::Click},
                                      {30, 0, 3, 0, Pull::Fade},
                                      {30, 0, 3, 0, Pull::Click},
                                      {20, 5, 0, 0, Pull::None, true},
                                      {20, 20, 0, 0, Pull::None, true},
                                      {25, 20, 2, 0, Pull::None, true},
                                      {30, 20, 3, 0, Pull::None, true},
                                      {15, 20, 1, 0, Pull::None, true}};
    // The trials are independent: they run side by side (each is long under the
    // sanitizers), and are checked in order afterwards.
    const uint64_t seeds[] = {13u, 15u};
    constexpr size_t kPaths = std::size(paths);
    std::vector<linktrials::Tally> tallies(std::size(seeds) * kPaths);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers(std::max(2u, std::thread::hardware_concurrency()));
    for (auto& w : workers)
        w = std::thread([&] {
            for (size_t i; (i = next++) < tallies.size();)
                tallies[i] = linktrials::run(paths[i % kPaths], 800, seeds[i / kPaths]);
        });
    for (auto& w : workers)
        w.join();
    linktrials::Tally all;
    for (size_t s = 0; s < std::size(seeds); ++s) {
        const uint64_t seed = seeds[s];
        for (size_t k = 0; k < kPaths; ++k) {
            const auto& p = paths[k];
            const linktrials::Tally& t = tallies[s * kPaths + k];
            SCOPED_TRACE(testing::Message() << "Eb/N0 " << p.ebN0Db << " dB, Doppler " << p.dopplerHz << " Hz, "
                                            << p.flippedBits << " bits turned, pull " << static_cast<int>(p.pull)
                                            << (p.carrierShown ? ", carrier shown" : "")
                                            << ", seed " << seed);
            EXPECT_EQ(t.wrong, 0) << testing::PrintToString(t.wrongBlocks);
            EXPECT_EQ(t.undetected, 0) << testing::PrintToString(t.wrongBlocks);
            EXPECT_GT(t.repaired, 0);
            all.add(t);
        }
    }
    EXPECT_GT(all.repaired, all.withErrors / 3);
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
