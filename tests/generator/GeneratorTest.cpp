// Tests of the ACARS test-signal generator: framing against known values, the
// audio against the bits, levels, file formats and determinism.
#include "AcarsGenerator.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>

using namespace acarsgen;

namespace {

// π to double precision, for the sine references and the phase-to-frequency conversions below.
constexpr double kPi = 3.14159265358979323846;

// Reads the whole file as raw bytes through stream-buffer iterators, so the result is exactly the
// bytes on disk, headers included.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds an unsigned value from `bytes` consecutive little-endian bytes starting at `at`. The loop
// starts at the highest byte and shifts it up, so d[at] ends up in the low byte. The caller must
// keep at + bytes within d and bytes at most 4.
std::uint32_t le(const std::vector<std::uint8_t>& d, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | d[at + static_cast<std::size_t>(i)];
    return v;
}

// Interleaved 32-bit float I/Q, 8 bytes per complex sample. The integer division drops a trailing
// partial sample, and the copy relies on std::complex<float> being laid out as two floats.
std::vector<std::complex<float>> readF32(const std::string& path)
{
    const auto bytes = readFile(path);
    std::vector<std::complex<float>> out(bytes.size() / 8);
    std::memcpy(out.data(), bytes.data(), out.size() * 8);
    return out;
}

// The base burst that most tests change one field of. Its start at 0.01 s leaves silence in front
// of it, which the MSK test checks at 0.005 s.
Burst sampleBurst()
{
    Burst b;
    b.timeSec = 0.01;
    b.channelMHz = 131.550;
    b.mode = '2';
    b.address = ".N512UA";
    b.ack = kNak;
    b.label = "H1";
    b.blockId = '3';
    b.text = makeDownlinkText("M01A", "UA0931", "POS N51 W002");
    return b;
}

// Noise-free float samples: what the tests read back exactly.
RecordingSpec cleanFloatSpec(double centreHz, double sampleRate)
{
    RecordingSpec spec;
    spec.centreHz = centreHz;
    spec.sampleRate = sampleRate;
    spec.format = SampleFormat::F32;
    spec.noise = false;
    return spec;
}

// Each test gets its own folder under the system temp directory. The name joins the run's random
// seed and the test's name, so neither parallel runs nor sibling tests share files. TearDown
// removes the folder with everything in it.
class GeneratorFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("acarsgen_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A file name inside this test's folder.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

} // namespace

// Known Kermit CRC-16 results. "123456789" is the standard check string, and an empty input must
// give 0.
TEST(GeneratorFraming, CrcMatchesKermitCheckValues)
{
    const struct {
        std::string data;
        std::uint16_t crc;
    } cases[] = {{"123456789", 0x2189}, {"", 0x0000}, {"A", 0x538D}};
    for (const auto& c : cases)
        EXPECT_EQ(crc16(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size()), c.crc) << c.data;
}

TEST(GeneratorFraming, EveryCharacterGetsOddParityAndKeepsItsSevenBits)
{
    // Every 7-bit value must come out with an odd number of set bits while its low seven bits stay
    // unchanged. That leaves bit 7 as the parity bit.
    for (int c = 0; c < 128; ++c) {
        const std::uint8_t sent = withOddParity(static_cast<char>(c));
        EXPECT_EQ(std::popcount(sent) % 2, 1) << c;
        EXPECT_EQ(sent & 0x7F, c);
    }
    const struct {
        char c;
        std::uint8_t sent;
    } known[] = {{'+', 0xAB}, {'*', 0x2A}, {0x16, 0x16}, {0x01, 0x01}, {0x02, 0x02}, {0x03, 0x83}, {0x17, 0x97}, {0x7F, 0x7F}};
    for (const auto& k : known)
        EXPECT_EQ(withOddParity(k.c), k.sent) << int(k.c);
}

TEST(GeneratorFraming, BlockLayoutAndCheckSequence)
{
    const struct {
        const char* name;
        std::string text;
        bool last;
        // What follows the block id. Text adds an STX (0x02) before it. The suffix is ETX with
        // parity (0x83) on the last block and ETB with parity (0x97) when more blocks follow. An
        // empty text has no STX at all.
        std::vector<std::uint8_t> tail; // characters after the block id, up to the suffix
    } cases[] = {
        {"text, last block", "AB", true, {0x02, withOddParity('A'), withOddParity('B'), 0x83}},
        {"text, more blocks follow", "AB", false, {0x02, withOddParity('A'), withOddParity('B'), 0x97}},
        {"no text", "", true, {0x83}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Burst b = sampleBurst();
        b.text = c.text;
        b.lastBlock = c.last;
        const auto f = frameBytes(b);
        // The fixed lead-in: parity-coded '+' and '*', two SYN and SOH, as the parity table above
        // confirms.
        const std::vector<std::uint8_t> head = {0xAB, 0x2A, 0x16, 0x16, 0x01};
        std::vector<std::uint8_t> expected = head;
        // Mode, address, ack, label and block id of sampleBurst, each sent with odd parity.
        for (char ch : std::string("2") + ".N512UA" + kNak + "H1" + "3")
            expected.push_back(withOddParity(ch));
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        // The three bytes past the expected layout are the two BCS bytes and the closing DEL
        // (0x7F).
        ASSERT_EQ(f.size(), expected.size() + 3);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), f.begin()));
        EXPECT_EQ(f.back(), 0x7F);
        // BCS low byte first: the CRC over mode..suffix followed by the BCS leaves no remainder.
        const std::uint16_t bcs = crc16(f.data() + kModeIndex, f.size() - kModeIndex - 3);
        EXPECT_EQ(f[f.size() - 3], bcs & 0xFF);
        EXPECT_EQ(f[f.size() - 2], bcs >> 8);
        // Running the CRC over mode through the BCS, stopping before DEL, leaves zero. So a
        // receiver can check a block without splitting off its BCS.
        EXPECT_EQ(crc16(f.data() + kModeIndex, f.size() - kModeIndex - 1), 0);
        // A burst's bit count is its pre-key bits plus 8 per frame byte, and its duration is that
        // count at 2400 bit/s.
        EXPECT_EQ(burstBitCount(b), static_cast<std::size_t>(b.preKeyBits) + 8 * f.size());
        EXPECT_DOUBLE_EQ(burstDurationSec(b), static_cast<double>(burstBitCount(b)) / 2400.0);
    }
}

TEST(GeneratorFraming, BitsArePreKeyOnesThenCharactersLeastSignificantFirst)
{
    Burst b = sampleBurst();
    // Twenty pre-key bits instead of the default, so their position is easy to check.
    b.preKeyBits = 20;
    const auto bits = burstBits(b, 1);
    const auto f = frameBytes(b);
    ASSERT_EQ(bits.size(), 20 + 8 * f.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bits[static_cast<std::size_t>(i)], 1);
    for (std::size_t i = 0; i < f.size(); ++i) {
        std::uint8_t byte = 0;
        // Rebuilds each frame byte from its eight bits, the first bit sent landing in bit 0. This
        // shows that characters go out least significant bit first.
        for (int k = 0; k < 8; ++k)
            byte |= static_cast<std::uint8_t>(bits[20 + 8 * i + static_cast<std::size_t>(k)] << k);
        EXPECT_EQ(byte, f[i]) << i;
    }
}

