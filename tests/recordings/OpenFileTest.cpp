// Recognition of a recording (the order of the name and chunk tests), the
// failures OpenFile reports itself, the bandwidth share, and the stream.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/recordings/RecordingFixture.h"

using namespace rectest;

namespace {
// A canonical 16-bit WAV header whose "fmt " chunk has 16 bytes; the chunk at 36 is left to the caller.
Bytes wav16() { return Bytes().wav(100000, 2000000, 8000000, 16); }
// The same with an 18-byte "fmt " chunk; the chunk at 38 is left to the caller.
Bytes wav18() { return Bytes().wav(100000, 2000000, 8000000, 16, 18); }

Bytes linrad(uint32_t channels = 1, uint32_t width = 2) {
    return Bytes().i32(0, -1).f64(4, 1.7e9).f64(12, 131.55).u32(28, channels).u32(32, width).u32(36, 48000);
}
}  // namespace

// Each case opens its bytes under its name through the fixture and runs its own check; an empty
// message list also shows that recognition was silent.
TEST_F(RecordingTest, NameAndChunkTestsChooseTheReaderInOrder) {
    struct Case {
        const char* what;
        QString name;
        Bytes bytes;
        std::function<void(const RecordingFileClass&)> check;
    };
    // Returns a check for the cases whose only expectation is where the samples start; it also
    // asks that dt1 was filled.
    const auto dataStart = [](uint64_t at) {
        return [at](const RecordingFileClass& r) {
            EXPECT_EQ(r.dataStartPositon, at);
            EXPECT_TRUE(r.dt1.has_value());
        };
    };
    // The ds64 chunk's size of 28 at 16 puts "fmt " at 20 + 28 = 48; its 16 bytes end at 72, where
    // "data" sits, so the samples begin at 72 + 8 = 80.
    const Bytes rf64 = Bytes().text(0, "RF64").text(8, "WAVEds64").u32(16, 28).text(48, "fmt ").u32(52, 16)
                           .u16(56, 1).u16(58, 2).u32(60, 2000000).u16(70, 16).text(72, "data");
    // Chunk offsets follow from 8-byte chunk headers: ELAD's auxi at 36 of 72 ends at 44 + 72 =
    // 116 for "elad", which ends at 124 + 100 = 224 for "data", so the data start is 232. An auxi
    // of 2000 is taken as 1500, so "elad" is sought at 1544. The odd rcvr length 35 puts "data" at
    // 80 rather than 79, padded to even. SDR Console needs an auxi length of at least 1414; 1413
    // is refused below.
    const std::vector<Case> cases = {
        {"SDRconnect name, any case", "sdrconnect_iq_20240315_143000_132000000hz.wav", rf64, dataStart(80)},
        {"SDR++ name before the RF64 test", "baseband_145000000Hz_12-30-00_15-03-2024.wav", rf64,
         [](const RecordingFileClass& r) {
             // The name wins even though the bytes are the RF64 header that would otherwise pick
             // the RF64 reader; the frequency comes from the name.
             EXPECT_EQ(r.bits_per_sample, 16);
             EXPECT_EQ(r.CenterFreq, 145000000.0);
         }},
        {"gqrx name, header ignored", "GQRX_20240115_103000_131550000_2400000_FC.RAW", wav16().text(36, "data"),
         [](const RecordingFileClass& r) { EXPECT_EQ(r.bits_per_sample, 32); }},
        {"SDR# name wins over the KiwiSDR ending", "SDRSharp_20240115_103000Z_131550000Hz_iq.wav",
         wav16().text(36, "data"),
         [](const RecordingFileClass& r) { EXPECT_EQ(r.CenterFreq, 131550000.0); }},
        {"KiwiSDR ending wins over an auxi chunk", "st_2024-01-15T10_30_00Z_131550.00_iq.wav",
         wav18().text(38, "auxi").u32(42, 2000).text(2046, "data"),
         [](const RecordingFileClass& r) { EXPECT_EQ(r.CenterFreq, 131550000.0); }},
        {"RF64: SDR Console", "rec.wav", Bytes().text(0, "rf64"), dataStart(576 + 34)},
        {"Linrad raw header", "rec.raw", linrad(2, 4), dataStart(41)},
        {"auxi of 1414 at 38: SDR Console", "x_131550000Hz.wav",
         wav18().text(38, "auxi").u32(42, 1414).text(1414 + 46, "data"), dataStart(576 + 78)},
        {"Hz.wav name: SDR# baseband recorder", "10-30-00_131550000Hz.wav",
         wav18().text(38, "auxi").u32(42, 72).text(118, "data"),
         [](const RecordingFileClass& r) {
             EXPECT_EQ(r.data_len, 3000u);  // the file's length
             EXPECT_EQ(r.dataStartPositon, 126u);
         }},
        {"auxi of 72 at 38: RFSpace kind 2", "rec.wav",
         wav18().text(38, "auxi").u32(42, 72).systemTime(46, 2024, 1, 15, 10, 0, 0).systemTime(62, 2024, 1, 15, 10, 1, 0)
             .text(118, "data").u32(122, 5000),
         [](const RecordingFileClass& r) {
             // The chunks up to "data" match the SDR# case above, yet the expected start is 32
             // bytes further on and the length comes from the data chunk.
             EXPECT_EQ(r.dataStartPositon, 158u);
             EXPECT_EQ(r.data_len, 5000u);
         }},
        {"SDRuno ...Hz.wav is no baseband recording", "SDRuno_131550000Hz.wav",
         wav18().text(38, "auxi").u32(42, 72).text(118, "data").u32(122, 5000),
         [](const RecordingFileClass& r) { EXPECT_EQ(r.data_len, 5000u); }},
        {"data at 36 and receiver times: RFSpace kind 1", "rec.wav",
         wav16().text(36, "DATA").u32(40, 7000).systemTime(46, 2024, 1, 15, 10, 0, 0)
             .systemTime(62, 2024, 1, 15, 10, 1, 0),
         [](const RecordingFileClass& r) {
             // The expected start lies past both receiver times at 46 and 62, not just after the 8
             // bytes of the DATA header at 44.
             EXPECT_EQ(r.dataStartPositon, 160u);
             EXPECT_EQ(r.data_len, 7000u);
         }},
        {"auxi then elad: ELAD", "rec.wav",
         wav16().text(36, "auxi").u32(40, 72).text(116, "elad").u32(120, 100).text(224, "data"), dataStart(232)},
        {"auxi of 2000 at 36 counts as 1500", "rec.wav",
         wav16().text(36, "auxi").u32(40, 2000).text(1544, "elad").u32(1548, 10).text(1562, "data"),
         dataStart(1570)},
        {"rcvr of 34: Perseus", "rec.wav", wav16().text(36, "rcvr").u32(40, 34).text(78, "data"), dataStart(86)},
        {"rcvr of 35: Studio1", "rec.wav", wav16().text(36, "rcvr").u32(40, 35).text(80, "data"), dataStart(88)},
        {"auxi of 38: Studio1", "rec.wav", wav16().text(36, "auxi").u32(40, 38).text(82, "data"), dataStart(90)},
        {"auxi of 164: Studio1 format 2", "rec.wav",
         wav16().text(36, "auxi").u32(40, 164).systemTime(44, 2024, 1, 1, 0, 0, 0).text(208, "data"),
         dataStart(216)},
    };
    // Messages are cleared for each case, so one case's messages cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        auto r = open(c.name, c.bytes);
        c.check(*r);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    }
}

