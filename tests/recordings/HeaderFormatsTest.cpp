// Readers that take everything from the header: SDR Console (WAV and RF64),
// Linrad, RFSpace, Perseus, ELAD and Studio1.
#include <cmath>
#include <limits>

#include "tests/recordings/RecordingFixture.h"

using namespace rectest;

namespace {
// SDR Console WAV: 18-byte "fmt " chunk, then "auxi" of size s whose text starts at 46.
Bytes consoleWav(uint32_t s, const QString& meta, uint32_t dataLen = 8000000) {
    return Bytes().wav(0, 0, 0, 16, 18).text(38, "auxi").u32(42, s).utf16(46, meta).text(int(s) + 46, "data")
        .u32(int(s) + 50, dataLen);
}
// SDR Console RF64: the text's 16-bit code units from byte 44 on.
Bytes consoleRf64(const QString& meta, int size = 6000) {
    return Bytes(size).text(0, "RF64").utf16(44, meta);
}
// Fills the terminator search range with non-zero values up to `end`.
Bytes& noTerminator(Bytes& b, int end) {
    for (int a = 576; a + 2 <= end; a += 2) b.u16(a, 0x2020);
    return b;
}
const QString kMeta = "BitsPerSample=16 BytesPerSecond=4000000 RadioCenterFreq=131550000 SampleRate=1000000 "
                      "UTCSeconds=1700000000";
const QString kMetaQuoted = "BitsPerSample=\"16\" BytesPerSecond=\"4000000\" RadioCenterFreq=\"131550000\" "
                            "SampleRate=\"1000000\" UTCSeconds=\"1700000000\"";

Bytes linradHeader(double start, double centreMHz, uint32_t channels, uint32_t rate, uint32_t width = 2) {
    return Bytes().i32(0, -1).f64(4, start).f64(12, centreMHz).u32(28, channels).u32(32, width).u32(36, rate);
}

// RFSpace: kind 2 has an 18-byte "fmt " and an "auxi" of 72 at 38; kind 1 "data" at 36.
Bytes rfSpace(int kind, uint16_t bits = 16, uint32_t byteRate = 480000) {
    Bytes b = kind == 2 ? Bytes().wav(1000000, 120000, byteRate, bits, 18).text(38, "auxi").u32(42, 72)
                              .text(118, "data").u32(122, 1000000)
                        : Bytes().wav(1000000, 120000, byteRate, bits).text(36, "data").u32(40, 1000000);
    return b.systemTime(46, 2024, 1, 15, 10, 30, 0).systemTime(62, 2024, 1, 15, 10, 40, 0).u32(78, 131550000)
        .u32(90, 100000);
}

Bytes perseus(uint32_t index, uint16_t bits, uint32_t dataLen, uint32_t start = 1700000000) {
    return Bytes().wav(dataLen + 78, 999, 999, bits).text(36, "rcvr").u32(40, 34).u32(44, 131550000)
        .u32(48, index).u32(52, start).text(78, "data").u32(82, dataLen);
}

Bytes elad(uint32_t a, uint32_t e, uint16_t bits = 16, uint32_t rate = 192000) {
    return Bytes().wav(0, rate, 1, bits).text(36, "auxi").u32(40, a).systemTime(44, 2024, 1, 15, 10, 0, 0)
        .systemTime(60, 2024, 1, 15, 11, 0, 0).u32(76, 131550000).u32(88, 150000).text(int(a) + 44, "elad")
        .u32(int(a) + 48, e).text(int(a + e) + 52, "data").u32(int(a + e) + 56, 12345);
}

Bytes studio1(uint16_t bits, uint32_t rate = 2000000, uint32_t byteRate = 8000000, uint32_t dataLen = 48000000,
              uint32_t start = 1600000000) {
    return Bytes().wav(0, rate, byteRate, bits).text(36, "rcvr").u32(40, 38).u32(44, 131550000).u32(52, start)
        .text(82, "data").u32(86, dataLen);
}

Bytes studio1Format2(uint16_t bits, uint32_t rate = 2000000) {
    return Bytes().wav(0, rate, 1, bits).text(36, "auxi").u32(40, 164).systemTime(44, 2024, 1, 15, 10, 0, 0)
        .systemTime(60, 2024, 1, 15, 10, 5, 0).u32(76, 131550000).text(208, "data").u32(212, 1000);
}
}  // namespace