TEST(GeneratorFraming, BitErrorsHitDistinctCharactersFromModeToSuffix)
{
    Burst b = sampleBurst();
    // The error-free reference for seed 7. Error positions are drawn from the seed, so every
    // burstBits call below uses 7 as well.
    const auto clean = burstBits(b, 7);
    // Index of the mode character's first bit. Every flipped bit must fall at or after it.
    const std::size_t modeBit = static_cast<std::size_t>(b.preKeyBits) + kModeIndex * 8;
    const std::size_t suffixEnd = clean.size() - 3 * 8; // BCS and DEL stay clean
    // Each case asks for a number of characters with one flipped bit and a number with two.
    const struct {
        int singles, doubles;
    } cases[] = {{1, 0}, {2, 0}, {5, 0}, {0, 1}, {2, 1}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.singles << " single, " << c.doubles << " double");
        b.bitErrors = c.singles;
        b.doubleBitErrors = c.doubles;
        const auto bits = burstBits(b, 7);
        EXPECT_EQ(bits, burstBits(b, 7)) << "same seed, same errors";
        std::map<std::size_t, int> perChar;
        // Counts the flipped bits per character, indexing characters from the mode character by
        // (bit − modeBit) / 8.
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i] != clean[i]) {
                EXPECT_GE(i, modeBit);
                EXPECT_LT(i, suffixEnd);
                // A character hit more than twice would make the single/double tally below
                // meaningless, hence the ≤ 2 check.
                ++perChar[(i - modeBit) / 8];
            }
        int singles = 0, doubles = 0;
        for (const auto& [ch, n] : perChar) {
            singles += n == 1 ? 1 : 0;
            doubles += n == 2 ? 1 : 0;
            EXPECT_LE(n, 2) << "character " << ch;
        }
        EXPECT_EQ(singles, c.singles);
        EXPECT_EQ(doubles, c.doubles);
        // The single errors stand where they do without the doubles.
        Burst alone = b;
        // With the doubles removed, every bit the singles flip must still be flipped in the full
        // result. So adding doubles never moves or undoes a single error.
        alone.doubleBitErrors = 0;
        const auto singleBits = burstBits(alone, 7);
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (singleBits[i] != clean[i]) {
                EXPECT_NE(bits[i], clean[i]) << i;
            }
    }
    b.bitErrors = 0;
    b.doubleBitErrors = 0;
    // flipBits counts from the mode character's first bit. Bit 0 is the mode character's least
    // significant bit and bit 9 is bit 1 of the next character.
    b.flipBits = {0, 9};
    const auto bits = burstBits(b, 7);
    EXPECT_NE(bits[modeBit], clean[modeBit]);
    EXPECT_NE(bits[modeBit + 9], clean[modeBit + 9]);
    // inner_product with plus and not_equal_to counts differing positions, the Hamming distance.
    // Exactly 2 means flipBits changes nothing but the two bits asked for.
    EXPECT_EQ(std::inner_product(bits.begin(), bits.end(), clean.begin(), 0, std::plus<>(), std::not_equal_to<>()), 2);
}

TEST(GeneratorFraming, InvalidBurstsAreRefusedWithAReason)
{
    // Each case breaks a single field of an otherwise valid burst, so any refusal can only come
    // from that field.
    const struct {
        const char* name;
        void (*change)(Burst&);
    } cases[] = {
        {"short address", [](Burst& b) { b.address = ".N512U"; }},
        {"long label", [](Burst& b) { b.label = "H1X"; }},
        {"text too long", [](Burst& b) { b.text = std::string(221, 'A'); }},
        {"8-bit character", [](Burst& b) { b.text = "caf\xC3\xA9"; }},
        {"modulation index above 1", [](Burst& b) { b.modulationIndex = 1.5; }},
        {"negative time", [](Burst& b) { b.timeSec = -1; }},
        {"flipped bit beyond the block", [](Burst& b) { b.flipBits = {100000}; }},
    };
    Burst ok = sampleBurst();
    // 220 text characters pass while the "text too long" case with 221 fails, which pins the
    // length limit between them.
    ok.text = std::string(220, 'A');
    EXPECT_EQ(checkBurst(ok), "");
    for (const auto& c : cases) {
        Burst b = sampleBurst();
        c.change(b);
        EXPECT_NE(checkBurst(b), "") << c.name;
    }
}

TEST_F(GeneratorFiles, AudioCarriesTheBitsAsPhaseContinuousMsk)
{
    // One clean burst; the AM envelope gives back the audio, and each bit must be a
    // full 2400 Hz cycle when it equals the previous bit and half a 1200 Hz cycle otherwise.
    const RecordingSpec spec = cleanFloatSpec(131.545e6, 48000);
    // A modulation index of 0.8 keeps the envelope between 0.2 and 1.8 of the carrier, so its
    // minimum never reaches zero.
    Burst b = sampleBurst();
    b.modulationIndex = 0.8;
    b.frequencyOffsetHz = 700;
    std::string error;
    ASSERT_TRUE(writeRecording(path("msk.f32"), spec, {b}, &error)) << error;
    const auto x = readF32(path("msk.f32"));

    // Carrier amplitude from C/N0. A² = noise power (dBFS to linear) × C/N0 (dB-Hz to linear) /
    // sample rate. Noise is off here, but the carrier level is still set against noiseDbfs.
    const double amplitude = std::sqrt(std::pow(10.0, spec.noiseDbfs / 10) * std::pow(10.0, b.cn0DbHz / 10) / spec.sampleRate);
    const auto bits = burstBits(b, 0);
    // 48000 / 2400 = 20 samples per bit.
    const double perBit = spec.sampleRate / 2400; // 20 samples
    double lo = 1e9, hi = 0;
    // The state before the first bit counts as 1, matching the pre-key ones that start every
    // burst.
    std::uint8_t previous = 1;
    int wrongTones = 0;
    for (std::size_t k = 0; k < bits.size(); ++k) {
        double c1200 = 0, c2400 = 0;
        // First sample at or after the start of bit k. ceil keeps the sample inside the bit, which
        // starts at timeSec + k/2400.
        const auto first = static_cast<std::size_t>(std::ceil((b.timeSec + static_cast<double>(k) / 2400) * spec.sampleRate));
        for (int i = 0; i < static_cast<int>(perBit); ++i) {
            const std::size_t n = first + static_cast<std::size_t>(i);
            // Time since the start of bit k, the phase reference for both sine correlations.
            const double tau = static_cast<double>(n) / spec.sampleRate - b.timeSec - static_cast<double>(k) / 2400;
            // The envelope is A·(1 + m·audio), so dividing by A, subtracting 1 and dividing by m
            // gives the audio back between −1 and 1.
            const double audio = (std::abs(x[n]) / amplitude - 1.0) / b.modulationIndex;
            // Correlating against a 1200 Hz and a 2400 Hz sine over one bit shows which tone the
            // bit carried.
            c1200 += audio * std::sin(2 * kPi * 1200 * tau);
            c2400 += audio * std::sin(2 * kPi * 2400 * tau);
            // Envelope extremes are taken only away from the first and last four bits, so the
            // edges of the burst don't count.
            if (k > 4 && k + 4 < bits.size()) {
                lo = std::min(lo, std::abs(x[n]) / amplitude);
                hi = std::max(hi, std::abs(x[n]) / amplitude);
            }
        }
        const bool same = bits[k] == previous;
        // A full 2400 Hz cycle must stand for a bit equal to the previous one, and half a 1200 Hz
        // cycle for a change. Bits near the edges are skipped.
        if (k > 2 && k + 2 < bits.size() && (std::abs(c2400) > std::abs(c1200)) != same)
            ++wrongTones;
        previous = bits[k];
    }
    EXPECT_EQ(wrongTones, 0);
    // A peak of 1 + m and a trough of 1 − m show the audio swings the full ±1.
    EXPECT_NEAR(hi, 1.0 + b.modulationIndex, 0.01);
    EXPECT_NEAR(lo, 1.0 - b.modulationIndex, 0.01);
    // Nothing before the burst, nothing after it.
    EXPECT_EQ(std::abs(x[static_cast<std::size_t>(0.005 * spec.sampleRate)]), 0.0f);
    // The last sample of the recording lies after the burst, where nothing may be left.
    EXPECT_EQ(std::abs(x.back()), 0.0f);
}

