// Readers that take the date, time and frequency from the file's name: SDR#,
// the SDR# baseband recorder, SDR++, SDRconnect, Gqrx and KiwiSDR.
#include "tests/recordings/RecordingFixture.h"

using namespace rectest;

namespace {
// The expected startTimestamp for every name that states 2024-01-15 10:30:00 where the UTC offset
// is not applied. The Gqrx test subtracts 5 h (18,000 s) from it once an offset of -5 is set.
constexpr uint64_t k20240115_1030 = 1705314600;  // 2024-01-15 10:30:00 UTC, seconds since 1970

// A 38-byte chunk after the "fmt " chunk puts the "data" chunk's size at byte 86.
Bytes sdrSharpHeader(uint32_t riffSize, uint32_t byteRate) {
    // The "JUNK" chunk at 36 states a size of 38, so it ends at 36 + 8 + 38 = 82. That puts "data"
    // at 82, its size at 86 and the payload at 90. The data size is fixed at 576,000,000 bytes, 60
    // s at 9,600,000 bytes a second. Callers vary only the RIFF size and the byte rate, which is
    // where the SDR# tests show the length comes from.
    return Bytes().wav(riffSize, 2400000, byteRate, 16).text(36, "JUNK").u32(40, 38).text(82, "data")
        .u32(86, 576000000);
}

// SDRconnect's own layout: a 28-byte "JUNK" chunk, "fmt " at 48, "data" at 72.
Bytes sdrConnectSmall(uint32_t rate, int16_t bits, uint32_t bytes) {
    // "JUNK" begins at 12 and states 28 bytes, so it ends at 12 + 8 + 28 = 48, where "fmt "
    // begins. Its 16-byte body runs from 56 to 72, "data" follows at 72 and the payload starts at
    // 80. The format tag is 3 for 32 bits and 1 otherwise, with 2 channels. No byte rate is
    // written at 64, yet the SDRconnect tests expect avg_bytes_per_sec to be rate × 2 × bits/8.
    return Bytes().text(0, "RIFF").text(8, "WAVEJUNK").u32(16, 28).text(48, "fmt ").u32(52, 16)
        .u16(56, bits == 32 ? 3 : 1).u16(58, 2).u32(60, rate).u16(70, uint16_t(bits)).text(72, "data").u32(76, bytes);
}

// A WAVE file laid out chunk by chunk, each padded to an even length, as the
// format allows in any order: "RIFF" (or "RF64") and its size, "WAVE", the chunks.
struct Chunk {
    // The four-character chunk id, written as given at the chunk's head.
    QByteArray tag;
    // The chunk's payload. An odd length gets one zero pad byte after it when laid out.
    QByteArray body;
    // 0xFFFFFFFE marks "use the body's size". This frees 0 and 0xFFFFFFFF to be written on
    // purpose, and the tests use both as the placeholders a writer leaves while a recording is
    // still growing.
    uint32_t size = 0xFFFFFFFE;  // the size written in the chunk's head; this default: the body's
};
// Builds the container's head and then each chunk in order, starting at byte 12. The container's
// own size at byte 4 is left at 0.
Bytes waveOf(const QByteArray& container, const std::vector<Chunk>& chunks) {
    Bytes b(0);
    b.text(0, container).u32(4, 0).text(8, "WAVE");
    int at = 12;
    for (const Chunk& c : chunks) {
        // The stated size may differ from the body actually written. This lets a "data" chunk
        // claim 4000 or kBytes bytes while its payload is supplied separately, as the file's
        // length or as trailing bytes.
        b.text(at, c.tag).u32(at + 4, c.size == 0xFFFFFFFE ? uint32_t(c.body.size()) : c.size).text(at + 8, c.body);
        // The next chunk begins after the 8-byte head, the body, and one pad byte when the body's
        // length is odd. For example, a 3-byte body at 36 moves the next chunk to 36 + 8 + 3 + 1 =
        // 48.
        at += 8 + int(c.body.size()) + int(c.body.size() & 1);
    }
    // Zero-fills the file up to byte 3000, the block the readers search for "fmt " and "data".
    // std::max keeps a layout already longer than 3000 bytes as it is: the 3000-byte "JUNK" case
    // ends past it, so no padding is added.
    b.text(at, QByteArray(std::max(0, 3000 - at), '\0'));
    return b;
}
// The contents of a "fmt " chunk: plain (16 bytes) or extensible (40 bytes,
// the sample format named by the sub-format GUID).
QByteArray fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool extensible = false) {
    Bytes b(0);
    // When extensible, the plain tag is replaced by 0xFFFE, and the real format moves into the
    // sub-format at body offset 24.
    b.u16(0, extensible ? 0xFFFE : tag).u16(2, channels).u32(4, rate).u32(8, rate * channels * (bits / 8))
        .u16(12, uint16_t(channels * (bits / 8))).u16(14, bits);
    if (extensible)
        b.u16(16, 22).u16(18, bits).u32(20, 3).u16(24, tag).text(26, QByteArray::fromHex("000000001000800000aa00389b71"));
    return b.data;
}
}  // namespace

// ---- SDR# ----

TEST_F(RecordingTest, SdrSharpNameGivesDateTimeAndFrequency) {
    // The SDR# name carries a date, a UTC time marked Z and the centre frequency in Hz.
    const QString name = "SDRSharp_20240115_103000Z_131550000Hz_IQ.wav";
    // Offsets 0 and 3 must give identical results, because the Z time is read as UTC.
    for (int64_t utcOffset : {0, 3}) {  // the offset does not apply to these recordings
        SCOPED_TRACE(utcOffset);
        app_.prefs.prefsUtcOffset = utcOffset;
        // The RIFF size is 576,000,082 and the byte rate 9,600,000. The data chunk states
        // 576,000,000 bytes.
        auto r = open(name, sdrSharpHeader(576000082, 9600000));
        EXPECT_EQ(r->CenterFreq, 131550000.0);
        EXPECT_EQ(r->samples_per_sec, 2400000);
        EXPECT_EQ(r->bits_per_sample, 16);
        EXPECT_EQ(r->filelength, 576000082u);
        EXPECT_EQ(r->data_len, 576000000u);
        // 576,000,000 / 9,600,000 = 60 whole seconds.
        EXPECT_EQ(r->numberSeconds, 60);
        EXPECT_EQ(r->Bandwidth, 2400000);
        EXPECT_EQ(when(r->dt1), "2024-01-15 10:30:00");
        // The end time is the start plus numberSeconds: 10:30:00 + 60 s.
        EXPECT_EQ(when(r->dt2), "2024-01-15 10:31:00");
        EXPECT_EQ(r->startTimestamp, k20240115_1030);
        EXPECT_EQ(r->endTimestamp, k20240115_1030 + 60);
    }
    // A lower-case prefix is recognised as the same format.
    auto lower = open("sdrsharp_20240115_103000Z_131550000Hz_IQ.wav", sdrSharpHeader(576000082, 9600000));
    EXPECT_EQ(lower->startTimestamp, k20240115_1030);
}

// Lengths that are too short or zero must give 0 seconds, and the name's centre frequency and
// start time are still used.
TEST_F(RecordingTest, SdrSharpEdgeCases) {
    struct Case {
        const char* what;
        QString name;
        uint32_t riffSize, byteRate;
        int64_t seconds;
        double centre;
        std::string start;
    };
    // 9,599,999 / 9,600,000 truncates to 0 seconds. A RIFF size of 0 and a byte rate of 0 also
    // give 0 rather than failing. The start comes from the name in every case.
    const Case cases[] = {
        {"a byte short of a second", "SDRSharp_20240115_103000Z_131550000Hz_IQ.wav", 9599999, 9600000, 0,
         131550000, "2024-01-15 10:30:00"},
        {"RIFF size 0", "SDRSharp_20240115_103000Z_131550000Hz_IQ.wav", 0, 9600000, 0, 131550000,
         "2024-01-15 10:30:00"},
        {"byte rate 0", "SDRSharp_20240115_103000Z_131550000Hz_IQ.wav", 9600000, 0, 0, 131550000,
         "2024-01-15 10:30:00"},
    };
    // SCOPED_TRACE labels any failure with the case, since every case opens the same file name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = open(c.name, sdrSharpHeader(c.riffSize, c.byteRate));
        EXPECT_EQ(r->numberSeconds, c.seconds);
        EXPECT_EQ(r->CenterFreq, c.centre);
        EXPECT_EQ(when(r->dt1), c.start);
    }
}