// ---- SDR Console ----

TEST_F(RecordingTest, SdrConsoleKeysInBothContainers) {
    app_.prefs.prefsUtcOffset = -5;
    Bytes rf64 = consoleRf64(kMetaQuoted);
    const std::pair<const char*, Bytes> cases[] = {{"WAV", consoleWav(1414, kMeta)}, {"RF64", rf64}};
    for (const auto& [kind, bytes] : cases) {
        SCOPED_TRACE(kind);
        auto r = open("rec.wav", bytes, std::string(kind) == "RF64" ? 8003000 : 0);
        EXPECT_EQ(r->bits_per_sample, 16);
        EXPECT_EQ(r->avg_bytes_per_sec, 4000000u);
        EXPECT_EQ(r->CenterFreq, 131550000.0);
        EXPECT_EQ(r->samples_per_sec, 1000000);
        EXPECT_EQ(r->Bandwidth, 800000);
        EXPECT_EQ(r->data_len, 8000000u);
        EXPECT_EQ(r->numberSeconds, 2);  // 8 s of bytes at the rate, over 4 bytes a sample pair
        EXPECT_EQ(r->startTimestamp, 1699982000u);
        ASSERT_TRUE(r->dt1.has_value());
        EXPECT_EQ(r->dt1->totalSeconds(), 3782826800.0);
        EXPECT_EQ(r->dt2->totalSeconds(), 3782826802.0);
        EXPECT_EQ(r->endTimestamp, 1699982002u);
    }
}

TEST_F(RecordingTest, SdrConsoleWavValueStartsOneLaterAbove1414) {
    struct Case {
        uint32_t size;
        QString meta;
        int64_t bits;
    };
    const Case cases[] = {
        {1414, "BitsPerSample=16", 16},
        {1415, "BitsPerSample=\"16", 16},
        {1415, "BitsPerSample=16", 6},
        {1414, "bitspersample=16", 0},  // letter case counts in the WAV kind
        {1414, "SampleRate=1 BitsPerSample=8", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meta.toStdString() + " " + std::to_string(c.size));
        auto r = open("rec.wav", consoleWav(c.size, c.meta));
        EXPECT_EQ(r->bits_per_sample, c.bits);
    }
    // With 8 bits the length is not divided.
    auto r = open("rec.wav", consoleWav(1414, "BitsPerSample=8 SampleRate=1000000"));
    EXPECT_EQ(r->numberSeconds, 8);
    // A value is cut to 15 characters.
    r = open("rec.wav", consoleWav(1414, "SampleRate=12345678901234567890"));
    EXPECT_EQ(r->samples_per_sec, 123456789012345.0);
}