TEST_F(GeneratorFiles, CarrierSitsAtChannelPlusOffsetAndNoiseHasTheChosenPower)
{
    // The channel is 10 kHz above the 131.540 MHz centre, so with the −1234 Hz offset the carrier
    // sits at 8766 Hz.
    RecordingSpec spec = cleanFloatSpec(131.540e6, 250000);
    Burst b = sampleBurst();
    // No modulation, so the burst is a pure carrier whose phase steps evenly.
    b.modulationIndex = 0;
    b.frequencyOffsetHz = -1234;
    std::string error;
    ASSERT_TRUE(writeRecording(path("tone.f32"), spec, {b}, &error)) << error;
    auto x = readF32(path("tone.f32"));
    // Phase advance per sample inside the burst gives the frequency.
    const std::size_t mid = static_cast<std::size_t>((b.timeSec + burstDurationSec(b) / 2) * spec.sampleRate);
    // The angle between neighbouring samples is the phase step. Step × rate / 2π gives the
    // frequency. At 250 kHz, 8766 Hz is about 0.22 rad a sample, well inside ±π.
    const double dphi = std::arg(std::complex<double>(x[mid + 1]) * std::conj(std::complex<double>(x[mid])));
    EXPECT_NEAR(dphi * spec.sampleRate / (2 * kPi), 10000.0 - 1234.0, 1.0);

    // A second file of one second of noise only, to check its power.
    spec.noise = true;
    spec.noiseDbfs = -20;
    spec.durationSec = 1;
    ASSERT_TRUE(writeRecording(path("noise.f32"), spec, {}, &error)) << error;
    x = readF32(path("noise.f32"));
    ASSERT_EQ(x.size(), 250000u);
    double power = 0;
    std::complex<double> mean;
    for (auto v : x) {
        power += std::norm(v);
        mean += std::complex<double>(v);
    }
    // The mean |x|² in dB must land within 0.05 dB of the requested −20 dBFS.
    EXPECT_NEAR(10 * std::log10(power / static_cast<double>(x.size())), -20.0, 0.05);
    // The noise must have no DC: its mean stays under 0.001.
    EXPECT_LT(std::abs(mean) / static_cast<double>(x.size()), 0.001);
}

TEST_F(GeneratorFiles, EveryFormatHasTheRightSizeAndHeader)
{
    const struct {
        SampleFormat format;
        Container container;
        int bits;
        // WAVE format tag: 1 for integer PCM, 3 for IEEE float.
        int wavTag;
    } cases[] = {
        {SampleFormat::U8, Container::Raw, 8, 0},   {SampleFormat::S16, Container::Raw, 16, 0},
        {SampleFormat::S24, Container::Raw, 24, 0}, {SampleFormat::F32, Container::Raw, 32, 0},
        {SampleFormat::U8, Container::Wav, 8, 1},   {SampleFormat::S16, Container::Wav, 16, 1},
        {SampleFormat::S24, Container::Wav, 24, 1}, {SampleFormat::F32, Container::Wav, 32, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.container == Container::Wav ? " wav" : " raw"));
        RecordingSpec spec;
        spec.format = c.format;
        spec.container = c.container;
        // 1.92 MHz for 0.1 s gives 192000 complex samples.
        spec.sampleRate = 1'920'000;
        spec.centreHz = 131.0e6;
        spec.durationSec = 0.1;
        spec.noise = false;
        RecordingStats stats;
        std::string error;
        const std::string file = path("f.bin");
        ASSERT_TRUE(writeRecording(file, spec, {}, &error, &stats)) << error;
        const auto d = readFile(file);
        const std::size_t header = c.container == Container::Wav ? 44 : 0;
        EXPECT_EQ(bitsPerSample(c.format), c.bits);
        EXPECT_EQ(dataStartByte(c.container), static_cast<int>(header));
        // Header plus samples × 2 components × bytes per value. For S24 that is 192000 × 2 × 3 =
        // 1,152,000 bytes of data.
        ASSERT_EQ(d.size(), header + 192000u * 2 * static_cast<std::size_t>(c.bits) / 8);
        EXPECT_EQ(stats.byteCount, d.size());
        EXPECT_EQ(stats.sampleCount, 192000u);
        if (c.container == Container::Wav) {
            EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
            // The RIFF size counts everything after its own first 8 bytes.
            EXPECT_EQ(le(d, 4, 4), d.size() - 8);
            EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "WAVEfmt ");
            // A 16-byte fmt chunk, the plain PCM layout without extension.
            EXPECT_EQ(le(d, 16, 4), 16u);
            EXPECT_EQ(le(d, 20, 2), static_cast<std::uint32_t>(c.wavTag));
            EXPECT_EQ(le(d, 22, 2), 2u);
            EXPECT_EQ(le(d, 24, 4), 1'920'000u);
            // Byte rate, then block align (bytes of one I/Q pair), then bits per value.
            EXPECT_EQ(le(d, 28, 4), 1'920'000u * 2 * static_cast<std::uint32_t>(c.bits) / 8);
            EXPECT_EQ(le(d, 32, 2), 2u * static_cast<std::uint32_t>(c.bits) / 8);
            EXPECT_EQ(le(d, 34, 2), static_cast<std::uint32_t>(c.bits));
            EXPECT_EQ(std::string(d.begin() + 36, d.begin() + 40), "data");
            // The data chunk's size, the bytes after the 44-byte header.
            EXPECT_EQ(le(d, 40, 4), d.size() - 44);
        }
        // Silence: offset 128 for unsigned 8-bit, zero otherwise.
        const std::uint8_t zero = c.format == SampleFormat::U8 ? 128 : 0;
        // With no bursts and no noise, every data byte must be the silence value.
        EXPECT_TRUE(std::all_of(d.begin() + static_cast<std::ptrdiff_t>(header), d.end(),
                                [&](std::uint8_t v) { return v == zero; }));
    }
}