// The WAV-based readers whose header leaves the data start open hand the
// library the first byte of the "data" chunk's payload plus the data offset.
TEST_F(RecordingTest, WavReadersStartAtTheDataChunkPayload) {
    // payload is the expected offset of the first sample byte in the file.
    struct Layout {
        const char* what;
        Bytes bytes;
        uint64_t payload;
    };
    // Canonical: "data" at 36, payload 44. An 18-byte fmt body ends at 20 + 18 = 38, so the
    // payload is 46. A LIST of 38 at 36 ends at 82, so the payload is 90. A 3-byte "junk" at 36
    // ends at 47, is padded to 48, and gives a payload of 56.
    const Layout layouts[] = {
        {"canonical 44-byte header", Bytes().wav(1000, 2400000, 9600000, 16).text(36, "data"), 44},
        {"18-byte fmt chunk", Bytes().wav(1000, 2400000, 9600000, 16, 18).text(38, "data"), 46},
        {"a LIST chunk before the data", Bytes().wav(1000, 2400000, 9600000, 16).text(36, "LIST").u32(40, 38)
                                             .text(82, "data"), 90},
        {"odd chunk padded to even", Bytes().wav(1000, 2400000, 9600000, 16).text(36, "junk").u32(40, 3)
                                         .text(48, "data"), 56},
    };
    // One name per reader whose data start depends on the header: SDR#, the SDR# baseband
    // recorder, SDR++ and KiwiSDR.
    const QString names[] = {"SDRSharp_20240115_103000Z_131550000Hz_IQ.wav", "10-30-00_131550000Hz.wav",
                             "baseband_145000000Hz_12-30-00_15-03-2024.wav",
                             "st_2024-01-15T10_30_00Z_131550.00_iq.wav"};
    // The baseband recorder's name has no date, so a file-system creation date is supplied for it.
    // The other readers ignore it.
    created->date = Date1904::fromFields(2024, 1, 15, 10, 31, 12);
    for (const Layout& l : layouts) {
        for (const QString& name : names) {
            // Three data offsets: none, a positive shift, and one more negative than any payload
            // offset.
            for (int64_t offset : {0, 6, -1000}) {
                SCOPED_TRACE(std::string(l.what) + " " + name.toStdString() + " " + std::to_string(offset));
                app_.prefs.prefsDataOffset = offset;
                auto r = open(name, l.bytes);
                // A positive offset is added to the payload, for example 46 + 6 = 52. Any negative
                // offset yields 0, not the payload less 1000.
                const uint64_t expected = offset < 0 ? 0 : l.payload + uint64_t(offset);
                EXPECT_EQ(r->dataStartPositon, expected);
                // The opened stream must already sit at the data start, so reading begins there
                // without another seek.
                EXPECT_EQ(r->ReadStream->pos(), qint64(expected));
            }
        }
    }
}

// Under each recorder's name the "fmt " and "data" chunks are taken wherever
// they lie, and the samples end where the data chunk says (a chunk may follow
// them), or at the file's end while its size is unset.
TEST_F(RecordingTest, WavReadersTakeTheirChunksWhereverTheyLie) {
    // A plain 16-byte stereo 16-bit body at 2.4 MHz, whose derived byte rate is the 9,600,000
    // expected below.
    const QByteArray pcm16 = fmtBody(1, 2, 2400000, 16);
    // The body is built from a C string, so it holds the bytes before the first NUL. That length
    // is odd, which exercises the pad byte.
    const Chunk list{"LIST", "INFOISFT\x05\0\0\0tool\0"};
    struct Layout {
        const char* what;
        Bytes bytes;
        // When false, the data chunk's size is 0 and no end is expected (dataEnd 0).
        bool sized;  // the data chunk states its size (4000)
    };
    // Each layout puts "fmt " and "data" at different offsets. The data chunk carries no body
    // here; its 4000 bytes come from the file's length.
    const Layout layouts[] = {
        {"canonical", waveOf("RIFF", {{"fmt ", pcm16}, {"data", {}, 4000}}), true},
        {"LIST of odd length first", waveOf("RIFF", {list, {"fmt ", pcm16}, {"data", {}, 4000}}), true},
        {"bext first, size unset", waveOf("RIFF", {{"bext", QByteArray(602, ' ')}, {"fmt ", pcm16}, {"data", {}, 0}}),
         false},
    };
    // SDRconnect is added to the four readers of the previous test, since its reader also searches
    // the chunks.
    const QString names[] = {"SDRSharp_20240115_103000Z_131550000Hz_IQ.wav", "10-30-00_131550000Hz.wav",
                             "baseband_145000000Hz_12-30-00_15-03-2024.wav",
                             "st_2024-01-15T10_30_00Z_131550.00_iq.wav",
                             "SDRconnect_IQ_20240315_143000_132000000HZ.wav"};
    // A chunk a tool appended after the samples is passed over.
    const QByteArray appended = list.tag + Bytes(0).u32(0, uint32_t(list.body.size())).data + list.body +
                                QByteArray(list.body.size() & 1, '\0');
    // The creation date is needed only by the baseband recorder's name.
    created->date = Date1904::fromFields(2024, 1, 15, 10, 31, 12);
    for (const Layout& l : layouts) {
        for (const QString& name : names) {
            SCOPED_TRACE(std::string(l.what) + " " + name.toStdString());
            // The payload starts 8 bytes after the first "data". No body or tag in these layouts
            // contains that text earlier.
            const uint64_t payload = uint64_t(l.bytes.data.indexOf("data") + 8);
            // The file ends 4000 bytes past the payload, and the LIST chunk follows there. A
            // reader that ran to the file's end would count the LIST as samples.
            auto r = open(name, l.bytes, payload + 4000, appended);
            EXPECT_EQ(r->samples_per_sec, 2400000);
            // It is derived from the fmt chunk: 2,400,000 × 2 × 2.
            EXPECT_EQ(r->avg_bytes_per_sec, 9600000u);
            EXPECT_EQ(r->bits_per_sample, 16);
            EXPECT_EQ(r->dataStartPositon, payload);
            // A stated 4000 gives payload + 4000. A size of 0 gives dataEnd 0, meaning the samples
            // run to the file's end.
            EXPECT_EQ(r->dataEnd, l.sized ? payload + 4000 : 0u);
        }
    }
}

// Where each recorder's WAV reader takes the samples from, for layouts whose
// chunks are not laid out as the format says: an odd-sized chunk whose pad byte
// a recorder left out is read as written where only that reading finds the
// "fmt " and "data" chunks; a file in which no "data" chunk can be found, or
// which can be read two ways, is refused saying so, never read from a guessed
// place.
TEST_F(RecordingTest, WavLayoutsWithoutPadBytesOrWithoutADataChunk) {
    // Four little-endian bytes of v, used to write chunk sizes by hand.
    const auto le32 = [](uint32_t v) { return Bytes(0).u32(0, v).data; };
    // A full "fmt " chunk of 8 + 16 = 24 bytes. Placed first it occupies 12 to 36.
    const QByteArray fmt = "fmt " + le32(16) + fmtBody(1, 2, 2400000, 16);
    // A chunk as written: its head and body, no pad byte after an odd size unless given.
    const auto chunk = [&](const QByteArray& tag, const QByteArray& body) {
        // No pad byte is added here, so callers append '\0' themselves when a layout keeps it.
        return tag + le32(uint32_t(body.size())) + body;
    };
    // Only the head of a "data" chunk stating 4000 bytes. The samples come from the file's length
    // passed to open.
    const QByteArray data = "data" + le32(4000);
    const auto riff = [&](const QByteArray& chunks) {
        // A RIFF size of 0, then zero-fill to 3000 bytes so every layout has the same searched
        // block.
        QByteArray b = "RIFF" + le32(0) + "WAVE" + chunks;
        return b + QByteArray(std::max(0, 3000 - int(b.size())), '\0');
    };
    // The exact reason text expected in the refusal for every layout where no "data" chunk is
    // found.
    const QString noData = "it has no \"data\" chunk in its first 3,000 bytes";
    struct Layout {
        const char* what;
        QByteArray bytes;
        // 0 cannot be a real payload offset in these layouts, so it marks a refusal.
        int64_t payload;      // where the samples begin; 0: refused
        QString refused = {};  // why
        // Defaults to the 4000 the data head states. The chunk-like-head case overrides it with
        // 0x102030.
        uint32_t size = 4000;  // the samples' stated size
    };
    // fmt ends at 36 and a 3-byte junk ends at 47. With its pad byte "data" is at 48 (payload 56);
    // without it, at 47 (55). A 1-byte junk gives 53. A 5-byte LIST between ends at 49, giving 57.
    // A 5-byte LIST first ends at 25, fmt then ends at 49, also giving 57.
    const Layout layouts[] = {
        {"junk of 3 and its pad byte", riff(fmt + chunk("junk", "abc") + '\0' + data), 56},
        {"junk of 3 without its pad byte", riff(fmt + chunk("junk", "abc") + data), 55},
        {"junk of 1 without its pad byte", riff(fmt + chunk("junk", "a") + data), 53},
        {"LIST of 5 without its pad byte, between", riff(fmt + chunk("LIST", "abcde") + data), 57},
        {"LIST of 5 without its pad byte, first", riff(chunk("LIST", "abcde") + fmt + data), 57},
        // The bytes where the pad byte belongs begin what looks like a chunk
        // ("ata0" of 4128 bytes): only the reading without it finds the samples.
        {"where the pad byte belongs, a chunk-like head", riff(fmt + chunk("junk", "abc") + "data" + le32(0x102030)),
         55, {}, 0x102030},
        {"no data chunk", riff(fmt + chunk("LIST", "abcd")), 0, noData},
        {"\"DATA\" in capitals", riff(fmt + "DATA" + le32(4000)), 0, noData},
        {"\"dat \"", riff(fmt + "dat " + le32(4000)), 0, noData},
        {"fmt behind an odd chunk that lacks its pad byte, no data chunk",
         riff(chunk("LIST", "abcde") + fmt + chunk("LIST", "abcd")), 0, noData},
        // With or without the pad byte after "odd1", and then after "atax", a
        // "data" chunk follows: at 47, or at 59.
        {"readable two ways",
         riff(fmt + chunk("odd1", "abc") + "data" + le32(0x378) + QByteArray(1, '\0') + "abc" + "data" + le32(0x1000)),
         0,
         "its odd-sized chunks can be read with or without the pad byte that should follow them, and the two "
         "readings lead to different \"fmt \" or \"data\" chunks"},
    };
    // All five WAV-based readers must accept or refuse each layout alike.
    const QString names[] = {"SDRSharp_20240115_103000Z_131550000Hz_IQ.wav", "10-30-00_131550000Hz.wav",
                             "baseband_145000000Hz_12-30-00_15-03-2024.wav",
                             "st_2024-01-15T10_30_00Z_131550.00_iq.wav",
                             "SDRconnect_IQ_20240315_143000_132000000HZ.wav"};
    // Needed only for the baseband recorder's name, which has no date.
    created->date = Date1904::fromFields(2024, 1, 15, 10, 31, 12);
    for (const Layout& l : layouts) {
        for (const QString& name : names) {
            SCOPED_TRACE(std::string(l.what) + " " + name.toStdString());
            // Cleared on each pass so the expectations see only this open's messages.
            messages.clear();
            Bytes bytes(0);
            bytes.text(0, l.bytes);
            // The file length is the payload plus the stated size, for example 55 + 4000 = 4055. A
            // refused layout is opened at 4000 bytes.
            auto r = open(name, bytes, uint64_t(l.payload) + l.size);
            if (l.payload == 0) {
                // A refused file must leave the recording unread, not partly filled.
                expectNothingRead(*r);
                // The message is the file name, " cannot be read: ", the reason and a full stop,
                // given exactly once.
                EXPECT_EQ(messages, QStringList{name + " cannot be read: " + l.refused + "."});
                continue;
            }
            EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
            // A layout read without its pad bytes must still yield a date from the name.
            EXPECT_TRUE(r->dt1.has_value());
            EXPECT_EQ(r->samples_per_sec, 2400000);
            EXPECT_EQ(r->dataStartPositon, uint64_t(l.payload));
            // The end is the payload plus the stated size, whether or not pad bytes were present.
            EXPECT_EQ(r->dataEnd, uint64_t(l.payload) + l.size);
            EXPECT_EQ(r->statedLength, uint64_t(l.payload) + l.size);  // what the watched folder waits for
        }
    }
}

