// Generator recordings, written under the names of the programs whose formats
// the generator can produce, read by OpenFile and decoded by the real decoding
// library with what the reader found: data start, sample width, centre
// frequency and rate. A wrong data start or width decodes nothing.
#include <QString>
#include <algorithm>
#include <chrono>
#include <thread>

#include "AcarsGenerator.h"
#include "pipeline/DecoderLibrary.h"
#include "tests/recordings/RecordingFixture.h"

using namespace rectest;

namespace {
constexpr double kCentre = 131.5e6;
constexpr double kRate = 250000;

// Plans decoders for the channels, starts the file and collects every message.
std::vector<std::string> decode(DecoderLibrary& lib, const RecordingFileClass& r, const std::vector<double>& channelsHz) {
    // The channel table is a zero-filled block of 1250 doubles (10000 / 8) with the channel
    // frequencies at its front, so channelsHz must hold at most 1250 entries.
    std::vector<double> block(10000 / 8, 0.0);
    std::copy(channelsHz.begin(), channelsHz.end(), block.begin());
    lib.SetTessareneAcarsFrequencies(int64_t(channelsHz.size()), block.data());
    std::vector<double> decoders(10000 / 8, 0.0);
    // The library plans decoders from the reader's centre, rate and bandwidth and returns how many
    // it made. The test expects exactly one per requested channel, so a wrong centre or rate that
    // drops a channel fails here.
    const int64_t n = lib.SetTessareneAcarsDecoders(decoders.data(), r.CenterFreq, r.samples_per_sec, double(r.Bandwidth));
    EXPECT_EQ(n, int64_t(channelsHz.size()));
    // Parity is set on each planned decoder by its index, 0 to n-1, which is the same index later
    // used to read its text.
    for (int64_t d = 0; d < n; ++d) lib.SetAcarsParity(1, d);
    lib.SetQACARSDelayTime(0);
    // Only the reader's fields go in here: data start, sample width, centre and rate. A start or
    // width that is off misaligns every sample, and nothing decodes.
    lib.ProcessAcarsIqFile(r.theFIle.toLocal8Bit().constData(), int64_t(r.dataStartPositon), r.bits_per_sample,
                           r.CenterFreq, r.samples_per_sec);

    std::vector<std::string> messages;
    std::vector<char> buf(50000);
    // A deadline of 120 s bounds the polling, so a feed task that never reports done cannot hang
    // the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        // The status is sampled before the reads. After the feed task reports done, one more pass
        // still drains every decoder before the loop exits.
        const bool idle = lib.GetDataFeedTaskStatus() > 0;
        for (int64_t d = 0; d < n; ++d) {
            // Each read returns a byte count, and 0x01 ends a message. Text after the last 0x01 of
            // a read is dropped with cur, so a message counts only if its terminator arrives in
            // the same read.
            const int64_t got = lib.ReadAcarsDecodeText(buf.data(), 50000, d);
            std::string cur;
            for (int64_t i = 0; i < got; ++i) {
                if (buf[size_t(i)] == 0x01) {
                    messages.push_back(cur);
                    cur.clear();
                } else {
                    cur += buf[size_t(i)];
                }
            }
        }
        // The loop ends on whichever comes first, the feed task going idle or the deadline.
        // Otherwise it polls every 20 ms.
        if (idle || std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return messages;
}
}  // namespace

TEST_F(RecordingTest, GeneratorRecordingsDecodeThroughTheReaders) {
    struct Case {
        const char* what;
        acarsgen::SampleFormat format;
        acarsgen::Container container;
        QString name;
        int64_t bits;
        uint64_t dataStart;
    };
    // WAV cases expect the 44 bytes of a plain RIFF header before the samples. The raw case
    // expects 0. The file name alone decides which reader's format the file is taken as.
    const Case cases[] = {
        {"SDR++ WAV, 16-bit", acarsgen::SampleFormat::S16, acarsgen::Container::Wav,
         "baseband_131500000Hz_12-30-00_15-03-2024.wav", 16, 44},
        {"SDR++ WAV, 8-bit", acarsgen::SampleFormat::U8, acarsgen::Container::Wav,
         "baseband_131500000Hz_12-31-00_15-03-2024.wav", 8, 44},
        {"SDR++ WAV, 24-bit", acarsgen::SampleFormat::S24, acarsgen::Container::Wav,
         "baseband_131500000Hz_12-32-00_15-03-2024.wav", 24, 44},
        {"SDR++ WAV, 32-bit float", acarsgen::SampleFormat::F32, acarsgen::Container::Wav,
         "baseband_131500000Hz_12-33-00_15-03-2024.wav", 32, 44},
        {"KiwiSDR WAV, 16-bit", acarsgen::SampleFormat::S16, acarsgen::Container::Wav,
         "st_2024-03-15T12_30_00Z_131500.00_iq.wav", 16, 44},
        {"SDR# WAV, 8-bit", acarsgen::SampleFormat::U8, acarsgen::Container::Wav,
         "SDRSharp_20240315_123000Z_131500000Hz_IQ.wav", 8, 44},
        {"Gqrx raw float", acarsgen::SampleFormat::F32, acarsgen::Container::Raw,
         "gqrx_20240315_123000_131500000_250000_fc.raw", 32, 0},
    };
    acarsgen::TrafficSpec traffic;
    // Two channels of 3 messages each give 6 bursts. channelsHz below must list the same channels
    // in Hz.
    traffic.channelsMHz = {131.45, 131.55};
    traffic.messagesPerChannel = 3;
    traffic.seed = 7;
    const std::vector<acarsgen::Burst> bursts = acarsgen::makeTraffic(traffic);
    const std::vector<double> channelsHz = {131.45e6, 131.55e6};

    DecoderLibrary lib{QStringLiteral(QORV_LIBRARY_PATH)};
    ASSERT_TRUE(lib.available()) << lib.errorText().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        acarsgen::RecordingSpec spec;
        spec.centreHz = kCentre;
        spec.sampleRate = kRate;
        spec.format = c.format;
        spec.container = c.container;
        spec.noiseDbfs = -40;
        std::string error;
        ASSERT_TRUE(acarsgen::writeRecording(path(c.name).toStdString(), spec, bursts, &error)) << error;

        auto r = openPath(path(c.name));
        // What the pipeline checks before it hands the file on.
        EXPECT_TRUE(r->data_len && r->Bandwidth && r->CenterFreq && r->bits_per_sample && r->dt1 && r->dt2 &&
                    r->numberSeconds && r->startTimestamp && r->endTimestamp);
        EXPECT_EQ(r->CenterFreq, kCentre);
        EXPECT_EQ(r->samples_per_sec, kRate);
        EXPECT_EQ(r->bits_per_sample, c.bits);
        EXPECT_EQ(r->dataStartPositon, c.dataStart);
        // The file is closed before decoding. decode still uses r's fields, and the library opens
        // the path itself.
        r->CloseFile();

        const std::vector<std::string> decoded = decode(lib, *r, channelsHz);
        EXPECT_EQ(decoded.size(), bursts.size());
        for (const acarsgen::Burst& b : bursts) {
            const bool found = std::any_of(decoded.begin(), decoded.end(), [&](const std::string& m) {
                return m.find(b.label) != std::string::npos && m.find(b.text.substr(0, 20)) != std::string::npos;
            });
            EXPECT_TRUE(found) << b.label << " " << b.text;
        }
    }
}