TEST_F(RecordingTest, SdrConsoleRf64KeysNeedTheirQuote) {
    struct Case {
        QString meta;
        double rate;
    };
    const Case cases[] = {
        {"SampleRate=\"2000000\"", 2000000},
        {"samplerate=\"2000000\"", 2000000},  // letter case ignored in the RF64 kind
        {"SampleRate=2000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meta.toStdString());
        Bytes b = Bytes(6000).text(0, "RF64").utf16(200, c.meta);
        auto r = open("rec.wav", b);
        EXPECT_EQ(r->samples_per_sec, c.rate);
        EXPECT_EQ(r->Bandwidth, int64_t(c.rate * 0.8));
    }
    // The data length is the file's length less 3000, whatever the container says.
    auto r = open("rec.wav", consoleRf64(kMetaQuoted).u64(28, 5), 10000000);
    EXPECT_EQ(r->data_len, 9997000u);
}

TEST_F(RecordingTest, SdrConsoleDataStartFollowsTheTerminator) {
    for (int64_t offset : {0, 10, -2000}) {
        SCOPED_TRACE(offset);
        app_.prefs.prefsDataOffset = offset;
        const auto at = [&](uint64_t base) { return offset < 0 ? 0 : base + uint64_t(offset); };
        EXPECT_EQ(open("rec.wav", consoleWav(1414, kMeta))->dataStartPositon, at(654));
        Bytes wav = consoleWav(1414, kMeta);
        noTerminator(wav, 3000);
        wav.text(1460, "data");  // keep the chunk the filler overwrote
        EXPECT_EQ(open("rec.wav", wav)->dataStartPositon, at(1122));
        EXPECT_EQ(open("rec.wav", consoleRf64(kMetaQuoted))->dataStartPositon, at(610));
        Bytes rf64 = consoleRf64(kMetaQuoted);
        EXPECT_EQ(open("rec.wav", noTerminator(rf64, 6000))->dataStartPositon, at(1078));
    }
}

TEST_F(RecordingTest, SdrConsoleNeverReadsPastTheBlock) {
    // A data chunk identifier in capitals passes.
    Bytes caps = consoleWav(1414, kMeta);
    caps.text(1460, "DATA");
    EXPECT_EQ(open("rec.wav", caps)->data_len, 8000000u);
    EXPECT_TRUE(messages.isEmpty());

    // An auxi size that puts the data chunk's head outside the 3000 bytes read.
    for (uint32_t size : {2947u, 2950u, 2954u, 100000u, 0xffffffffu}) {
        SCOPED_TRACE(size);
        messages.clear();
        Bytes b = Bytes().wav(0, 0, 0, 16, 18).text(38, "auxi").u32(42, size).text(2996, "data");
        auto r = open("rec.wav", b);
        EXPECT_EQ(messages, QStringList{"Bad data chunk ID"});
        expectNothingRead(*r);
    }
    // The largest size that still holds the chunk head.
    Bytes edge = Bytes().wav(0, 0, 0, 16, 18).text(38, "auxi").u32(42, 2946).text(2992, "data").u32(2996, 77);
    EXPECT_EQ(open("rec.wav", edge)->data_len, 77u);

    // RF64 files of 3000 to 5999 bytes: the block is only as long as the file.
    for (int size : {3000, 3001, 4500, 5999}) {
        SCOPED_TRACE(size);
        Bytes b = consoleRf64("", size);
        noTerminator(b, size);
        b.utf16(size - 30, "SampleRate=\"9");  // a value cut off by the end of the file
        auto r = open("rec.wav", b);
        EXPECT_EQ(r->samples_per_sec, size % 2 == 0 ? 9 : 0);
        EXPECT_EQ(r->dataStartPositon, 1078u);
    }
}

TEST_F(RecordingTest, SdrConsoleStartsThatAreNoTime) {
    struct Case {
        QString utc;
        int64_t utcOffset;
        uint64_t wav, rf64;
    };
    const Case cases[] = {
        {"-100", 0, 0, 0},
        {"-100", 1, 3500, 0},          // WAV adds the offset before truncating
        {"100", -1, 0, 0},             // a start before 1970
        {"1e30", 0, 0, 0},             // beyond every count
        {"1700000000.9", 0, 1700000000, 1700000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc.toStdString() + " " + std::to_string(c.utcOffset));
        app_.prefs.prefsUtcOffset = c.utcOffset;
        EXPECT_EQ(open("rec.wav", consoleWav(1414, "UTCSeconds=" + c.utc))->startTimestamp, c.wav);
        EXPECT_EQ(open("rec.wav", consoleRf64("UTCSeconds=\"" + c.utc + "\""))->startTimestamp, c.rf64);
    }
}

// ---- Linrad ----

TEST_F(RecordingTest, LinradHeader) {
    auto r = open("rec.raw", linradHeader(1700000000.9, 131.25, 1, 48000), 3840041);
    EXPECT_EQ(r->filelength, 3840000u);
    EXPECT_EQ(r->data_len, 3840000u);
    EXPECT_EQ(r->numIqChannels, 1);
    EXPECT_EQ(r->avg_bytes_per_sec, 192000u);
    EXPECT_EQ(r->numberSeconds, 20);
    EXPECT_EQ(r->bits_per_sample, 16);
    EXPECT_EQ(r->CenterFreq, 131250000.0);
    EXPECT_EQ(r->Bandwidth, 48000);
    EXPECT_EQ(r->startTimestamp, 1700000000u);
    EXPECT_EQ(r->endTimestamp, 1700000020u);
    EXPECT_EQ(r->dt2->totalSeconds() - r->dt1->totalSeconds(), 20);
    EXPECT_EQ(r->dataStartPositon, 41u);  // the first sample, right after the header

    app_.prefs.prefsUtcOffset = 2;
    app_.prefs.prefsDataOffset = 4;
    r = open("rec.raw", linradHeader(1700000000.9, 131.25, 2, 48000, 4), 3840041);
    EXPECT_EQ(r->avg_bytes_per_sec, 384000u);
    EXPECT_EQ(r->numberSeconds, 10);
    EXPECT_EQ(r->bits_per_sample, 16);
    EXPECT_EQ(r->startTimestamp, 1700007200u);
    EXPECT_EQ(r->dataStartPositon, 45u);
}

TEST_F(RecordingTest, LinradDoublesThatAreNoNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double start, centre;
        uint32_t rate;
        uint64_t startTimestamp;
        double centreHz;
        int64_t seconds;
    };
    const Case cases[] = {
        {nan, nan, 48000, 0, 0, 0},
        {inf, -inf, 48000, 0, 0, 0},
        {-5, 1e308, 48000, 0, 0, 0},
        {1e25, 131.25, 0, 0, 131250000, 0},  // a rate of 0 makes no length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        auto r = open("rec.raw", linradHeader(c.start, c.centre, 1, c.rate), 3840041);
        EXPECT_EQ(r->startTimestamp, c.startTimestamp);
        EXPECT_EQ(r->CenterFreq, c.centreHz);
        if (c.rate == 0) {
            EXPECT_EQ(r->numberSeconds, 0);
        }
        ASSERT_TRUE(r->dt1.has_value());
    }
}