// What follows the end a WAV file's "data" chunk states, under each recorder's
// name: chunks without samples are passed over; bytes that begin no chunk are
// the samples running on (a recorder killed before it wrote its sizes again),
// decoded to the file's end; anything else is left unread and said (the file
// is then never deleted).
TEST_F(RecordingTest, WhatFollowsTheStatedEndOfTheSamples) {
    // Four little-endian bytes, for sizes written outside a chunk.
    const auto le32 = [](uint32_t v) { return Bytes(0).u32(0, v).data; };
    const auto chunk = [&](const QByteArray& tag, const QByteArray& body, std::optional<uint32_t> size = {}) {
        // An optional stated size lets a head claim more or fewer bytes than its body holds. A pad
        // byte follows any odd body.
        return tag + le32(size.value_or(uint32_t(body.size()))) + body + QByteArray(body.size() & 1, '\0');
    };
    // A 1000 Hz stereo 16-bit format: 1000 × 2 × 2 = 4000 bytes a second. The chunk spans 12 to
    // 36, so "data" sits at 36 and the payload at 44.
    const QByteArray fmt = chunk("fmt ", fmtBody(1, 2, 1000, 16));            // 4,000 bytes a second
    // Each 4-byte frame is repeated 1000 times, giving 4000 bytes, one second at this rate.
    const QByteArray second = QByteArray("\x10\x00\xf0\xff", 4).repeated(1000);  // one second of samples
    const QByteArray three = second.repeated(3);
    // The explicit length of 17 keeps the NULs in the body. The odd length adds a pad byte, so the
    // chunk is 26 bytes.
    const QByteArray list = chunk("LIST", QByteArray("INFOISFT\x05\0\0\0tool\0", 17));  // padded
    // "RIFF", its size as of `stated` bytes of samples, "WAVE", "fmt ", then the rest.
    const auto riff = [&](uint32_t stated, const QByteArray& rest) {
        // 36 is "WAVE" (4) + fmt chunk (24) + data head (8), so the RIFF size matches stated bytes
        // of samples.
        return "RIFF" + le32(36 + stated) + "WAVE" + fmt + rest;
    };
    // A 28-byte ds64 body holding a RIFF size of 4036 at 0 and a data size of 4000 at 8. The
    // file's layout is RF64 12, WAVE, ds64 to 48, fmt to 72, and a payload from 80, so the stated
    // end is 4080.
    const QByteArray ds64Half = Bytes(28).u64(0, 36 + 4000).u64(8, 4000).data;
    struct Case {
        const char* what;
        QByteArray file;
        // The sample end the reader settles on, past any run-on bytes but before chunks it passes
        // over.
        uint64_t end;             // dataEnd
        // Checked only under the SDR++ name, along with data_len and dt2.
        int64_t seconds;          // under the SDR++ name
        // The expected texts of samplesEndLine and notDecodedAfterSamples. Both are empty when the
        // stated end is where the samples end.
        QString line, unread;     // samplesEndLine, notDecodedAfterSamples
    };
    // %1 is the byte count past the stated end and %2 the file's end. With 4000 stated and 12000
    // present that is 8000 bytes and byte 12044.
    const QString runOn = "holds %1 bytes past the end its \"data\" chunk states (byte 4044), and they begin no "
                          "chunk: they are decoded as samples, to the file's end (byte %2)";
    // %1 names what lies past byte 4044. Only the first second is then decoded.
    const QString left = "holds %1, past the end its \"data\" chunk states (byte 4044): only the samples up to that "
                         "end are decoded";
    // A three-second file ends at 44 + 12000 = 12044. A LIST with or without a pad byte is passed
    // over. A stated 16000 with 12000 present keeps dataEnd 16044 and 4 s. Three stray bytes
    // cannot form an 8-byte head, so they run on to 12047.
    const Case cases[] = {
        {"the file ends with the samples", riff(12000, chunk("data", three)), 12044, 3, {}, {}},
        {"a LIST chunk a tool appended", riff(12000, chunk("data", three) + list), 12044, 3, {}, {}},
        {"a last chunk without its pad byte", riff(12000, chunk("data", three) + "LIST" + le32(5) + "abcde"), 12044,
         3, {}, {}},
        {"a chunk without its pad byte, then another",
         riff(12000, chunk("data", three) + "LIST" + le32(5) + "abcde" + list), 12044, 3, {}, {}},
        {"shorter than stated: nothing follows", riff(16000, chunk("data", three, 16000)), 16044, 4, {}, {}},
        {"a size written when a second was", riff(4000, chunk("data", three, 4000)), 12044, 3,
         runOn.arg(8000).arg(12044), {}},
        {"a few stray bytes", riff(12000, chunk("data", three) + "abc"), 12047, 3,
         "holds 3 bytes past the end its \"data\" chunk states (byte 12044), and they begin no chunk: they are "
         "decoded as samples, to the file's end (byte 12047)",
         {}},
        {"RF64, a size written when a second was, then a LIST chunk",
         "RF64" + le32(0xFFFFFFFF) + "WAVE" + chunk("ds64", ds64Half) + fmt + chunk("data", three, 0xFFFFFFFF) + list,
         uint64_t(80 + 12000 + list.size()), 3,
         "holds " + QString::number(8000 + list.size()) +
             " bytes past the end its \"data\" chunk states (byte 4080), and they begin no chunk: they are decoded "
             "as samples, to the file's end (byte " +
             QString::number(80 + 12000 + list.size()) + ")",
         {}},
        {"two data chunks", riff(4000, chunk("data", second) + chunk("data", second.repeated(2))), 4044, 1,
         left.arg("a second \"data\" chunk at byte 4044"), "a second \"data\" chunk at byte 4044"},
        {"a JUNK chunk, then samples", riff(4000, chunk("data", second) + chunk("JUNK", QByteArray(28, '\0')) +
                                                      second.repeated(2)),
         4044, 1, left.arg("bytes that begin no chunk at byte 4080, after a \"JUNK\" chunk"),
         "bytes that begin no chunk at byte 4080, after a \"JUNK\" chunk"},
        {"a LIST chunk, then another data chunk", riff(4000, chunk("data", second) + list + chunk("data", second)),
         4044, 1,
         left.arg("a second \"data\" chunk at byte " + QString::number(4044 + list.size()) +
                  ", after a \"LIST\" chunk"),
         "a second \"data\" chunk at byte " + QString::number(4044 + list.size()) + ", after a \"LIST\" chunk"},
    };
    // The SDR++ name is checked for length and end time as well as the end line.
    const QString sdrpp = "baseband_131500000Hz_12-30-00_15-03-2024.wav";
    // The other four WAV readers must report the same dataEnd and messages.
    const QString others[] = {"SDRSharp_20240315_123000Z_131500000Hz_IQ.wav", "12-30-00_131500000Hz.wav",
                              "st_2024-03-15T12_30_00Z_131500.00_iq.wav",
                              "SDRconnect_IQ_20240315_123000_131500000HZ.wav"};
    // The creation date for the baseband recorder's name, which carries only 12:30:00.
    created->date = Date1904::fromFields(2024, 3, 15, 12, 31, 0);
    for (const Case& c : cases) {
        // The SDR++ name comes first, followed by the other four.
        for (const QString& name : QStringList{sdrpp} + QStringList(std::begin(others), std::end(others))) {
            // An RF64 file under the baseband recorder's name is SDR Console's.
            if (c.file.startsWith("RF64") && name == others[1]) continue;
            SCOPED_TRACE(std::string(c.what) + " " + name.toStdString());
            // Cleared for each open so its messages appear alone in the assertion text.
            messages.clear();
            auto r = open(name, Bytes(0).text(0, c.file));
            // A failed ASSERT ends the whole test, because the fields below mean nothing without a
            // date. The stream operator shows any messages the reader gave.
            ASSERT_TRUE(r->dt1.has_value()) << messages.join('|').toStdString();
            EXPECT_EQ(r->dataEnd, c.end);
            EXPECT_EQ(r->samplesEndLine, c.line);
            EXPECT_EQ(r->notDecodedAfterSamples, c.unread);
            if (name == sdrpp) {
                EXPECT_EQ(r->numberSeconds, c.seconds);
                // data_len is dataEnd less the payload. For example 12044 − 44 = 12000, and for
                // the RF64 case the payload is 72 + 8 = 80.
                EXPECT_EQ(r->data_len, c.end - uint64_t(c.file.indexOf("data") + 8));
                // Every case is under ten seconds, so appending the digit forms the end time.
                EXPECT_EQ(when(r->dt2), "2024-03-15 12:30:0" + std::to_string(c.seconds));
            }
        }
    }
}