// A KiwiSDR recording at its 12 kS/s: the reader hands on the header's rate (and
// the same bandwidth), and the channel on the centre, its carriers 1.5 kHz off by a
// receiver's frequency error, decodes whole.
TEST_F(RecordingTest, KiwiSdrRecordingAtTwelveKilosamplesDecodes) {
    acarsgen::TrafficSpec traffic;
    traffic.channelsMHz = {131.55};
    traffic.messagesPerChannel = 4;
    // The carriers sit 1500 Hz off the 131.55 MHz centre, which is the channel's planned
    // frequency, so the decoder must absorb the offset.
    traffic.frequencyOffsetHz = 1500;
    traffic.cn0DbHz = 58;
    traffic.seed = 9;
    const std::vector<acarsgen::Burst> bursts = acarsgen::makeTraffic(traffic);
    acarsgen::RecordingSpec spec;
    spec.centreHz = 131.55e6;
    spec.sampleRate = 12000;
    spec.format = acarsgen::SampleFormat::S16;
    spec.container = acarsgen::Container::Wav;
    const QString name = "st_2024-03-15T12_30_00Z_131550.00_iq.wav";
    std::string error;
    ASSERT_TRUE(acarsgen::writeRecording(path(name).toStdString(), spec, bursts, &error)) << error;

    auto r = openPath(path(name));
    EXPECT_EQ(r->samples_per_sec, 12000);
    // At this rate the bandwidth is expected to equal the 12000 samples per second rather than a
    // fraction of it.
    EXPECT_EQ(r->Bandwidth, 12000);
    EXPECT_EQ(r->CenterFreq, 131.55e6);
    r->CloseFile();
    DecoderLibrary lib{QStringLiteral(QORV_LIBRARY_PATH)};
    ASSERT_TRUE(lib.available()) << lib.errorText().toStdString();
    const std::vector<std::string> decoded = decode(lib, *r, {131.55e6});
    EXPECT_EQ(decoded.size(), bursts.size());
    for (const acarsgen::Burst& b : bursts) {
        const bool found = std::any_of(decoded.begin(), decoded.end(), [&](const std::string& m) {
            // Here the whole text must appear, not just a 20-character prefix as in the first
            // test.
            return m.find(b.label) != std::string::npos && m.find(b.text) != std::string::npos;
        });
        EXPECT_TRUE(found) << b.label << " " << b.text;
    }
}