TEST_F(GeneratorFiles, IntegerFormatsScaleToFullRange)
{
    // A full-scale carrier (amplitude 1 at C/N0 = rate / noise power) uses the whole range.
    const struct {
        // Each format's byte width and the largest positive code a full-scale value must reach.
        SampleFormat format;
        int bytes;
        std::int32_t peak;
    } cases[] = {{SampleFormat::U8, 1, 127}, {SampleFormat::S16, 2, 32767}, {SampleFormat::S24, 3, 8388607}};
    for (const auto& c : cases) {
        RecordingSpec spec;
        spec.format = c.format;
        spec.sampleRate = 100000;
        spec.centreHz = 131.550e6;
        spec.noise = false;
        spec.noiseDbfs = 0;
        Burst b = sampleBurst();
        b.modulationIndex = 0;
        b.cn0DbHz = 50; // A^2 = 1e5 / 1e5 = 1
        // A longer pre-key than the default stretches the steady carrier.
        b.preKeyBits = 240;
        std::string error;
        ASSERT_TRUE(writeRecording(path("scale.bin"), spec, {b}, &error)) << error;
        const auto d = readFile(path("scale.bin"));
        std::int32_t peak = 0;
        for (std::size_t i = 0; i + static_cast<std::size_t>(c.bytes) <= d.size(); i += static_cast<std::size_t>(c.bytes)) {
            std::int32_t v;
            // U8 is offset by 128. The wider formats are sign-extended by shifting the top data
            // bit up to bit 31 and shifting back arithmetically. For example, 24-bit 0xFFFFFF
            // becomes 0xFFFFFF00, which is −256 as int32, and −256 >> 8 is −1.
            if (c.format == SampleFormat::U8)
                v = d[i] - 128;
            else
                v = static_cast<std::int32_t>(le(d, i, c.bytes) << (32 - 8 * c.bytes)) >> (32 - 8 * c.bytes);
            peak = std::max(peak, std::abs(v));
        }
        // The peak must equal the largest positive code exactly: 127, 32767 or 8388607.
        EXPECT_EQ(peak, c.peak) << c.bytes;
    }
}

TEST_F(GeneratorFiles, SameSeedSameFileWhateverTheThreadCount)
{
    // Traffic with fading, a second path, drift, bit errors, rate error and clicks, so that every
    // random draw goes into the file.
    TrafficSpec t;
    t.channelsMHz = {131.525, 131.550, 131.725};
    t.messagesPerChannel = 3;
    t.cn0DbHz = 50;
    t.bitErrors = 1;
    t.path.fading = Fading::Rician;
    t.path.secondPath = true;
    t.path.secondPathDelayUs = 30;
    t.path.driftHzPerSec = 500;
    RecordingSpec spec;
    spec.centreHz = 131.6e6;
    spec.sampleRate = 1'000'000;
    spec.rateErrorPpm = 300;
    spec.clicks.samples = 5; // some clicks cross the blocks' edges
    std::string error;
    // One thread and five threads must write identical bytes, so the random draws can't depend on
    // how the work is split.
    spec.threads = 1;
    ASSERT_TRUE(writeRecording(path("a"), spec, makeTraffic(t), &error)) << error;
    spec.threads = 5;
    ASSERT_TRUE(writeRecording(path("b"), spec, makeTraffic(t), &error)) << error;
    // A different seed must change the file.
    spec.seed = 2;
    ASSERT_TRUE(writeRecording(path("c"), spec, makeTraffic(t), &error)) << error;
    const auto a = readFile(path("a"));
    // More than a megabyte shows real samples were written, so the equality checks compare
    // something.
    EXPECT_GT(a.size(), 1'000'000u);
    EXPECT_TRUE(a == readFile(path("b")));
    EXPECT_FALSE(a == readFile(path("c")));
}