// The whole length a WAV header states: what a copy still under way has not
// reached. Placeholders (0, all ones) state none, nor does a file that is no WAV.
TEST_F(RecordingTest, WavHeaderStatesTheFilesLength) {
    struct Layout {
        const char* what;
        Bytes bytes;
        // The length in bytes the header implies for the whole file. 0 means it implies none.
        uint64_t stated;
    };
    // The RIFF size plus 8 is the file length: 4992 + 8 = 5000. A data size of 4956 at payload 44
    // also ends at 5000. The further data size, 9956, wins with 10000. A further RIFF size loses
    // to the samples' end. An odd 4957 gives 5001, with no pad byte counted. RF64 takes its 64-bit
    // sizes from ds64: (6,000,000,000 − 80) + 80.
    const Layout layouts[] = {
        {"RIFF and data sizes agree", Bytes().wav(4992, 2400000, 9600000, 16).text(36, "data").u32(40, 4956), 5000},
        {"the data chunk reaches further", Bytes().wav(4992, 2400000, 9600000, 16).text(36, "data").u32(40, 9956),
         10000},
        {"the RIFF size reaches further: the samples' end counts",
         Bytes().wav(9992, 2400000, 9600000, 16).text(36, "data").u32(40, 4956), 5000},
        {"a data size placeholder: the RIFF size counts",
         Bytes().wav(4992, 2400000, 9600000, 16).text(36, "data").u32(40, 0), 5000},
        {"an odd data size", Bytes().wav(4993, 2400000, 9600000, 16).text(36, "data").u32(40, 4957), 5001},
        {"placeholders of 0", Bytes().wav(0, 2400000, 9600000, 16).text(36, "data").u32(40, 0), 0},
        {"placeholders of all ones", Bytes().wav(0xFFFFFFFF, 2400000, 9600000, 16).text(36, "data").u32(40, 0xFFFFFFFF),
         0},
        {"RIFF size only", Bytes().wav(4992, 2400000, 9600000, 16), 5000},
        {"RF64 sizes in its ds64 chunk",
         Bytes().text(0, "RF64").u32(4, 0xFFFFFFFF).text(8, "WAVEds64").u32(16, 28).u64(20, 6000000000ull - 8)
             .u64(28, 6000000000ull - 80).text(48, "fmt ").u32(52, 16).text(72, "data").u32(76, 0xFFFFFFFF),
         6000000000ull},
        {"RF64 without a ds64 chunk", Bytes().text(0, "RF64").u32(4, 4992).text(8, "WAVEfmt "), 0},
        {"no WAV file", Bytes().text(0, "JUNK").u32(4, 4992), 0},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        // The SDR# name only selects a WAV reader. The stated length comes from the header alone.
        const QString name = "SDRSharp_20240115_103000Z_131550000Hz_IQ.wav";
        EXPECT_EQ(open(name, l.bytes)->statedLength, l.stated);
        // The standalone function reading from the path must agree with the value the opened
        // recording reports.
        EXPECT_EQ(statedRecordingLength(path(name)), l.stated);
    }
    // A file that does not exist also states no length.
    EXPECT_EQ(statedRecordingLength(path("missing.wav")), 0u);
}

// ---- SDR# baseband recorder ----