// ---- RFSpace ----

TEST_F(RecordingTest, RfSpaceTimesAndLength) {
    for (int kind : {1, 2}) {
        for (int64_t utcOffset : {0, -5}) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(utcOffset));
            app_.prefs.prefsUtcOffset = utcOffset;
            auto r = open("rec.wav", rfSpace(kind));
            EXPECT_EQ(r->numberSeconds, 600);
            EXPECT_EQ(r->startTimestamp, 1705314600u - uint64_t(utcOffset == 0 ? 0 : 18000));
            EXPECT_EQ(r->endTimestamp, r->startTimestamp + 600);
            EXPECT_EQ(r->CenterFreq, 131550000.0);
            EXPECT_EQ(r->Bandwidth, 100000);
            EXPECT_EQ(r->samples_per_sec, 120000);
            EXPECT_EQ(r->data_len, 1000000u);
        }
    }
    // A stop not after the start: the data at the byte rate (1,000,000 / 480,000).
    app_.prefs.prefsUtcOffset = 0;
    auto r = open("rec.wav", rfSpace(2).systemTime(62, 2024, 1, 15, 10, 30, 0));
    EXPECT_EQ(r->numberSeconds, 2);
    r = open("rec.wav", rfSpace(2).systemTime(62, 2024, 1, 15, 10, 0, 0));
    EXPECT_EQ(r->numberSeconds, 2);
    r = open("rec.wav", rfSpace(2, 16, 0).systemTime(62, 2024, 1, 15, 10, 0, 0));
    EXPECT_EQ(r->numberSeconds, 0);  // and no byte rate: no length

    // Sizes of 0: the file's own length, less 100 for the data.
    r = open("rec.wav", rfSpace(2).u32(4, 0).u32(122, 0), 5000000);
    EXPECT_EQ(r->filelength, 5000000u);
    EXPECT_EQ(r->data_len, 4999900u);
    r = open("rec.wav", rfSpace(2).u32(4, 40).u32(122, 0));
    EXPECT_EQ(r->data_len, 0u);  // a RIFF size under 100 leaves no data
}