TEST_F(GeneratorFiles, BadRequestsFailWithAMessage)
{
    RecordingSpec spec;
    spec.centreHz = 130.0e6;
    spec.sampleRate = 2'000'000;
    std::string error;
    // At 2 MHz around 130 MHz the recording spans 130 ± 1 MHz.
    EXPECT_FALSE(writeRecording(path("x"), spec, {sampleBurst()}, &error)); // 131.55 is outside 129..131 MHz
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
    error.clear();
    spec.centreHz = 131.0e6;
    // A path whose folders don't exist must fail with a message.
    EXPECT_FALSE(writeRecording(path("missing/dir/x"), spec, {sampleBurst()}, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    error.clear();
    // A zero rate must be refused with some message.
    spec.sampleRate = 0;
    EXPECT_FALSE(writeRecording(path("x"), spec, {}, &error));
    EXPECT_FALSE(error.empty());
    spec.sampleRate = 10'000'000;
    spec.container = Container::Wav;
    // 10 MHz × 200 s × 2 components × 2 bytes is 8 GB, more than the 4-byte WAV size fields can
    // hold.
    spec.durationSec = 200; // 8 GB of 16-bit samples
    error.clear();
    EXPECT_FALSE(writeRecording(path("x.wav"), spec, {}, &error));
    EXPECT_NE(error.find("WAV"), std::string::npos) << error;
}

TEST_F(GeneratorFiles, TruthListRoundTripsEveryCharacter)
{
    TrafficSpec t;
    t.channelsMHz = {129.125, 131.550};
    t.messagesPerChannel = 20;
    // Some bursts carry no text, so the empty-text case goes through the file as well.
    t.noTextShare = 0.2;
    auto bursts = makeTraffic(t);
    Burst odd = sampleBurst();
    // Tab, backslash, CR, LF, DEL and 0x01 in the text must survive the writing and reading.
    odd.text = std::string("tab\there\\back\r\nslash\x7F\x01");
    odd.ack = 'A';
    odd.lastBlock = true;
    bursts.push_back(odd);
    std::string error;
    ASSERT_TRUE(writeTruthList(path("t.truth"), bursts, &error)) << error;
    std::vector<Burst> back;
    ASSERT_TRUE(readTruthList(path("t.truth"), &back, &error)) << error;
    ASSERT_EQ(back.size(), bursts.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        // Times may be written with limited precision, so they need only agree to a microsecond.
        EXPECT_NEAR(back[i].timeSec, bursts[i].timeSec, 1e-6);
        EXPECT_DOUBLE_EQ(back[i].channelMHz, bursts[i].channelMHz);
        EXPECT_EQ(back[i].mode, bursts[i].mode);
        EXPECT_EQ(back[i].address, bursts[i].address);
        EXPECT_EQ(back[i].ack, bursts[i].ack);
        EXPECT_EQ(back[i].label, bursts[i].label);
        EXPECT_EQ(back[i].blockId, bursts[i].blockId);
        EXPECT_EQ(back[i].text, bursts[i].text);
    }
    // Lines the parser must refuse. The first lacks the last field. The second has a non-numeric
    // time. The third has a one-digit escape. The fourth has a six-character address.
    for (const char* bad : {"1.0\t131.55\t2\t.N123AB\t\\x15\tH1\t1", "x\t131.55\t2\t.N123AB\t\\x15\tH1\t1\tT",
                            "1.0\t131.55\t2\t.N123AB\t\\x1\tH1\t1\tT", "1.0\t131.55\t2\t.N12AB\t\\x15\tH1\t1\tT"}) {
        Burst b;
        EXPECT_FALSE(parseTruthLine(bad, &b, &error)) << bad;
    }
}

TEST(GeneratorTraffic, MessagesAreValidDistinctAndDoNotOverlapOnAChannel)
{
    TrafficSpec t;
    t.channelsMHz = {131.525, 131.550};
    t.messagesPerChannel = 50;
    t.uplinkShare = 0.5;
    const auto bursts = makeTraffic(t);
    // Two channels of 50 messages each.
    ASSERT_EQ(bursts.size(), 100u);
    std::vector<std::string> texts;
    int downlinks = 0, uplinks = 0;
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        const Burst& b = bursts[i];
        EXPECT_EQ(checkBurst(b), "");
        if (i > 0) {
            // Bursts come out sorted by start time across channels.
            EXPECT_LE(bursts[i - 1].timeSec, b.timeSec);
        }
        for (std::size_t j = i + 1; j < bursts.size(); ++j)
            if (bursts[j].channelMHz == b.channelMHz) {
                // On one channel each later burst must start at or after this one ends, so
                // transmissions never overlap.
                EXPECT_GE(bursts[j].timeSec, b.timeSec + burstDurationSec(b)) << i << " " << j;
            }
        if (!b.text.empty()) {
            texts.push_back(b.text);
            b.isDownlink() ? ++downlinks : ++uplinks;
        }
        if (b.isDownlink() && !b.text.empty()) {
            // A downlink with text carries at least 10 characters.
            EXPECT_GE(b.text.size(), 10u);
        }
    }
    EXPECT_GT(downlinks, 10);
    EXPECT_GT(uplinks, 10);
    // After sorting, equal texts would sit next to each other, so adjacent_find finds any repeat.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end()) << "two messages share a text";
}

// Transmitters that differ: each burst draws its pre-key, carrier rise, audio phase
// and clock error from the spans, and gaps from theirs, while the messages, their
// order and every other choice stay those made without the spread; each draw stands
// within its span, and the spans are covered, not one value given to all.
TEST(GeneratorTraffic, TransmittersAndGapsVaryWithinTheirSpansAndLeaveTheMessagesAlone)
{
    TrafficSpec plain;
    plain.channelsMHz = {131.525, 131.550};
    plain.messagesPerChannel = 100;
    TrafficSpec varied = plain;
    varied.transmitters = realTransmitters();
    varied.gapSec = 0.05;
    varied.gapMostSec = 0.2;
    const auto a = makeTraffic(plain), b = makeTraffic(varied);
    ASSERT_EQ(a.size(), b.size());
    std::map<double, std::vector<const Burst*>> byChannel;
    // The running minima start above and the maxima below any value a draw can take.
    double leastKeyUp = 1, mostKeyUp = 0, leastClock = 1e9, mostClock = -1e9, leastPhase = 10, mostPhase = -1;
    int leastPreKey = 1000, mostPreKey = 0;
    for (const Burst& x : b) {
        EXPECT_EQ(checkBurst(x), "");
        byChannel[x.channelMHz].push_back(&x);
        leastPreKey = std::min(leastPreKey, x.preKeyBits);
        mostPreKey = std::max(mostPreKey, x.preKeyBits);
        leastKeyUp = std::min(leastKeyUp, x.keyUpSec);
        mostKeyUp = std::max(mostKeyUp, x.keyUpSec);
        leastClock = std::min(leastClock, x.clockErrorPpm);
        mostClock = std::max(mostClock, x.clockErrorPpm);
        leastPhase = std::min(leastPhase, x.audioPhaseRad);
        mostPhase = std::max(mostPhase, x.audioPhaseRad);
    }
    // Both ends are bounded from both sides, so the draws stay within 16..160 pre-key bits and
    // also come near each end.
    EXPECT_GE(leastPreKey, 16);
    EXPECT_LE(leastPreKey, 30);
    EXPECT_LE(mostPreKey, 160);
    EXPECT_GE(mostPreKey, 146);
    // Key-up times fall between 0.5 and 20 ms, reaching near each end.
    EXPECT_GE(leastKeyUp, 0.0005);
    EXPECT_LT(leastKeyUp, 0.003);
    EXPECT_LE(mostKeyUp, 0.020);
    EXPECT_GT(mostKeyUp, 0.017);
    // Clock errors fall within ±200 ppm, with draws beyond ±170 on both sides.
    EXPECT_GE(leastClock, -200);
    EXPECT_LT(leastClock, -170);
    EXPECT_LE(mostClock, 200);
    EXPECT_GT(mostClock, 170);
    // Audio phases lie in [0, 2π) and spread over more than 5.5 rad.
    EXPECT_GE(leastPhase, 0);
    EXPECT_LT(mostPhase, 2 * kPi);
    EXPECT_GT(mostPhase - leastPhase, 5.5);
    // The carriers start at any phase, or all at the one given.
    EXPECT_NE(b[0].carrierPhaseRad, b[1].carrierPhaseRad);
    // With one carrier phase set, every burst must start at exactly that phase.
    varied.transmitters.oneCarrierPhase = true;
    varied.transmitters.carrierPhaseRad = 1.25;
    for (const Burst& x : makeTraffic(varied))
        EXPECT_EQ(x.carrierPhaseRad, 1.25);
    // The same messages on each channel in the same order (the sort by time may
    // interleave the two channels otherwise).
    for (const auto& [channel, list] : byChannel) {
        // The same channel's bursts from the traffic without the spread, in their order.
        std::vector<const Burst*> before;
        for (const Burst& x : a)
            if (x.channelMHz == channel)
                before.push_back(&x);
        ASSERT_EQ(before.size(), list.size());
        double leastGap = 1, mostGap = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string line = truthLine(*list[i]), was = truthLine(*before[i]);
            // Everything after the first tab, which is all but the start time, must match the
            // unspread burst.
            EXPECT_EQ(line.substr(line.find('\t')), was.substr(was.find('\t'))) << i; // all but the time
            // Without a spread, every burst uses 128 pre-key bits and a 0.5 ms key-up.
            EXPECT_EQ(before[i]->preKeyBits, 128);
            EXPECT_EQ(before[i]->keyUpSec, 0.0005);
            if (i > 0) {
                // Gap = this start minus the previous burst's end on the same channel.
                const double gap = list[i]->timeSec - list[i - 1]->timeSec - burstDurationSec(*list[i - 1]);
                leastGap = std::min(leastGap, gap);
                mostGap = std::max(mostGap, gap);
            }
        }
        // Gaps stay within 0.05..0.2 s, and both ends are reached within 0.01 s.
        EXPECT_GE(leastGap, 0.05 - 1e-9);
        EXPECT_LT(leastGap, 0.06);
        EXPECT_LE(mostGap, 0.2 + 1e-9);
        EXPECT_GT(mostGap, 0.19);
    }
}

// A slow transmitter's carrier rises over its key-up time from nothing (raised
// cosine), hiding the start of its pre-key: at a quarter of it the amplitude is
// 15 % of the full one, at half of it half, and full from its end on.
TEST(GeneratorLevels, TheCarrierRisesOverTheKeyUpTime)
{
    const RecordingSpec spec = cleanFloatSpec(131.55e6, 100000);
    Burst b = sampleBurst();
    b.modulationIndex = 0;
    // A 20 ms key-up, long enough to measure points along the ramp.
    b.keyUpSec = 0.02;
    std::vector<std::complex<float>> x;
    std::string error;
    // 5000 samples at 100 kHz cover 50 ms. Sample 4000, at 40 ms, lies after the 10 ms start plus
    // the 20 ms rise, so it holds the full level.
    ASSERT_TRUE(renderSamples(spec, {b}, 0, 5000, &x, &error)) << error;
    const double full = std::abs(x[4000]);
    ASSERT_GT(full, 0);
    // Amplitude `sec` after the burst starts, relative to the full level.
    const auto at = [&](double sec) { return std::abs(x[static_cast<std::size_t>(std::llround((b.timeSec + sec) * 100000))]) / full; };
    // The raised cosine 0.5·(1 − cos(π·t/T)). At t = 5 ms and T = 20 ms it gives 0.5·(1 − cos π/4)
    // ≈ 0.146.
    EXPECT_NEAR(at(0.005), 0.5 * (1 - std::cos(kPi / 4)), 0.01);
    EXPECT_NEAR(at(0.010), 0.5, 0.01);
    EXPECT_NEAR(at(0.020), 1.0, 1e-3);
    EXPECT_NEAR(at(0.030), 1.0, 1e-3);
    Burst bad = b;
    // A zero key-up time is refused.
    bad.keyUpSec = 0;
    EXPECT_NE(checkBurst(bad), "");
}