// Unlike a failure to open, an unrecognised file keeps its stream open; only the record's fields
// stay empty. A .ddc name is refused before the length test (the 10-byte rec.ddc gets the WinRadio
// message), in any case of letters.
TEST_F(RecordingTest, UnrecognisedFilesLeaveTheRecordEmpty) {
    struct Case {
        const char* what;
        QString name;
        Bytes bytes;
        QString message;  // empty: none
    };
    // The 2999-byte case is one short of the 3000-byte block the reader needs; an unknown plain
    // WAV or a bare auxi is refused with no message at all.
    const std::vector<Case> cases = {
        {"WinRadio name, even with a known header", "REC.DDC", linrad(),
         "REC.DDC cannot be read: a name ending in .ddc is a WinRadio recording, a format this program does not "
         "read."},
        {"WinRadio name, too short for any header", "rec.ddc", Bytes(10),
         "rec.ddc cannot be read: a name ending in .ddc is a WinRadio recording, a format this program does not "
         "read."},
        {"10 bytes under a recorder's name", "gqrx_20240115_103000_131550000_2400000_fc.raw", Bytes(10),
         "gqrx_20240115_103000_131550000_2400000_fc.raw cannot be read: it holds only 10 bytes, too short to hold a "
         "recording's header (this program reads the first 3000 bytes as one)."},
        {"a byte short of the header block", "SDRconnect_IQ_20240315_143000_132000000HZ.wav", Bytes(2999),
         "SDRconnect_IQ_20240315_143000_132000000HZ.wav cannot be read: it holds only 2999 bytes, too short to hold "
         "a recording's header (this program reads the first 3000 bytes as one)."},
        {"no chunk test holds", "rec.wav", wav16().text(36, "LIST").u32(40, 4), ""},
        // Samples follow the "fmt " chunk where RFSpace keeps its receiver times.
        {"plain WAV of no program's name", "capture.wav", wav16().text(36, "data").u32(40, 7000).u16(46, 300),
         ""},
        {"auxi of 1413 at 38 and no other chunk", "rec.wav", wav18().text(38, "auxi").u32(42, 1413), ""},
        {"raw file that is no Linrad header", "rec.raw", linrad(3), "No RIFF Field"},
        {"Linrad test needs width 2 or 4", "rec.raw", linrad(1, 3), "No RIFF Field"},
        {"RIFF without WAVEfmt", "rec.wav", Bytes().text(0, "RIFF").text(8, "WAVEfmX "), "No WAVEfmt Field: _WAVEfmX _"},
        {"bad data chunk (SDR Console)", "rec.wav", wav18().text(38, "auxi").u32(42, 1500).text(1546, "dat1"),
         "Bad data chunk ID"},
        {"bad data chunk (Perseus)", "rec.wav", wav16().text(36, "rcvr").u32(40, 34).text(78, "LIST"),
         "Bad data chunk ID"},
        {"bad data chunk (Studio1 format 2)", "rec.wav", wav16().text(36, "auxi").u32(40, 164), "Bad data chunk ID"},
        {"bad data chunk (ELAD)", "rec.wav", wav16().text(36, "auxi").u32(40, 72).text(116, "elad").u32(120, 100),
         "Bad data chunk ID"},
    };
    // A share of 80 percent is in effect throughout, so a refused file is also tried with the
    // share applied.
    app_.prefs.prefsBandwidthPercent = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        auto r = open(c.name, c.bytes);
        expectNothingRead(*r);
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Asserted before the next line dereferences the stream.
        ASSERT_TRUE(r->ReadStream);
        EXPECT_TRUE(r->ReadStream->isOpen());
    }
}