TEST_F(RecordingTest, BasebandRecorderTakesTheDateFromTheFileSystem) {
    // The name gives only the time of day. The calendar date comes from createdAt, and the user's
    // UTC offset is applied.
    struct Case {
        const char* what;
        QString name;
        Date1904 createdAt;
        int64_t utcOffset;
        std::string start, end;
    };
    // 10:30:00 with an offset of −5 gives 05:30:00. 23:59:40 + 1 h rolls to 00:59:40 on the 16th.
    // A file created at 00:00:01 on the 16th, named 23:59:58, is dated the 16th itself, ending
    // 00:00:58 on the 17th.
    const Case cases[] = {
        {"worked example", "10-30-00_131550000Hz.wav", Date1904::fromFields(2024, 1, 15, 10, 31, 12), -5,
         "2024-01-15 05:30:00", "2024-01-15 05:31:00"},
        {"offset rolls into the next day", "23-59-40_131550000Hz.wav", Date1904::fromFields(2024, 1, 15, 23, 59, 50), 1,
         "2024-01-16 00:59:40", "2024-01-16 01:00:40"},
        {"created just after midnight", "23-59-58_131550000Hz.wav", Date1904::fromFields(2024, 1, 16, 0, 0, 1), 0,
         "2024-01-16 23:59:58", "2024-01-17 00:00:58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // created is the fixture's file-system date that this reader reads.
        created->date = c.createdAt;
        app_.prefs.prefsUtcOffset = c.utcOffset;
        // The file is opened at 576,000,044 bytes, and no size is written into the data head.
        auto r = open(c.name, Bytes().wav(576000036, 2400000, 9600000, 16).text(36, "data"), 576000044);
        // The expected data_len equals the file's length, which at 9,600,000 bytes a second is
        // still 60 whole seconds.
        EXPECT_EQ(r->data_len, 576000044u);
        EXPECT_EQ(r->filelength, 576000036u);
        EXPECT_EQ(r->numberSeconds, 60);
        EXPECT_EQ(r->CenterFreq, 131550000.0);
        EXPECT_EQ(r->Bandwidth, 2400000);
        EXPECT_EQ(when(r->dt1), c.start);
        EXPECT_EQ(when(r->dt2), c.end);
        // The end timestamp is exactly 60 s after the start, even when the time rolls over a day.
        EXPECT_EQ(uint64_t(r->endTimestamp), r->startTimestamp + 60);
    }
    // With no creation date at all the recording still gets a date.
    created->date.reset();
    // The UTC offset left from the last case is 0, so the hour in the name comes through
    // unchanged.
    auto r = open("10-30-00_131550000Hz.wav", Bytes().wav(9600036, 2400000, 9600000, 16).text(36, "data"));
    ASSERT_TRUE(r->dt1.has_value());
    EXPECT_EQ(r->dt1->hour(), 10);
}

// ---- SDR++ ----

TEST_F(RecordingTest, SdrppNameAndRate) {
    const QString name = "baseband_145000000Hz_12-30-00_15-03-2024.wav";
    // Both the RIFF size and the byte rate are 0 in the header, and the file is 576,000,044 bytes
    // long.
    auto r = open(name, Bytes().wav(0, 2400000, 0, 16).text(36, "data"), 576000044);
    EXPECT_EQ(r->CenterFreq, 145000000.0);
    EXPECT_EQ(r->samples_per_sec, 2400000);
    // It is derived from the format rather than taken from the header's 0: 2,400,000 × 2 × 2 =
    // 9,600,000.
    EXPECT_EQ(r->avg_bytes_per_sec, 9600000u);
    EXPECT_EQ(r->bits_per_sample, 16);
    EXPECT_EQ(r->data_len, 576000000u);  // no size yet: the samples run to the file's end
    EXPECT_EQ(r->filelength, 576000044u);
    EXPECT_EQ(r->numberSeconds, 60);
    EXPECT_EQ(r->Bandwidth, 2400000);
    // The name's 15-03-2024 is read day first.
    EXPECT_EQ(when(r->dt1), "2024-03-15 12:30:00");
    EXPECT_EQ(when(r->dt2), "2024-03-15 12:31:00");
    // 1710505800 is 2024-03-15 12:30:00 as seconds since 1970, taken with no offset.
    EXPECT_EQ(r->startTimestamp, 1710505800u);
    EXPECT_EQ(r->endTimestamp, 1710505860u);

    // Unlike SDR# and SDRconnect, this name's time is shifted by the user's offset: 12:30 − 2 h =
    // 10:30.
    app_.prefs.prefsUtcOffset = -2;
    r = open(name, Bytes().wav(0, 2400000, 0, 16).text(36, "data"), 576000044);
    EXPECT_EQ(when(r->dt1), "2024-03-15 10:30:00");
    EXPECT_EQ(when(r->dt2), "2024-03-15 10:31:00");
}

// SDR++ writes 8-bit unsigned, 16-bit or 32-bit integer or 32-bit float samples,
// in a WAV or an RF64 file: what its "fmt " chunk states is read, and what the
// decoding library cannot read is refused with the reason.
TEST_F(RecordingTest, SdrppSamplesAsTheFormatChunkStates) {
    const QString name = "baseband_145000000Hz_12-30-00_15-03-2024.wav";
    // A canonical 44-byte header whose format tag (at 20) and channel count (at 22) can be
    // overridden. The sizes and byte rate are 0.
    const auto wav = [](uint16_t tag, uint16_t bits, uint16_t channels = 2) {
        return Bytes().wav(0, 2400000, 0, bits).u16(20, tag).u16(22, channels).text(36, "data");
    };
    // RF64: the "ds64" chunk first, then "fmt " at 48 and "data" at 72.
    const Bytes rf64 = Bytes().text(0, "RF64").u32(4, 0xFFFFFFFF).text(8, "WAVEds64").u32(16, 28)
                           .text(48, "fmt ").u32(52, 16).u16(56, 3).u16(58, 2).u32(60, 2400000).u16(70, 32)
                           .text(72, "data").u32(76, 0xFFFFFFFF);
    // Extensible: a 40-byte "fmt " chunk naming its samples in its sub-format, a
    // GUID whose first two bytes are the plain format's number.
    const auto extensible = [](uint16_t bits, uint16_t subFormat, uint16_t fmtSize = 40) {
        // The "fmt " chunk is fmtSize bytes, so "data" lands at 20 + fmtSize and the payload at 28
        // + fmtSize: 68 for 40 bytes. The sub-format's first two bytes at 44 are the plain
        // format's number.
        return Bytes().wav(0, 2400000, 0, bits, fmtSize).u16(20, 0xFFFE).u16(36, uint16_t(fmtSize - 18))
            .u16(38, bits).u32(40, 3).u16(44, subFormat).text(46, QByteArray::fromHex("000000001000800000aa00389b71"))
            .text(20 + fmtSize, "data");
    };
    struct Case {
        const char* what;
        Bytes bytes;
        // 0 means the file must be refused, and holds gives the reason.
        int64_t bits;           // 0: refused
        // These are whole seconds of the file less its header. For example (576,000,044 − 44) /
        // (2,400,000 × 2 × 2) = 60, 8-bit gives 120, 24-bit 40 and float 30.
        int64_t seconds;        // of 576,000,044 bytes at 2.4 Msps
        uint64_t dataStart;
        const char* holds;      // refused: what the message says the file holds
        // The file's length passed to open.
        uint64_t size = 576000044;
        QByteArray after = {};  // written after `size` bytes
    };
    // The extensible and RF64 payloads start at 68 and 80, which cuts a few frames off the last
    // second. Float: 575,999,964 / 19,200,000 truncates to 29. The trailing-LIST case states
    // 480,000,000 bytes, which is 50 s at 9,600,000 a second.
    const Case cases[] = {
        {"8-bit unsigned", wav(1, 8), 8, 120, 44, ""},
        {"16-bit", wav(1, 16), 16, 60, 44, ""},
        {"24-bit", wav(1, 24), 24, 40, 44, ""},
        {"32-bit float", wav(3, 32), 32, 30, 44, ""},
        {"32-bit float, extensible chunk", extensible(32, 3), 32, 29, 68, ""},  // 575,999,976 bytes of samples
        {"16-bit, extensible chunk", extensible(16, 1), 16, 59, 68, ""},
        {"24-bit, extensible chunk", extensible(24, 1), 24, 39, 68, ""},
        {"32-bit float in RF64", rf64, 32, 29, 80, ""},
        {"16-bit, a chunk after the samples", wav(1, 16).u32(40, 480000000), 16, 50, 44, "", 480000044,
         "LIST" + Bytes(0).u32(0, 4).data + "tool"},
        {"32-bit integer", wav(1, 32), 0, 0, 0, "32-bit integer samples"},
        {"64-bit float", wav(3, 64), 0, 0, 0, "64-bit float samples"},
        {"one channel", wav(1, 16, 1), 0, 0, 0, "1 channel where an I/Q recording has 2"},
        {"compressed", wav(2, 4), 0, 0, 0, "samples in the WAV format numbered 2"},
        {"compressed, extensible chunk", extensible(4, 2), 0, 0, 0, "samples in the WAV format numbered 2"},
        {"extensible chunk of another sub-format", extensible(16, 1).text(46, "\x21\x07\xd3\x11"), 0, 0, 0,
         "samples of the extensible WAV sub-format {07210001-11d3-0010-8000-00aa00389b71}"},
        {"extensible chunk too short to name its samples", extensible(16, 1, 18), 0, 0, 0,
         "an extensible \"fmt \" chunk too short to name its samples"},
    };
    // The cases share one SDR++ name, so only the header differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        auto r = open(name, c.bytes, c.size, c.after);
        // A refused file gets one message, naming what it holds and the sample formats that are
        // read.
        if (c.bits == 0) {
            expectNothingRead(*r);
            EXPECT_EQ(messages, QStringList{name + " cannot be read: it holds " + c.holds +
                                            "; this program reads I/Q samples of 8-bit unsigned, 16-bit or 24-bit "
                                            "integers or of 32-bit floats."});
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_EQ(r->bits_per_sample, c.bits);
        EXPECT_EQ(r->samples_per_sec, 2400000);
        // The byte rate is derived from bits: for 8-bit, 2,400,000 × 2 × 1 = 4,800,000.
        EXPECT_EQ(r->avg_bytes_per_sec, uint64_t(2400000 * 2 * (c.bits / 8)));
        EXPECT_EQ(r->numberSeconds, c.seconds);
        // 44 for the plain chunk, 68 for the extensible one, 80 for RF64.
        EXPECT_EQ(r->dataStartPositon, c.dataStart);
        EXPECT_EQ(when(r->dt1), "2024-03-15 12:30:00");
    }
}

// Which SDR++ names are recognised. "unset" is what the tests expect when() to give when no date
// was read.
TEST_F(RecordingTest, SdrppNameVariants) {
    struct Case {
        QString name;
        bool read;
        double centre;
        std::string start;
    };
    // Upper case and dots in the time are accepted. A suffix after the date, or a missing date, is
    // not in the form.
    const Case cases[] = {
        {"BASEBAND_145000000HZ_12-30-00_15-03-2024.WAV", true, 145000000, "2024-03-15 12:30:00"},
        {"baseband_145000000Hz_12.30.00_15-03-2024.wav", true, 145000000, "2024-03-15 12:30:00"},
        {"baseband_145000000Hz_12-30-00_15-03-2024_b.wav", false, 0, "unset"},
        {"baseband_145000000Hz_12-30-00.wav", false, 0, "unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto r = open(c.name, Bytes().wav(0, 2400000, 0, 16).text(36, "data"));
        EXPECT_EQ(r->CenterFreq, c.centre);
        EXPECT_EQ(when(r->dt1), c.start);
        if (!c.read) expectNothingRead(*r);
    }
    // A rate of 0 makes no length.
    auto r = open("baseband_145000000Hz_12-30-00_15-03-2024.wav", Bytes().wav(0, 0, 0, 16).text(36, "data"));
    // A sample rate of 0 gives no length, rather than a division failure, and the end equals the
    // start.
    EXPECT_EQ(r->numberSeconds, 0);
    EXPECT_EQ(r->endTimestamp, r->startTimestamp);
}

// ---- SDRconnect ----

TEST_F(RecordingTest, SdrConnectSmallAndLargeLayouts) {
    // The name holds a UTC-free date and time and a frequency ending in "HZ".
    const QString name = "SDRconnect_IQ_20240315_143000_132000000HZ.wav";
    // The expected times below match the name exactly, so this offset must be ignored.
    app_.prefs.prefsUtcOffset = 5;  // no effect on these recordings
    auto r = open(name, sdrConnectSmall(2000000, 16, 480000000));
    EXPECT_EQ(r->CenterFreq, 132000000.0);
    EXPECT_EQ(r->samples_per_sec, 2000000);
    EXPECT_EQ(r->Bandwidth, 2000000);
    // It is derived as 2,000,000 × 2 × 2, since sdrConnectSmall writes no byte rate.
    EXPECT_EQ(r->avg_bytes_per_sec, 8000000u);
    EXPECT_EQ(r->bits_per_sample, 16);
    // It is taken from the data chunk's stated 480,000,000: 480,000,000 / 8,000,000 = 60 s.
    EXPECT_EQ(r->data_len, 480000000u);
    // filelength is 3000 here, independent of the stated data size.
    EXPECT_EQ(r->filelength, 3000u);
    EXPECT_EQ(r->numberSeconds, 60);
    EXPECT_EQ(when(r->dt1), "2024-03-15 14:30:00");
    EXPECT_EQ(when(r->dt2), "2024-03-15 14:31:00");
    EXPECT_EQ(r->startTimestamp, 1710513000u);
    EXPECT_EQ(r->endTimestamp, 1710513060u);
    // The fixed layout puts the payload at 72 + 8 = 80.
    EXPECT_EQ(r->dataStartPositon, 80u);

    // RF64: the 64-bit data size counts, the 32-bit one is ignored.
    const Bytes large = Bytes().text(0, "RF64").text(8, "WAVEds64").u32(16, 28).u64(28, 6000000000ull)
                            .text(48, "fmt ").u32(52, 16).u16(56, 1).u16(58, 2).u32(60, 2000000).u16(70, 16)
                            .text(72, "data").u32(76, 0xffffffff);
    // The 64-bit data size at 28 is the ds64 body's offset 8 (ds64 starts at 12, its body at 20).
    // 6,000,000,000 / 8,000,000 = 750 s.
    r = open(name, large);
    EXPECT_EQ(r->data_len, 6000000000ull);
    EXPECT_EQ(r->numberSeconds, 750);

    struct Width {
        int16_t bits;
        uint64_t bytesPerSecond;
    };
    // The byte rate follows the sample width: 2,000,000 × 2 × 3, × 4, and × 1.
    for (const Width w : {Width{24, 12000000}, Width{32, 16000000}, Width{8, 4000000}}) {
        SCOPED_TRACE(w.bits);
        r = open(name, sdrConnectSmall(2000000, w.bits, 480000000));
        EXPECT_EQ(r->avg_bytes_per_sec, w.bytesPerSecond);
    }

    // The data offset is added to the fixed payload: 80 + 100 = 180.
    app_.prefs.prefsDataOffset = 100;
    r = open(name, sdrConnectSmall(2000000, 16, 480000000));
    EXPECT_EQ(r->dataStartPositon, 180u);
}

TEST_F(RecordingTest, SdrConnectNameVariants) {
    const Bytes header = sdrConnectSmall(2000000, 16, 480000000);
    // A lower-case name is recognised and dated as usual.
    auto r = open("sdrconnect_iq_20240315_143000_132000000hz.wav", header);
    EXPECT_EQ(r->startTimestamp, 1710513000u);
    // A fractional frequency in Hz is kept. SDR++ names refuse the same.
    r = open("SDRconnect_IQ_20240315_143000_132000000.5HZ.wav", header);
    EXPECT_EQ(r->CenterFreq, 132000000.5);
    // A suffix after "HZ", or no frequency at all, is not in SDRconnect's form.
    for (const char* name : {"SDRconnect_IQ_20240315_143000_132000000HZ_extra.wav", "SDRconnect_IQ_20240315_143000.wav"}) {
        SCOPED_TRACE(name);
        expectNothingRead(*open(name, header));
    }
}

// Whatever tool last wrote the file, any valid chunk layout is read: the
// samples are the "data" chunk's payload, to its stated end (a chunk may follow
// them), or to the file's end while a writer has left the size at 0 or all
// ones. What cannot be read is refused, saying why.
TEST_F(RecordingTest, SdrConnectReadsAnyChunkLayout) {
    const QString name = "SDRconnect_IQ_20240315_143000_132000000HZ.wav";
    // 480,000,000 / (2,000,000 × 2 × 2) = 60 s of 16-bit pairs, and / (× 4) = 30 s of float pairs.
    constexpr uint32_t kRate = 2000000, kBytes = 480000000;  // 60 s of 16-bit pairs, 30 s of float ones
    const QByteArray pcm16 = fmtBody(1, 2, kRate, 16), float32 = fmtBody(3, 2, kRate, 32);
    const Chunk data{"data", {}, kBytes};
    const Chunk list{"LIST", "INFOISFT\x05\0\0\0tool\0"};  // odd length: padded
    // A 28-byte ds64 body with only the data size (at offset 8) filled in. The RIFF size and
    // sample count are left at zero.
    QByteArray ds64 = Bytes(28).u64(8, kBytes).data;
    struct Case {
        const char* what;
        Bytes bytes;
        QByteArray after = {};  // after the payload (a trailing chunk)
        int64_t seconds = 60;
        int64_t bits = 16;
        const char* refused = nullptr;  // the reason given
    };
    // Every readable case states kBytes, or leaves the size at 0 or all ones and lets the file's
    // length supply it. JUNK of 3000 bytes pushes "fmt " past the searched block. A fmt of 32-bit
    // integers or one channel is refused for its samples.
    const Case cases[] = {
        {"canonical 44-byte header", waveOf("RIFF", {{"fmt ", pcm16}, data}),},
        {"32-bit float", waveOf("RIFF", {{"fmt ", float32}, data}), {}, 30, 32},
        {"extensible, 16-bit integers", waveOf("RIFF", {{"fmt ", fmtBody(1, 2, kRate, 16, true)}, data}),},
        {"extensible, 32-bit float", waveOf("RIFF", {{"fmt ", fmtBody(3, 2, kRate, 32, true)}, data}), {}, 30, 32},
        {"SDRconnect's own: JUNK first", waveOf("RIFF", {{"JUNK", QByteArray(28, '\0')}, {"fmt ", pcm16}, data}),},
        {"LIST of odd length, then fmt", waveOf("RIFF", {list, {"fmt ", pcm16}, data}),},
        {"bext, fmt, fact, data", waveOf("RIFF", {{"bext", QByteArray(602, ' ')}, {"fmt ", pcm16},
                                                  {"fact", QByteArray(4, '\0')}, data})},
        {"RF64: the size in ds64", waveOf("RF64", {{"ds64", ds64}, {"fmt ", pcm16}, {"data", {}, 0xFFFFFFFF}})},
        {"a LIST chunk after the samples", waveOf("RIFF", {{"fmt ", pcm16}, data}),
         "LIST" + Bytes(0).u32(0, 2000).data + QByteArray(2000, ' ')},
        {"size 0: still being written", waveOf("RIFF", {{"fmt ", pcm16}, {"data", {}, 0}})},
        {"size all ones: still being written", waveOf("RIFF", {{"fmt ", pcm16}, {"data", {}, 0xFFFFFFFF}})},
        {"RF64 of no size yet", waveOf("RF64", {{"ds64", QByteArray(28, '\0')}, {"fmt ", pcm16}, {"data", {}, 0}})},
        {"no WAVE header", Bytes().text(0, "RIFX"), {}, 0, 0,
         "it is not a WAV file: it does not begin with a RIFF or RF64 WAVE header"},
        {"RF64 without its sizes", waveOf("RF64", {{"fmt ", pcm16}, data}), {}, 0, 0,
         "its RF64 header does not begin with the \"ds64\" chunk of its sizes"},
        {"fmt beyond the header block", waveOf("RIFF", {{"JUNK", QByteArray(3000, '\0')}, {"fmt ", pcm16}, data}),
         {}, 0, 0, "it has no \"fmt \" chunk in its first 3,000 bytes"},
        {"no data chunk", waveOf("RIFF", {{"fmt ", pcm16}, list}), {}, 0, 0,
         "it has no \"data\" chunk in its first 3,000 bytes"},
        {"32-bit integers", waveOf("RIFF", {{"fmt ", fmtBody(1, 2, kRate, 32)}, data}), {}, 0, 0,
         "it holds 32-bit integer samples; this program reads I/Q samples of 8-bit unsigned, 16-bit or 24-bit "
         "integers or of 32-bit floats"},
        {"one channel", waveOf("RIFF", {{"fmt ", fmtBody(1, 1, kRate, 16)}, data}), {}, 0, 0,
         "it holds 1 channel where an I/Q recording has 2; this program reads I/Q samples of 8-bit unsigned, 16-bit "
         "or 24-bit integers or of 32-bit floats"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Offset of the first sample byte, 8 past the first "data". In the refused "RIFX" file it
        // is not found, giving 7, which is used only as a length.
        const int64_t payload = c.bytes.data.indexOf("data") + 8;
        // The file is the payload plus kBytes long, then c.after. A placeholder size therefore
        // still yields kBytes of samples, and a trailing LIST lies outside the stated end.
        auto r = open(name, c.bytes, uint64_t(payload) + kBytes, c.after);
        if (c.refused) {
            expectNothingRead(*r);
            // The refusal repeats the file name and ends with a full stop after the reason.
            EXPECT_EQ(messages, QStringList{name + " cannot be read: " + c.refused + "."});
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_EQ(r->dataStartPositon, uint64_t(payload));
        // The samples run exactly kBytes in every readable layout: stated, or taken from the
        // file's end when the size is 0 or all ones.
        EXPECT_EQ(r->data_len, kBytes);
        EXPECT_EQ(r->bits_per_sample, c.bits);
        EXPECT_EQ(r->samples_per_sec, kRate);
        EXPECT_EQ(r->Bandwidth, kRate);
        EXPECT_EQ(r->numberSeconds, c.seconds);
        EXPECT_EQ(when(r->dt1), "2024-03-15 14:30:00");
    }
}

// ---- Gqrx ----

TEST_F(RecordingTest, GqrxNameAndLength) {
    const QString name = "gqrx_20240115_103000_131550000_2400000_fc.raw";
    // A Gqrx file has no header, so the file is empty bytes opened at 1,152,000,000 bytes long.
    auto r = open(name, Bytes(), 1152000000);
    EXPECT_EQ(r->filelength, 1152000000u);
    EXPECT_EQ(r->data_len, 1152000000u);
    EXPECT_EQ(r->samples_per_sec, 2400000);
    // The bytes per second come from the name's rate: 2,400,000 × 2 × 4 = 19,200,000.
    // 1,152,000,000 / 19,200,000 = 60 s.
    EXPECT_EQ(r->avg_bytes_per_sec, 19200000u);
    EXPECT_EQ(r->bits_per_sample, 32);
    EXPECT_EQ(r->CenterFreq, 131550000.0);
    EXPECT_EQ(r->Bandwidth, 2400000);
    EXPECT_EQ(r->numberSeconds, 60);
    EXPECT_EQ(when(r->dt1), "2024-01-15 10:30:00");
    EXPECT_EQ(when(r->dt2), "2024-01-15 10:31:00");
    EXPECT_EQ(r->startTimestamp, k20240115_1030);
    EXPECT_EQ(r->dataStartPositon, 0u);  // raw samples from the first byte

    // The offset applies to Gqrx times, and the data offset counts from byte 0.
    app_.prefs.prefsUtcOffset = -5;
    app_.prefs.prefsDataOffset = 8;
    r = open(name, Bytes(), 1152000000);
    EXPECT_EQ(when(r->dt1), "2024-01-15 05:30:00");
    EXPECT_EQ(when(r->dt2), "2024-01-15 05:31:00");
    // −5 h is −18,000 s from the same 10:30 start.
    EXPECT_EQ(r->startTimestamp, k20240115_1030 - 18000);
    EXPECT_EQ(r->endTimestamp, k20240115_1030 + 60 - 18000);
    EXPECT_EQ(r->dataStartPositon, 8u);
}

TEST_F(RecordingTest, GqrxNameVariants) {
    struct Case {
        QString name;
        uint64_t size;
        int64_t utcOffset;
        std::string start;
        double centre, rate;
        uint64_t bytesPerSecond;
        int64_t seconds, bandwidth;
    };
    // Upper case is accepted. 23:59:30 + 1 h rolls to the 16th. 1,000,000 bytes at 100,000 × 8 =
    // 800,000 bytes a second gives 1 s, and 3000 bytes give 0. "Hz" after the frequency and the
    // .sigmf-data ending are accepted.
    const Case cases[] = {
        {"GQRX_20240115_103000_131550000_2400000_FC.RAW", 3000, 0, "2024-01-15 10:30:00", 131550000, 2400000,
         19200000, 0, 2400000},
        {"gqrx_20240115_235930_131550000_2400000_fc.raw", 3000, 1, "2024-01-16 00:59:30", 131550000, 2400000,
         19200000, 0, 2400000},
        {"gqrx_20240115_103000_131550000_100000_fc.raw", 1000000, 0, "2024-01-15 10:30:00", 131550000, 100000,
         800000, 1, 100000},
        {"gqrx_20240115_103000_131550000Hz_100000_fc.raw", 3000, 0, "2024-01-15 10:30:00", 131550000, 100000,
         800000, 0, 100000},
        {"gqrx_20240115_103000_131550000_2400000_fc.sigmf-data", 3000, 0, "2024-01-15 10:30:00", 131550000,
         2400000, 19200000, 0, 2400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        app_.prefs.prefsUtcOffset = c.utcOffset;
        auto r = open(c.name, Bytes(), c.size);
        EXPECT_EQ(when(r->dt1), c.start);
        EXPECT_EQ(r->CenterFreq, c.centre);
        EXPECT_EQ(r->samples_per_sec, c.rate);
        EXPECT_EQ(r->avg_bytes_per_sec, c.bytesPerSecond);
        EXPECT_EQ(r->numberSeconds, c.seconds);
        EXPECT_EQ(r->Bandwidth, c.bandwidth);
    }
    // A suffix after "_fc", or a missing sample rate, is not in Gqrx's form.
    for (const char* name : {"gqrx_20240115_103000_131550000_2400000_fc_copy.raw", "gqrx_20240115_103000_131550000_fc.raw"}) {
        SCOPED_TRACE(name);
        expectNothingRead(*open(name, Bytes()));
    }
}

// ---- KiwiSDR ----

TEST_F(RecordingTest, KiwiSdrNameAndHeader) {
    // 12,000 × 2 × 2 = 48,000 bytes a second, and 57,600,000 / 48,000 = 1200 s, so the recording
    // ends 20 minutes later.
    const Bytes header = Bytes().wav(57600036, 12000, 48000, 16).text(36, "data").u32(40, 57600000);
    // As the receiver's web page saves them, and as kiwirecorder writes them.
    for (const QString name : {"station_2024-01-15T10_30_00Z_131550.00_iq.wav", "20240115T103000Z_131550000_iq.wav"})
    for (int64_t utcOffset : {0, 3}) {  // the offset does not apply
        SCOPED_TRACE(name.toStdString() + " " + std::to_string(utcOffset));
        app_.prefs.prefsUtcOffset = utcOffset;
        // Both naming forms must give the same centre, times and sizes from one header.
        auto r = open(name, header);
        EXPECT_EQ(r->CenterFreq, 131550000.0);
        // The sample rate and bandwidth come from the header, not the name.
        EXPECT_EQ(r->samples_per_sec, 12000);
        EXPECT_EQ(r->Bandwidth, 12000);
        EXPECT_EQ(r->avg_bytes_per_sec, 48000u);
        EXPECT_EQ(r->bits_per_sample, 16);
        EXPECT_EQ(r->data_len, 57600000u);
        EXPECT_EQ(r->filelength, 57600036u);
        EXPECT_EQ(r->numberSeconds, 1200);
        EXPECT_EQ(when(r->dt1), "2024-01-15 10:30:00");
        EXPECT_EQ(when(r->dt2), "2024-01-15 10:50:00");
        // The payload of a canonical 44-byte header, with no data offset set.
        EXPECT_EQ(r->dataStartPositon, 44u);
    }
}

TEST_F(RecordingTest, KiwiSdrNameVariants) {
    // A canonical header for 1200 s of 12 kHz stereo 16-bit samples.
    const Bytes header = Bytes().wav(57600036, 12000, 48000, 16).text(36, "data").u32(40, 57600000);
    struct Case {
        QString name;
        std::string start;
        double centre;
    };
    // The web form needs a capital T and one station word before the date. The station may hold
    // dots, and 131550.5 kHz becomes 131,550,500 Hz. kiwirecorder's form takes whole Hz and any
    // station, or a number, before _iq.
    const Case cases[] = {
        {"station_2024-01-15t10_30_00Z_131550.00_iq.wav", "unset", 0},
        {"my_station_2024-01-15T10_30_00Z_131550.00_iq.wav", "unset", 0},
        {"station_20240115T10_30_00Z_131550.00_iq.wav", "unset", 0},
        {"station_2024-01-15T10_30_00Z_131550.5_iq.wav", "2024-01-15 10:30:00", 131550500},
        {"STATION_2024-01-15T10_30_00Z_131550.00_IQ.WAV", "2024-01-15 10:30:00", 131550000},
        {"station_T10_30_00Z_131550.00_iq.wav", "unset", 0},
        {"kiwi.example.org_2024-01-15T10_30_00Z_131550.00_iq.wav", "2024-01-15 10:30:00", 131550000},
        // kiwirecorder: the frequency in whole Hz, a station (which may hold "_") or
        // a connection's number before _iq.wav
        {"20240115T103000Z_131550000_my_station_iq.wav", "2024-01-15 10:30:00", 131550000},
        {"20240115T103000Z_131550000_0_iq.wav", "2024-01-15 10:30:00", 131550000},
        {"20240115t103000Z_131550000_iq.wav", "unset", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto r = open(c.name, header);
        EXPECT_EQ(r->CenterFreq, c.centre);
        EXPECT_EQ(when(r->dt1), c.start);
    }
    // The length comes from the RIFF size, not from the file.
    auto r = open("station_2024-01-15T10_30_00Z_131550.00_iq.wav", Bytes().wav(0, 12000, 48000, 16).text(36, "data"),
                  57600044);
    EXPECT_EQ(r->numberSeconds, 0);

    // kiwirecorder --kiwi-wav: a GPS time chunk before every block of samples.
    messages.clear();
    const QString stamped = "20240115T103000Z_131550000_iq.wav";
    // The "kiwi" chunk at 36 states 10 bytes, so it ends at 36 + 8 + 10 = 54, where "data"
    // follows.
    r = open(stamped, Bytes().wav(57600036, 12000, 48000, 16).text(36, "kiwi").u32(40, 10).text(54, "data"));
    // A file with time stamps between its samples is refused rather than read with them mixed in.
    expectNothingRead(*r);
    EXPECT_EQ(messages, QStringList{stamped + " cannot be read: it holds GPS time stamps between its samples "
                                              "(kiwirecorder --kiwi-wav); this program reads KiwiSDR recordings made "
                                              "without that option."});
}

// ---- Names that do not hold what their recorder writes there ----

// A date, time or frequency that no recorder writes is refused before anything
// is read, with the file, the reason and the form the recorder gives its names;
// nothing is normalised into another date or read as another frequency.
TEST_F(RecordingTest, NamesWithImpossibleValuesAreRefused) {
    // Each form text begins with "; " and ends with ".", so it completes the message directly
    // after the reason.
    const QString sdrpp = "; SDR++ names its recordings baseband_<frequency>Hz_HH-MM-SS_DD-MM-YYYY.wav.";
    const QString gqrx = "; Gqrx names its recordings gqrx_YYYYMMDD_HHMMSS_<frequency>_<sample rate>_fc.raw.";
    const QString sdrSharp = "; SDR# names its I/Q recordings SDRSharp_YYYYMMDD_HHMMSSZ_<frequency>Hz_IQ.wav.";
    const QString baseband = "; the SDR# baseband recorder names its recordings HH-MM-SS_<frequency>Hz.wav.";
    const QString connect = "; SDRconnect names its recordings SDRconnect_IQ_YYYYMMDD_HHMMSS_<frequency>HZ.wav.";
    const QString kiwi = "; KiwiSDR names its recordings <station>_YYYY-MM-DDTHH_MM_SSZ_<frequency in kHz>_iq.wav, "
                         "and kiwirecorder YYYYMMDDTHHMMSSZ_<frequency>_iq.wav or "
                         "YYYYMMDDTHHMMSSZ_<frequency>_<station>_iq.wav.";
    // The reason given when the name cannot be split into its recorder's fields at all.
    const QString notTheForm = "its name is not in its recorder's form";
    struct Case {
        QString name, why, form;
    };
    // Each name picks its recorder by its shape, and the message quotes the field that failed as
    // it was written. A date out of range, or before 1970, is refused, not rolled into another.
    // Kiwi's web form wants kHz, and kiwirecorder's wants whole Hz.
    const Case cases[] = {
        {"baseband_145000000Hz_12-30-00_15-13-2024.wav", R"(its date "15-13-2024" is no calendar date from 1970 on)",
         sdrpp},
        {"baseband_145000000Hz_12-30-00_30-02-2024.wav", R"(its date "30-02-2024" is no calendar date from 1970 on)",
         sdrpp},
        {"baseband_145000000Hz_12-30-00_15-03-1969.wav", R"(its date "15-03-1969" is no calendar date from 1970 on)",
         sdrpp},
        {"baseband_145000000Hz_12-30-00_15-03-20245.wav", R"(its date "15-03-20245" is no calendar date from 1970 on)",
         sdrpp},
        {"baseband_145000000Hz_99-99-99_15-03-2024.wav", R"(its time "99-99-99" is no time of day)", sdrpp},
        {"baseband_145000000Hz_24-00-00_15-03-2024.wav", R"(its time "24-00-00" is no time of day)", sdrpp},
        {"baseband_145000000Hz_1a-30-00_15-03-2024.wav", R"(its time "1a-30-00" is no time of day)", sdrpp},
        {"baseband_145000000Hz_12-30_15-03-2024.wav", R"(its time "12-30" is no time of day)", sdrpp},
        {"baseband_131.6MHz_12-30-00_15-03-2024.wav", R"(its frequency "131.6MHz" is no frequency in whole Hz)",
         sdrpp},
        {"baseband_145000000_12-30-00_15-03-2024.wav", R"(its frequency "145000000" is no frequency in whole Hz)",
         sdrpp},
        {"baseband_Hz_12-30-00_15-03-2024.wav", R"(its frequency "Hz" is no frequency in whole Hz)", sdrpp},
        {"baseband_145000000.5Hz_12-30-00_15-03-2024.wav",
         R"(its frequency "145000000.5Hz" is no frequency in whole Hz)", sdrpp},
        {"baseband_0Hz_12-30-00_15-03-2024.wav", R"(its frequency "0Hz" is no frequency in whole Hz)", sdrpp},
        {"baseband_145000000Hz_12-30-00_15-03-2024_b.wav", notTheForm, sdrpp},
        {"gqrx_20241315_103000_131550000_2400000_fc.raw", R"(its date "20241315" is no calendar date from 1970 on)",
         gqrx},
        {"gqrx_2024115_103000_131550000_2400000_fc.raw", R"(its date "2024115" is no calendar date from 1970 on)",
         gqrx},
        {"gqrx_20240115_106000_131550000_2400000_fc.raw", R"(its time "106000" is no time of day)", gqrx},
        {"gqrx_20240115_103000_131.55MHz_2400000_fc.raw", R"(its frequency "131.55MHz" is no frequency in whole Hz)",
         gqrx},
        {"gqrx_20240115_103000_131.55_2400000_fc.raw", R"(its frequency "131.55" is no frequency in whole Hz)", gqrx},
        {"gqrx_20240115_103000_131550000_2.4M_fc.raw",
         R"(its sample rate "2.4M" is no rate in whole samples per second)", gqrx},
        {"gqrx_20240115_103000_131550000_2400000.5_fc.raw",
         R"(its sample rate "2400000.5" is no rate in whole samples per second)", gqrx},
        {"gqrx_20240115_103000_131550000_0_fc.raw", R"(its sample rate "0" is no rate in whole samples per second)",
         gqrx},
        {"gqrx_20240115_103000_131550000_1e23_fc.raw",
         R"(its sample rate "1e23" is no rate in whole samples per second)", gqrx},
        {"gqrx_20240115_103000_0_2400000_fc.raw", R"(its frequency "0" is no frequency in whole Hz)", gqrx},
        {"gqrx_20240115_103000_131550000_-5_fc.raw", R"(its sample rate "-5" is no rate in whole samples per second)",
         gqrx},
        {"gqrx_20240115_103000_131550000_2400000_16.raw", "its name does not end in _fc.raw or _fc.sigmf-data",
         gqrx},
        {"gqrx_20240115_103000_131550000_2400000_fc.sigmf-meta", "its name does not end in _fc.raw or _fc.sigmf-data",
         gqrx},
        {"gqrx_20240115_103000_131550000_2400000_fc_copy.raw", notTheForm, gqrx},
        {"gqrx_20240115_103000_131550000_fc.raw", notTheForm, gqrx},
        {"SDRSharp_20241315_103000Z_131550000Hz_IQ.wav", R"(its date "20241315" is no calendar date from 1970 on)",
         sdrSharp},
        {"SDRSharp_20240115_240000Z_131550000Hz_IQ.wav", R"(its time "240000" is no time of day)", sdrSharp},
        {"SDRSharp_20240115_103000Z_Hz_IQ.wav", "its name gives no frequency", sdrSharp},
        {"SDRSharp_20240115_103000Z_131550kHz_IQ.wav", R"(its frequency "131550k" is no frequency in Hz)", sdrSharp},
        {"SDRSharp_20240115_103000Z_131550000Hz_AF.wav", "its name does not end in Hz_IQ.wav", sdrSharp},
        {"SDRSharp_2024.wav", "its name does not end in Hz_IQ.wav", sdrSharp},
        {"weird_131600000Hz.wav", "its name does not begin with a time of day HH-MM-SS_", baseband},
        {"25-30-00_131550000Hz.wav", R"(its time "25-30-00" is no time of day)", baseband},
        {"10-30-00_131.55MHz.wav", R"(its frequency "131.55M" is no frequency in Hz)", baseband},
        {"SDRconnect_IQ_20240230_143000_132000000HZ.wav", R"(its date "20240230" is no calendar date from 1970 on)",
         connect},
        {"SDRconnect_IQ_20240315_146000_132000000HZ.wav", R"(its time "146000" is no time of day)", connect},
        {"SDRconnect_IQ_202403150_143000_132000000HZ.wav", R"(its date "202403150" is no calendar date from 1970 on)",
         connect},
        {"SDRconnect_IQ_20240315_143000_131.55MHZ.wav", R"(its frequency "131.55MHZ" is no frequency in Hz)", connect},
        {"SDRconnect_IQ_20240315_143000_abcHZ.wav", R"(its frequency "abcHZ" is no frequency in Hz)", connect},
        {"SDRconnect_IQ_20240315_143000_132000000.wav", R"(its frequency "132000000" is no frequency in Hz)", connect},
        {"SDRconnect_IQ_20240315_143000_132000000HZ_extra.wav", notTheForm, connect},
        {"station_2024-01-32T10_30_00Z_131550.00_iq.wav", R"(its date "2024-01-32" is no calendar date from 1970 on)",
         kiwi},
        {"station_99999999999999999999-1-1T1_30_00Z_131550.00_iq.wav",
         R"(its date "99999999999999999999-1-1" is no calendar date from 1970 on)", kiwi},
        {"station_2024-01-15T10_61_00Z_131550.00_iq.wav", R"(its time "10_61_00Z" is no time of day)", kiwi},
        {"station_2024-01-15T10T_30_00Z_131550.00_iq.wav", R"(its time "10T_30_00Z" is no time of day)", kiwi},
        {"station_2024-01-15T10_30_00_131550.00_iq.wav", R"(its time "10_30_00" is no time of day)", kiwi},
        {"station_2024-01-15t10_30_00Z_131550.00_iq.wav",
         R"(its date "2024-01-15t10" is no calendar date from 1970 on)", kiwi},
        {"station_2024-01-15T10_30_00Z_131.55MHz_iq.wav", R"(its frequency "131.55MHz" is no frequency in kHz)", kiwi},
        {"station_2024-01-15T10_30_00Z_0.00_iq.wav", R"(its frequency "0.00" is no frequency in kHz)", kiwi},
        {"my_station_2024-01-15T10_30_00Z_131550.00_iq.wav", notTheForm, kiwi},
        {"recording_iq.wav", notTheForm, kiwi},
        {"20241315T103000Z_131550000_iq.wav", R"(its date "20241315" is no calendar date from 1970 on)", kiwi},
        {"20240115T106000Z_131550000_iq.wav", R"(its time "106000Z" is no time of day)", kiwi},
        {"20240115T103000Z_131550.00_iq.wav", R"(its frequency "131550.00" is no frequency in whole Hz)", kiwi},
    };
    // Supplied so the baseband recorder's names would otherwise be datable. Their refusals must
    // come from the name alone.
    created->date = Date1904::fromFields(2024, 1, 15, 10, 31, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        messages.clear();
        // A valid one-second header (9,600,000 bytes at 9,600,000 a second), so any refusal is due
        // to the name.
        auto r = open(c.name, Bytes().wav(9600036, 2400000, 9600000, 16).text(36, "data").u32(40, 9600000), 9600044);
        expectNothingRead(*r);
        // One message per file: name, " cannot be read: ", the reason, then the recorder's form.
        EXPECT_EQ(messages, QStringList{c.name + " cannot be read: " + c.why + c.form});
    }
}