// A level ramp raises the carrier by its size in dB between its start and end
// (evenly in dB), nothing before; a receiver's DC offset lies on every sample.
TEST(GeneratorLevels, LevelRampAndDcOffset)
{
    RecordingSpec spec = cleanFloatSpec(131.55e6, 100000);
    spec.dcOffsetI = 0.01;
    spec.dcOffsetQ = -0.02;
    Burst b = sampleBurst();
    b.modulationIndex = 0;
    // 12 dB rise from a quarter to three quarters of the burst.
    b.levelRampDb = 12;
    b.levelRampFrom = 0.25;
    b.levelRampTo = 0.75;
    const double length = burstDurationSec(b);
    // The recording ends 10 ms after the burst.
    spec.durationSec = b.timeSec + length + 0.01;
    std::vector<std::complex<float>> x;
    std::string error;
    ASSERT_TRUE(renderSamples(spec, {b}, 0, static_cast<std::size_t>(spec.durationSec * spec.sampleRate), &x, &error))
        << error;
    // The DC offset is subtracted before measuring the carrier level.
    const std::complex<double> dc(spec.dcOffsetI, spec.dcOffsetQ);
    auto levelAt = [&](double share) {
        const auto i = static_cast<std::size_t>((b.timeSec + share * length) * spec.sampleRate);
        return std::abs(std::complex<double>(x[i]) - dc);
    };
    // Before the burst, only the DC offset is present.
    EXPECT_NEAR(std::abs(std::complex<double>(x[10]) - dc), 0, 1e-6); // before the burst: the offset alone
    const double before = levelAt(0.1);
    // At a fifth of the burst the ramp hasn't started, so the level equals the one at a tenth.
    EXPECT_NEAR(levelAt(0.2), before, 1e-6 * before);
    // Halfway through the burst is halfway through the ramp. Since the rise is even in dB, that
    // gives 6 of the 12 dB.
    EXPECT_NEAR(20 * std::log10(levelAt(0.5) / before), 6, 0.05);
    // Past the ramp's end, the level holds the full 12 dB.
    EXPECT_NEAR(20 * std::log10(levelAt(0.8) / before), 12, 0.05);
    EXPECT_NEAR(20 * std::log10(levelAt(0.95) / before), 12, 0.05);

    // A ramp ending before it starts is refused.
    b.levelRampFrom = 0.8; // ending before it starts
    EXPECT_NE(checkBurst(b), "");
    // A DC offset of 2 is beyond full scale, so rendering fails.
    spec.dcOffsetI = 2;
    EXPECT_FALSE(renderSamples(spec, {}, 0, 10, &x, &error));
}

// A receiver driven past its range cuts I and Q each at its clip level, as its
// converter does, in every format: what lies within is left as it was, and the cut
// values are counted. The option reads a level above 0 and up to full scale.
TEST_F(GeneratorFiles, AnOverdrivenReceiverCutsIAndQAtItsClipLevel)
{
    RecordingSpec spec = cleanFloatSpec(131.55e6, 48000);
    spec.noise = true;
    Burst b = sampleBurst();
    // C/N0 = 10·log10(A² · rate / noise power) with A = 0.8 puts the carrier at 0.8 of full scale,
    // so noise and carrier often pass 0.5.
    b.cn0DbHz = 10 * std::log10(0.8 * 0.8 * spec.sampleRate / std::pow(10.0, spec.noiseDbfs / 10)); // 0.8 of full scale
    spec.durationSec = b.timeSec + burstDurationSec(b);
    const auto count = static_cast<std::size_t>(spec.durationSec * spec.sampleRate);
    std::vector<std::complex<float>> whole, cut;
    std::string error;
    ASSERT_TRUE(renderSamples(spec, {b}, 0, count, &whole, &error)) << error;
    // The same seed and spec except for the clip level, so the two renders differ only where
    // clipping acts.
    spec.clipLevel = 0.5;
    ASSERT_TRUE(renderSamples(spec, {b}, 0, count, &cut, &error)) << error;
    std::uint64_t beyond = 0;
    for (std::size_t i = 0; i < count; ++i)
        for (int part = 0; part < 2; ++part) {
            const float w = part ? whole[i].imag() : whole[i].real(), c = part ? cut[i].imag() : cut[i].real();
            beyond += std::fabs(w) > 0.5f ? 1 : 0;
            // Values inside ±0.5 stay as rendered. Values outside become ±0.5 with the original
            // sign.
            ASSERT_EQ(c, std::fabs(w) > 0.5f ? std::copysign(0.5f, w) : w) << "sample " << i;
        }
    // More than a quarter of the samples had a component beyond the level, so the cut is well
    // exercised.
    EXPECT_GT(beyond, count / 4);
    // The clipped count must equal the float count in every format.
    for (SampleFormat format : {SampleFormat::U8, SampleFormat::S16, SampleFormat::F32}) {
        spec.format = format;
        RecordingStats stats;
        ASSERT_TRUE(writeRecording(path("clipped"), spec, {b}, &error, &stats)) << error;
        EXPECT_EQ(stats.clippedValues, beyond) << bitsPerSample(format) << " bits";
    }

    PathEffects paths;
    TransmitterSpread transmitters;
    RecordingSpec read;
    // An accepted value returns 1 and sets clipLevel.
    EXPECT_EQ(readImpairmentOption("--clip", "0.25", &paths, &transmitters, &read, &error), 1);
    EXPECT_EQ(read.clipLevel, 0.25);
    // Zero, negative, above full scale, non-numeric and two values are all rejected with −1.
    for (const char* bad : {"0", "-0.5", "1.5", "half", "0.5,1"})
        EXPECT_EQ(readImpairmentOption("--clip", bad, &paths, &transmitters, &read, &error), -1) << bad;
    // A clip level of 2 is beyond full scale and is refused.
    spec.clipLevel = 2;
    EXPECT_FALSE(renderSamples(spec, {b}, 0, 10, &cut, &error));
}