// Failures to open report themselves, drop the stream and leave the record's fields as a refusal
// does.
TEST_F(RecordingTest, FailuresToOpenAreShownAndLeaveNoStream) {
    // A missing file: its full path.
    auto missing = openPath(path("missing.wav"));
    EXPECT_EQ(messages, QStringList{path("missing.wav") + " does not exist"});
    EXPECT_FALSE(missing->ReadStream);
    // The path is kept even though the file is missing.
    EXPECT_EQ(missing->theFIle, path("missing.wav"));
    expectNothingRead(*missing);

    // A folder and a FIFO are no recordings; opening the FIFO must not wait for a writer.
    ASSERT_EQ(::mkdir(QFile::encodeName(path("folder.wav")).constData(), 0700), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.wav")).constData(), 0600), 0);
    for (const char* name : {"folder.wav", "fifo.wav"}) {
        messages.clear();
        auto r = openPath(path(name));
        // The folder and the FIFO get the same message.
        EXPECT_EQ(messages, QStringList{"Can't Open File"}) << name;
        EXPECT_FALSE(r->ReadStream);
        expectNothingRead(*r);
    }
}

// The 3000-byte limit is checked on both sides: 2999 bytes is refused with the message, while 3000
// bytes of the same Linrad header is read.
TEST_F(RecordingTest, AFileShorterThanTheHeaderBlockIsRefusedSayingSo) {
    Bytes b = linrad();
    b.data.resize(2999);
    auto r = open("short.raw", b);
    expectNothingRead(*r);
    EXPECT_EQ(messages, QStringList{"short.raw cannot be read: it holds only 2999 bytes, too short to hold a "
                                    "recording's header (this program reads the first 3000 bytes as one)."});
    ASSERT_TRUE(r->ReadStream);
    EXPECT_TRUE(r->ReadStream->isOpen());

    b.data.resize(3000);
    r = open("short.raw", b);
    // The rate written at offset 36 by the linrad helper.
    EXPECT_EQ(r->samples_per_sec, 48000);
}

// Each case sets the preference, opens a gqrx name whose rate field is 100, then checks the
// bandwidth and the preference as the reader left it.
TEST_F(RecordingTest, BandwidthShareOfTheSampleRate) {
    // Gqrx names carry the rate: 100 samples per second, bandwidth 100 before the share.
    const QString gqrx = "gqrx_20240115_103000_131550000_100_fc.raw";
    struct Case {
        double percent;
        int64_t bandwidth;
        double percentAfter;
    };
    // 0.29 x 100 in double is a hair under 29, so the bandwidth truncates to 28. Out-of-range and
    // NaN shares are written back clamped; a share below 1 or a clamped 0 leaves the bandwidth at
    // the full 100.
    const Case cases[] = {
        {29, 28, 29},      // 0.29 x 100 is just below 29
        {150, 100, 100},   // clamped to 100
        {-5, 100, 0},      // clamped to 0: the reader's bandwidth stays
        {0.5, 100, 0.5},   // below 1 percent: nothing changes
        {50, 50, 50},
        {std::nan(""), 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        app_.prefs.prefsBandwidthPercent = c.percent;
        auto r = open(gqrx, Bytes());
        EXPECT_EQ(r->Bandwidth, c.bandwidth);
        EXPECT_EQ(app_.prefs.prefsBandwidthPercent, c.percentAfter);
    }
    // SDRconnect recordings keep the full rate whatever the share.
    app_.prefs.prefsBandwidthPercent = 80;
    // Here the 80 percent share is not applied: the bandwidth equals the rate of 2000000 at offset
    // 60.
    auto r = open("SDRconnect_IQ_20240315_143000_132000000HZ.wav",
                  Bytes().text(0, "RIFF").text(8, "WAVEJUNK").u32(16, 28).text(48, "fmt ").u32(52, 16).u16(56, 1)
                      .u16(58, 2).u32(60, 2000000).u16(70, 16).text(72, "data"));
    EXPECT_EQ(r->Bandwidth, 2000000);
}

// Bytes 41 to 59 hold their own offset, so every read can be checked by value: 0x29 is 41.
TEST_F(RecordingTest, StreamStaysOpenAtTheDataStartUntilClosed) {
    Bytes b = linrad();
    for (int i = 41; i < 60; ++i) b.u8(i, uint8_t(i));
    auto r = open("rec.raw", b);
    ASSERT_TRUE(r->ReadStream && r->ReadStream->isOpen());
    EXPECT_EQ(r->ReadStream->pos(), 41);
    // Reading starts at the data start, 41, and mb keeps a copy of the last read.
    EXPECT_EQ(r->ReadBytes(3), QByteArray("\x29\x2a\x2b"));
    EXPECT_EQ(r->mb, QByteArray("\x29\x2a\x2b"));
    EXPECT_EQ(r->ReadBytesAtPosition(2, 50), QByteArray("\x32\x33"));
    // Continues from 52, where the positioned read of 50 and 51 left the stream.
    EXPECT_EQ(r->ReturnBytes(1), QByteArray("\x34"));
    // The file is 3000 bytes, so from 2990 only 10 can come back, and the stream is then at its
    // end.
    EXPECT_EQ(r->ReadBytesAtPosition(1000000, 2990).size(), 10);  // never more than the file holds
    EXPECT_TRUE(r->AtEndofFile());
    r->CloseFile();
    EXPECT_FALSE(r->ReadStream->isOpen());
    r->CloseFile();  // closing twice is harmless
    // After closing, reads give nothing rather than failing.
    EXPECT_TRUE(r->ReadBytes(4).isEmpty());

    // A record that was never opened can still be closed, and it counts as being at its end.
    RecordingFileClass never(RecordingReaderContext::from(app().prefs, app().services));
    never.CloseFile();
    EXPECT_TRUE(never.AtEndofFile());
}

// A file just written must have a creation date near the current local time, with the same GMT
// offset as now; a missing file has no date.
TEST(FileDates, CreationDateIsInLocalTime) {
    QTemporaryDir dir;
    const QString p = writeRecording(dir.path(), "new.wav", QByteArray(10, 'x'));
    SystemFileDates dates;
    const std::optional<Date1904> created = dates.creationDate(p);
    ASSERT_TRUE(created.has_value());
    // Just written: within a minute of the local clock, whatever the zone.
    EXPECT_NEAR(created->totalSeconds(), Date1904::now().totalSeconds(), 60);
    EXPECT_EQ(created->gmtOffset(), Date1904::now().gmtOffset());
    EXPECT_FALSE(dates.creationDate(dir.path() + "/missing.wav").has_value());
}