// A file of the first kind is known only by the receiver's start and stop times
// after its "data" head: a field out of range there is sample data, and the file
// is no RFSpace recording (nor any other).
TEST_F(RecordingTest, RfSpaceKind1NeedsRealReceiverTimes) {
    struct Case {
        const char* what;
        int at;      // the field's offset in the start block (46) or stop block (62)
        uint16_t value;
        bool taken;
    };
    const Case cases[] = {
        {"year 1970", 46, 1970, true},   {"year 1969", 46, 1969, false}, {"month 12", 48, 12, true},
        {"month 13", 48, 13, false},     {"month 0", 64, 0, false},      {"weekday 6", 50, 6, true},
        {"weekday 7", 66, 7, false},     {"day 0", 52, 0, false},        {"month 2 (15 February)", 48, 2, true},
        {"day 31 of January", 52, 31, true}, {"hour 24", 54, 24, false}, {"hour 23", 70, 23, true},
        {"minute 60", 56, 60, false},    {"second 60", 74, 60, false},   {"second 59", 58, 59, true},
        {"ms 999", 60, 999, true},       {"ms 1000", 76, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = open("rec.wav", rfSpace(1).u16(c.at, c.value));
        if (c.taken) {
            EXPECT_EQ(r->dataStartPositon, 160u);
            EXPECT_TRUE(r->dt1 && r->dt2);
        } else {
            expectNothingRead(*r);
        }
    }
    // 30 February is no day either.
    expectNothingRead(*open("rec.wav", rfSpace(1).systemTime(62, 2024, 2, 30, 10, 40, 0)));
}

TEST_F(RecordingTest, RfSpaceDataStart) {
    struct Case {
        int kind;
        uint16_t bits;
        uint64_t start;
    };
    // Kind 1 samples begin at 44: its start keeps whole I/Q pairs from there (158 would
    // swap I and Q for 16-bit and 32-bit samples).
    const Case cases[] = {{1, 16, 160}, {2, 16, 158}, {2, 24, 156}, {1, 24, 158}, {1, 8, 158}, {1, 32, 164}};
    for (int64_t offset : {0, 4}) {
        app_.prefs.prefsDataOffset = offset;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.bits) + "+" + std::to_string(offset));
            EXPECT_EQ(open("rec.wav", rfSpace(c.kind, c.bits))->dataStartPositon, c.start + uint64_t(offset));
        }
    }
}

// ---- Perseus ----