// Rounds of two: every second burst of a channel stronger and elsewhere, after
// the first or starting within it.
TEST(GeneratorTraffic, AlternatingRoundsOfAWeakAndAStrongerBurst)
{
    TrafficSpec t;
    t.channelsMHz = {131.55};
    t.messagesPerChannel = 10;
    t.cn0DbHz = 56;
    t.frequencyOffsetHz = 500;
    t.alternate = true;
    t.alternateDb = 20;
    t.alternateOffsetHz = 0;
    // −1 starts the stronger burst a gap after the weaker one ends. 0.4 starts it 40 % of the way
    // into the weaker one.
    for (double start : {-1.0, 0.4}) {
        SCOPED_TRACE(start);
        t.alternateStart = start;
        const auto bursts = makeTraffic(t);
        ASSERT_EQ(bursts.size(), 10u);
        // Bursts come in pairs: weak at i, stronger at i + 1.
        for (std::size_t i = 0; i + 1 < bursts.size(); i += 2) {
            const Burst &weak = bursts[i], &strong = bursts[i + 1];
            // The weak burst keeps the base 56 dB-Hz and 500 Hz offset. The stronger one is 20 dB
            // up at the alternate offset of 0 Hz.
            EXPECT_EQ(weak.cn0DbHz, 56);
            EXPECT_EQ(weak.frequencyOffsetHz, 500);
            EXPECT_EQ(strong.cn0DbHz, 76);
            EXPECT_EQ(strong.frequencyOffsetHz, 0);
            const double weakEnd = weak.timeSec + burstDurationSec(weak);
            // With a negative start the stronger burst follows after the gap. Otherwise it starts
            // 0.4 of the weak burst's length in.
            if (start < 0) {
                EXPECT_NEAR(strong.timeSec, weakEnd + t.gapSec, 1e-9);
            } else {
                EXPECT_NEAR(strong.timeSec, weak.timeSec + 0.4 * burstDurationSec(weak), 1e-9);
            }
            if (i + 2 < bursts.size()) {
                // The next round begins only after both bursts of this one have ended.
                EXPECT_GE(bursts[i + 2].timeSec, std::max(weakEnd, strong.timeSec + burstDurationSec(strong)));
            }
        }
    }
}