TEST_F(RecordingTest, PerseusRateTableAndStart) {
    struct Case {
        uint32_t index;
        uint16_t bits;
        uint32_t dataLen;
        int64_t bandwidth;
        double rate;
        uint64_t bytesPerSecond;
        int64_t seconds;
    };
    const Case cases[] = {
        {1, 16, 30000000, 200000, 250000, 1000000, 30},
        {1, 16, 30999999, 200000, 250000, 1000000, 30},
        {2, 16, 0, 400000, 500000, 2000000, 0},
        {2, 24, 0, 400000, 500000, 3000000, 0},
        {4, 32, 0, 1600000, 2000000, 12000000, 0},
        {0, 16, 0, 100000, 125000, 500000, 0},
        {5, 16, 0, 100000, 125000, 500000, 0},
        {0xffffffff, 16, 0, 100000, 125000, 500000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto r = open("rec.wav", perseus(c.index, c.bits, c.dataLen));
        EXPECT_EQ(r->Bandwidth, c.bandwidth);
        EXPECT_EQ(r->samples_per_sec, c.rate);
        EXPECT_EQ(r->avg_bytes_per_sec, c.bytesPerSecond);
        EXPECT_EQ(r->numberSeconds, c.seconds);
        EXPECT_EQ(r->CenterFreq, 131550000.0);
        EXPECT_EQ(r->dataStartPositon, 86u);
        EXPECT_EQ(r->endTimestamp, r->startTimestamp + uint64_t(c.seconds));
    }
    app_.prefs.prefsUtcOffset = -2;
    app_.prefs.prefsDataOffset = 14;
    auto r = open("rec.wav", perseus(1, 16, 30000000));
    EXPECT_EQ(r->startTimestamp, 1699992800u);
    EXPECT_EQ(r->dt1->totalSeconds(), 1699992800.0 + 2082844800.0);
    EXPECT_EQ(r->dt2->totalSeconds(), 1699992830.0 + 2082844800.0);
    EXPECT_EQ(r->dataStartPositon, 100u);
    // A start the offset would put before 1970 is no start (never a wrapped count).
    r = open("rec.wav", perseus(1, 16, 30000000, 3600));
    EXPECT_EQ(r->startTimestamp, 0u);
}

// ---- ELAD ----

TEST_F(RecordingTest, EladFindsTheDataChunkFromTheChunkSizes) {
    auto r = open("rec.wav", elad(72, 100), 10000232);
    EXPECT_EQ(r->dataStartPositon, 232u);
    EXPECT_EQ(r->data_len, 10000000u);  // the file's length decides, not the chunk's size
    EXPECT_EQ(r->samples_per_sec, 192000);
    EXPECT_EQ(r->avg_bytes_per_sec, 768000u);
    EXPECT_EQ(r->CenterFreq, 131550000.0);
    EXPECT_EQ(r->Bandwidth, 150000);
    EXPECT_EQ(r->numberSeconds, 3600);
    EXPECT_EQ(when(r->dt1), "2024-01-15 10:00:00");

    app_.prefs.prefsDataOffset = 8;
    app_.prefs.prefsUtcOffset = 3;
    const uint64_t start = r->startTimestamp;
    r = open("rec.wav", elad(72, 100, 24));
    EXPECT_EQ(r->dataStartPositon, 240u);
    EXPECT_EQ(r->avg_bytes_per_sec, 1152000u);
    EXPECT_EQ(r->startTimestamp, start + 10800);
    EXPECT_EQ(r->numberSeconds, 3600);
}

TEST_F(RecordingTest, EladEdgeCases) {
    // Equal times: no length. A stop before the start: no length either, never negative.
    auto r = open("rec.wav", elad(72, 100).systemTime(60, 2024, 1, 15, 10, 0, 0));
    EXPECT_EQ(r->numberSeconds, 0);
    r = open("rec.wav", elad(72, 100).systemTime(60, 2024, 1, 15, 9, 0, 0));
    EXPECT_EQ(r->numberSeconds, 0);
    EXPECT_TRUE(messages.isEmpty());

    // Sizes that put the data chunk past the block: refused, nothing read beyond it.
    for (const auto& [a, e] : {std::pair{1500u, 1500u}, std::pair{1500u, 1445u}, std::pair{1400u, 1500u}}) {
        SCOPED_TRACE(std::to_string(a) + "+" + std::to_string(e));
        messages.clear();
        Bytes b = Bytes().wav(0, 192000, 1, 16).text(36, "auxi").u32(40, a).text(int(a) + 44, "elad").u32(int(a) + 48, e);
        r = open("rec.wav", b);
        EXPECT_EQ(messages, QStringList{"Bad data chunk ID"});
        expectNothingRead(*r);
    }
    // The last place the data chunk's head fits.
    r = open("rec.wav", elad(1500, 1440));
    EXPECT_EQ(r->dataStartPositon, 3000u);
    EXPECT_EQ(r->data_len, 0u);  // the file ends where the samples would begin
}

// ---- Studio1 ----

TEST_F(RecordingTest, Studio1Kind1) {
    auto r = open("rec.wav", studio1(32));
    EXPECT_EQ(r->bits_per_sample, 16);
    EXPECT_EQ(r->numberSeconds, 6);
    EXPECT_EQ(r->Bandwidth, 1600000);
    EXPECT_EQ(r->CenterFreq, 131550000.0);
    EXPECT_EQ(r->startTimestamp, 1600000000u);
    EXPECT_EQ(r->endTimestamp, 1600000006u);
    EXPECT_EQ(r->dataStartPositon, 90u);
    for (uint16_t bits : {8, 16, 24}) EXPECT_EQ(open("rec.wav", studio1(bits))->bits_per_sample, bits);
    EXPECT_EQ(open("rec.wav", studio1(16, 62500))->Bandwidth, 50000);
    EXPECT_EQ(open("rec.wav", studio1(16, 62500, 0))->numberSeconds, 0);  // no byte rate: no length
    app_.prefs.prefsUtcOffset = 1;
    EXPECT_EQ(open("rec.wav", studio1(16))->startTimestamp, 1600003600u);
    // An "auxi" of 38 is read the same way.
    Bytes auxi = studio1(16);
    auxi.text(36, "auxi");
    EXPECT_EQ(open("rec.wav", auxi)->startTimestamp, 1600003600u);
}

// A receiver chunk of another size than the usual puts the "data" chunk
// elsewhere: the samples are taken from that chunk, as its size leads (with or
// without the pad byte after an odd size), and a file without a "data" chunk
// where its receiver chunk ends is refused; so is an RFSpace file of the second
// kind whose "data" chunk does not follow its receiver chunk.
TEST_F(RecordingTest, ReceiverChunksLeadToTheDataChunk) {
    const auto studio1Rcvr = [](uint32_t size, int dataAt) {
        Bytes b = Bytes().wav(0, 2000000, 8000000, 16).text(36, "rcvr").u32(40, size).u32(44, 131550000)
                      .u32(52, 1600000000);
        if (dataAt > 0) b.text(dataAt, "data").u32(dataAt + 4, 16000000);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        uint64_t start;  // 0: refused
    };
    const Case cases[] = {
        {"Studio1, rcvr of 38", studio1Rcvr(38, 82), 90},
        {"Studio1, rcvr of 50", studio1Rcvr(50, 94), 102},
        {"Studio1, rcvr of 35 and its pad byte", studio1Rcvr(35, 80), 88},
        {"Studio1, rcvr of 35 without its pad byte", studio1Rcvr(35, 79), 87},
        {"Studio1, no data chunk after the rcvr chunk", studio1Rcvr(38, 0), 0},
        {"RFSpace kind 2, no data chunk after the auxi chunk", rfSpace(2).text(118, "LIST"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        auto r = open("rec.wav", c.bytes);
        if (c.start == 0) {
            expectNothingRead(*r);
            EXPECT_EQ(messages, QStringList{"Bad data chunk ID"});
            continue;
        }
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(r->dataStartPositon, c.start);
        EXPECT_EQ(r->data_len, 16000000u);
        EXPECT_EQ(r->numberSeconds, 2);
    }
}

TEST_F(RecordingTest, Studio1Kind2) {
    auto r = open("rec.wav", studio1Format2(32));
    EXPECT_EQ(r->bits_per_sample, 16);
    EXPECT_EQ(r->avg_bytes_per_sec, 8000000u);
    EXPECT_EQ(r->Bandwidth, 1600000);
    EXPECT_EQ(r->numberSeconds, 300);
    EXPECT_EQ(r->data_len, 1000u);
    EXPECT_EQ(r->dataStartPositon, 216u);
    EXPECT_EQ(when(r->dt1), "2024-01-15 10:00:00");
    EXPECT_EQ(open("rec.wav", studio1Format2(24))->avg_bytes_per_sec, 12000000u);
    EXPECT_EQ(open("rec.wav", studio1Format2(16, 62500))->Bandwidth, 50000);
    // A stop before the start makes no length.
    EXPECT_EQ(open("rec.wav", studio1Format2(16).systemTime(60, 2024, 1, 14, 10, 0, 0))->numberSeconds, 0);
}