TEST_F(GeneratorFiles, CommandLineWritesRecordingAndTruthOrRefusesBadOptions)
{
    // Path of the generator program, given by the build.
    const std::string exe = ACARSGEN_PROGRAM;
    const std::string out = path("cli.iq");
    const struct {
        std::string args;
        // Exit codes the cases expect: 0 success, 2 a malformed or unknown option, 1 a request
        // that parses but fails its checks.
        int exitCode;
    } cases[] = {
        {"--help", 0},
        {"--rate 1.92M --format u8 --wav --channels 131.525,131.725 --messages 2 --seed 3 " + out, 0},
        {"--format s12 " + out, 2},
        {"--rate " + out, 2},
        {"--channels 131.5,x " + out, 2},
        {"--messages 0 " + out, 2}, // no bursts and no duration
        {"--centre 100 " + out, 1}, // channel outside the band
        {"--level-ramp 12,0.25 " + out, 2},
        {"--level-ramp 12,0.9,0.1 " + out, 1}, // ends before it starts
        {"--alternate 20 " + out, 2},
        {"--alternate 20,400,1.5 " + out, 2},
        {"--dc-offset 0.1,0.1,0.1 " + out, 2},
        {"--dc-offset 3 " + out, 1}, // beyond full scale
        {"--level-ramp 15,0.1,0.9 --alternate 10,400,0.4 --dc-offset 0.05,-0.02 --messages 2 " + out + "2", 0},
        {"--fading rician,5,10 --second-path 20,-6,90 --drift 2000 --rate-error 500 --clicks 30,5,2,8 "
         "--messages 2 " + out + "3", 0},
        {"--fading rayleigh " + out + "3", 2},
        {"--fading rayleigh,5,10 " + out + "3", 2}, // a steady path is Rician
        {"--fading nakagami,5 " + out + "3", 2},
        {"--second-path 20 " + out + "3", 2},
        {"--clicks 30,0 " + out + "3", 2},
        {"--clicks 30,5,8,2 " + out + "3", 1}, // longest gap below the shortest
        {"--rate-error 200000 " + out + "3", 1},
        {"--transmitters real --gap 0.05,0.2 --pre-key 20,40 --key-up 1,5 --audio-phase any --clock-spread 100 "
         "--messages 2 " + out + "4", 0},
        {"--audio-phase 90 --clock-spread -50,80 --carrier-phase 45 --messages 2 " + out + "4", 0},
        {"--carrier-phase any " + out + "4", 2},
        {"--transmitters some " + out + "4", 2},
        {"--pre-key 40,20 " + out + "4", 2},
        {"--pre-key 16.5 " + out + "4", 2},
        {"--key-up 0 " + out + "4", 2},
        {"--audio-phase most " + out + "4", 2},
        {"--clock-spread -5 " + out + "4", 2},
        {"--gap 0.3,0.1 " + out + "4", 2},
        {"", 2},
    };
    for (const auto& c : cases) {
        // Output is discarded. WIFEXITED and WEXITSTATUS separate a normal exit from a crash and
        // read its code.
        const int status = std::system((exe + " " + c.args + " >/dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args;
    }
    // Only the second case writes `out`. Its 2 channels × 2 messages give the 4 truth entries.
    std::vector<Burst> truth;
    std::string error;
    ASSERT_TRUE(readTruthList(out + ".truth", &truth, &error)) << error;
    EXPECT_EQ(truth.size(), 4u);
    const auto d = readFile(out);
    ASSERT_GT(d.size(), 44u);
    // The WAV header holds the 1.92 MHz rate and 8 bits per value from that case's options.
    EXPECT_EQ(le(d, 24, 4), 1'920'000u);
    EXPECT_EQ(le(d, 34, 2), 8u);
}

// The path's effects on a burst, seen on a carrier without modulation or noise:
// fading of mean power 1 with deep fades (Rayleigh) or shallow ones (Rician), a
// second path adding its delayed copy, and a carrier drifting evenly.
TEST(GeneratorPaths, FadingSecondPathAndDrift)
{
    RecordingSpec spec = cleanFloatSpec(131.55e6, 50000);
    Burst b = sampleBurst();
    b.modulationIndex = 0;
    // 200 characters make a burst of about 0.8 s at 2400 bit/s.
    b.text = std::string(200, 'X'); // about 0.8 s
    const double length = burstDurationSec(b);
    spec.durationSec = b.timeSec + length + 0.3;
    const auto count = static_cast<std::size_t>(spec.durationSec * spec.sampleRate);
    std::string error;
    std::vector<std::complex<float>> steady, x;
    // The unfaded reference that every faded render is divided by, sample by sample.
    ASSERT_TRUE(renderSamples(spec, {b}, 0, count, &steady, &error)) << error;
    // Power relative to the unfaded carrier over the middle of the burst.
    const auto from = static_cast<std::size_t>((b.timeSec + 0.01) * spec.sampleRate);
    const auto to = static_cast<std::size_t>((b.timeSec + length - 0.01) * spec.sampleRate);
    auto gains = [&](const std::vector<std::complex<float>>& y) {
        std::vector<double> g;
        // Power gain per sample between the first and last 10 ms of the burst.
        for (std::size_t i = from; i < to; ++i)
            g.push_back(std::norm(std::complex<double>(y[i])) / std::norm(std::complex<double>(steady[i])));
        return g;
    };
    // Share of the time 10 dB or more below the mean: 1 - exp(-0.1) for Rayleigh,
    // under 1 % for Rician with a steady path 10 dB over the scattered ones.
    const struct {
        // The fading kind, its K factor in dB, and the allowed range for the share of deep fades.
        Fading kind;
        double kDb, fewestDeep, mostDeep;
    } fades[] = {{Fading::Rayleigh, 0, 0.07, 0.12}, {Fading::Rician, 10, 0, 0.01}};
    for (const auto& f : fades) {
        SCOPED_TRACE(f.kind == Fading::Rayleigh ? "Rayleigh" : "Rician");
        double mean = 0, deep = 0;
        int bursts = 0;
        // Eight seeds are averaged so that one lucky run can't pass or fail the bounds.
        for (std::uint64_t seed = 1; seed <= 8; ++seed) { // Doppler 50 Hz: 40 fades a burst
            Burst faded = b;
            faded.path.fading = f.kind;
            faded.path.dopplerHz = 50;
            faded.path.ricianKDb = f.kDb;
            spec.seed = seed;
            ASSERT_TRUE(renderSamples(spec, {faded}, 0, count, &x, &error)) << error;
            const auto g = gains(x);
            mean += std::accumulate(g.begin(), g.end(), 0.0) / static_cast<double>(g.size());
            // Below 0.1 means 10 dB or more under the mean. For Rayleigh fading, power is
            // exponential, so 1 − e^−0.1 ≈ 0.095 falls within 0.07..0.12.
            deep += static_cast<double>(std::count_if(g.begin(), g.end(), [](double v) { return v < 0.1; })) /
                    static_cast<double>(g.size());
            ++bursts;
        }
        // Fading must keep the mean power at 1, within 15 %.
        EXPECT_NEAR(mean / bursts, 1.0, 0.15);
        EXPECT_GE(deep / bursts, f.fewestDeep);
        EXPECT_LE(deep / bursts, f.mostDeep);
    }
    spec.seed = 1;

    // A second path 1 ms later, 6 dB down, half a turn round: the carrier alone
    // until it arrives, then half as strong (on the centre, so the delay turns nothing).
    spec.centreHz = b.channelMHz * 1e6;
    ASSERT_TRUE(renderSamples(spec, {b}, 0, count, &steady, &error)) << error;
    Burst echoed = b;
    echoed.path.secondPath = true;
    echoed.path.secondPathDelayUs = 1000;
    // −6.0206 dB is an amplitude of 0.5. Turned by π, it subtracts from the direct path, leaving 1
    // − 0.5 = 0.5.
    echoed.path.secondPathDb = -6.0206;
    echoed.path.secondPathPhaseRad = kPi;
    ASSERT_TRUE(renderSamples(spec, {echoed}, 0, count, &x, &error)) << error;
    const auto at = [&](double sec) { return static_cast<std::size_t>((b.timeSec + sec) * spec.sampleRate); };
    // 0.8 ms is before the 1 ms delay, so only the direct path is present.
    EXPECT_NEAR(std::abs(x[at(0.0008)]) / std::abs(steady[at(0.0008)]), 1.0, 1e-4);
    // Once the copy arrives, the sum is half the steady amplitude.
    EXPECT_NEAR(std::abs(x[at(0.3)]) / std::abs(steady[at(0.3)]), 0.5, 1e-3);
    // After the direct path ends, the copy alone remains for 1 ms, at 0.5 of the steady level.
    EXPECT_NEAR(std::abs(x[at(length + 0.0004)]) / std::abs(steady[at(length - 0.01)]), 0.5, 1e-3); // the copy's tail
    // The truth line is unchanged: the echo adds no message.
    ASSERT_EQ(truthLine(echoed), truthLine(b)); // one message, however many paths

    // Drift: the carrier's frequency (from the phase step) moves 2 kHz/s from its start.
    Burst drifting = b;
    drifting.path.driftHzPerSec = 2000;
    ASSERT_TRUE(renderSamples(spec, {drifting}, 0, count, &x, &error)) << error;
    const auto frequencyAt = [&](double sec) {
        const std::size_t i = at(sec);
        return std::arg(std::complex<double>(x[i + 1]) * std::conj(std::complex<double>(x[i]))) * spec.sampleRate / (2 * kPi);
    };
    // The carrier sits on the centre, so its frequency is the drift alone. 2000 Hz/s × 0.1 s = 200
    // Hz, and × 0.6 s = 1200 Hz.
    EXPECT_NEAR(frequencyAt(0.1), 200, 2);
    EXPECT_NEAR(frequencyAt(0.6), 1200, 2);
}

// A sample rate off the header's: everything lands where the true rate puts it,
// while the WAV header keeps the rate given. Clicks: their level, length and gaps.
TEST_F(GeneratorFiles, SampleRateOffItsHeaderAndClicks)
{
    RecordingSpec spec = cleanFloatSpec(131.55e6, 100000);
    spec.container = Container::Wav;
    spec.durationSec = 1;
    // 500 ppm fast: the true rate is 100050 samples a second.
    spec.rateErrorPpm = 500;
    Burst b = sampleBurst();
    b.timeSec = 0.2;
    b.modulationIndex = 0;
    std::string error;
    RecordingStats stats;
    ASSERT_TRUE(writeRecording(path("r.wav"), spec, {b}, &error, &stats)) << error;
    // 1 s at the true rate gives 100050 samples.
    EXPECT_EQ(stats.sampleCount, 100050u);
    const auto d = readFile(path("r.wav"));
    // The WAV header still states the nominal 100 kHz.
    EXPECT_EQ(le(d, 24, 4), 100'000u);
    std::vector<std::complex<float>> x;
    ASSERT_TRUE(renderSamples(spec, {b}, 0, 30000, &x, &error)) << error;
    // At the true rate, 0.2 s is sample 20010, so 20009 is still silent and 20011 is inside the
    // burst.
    EXPECT_EQ(x[20009], std::complex<float>(0, 0));
    EXPECT_NE(x[20011], std::complex<float>(0, 0)); // at 0.2 s of the true rate: sample 20010

    spec = cleanFloatSpec(131.55e6, 1'000'000);
    spec.durationSec = 0.5;
    // Noise stays off (cleanFloatSpec), so every nonzero sample is a click. noiseDbfs only sets
    // the click level.
    spec.noiseDbfs = -40;
    spec.clicks.samples = 5;
    // Clicks 30 dB above −40 dBFS land at −10 dBFS, the power checked for every nonzero sample.
    spec.clicks.db = 30;
    ASSERT_TRUE(renderSamples(spec, {}, 0, 500000, &x, &error)) << error;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == std::complex<float>(0, 0))
            continue;
        ASSERT_NEAR(10 * std::log10(std::norm(std::complex<double>(x[i]))), -10, 0.01) << i;
        // A nonzero sample after a zero starts a click. Later samples of the click must repeat its
        // value.
        if (i == 0 || x[i - 1] == std::complex<float>(0, 0))
            starts.push_back(i);
        else
            EXPECT_EQ(x[i], x[i - 1]); // one phase for the whole click
    }
    // More than 60 clicks in 0.5 s.
    ASSERT_GT(starts.size(), 60u);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        for (std::size_t i = starts[k]; i < starts[k] + 5; ++i)
            EXPECT_NE(x[i], std::complex<float>(0, 0));
        // Each click lasts exactly 5 samples and is followed by silence.
        EXPECT_EQ(x[starts[k] + 5], std::complex<float>(0, 0));
        if (k > 0) {
            // Starts lie 2000..8000 samples apart, 2 to 8 ms at 1 MHz, with one sample of slack
            // either way.
            EXPECT_GE(starts[k] - starts[k - 1], 1999u);
            EXPECT_LE(starts[k] - starts[k - 1], 8001u);
        }
    }
}
