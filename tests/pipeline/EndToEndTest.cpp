// A generator recording, dropped into a monitored folder while it is still being
// written, queued by the monitor, read by the recording readers and decoded by
// the real decoding library through the processing driver.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <thread>

#include "AcarsGenerator.h"
#include "pipeline/DecoderLibrary.h"
#include "PipelineFakes.h"
#include "aircraft/AircraftTable.h"
#include "aircraft/PlaneList.h"
#include "tests/support/DecimalCommaLocale.h"

namespace {

struct EndToEnd : ::testing::Test {
    FakeView view;
    FakeSink sink;
    FakePrompt* prompt = nullptr;
    QTemporaryDir dir;
    DecoderLibrary* lib = nullptr;
    std::optional<KeptAppState> keptApp;

    void SetUp() override {
        if (!keptApp) keptApp.emplace(app());
        auto l = std::make_unique<DecoderLibrary>(QStringLiteral(QORV_LIBRARY_PATH));
        lib = l.get();
        ASSERT_TRUE(lib->available()) << lib->errorText().toStdString();
        app().services.setDecoderLibrary(std::move(l));
        auto p = std::make_unique<FakePrompt>();
        prompt = p.get();
        keptApp->setPrompt(std::move(p));
        App& a = app();
        a.prefs.prefsAgcOn = true;
        a.prefs.prefsAgcHang = false;
        a.prefs.prefsIfWidth = 3500;
        a.prefs.prefsAgcThreshold = -360;
        a.prefs.prefsAgcGain = 10;
        a.prefs.prefsAgcSlope = 10;
        a.prefs.prefsAgcDecay = 250;
        a.prefs.dataFeedDelay = 0;
        a.prefs.prefsDeleteAfterProcessing = false;
        a.prefs.prefsSuppressParityErrors = true;
        a.prefs.prefsFileWaitTime = 1;
        a.stats.timesReceived.clear();
    }
    void TearDown() override {
        // The library as when it was loaded, for the tests after this one.
        if (lib) lib->QuitTessareneAcarsStuff();
        keptApp.reset();
    }

    // Generator traffic: `perChannel` messages on each channel.
    static std::vector<acarsgen::Burst> traffic(std::vector<double> channelsMHz, int perChannel, uint64_t seed) {
        acarsgen::TrafficSpec spec;
        spec.channelsMHz = std::move(channelsMHz);
        spec.messagesPerChannel = perChannel;
        spec.seed = seed;
        return acarsgen::makeTraffic(spec);
    }
    // A WAV recording of the bursts, centred on 131.5 MHz, written to `path`.
    static void record(const QString& path, const std::vector<acarsgen::Burst>& bursts, double sampleRate,
                       acarsgen::SampleFormat format = acarsgen::SampleFormat::S16) {
        acarsgen::RecordingSpec spec;
        spec.centreHz = 131.5e6;
        spec.sampleRate = sampleRate;
        spec.format = format;
        spec.container = acarsgen::Container::Wav;
        spec.noiseDbfs = -40;
        std::string error;
        ASSERT_TRUE(acarsgen::writeRecording(path.toStdString(), spec, bursts, &error)) << error;
    }
    // The same, read back into `bytes`: its canonical 44-byte header, then the samples.
    static void recordAndRead(const QString& path, const std::vector<acarsgen::Burst>& bursts, QByteArray& bytes,
                              acarsgen::SampleFormat format = acarsgen::SampleFormat::S16) {
        ASSERT_NO_FATAL_FAILURE(record(path, bursts, 250000, format));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
        ASSERT_GT(bytes.size(), 44);
        ASSERT_EQ(bytes.mid(36, 4), "data");
    }
    // A little-endian field of a WAV header.
    static QByteArray le(uint64_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xff));
        return out;
    }
    // The library gets a plane list and the demodulator settings, as at start.
    static void prepare(ProcessingDriver& driver) {
        PlaneList planes;
        planes.setBuiltInText([] { return QStringLiteral("N123AB,Boeing,737,800\n"); });
        AircraftTable table(AircraftFolders{});
        planes.ReadPlanes(table);
        driver.InitStuff(planes.planeListMB(), planes.numberPlanes());
        driver.SetDemodParams();
    }
    // Ticks until the recording that the queue holds has been decoded (or was
    // never started), then hands on what waits.
    static void runQueue(ProcessingDriver& driver) {
        for (int i = 0; i < 10000 && (!driver.queue.empty() || driver.haveStartedProcessingFile); ++i) {
            driver.tick();
            if (driver.haveStartedProcessingFile) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        driver.tick();
        driver.handOnAllDecoded();
        ASSERT_TRUE(driver.finishDeletions(std::chrono::seconds(60)));
    }
};

// A recording cut short of the length its header states, opened by hand with
// deletion on: what it holds is decoded, it is said to be short, and it is kept.
TEST_F(EndToEnd, RecordingCutShortIsDecodedAndKept) {
    const std::vector<acarsgen::Burst> bursts = traffic({131.55}, 4, 5);
    const QString path = dir.filePath(QStringLiteral("SDRSharp_20240315_123000Z_131500000Hz_IQ.wav"));
    ASSERT_NO_FATAL_FAILURE(record(path, bursts, 250000));
    const qint64 whole = QFileInfo(path).size();
    ASSERT_TRUE(QFile::resize(path, whole / 2));
    app().prefs.prefsDeleteAfterProcessing = true;
    view.tabFrequencies = {"131.550"};
    ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
    prepare(driver);
    ASSERT_TRUE(driver.AddIqFile(path));
    runQueue(driver);
    const QString native = QDir::toNativeSeparators(path);
    ASSERT_FALSE(view.debug.isEmpty());
    EXPECT_EQ(view.debug[0], native + " is shorter than its header states: " + QString::number(whole / 2) + " of " +
                                 QString::number(whole) + " bytes (" +
                                 QString::number(100.0 * double(whole / 2) / double(whole), 'f', 1) +
                                 " %). Decoding what it holds; the file is kept.");
    EXPECT_EQ(view.debug.last(), "Kept file " + native + ": it is shorter than its header states");
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(sink.got.empty());  // the messages of its first half
}

// A WAV file that holds more than its "data" chunk states, with deletion on:
// samples running on past that end (a recorder killed before it wrote its sizes
// again) are decoded to the file's end and the file is deleted; a second "data"
// chunk, or bytes after a chunk that begin none, are not decoded, and the file
// is kept; a chunk a tool appended is passed over.
TEST_F(EndToEnd, SamplesPastTheStatedEndAreDecodedOrTheFileKept) {
    const std::vector<acarsgen::Burst> bursts = traffic({131.55}, 8, 31);
    view.tabFrequencies = {"131.550"};
    app().prefs.prefsDeleteAfterProcessing = true;
    const QString path = dir.filePath(QStringLiteral("baseband_131500000Hz_12-30-00_15-03-2024.wav"));
    const QString native = QDir::toNativeSeparators(path);
    QByteArray canonical;
    ASSERT_NO_FATAL_FAILURE(recordAndRead(path, bursts, canonical));
    QFile f(path);
    const QByteArray fmt = canonical.mid(12, 24), samples = canonical.mid(44);
    const int half = samples.size() / 8 * 4;  // whole I/Q pairs
    const auto chunk = [&](const QByteArray& tag, const QByteArray& body) {
        return tag + le(uint32_t(body.size()), 4) + body + QByteArray(body.size() & 1, '\0');
    };
    // RIFF and data sizes written when only the first half had been recorded.
    const auto riff = [&](const QByteArray& rest) { return "RIFF" + le(36 + half, 4) + "WAVE" + fmt + rest; };
    const QByteArray halfData = "data" + le(half, 4);
    const QByteArray list = chunk("LIST", QByteArray("INFOISFT\x06\0\0\0tool1\0", 18));
    const QString statedEnd = QString::number(44 + half);
    struct Case {
        const char* what;
        QByteArray file;
        QString line;    // said as its decoding starts
        QString unread;  // what is not decoded, and keeps the file; empty: decoded whole and deleted
    };
    const QString keptAfter = ", past the end its \"data\" chunk states (byte " + statedEnd +
                              "): only the samples up to that end are decoded; the file is kept.";
    const QString secondData = "a second \"data\" chunk at byte " + statedEnd;
    const QString afterJunk =
        "bytes that begin no chunk at byte " + QString::number(44 + half + 36) + ", after a \"JUNK\" chunk";
    const Case cases[] = {
        {"a LIST chunk a tool appended", canonical + list, {}, {}},
        {"a size written when half was", riff(halfData + samples),
         native + " holds " + QString::number(samples.size() - half) + " bytes past the end its \"data\" chunk states "
             "(byte " + statedEnd + "), and they begin no chunk: they are decoded as samples, to the file's end (byte " +
             QString::number(44 + samples.size()) + ").",
         {}},
        {"RF64, a size written when half was, then a LIST chunk",
         "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + "ds64" + le(28, 4) + le(72 + half, 8) + le(half, 8) + le(0, 8) +
             le(0, 4) + fmt + "data" + le(0xFFFFFFFF, 4) + samples + list,
         native + " holds " + QString::number(samples.size() - half + list.size()) +
             " bytes past the end its \"data\" chunk states (byte " + QString::number(80 + half) +
             "), and they begin no chunk: they are decoded as samples, to the file's end (byte " +
             QString::number(80 + samples.size() + list.size()) + ").",
         {}},
        {"two data chunks", riff(halfData + samples.left(half) + chunk("data", samples.mid(half))),
         native + " holds " + secondData + keptAfter, secondData},
        {"a JUNK chunk, then samples",
         riff(halfData + samples.left(half) + chunk("JUNK", QByteArray(28, '\0')) + samples.mid(half)),
         native + " holds " + afterJunk + keptAfter, afterJunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(c.file), c.file.size());
        f.close();
        sink.got.clear();
        view.debug.clear();
        view.fates.clear();
        ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
        prepare(driver);
        ASSERT_TRUE(driver.AddIqFile(path, true));
        runQueue(driver);
        const bool whole = c.unread.isEmpty();
        QStringList fates;
        if (!c.line.isEmpty()) fates << c.line;
        fates << (whole ? "Deleted file " + native
                        : "Kept file " + native + ": what follows its samples was not decoded (" + c.unread + ")");
        EXPECT_EQ(view.fates, fates);
        EXPECT_EQ(QFileInfo::exists(path), !whole);
        if (whole)
            EXPECT_EQ(sink.got.size(), bursts.size());
        else
            EXPECT_LT(sink.got.size(), bursts.size());
        EXPECT_GT(sink.got.size(), 0u);
    }
}

// WAV recordings dropped into the watched folder with deletion on, whose chunks
// are not laid out as the format says: one whose odd-sized chunk lacks the pad
// byte after it (as some recorders write them) is decoded whole from where its
// chunks put the samples, and deleted; one with no "data" chunk is refused,
// naming what it lacks, and kept.
TEST_F(EndToEnd, WatchedWavsAreReadWhereTheirChunksSayOrRefusedAndKept) {
    const std::vector<acarsgen::Burst> bursts = traffic({131.55}, 8, 31);
    view.tabFrequencies = {"131.550"};
    app().prefs.prefsDeleteAfterProcessing = true;
    QByteArray canonical;
    ASSERT_NO_FATAL_FAILURE(recordAndRead(dir.filePath(QStringLiteral("made.wav")), bursts, canonical));
    const QByteArray fmt = canonical.mid(12, 24), data = canonical.mid(36);  // the data chunk's head and samples
    const auto le32 = [](uint32_t v) { return le(v, 4); };
    const auto riff = [&](const QByteArray& chunks) {
        return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
    };
    struct Case {
        const char* what;
        QByteArray file;
        bool refused;  // for want of a "data" chunk; otherwise decoded whole and deleted
    };
    const QString noData = "it has no \"data\" chunk in its first 3,000 bytes";
    const Case cases[] = {
        {"a junk chunk of 3 bytes without its pad byte", riff(fmt + "junk" + le32(3) + "abc" + data), false},
        {"a LIST chunk of 5 bytes without its pad byte, first", riff("LIST" + le32(5) + "abcde" + fmt + data), false},
        {"\"dat \" for \"data\"", riff(fmt + "dat " + data.mid(4)), true},
        {"\"DATA\" for \"data\"", riff(fmt + "DATA" + data.mid(4)), true},
    };
    int minute = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.got.clear();
        view.debug.clear();
        view.fates.clear();
        const QString watched = dir.filePath(QString::number(minute));
        ASSERT_TRUE(QDir().mkpath(watched));
        app().prefs.prefsIqMonitorDirectory = watched;
        ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
        prepare(driver);
        ASSERT_TRUE(driver.StartMonitoring());
        const QString name = QStringLiteral("baseband_131500000Hz_12-%1-00_15-03-2024.wav").arg(minute++);
        const QString path = QDir(watched).filePath(name), native = QDir::toNativeSeparators(path);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(c.file), c.file.size());
        out.close();
        for (int i = 0; i < 20 && driver.queue.empty() && view.debug.isEmpty(); ++i) monitorLook(driver);
        runQueue(driver);
        EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->messages.join('\n').toStdString();
        if (c.refused) {
            EXPECT_EQ(view.debug, QStringList{native + " is not a recording this program can read (" + name +
                                              " cannot be read: " + noData + "). Skipping."});
            EXPECT_TRUE(QFileInfo::exists(path));
            EXPECT_TRUE(sink.got.empty());
        } else {
            EXPECT_EQ(view.fates, QStringList{"Deleted file " + native}) << view.debug.join('\n').toStdString();
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_EQ(sink.got.size(), bursts.size());
        }
    }
}

// An SDR++ recording whose "fmt " chunk is the extensible kind, naming 16-bit or
// float samples by its sub-format, decodes as its plain form does.
TEST_F(EndToEnd, ExtensibleFormatChunkDecodesAsItsPlainForm) {
    const std::vector<acarsgen::Burst> bursts = traffic({131.45, 131.55}, 2, 21);
    view.tabFrequencies = {"131.550", "131.450"};
    struct Case {
        acarsgen::SampleFormat format;
        uint16_t subFormat;  // 1 integer samples, 3 floats
    };
    for (const Case c : {Case{acarsgen::SampleFormat::S16, 1}, Case{acarsgen::SampleFormat::F32, 3}}) {
        SCOPED_TRACE(c.subFormat);
        const QString path = dir.filePath(QStringLiteral("baseband_131500000Hz_12-30-00_15-03-2024.wav"));
        // The canonical 44-byte header becomes one with a 40-byte extensible chunk.
        QByteArray plain;
        ASSERT_NO_FATAL_FAILURE(recordAndRead(path, bursts, plain, c.format));
        QFile f(path);
        const QByteArray samples = plain.mid(44);
        const QByteArray header = "RIFF" + le(uint32_t(4 + 8 + 40 + 8 + samples.size()), 4) + "WAVEfmt " + le(40, 4) +
                                  le(0xFFFE, 2) + plain.mid(22, 14) + le(22, 2) + plain.mid(34, 2) + le(3, 4) +
                                  le(c.subFormat, 4) + QByteArray::fromHex("000010008000" "00aa00389b71") + "data" +
                                  le(uint32_t(samples.size()), 4);
        ASSERT_EQ(header.size(), 68);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(header + samples);
        f.close();

        sink.got.clear();
        view.debug.clear();
        ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
        prepare(driver);
        ASSERT_TRUE(driver.AddIqFile(path));
        runQueue(driver);
        EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->messages.join('\n').toStdString();
        EXPECT_EQ(sink.got.size(), bursts.size()) << view.debug.join('\n').toStdString();
        QFile::remove(path);
    }
}

TEST_F(EndToEnd, MonitoredRecordingIsDecodedOntoItsTabs) {
    const std::vector<acarsgen::Burst> bursts = traffic({131.45, 131.55}, 3, 11);
    const QString name = QStringLiteral("SDRSharp_20240315_123000Z_131500000Hz_IQ.wav");
    const QString made = dir.filePath(name);
    ASSERT_NO_FATAL_FAILURE(record(made, bursts, 250000));
    QFile source(made);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    view.tabFrequencies = {"131.550", "131.450", "136.900"};
    ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
    prepare(driver);

    // Dropped into the monitored folder in two parts, the copy stalling for
    // longer than the file watch delay in between.
    const QString watched = dir.filePath("watch");
    QDir().mkpath(watched);
    app().prefs.prefsIqMonitorDirectory = watched;
    ASSERT_TRUE(driver.StartMonitoring());
    const QString path = QDir(watched).filePath(name);
    // (The copying program closes the file in between: one that holds it open
    // is waited for however long it pauses, with another label.)
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    for (int i = 0; i < 8; ++i) monitorLook(driver);
    EXPECT_TRUE(driver.queue.empty());
    EXPECT_TRUE(view.monitorLabels.last().startsWith("Waiting for the rest of new file: " + name))
        << view.monitorLabels.last().toStdString();
    ASSERT_TRUE(out.open(QIODevice::Append));
    out.write(bytes.mid(bytes.size() / 2));
    out.close();
    // and a stray file beside it, which is no recording: skipped without a message box
    QFile stray(QDir(watched).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write(QByteArray(4000, 'n'));
    stray.close();
    for (int i = 0; i < 20; ++i) monitorLook(driver);
    ASSERT_EQ(driver.queue.size(), 1u) << view.debug.join("\n").toStdString();
    EXPECT_EQ(driver.queue.iqFilesToOpen[0], path);
    EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->messages.join("\n").toStdString();
    ASSERT_EQ(view.debug.size(), 2);
    EXPECT_TRUE(view.debug[0].startsWith(QDir::toNativeSeparators(path) + " is shorter than its header states ("))
        << view.debug[0].toStdString();
    EXPECT_EQ(view.debug[1], QDir::toNativeSeparators(stray.fileName()) +
                                 " is not a recording this program can read (No RIFF Field). Skipping.");
    view.debug.clear();

    // Decoded tick by tick.
    bool started = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
        driver.tick();
        started = started || driver.haveStartedProcessingFile;
        if (started && !driver.haveStartedProcessingFile) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(started);
    ASSERT_FALSE(driver.haveStartedProcessingFile) << "decoding did not finish";
    driver.tick();
    driver.handOnAllDecoded();  // what still waits for its share of a tick
    EXPECT_EQ(driver.queue.size(), 0u);
    EXPECT_EQ(driver.numberActiveDecoders, 2);
    EXPECT_EQ(driver.decoderForTabFrequency[2], -1);
    ASSERT_GE(view.debug.size(), 3);
    EXPECT_TRUE(view.debug[0].startsWith("Starting file " + name));
    // the third tab's channel lies outside the recording's band
    EXPECT_TRUE(view.debug[1].startsWith("136.900 MHz is not decoded in " + QDir::toNativeSeparators(path) +
                                         ": it lies outside the band of this recording"))
        << view.debug[1].toStdString();
    EXPECT_TRUE(view.debug[2].startsWith("Ending file " + name));

    // Every burst reached the tab of its channel, and only that tab.
    for (const acarsgen::Burst& b : bursts) {
        const int tab = b.channelMHz > 131.5 ? 0 : 1;
        int seen = 0;
        for (const auto& [message, decoder, t] : sink.got) {
            if (message.contains(QString::fromStdString(b.label)) &&
                message.contains(QString::fromStdString(b.text.substr(0, 20)))) {
                EXPECT_EQ(t, tab) << b.text;
                EXPECT_EQ(driver.decoderForTabFrequency[size_t(t)], decoder);
                ++seen;
            }
        }
        EXPECT_EQ(seen, 1) << b.label << " " << b.text;
    }
    for (const auto& got : sink.got) EXPECT_NE(std::get<2>(got), 2);

    // The packet labels show the library's counts.
    for (int tab : {0, 1}) {
        const int d = int(driver.decoderForTabFrequency[size_t(tab)]);
        ASSERT_GE(d, 0);
        EXPECT_EQ(view.tabStatus[tab],
                  ProcessingDriver::packetStatsText(lib->GetAcarsGoodPackets(d), lib->GetAcarsBadPackets(d)));
        EXPECT_GE(lib->GetAcarsGoodPackets(d), 3);
    }
    const int64_t good = lib->GetAcarsGoodPackets(0) + lib->GetAcarsGoodPackets(1);
    const int64_t bad = lib->GetAcarsBadPackets(0) + lib->GetAcarsBadPackets(1);
    EXPECT_EQ(view.combined, ProcessingDriver::packetStatsText(good, bad));
}

// Delete after processing, with the real library: a recording moved away while
// it is decoded, and another copy put under its name, leaves both on disk; the
// one decoded is whole where it was moved to.
TEST_F(EndToEnd, RecordingReplacedWhileDecodedIsNotDeleted) {
    acarsgen::TrafficSpec traffic;
    traffic.channelsMHz = {131.55};
    traffic.messagesPerChannel = 4;
    traffic.seed = 7;
    const QString path = dir.filePath(QStringLiteral("SDRSharp_20240315_123000Z_131500000Hz_IQ.wav"));
    ASSERT_NO_FATAL_FAILURE(record(path, acarsgen::makeTraffic(traffic), 250000));
    const qint64 bytes = QFileInfo(path).size();
    app().prefs.prefsDeleteAfterProcessing = true;
    app().prefs.dataFeedDelay = 300;  // each second of the recording takes 0.3 s to feed
    view.tabFrequencies = {"131.550"};
    ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
    prepare(driver);
    ASSERT_TRUE(driver.AddIqFile(path, true)) << view.debug.join("\n").toStdString();

    // Once the library has fed a second of it, it is moved away and a copy takes its name.
    while (!driver.haveStartedProcessingFile || lib->TessareneAcarsGetStatus(0) < 1) {
        driver.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(driver.haveStartedProcessingFile) << "decoding ended before the file could be moved";
    const QString moved = path + QStringLiteral(".moved");
    ASSERT_TRUE(QFile::rename(path, moved));
    ASSERT_TRUE(QFile::copy(moved, path));
    while (driver.haveStartedProcessingFile) {  // the test's own time limit ends a decode that never finishes
        driver.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    driver.handOnAllDecoded();
    ASSERT_TRUE(driver.finishDeletions(std::chrono::seconds(60)));
    EXPECT_EQ(QFileInfo(path).size(), bytes);
    EXPECT_EQ(QFileInfo(moved).size(), bytes);
    EXPECT_EQ(view.debug.filter("Deleted file").size(), 0);
    EXPECT_EQ(view.debug.last(), "Kept file " + QDir::toNativeSeparators(path) +
                                     ": another file took its name while it was decoded");
    EXPECT_EQ(sink.got.size(), 4u);  // the recording was decoded whole
}

// A desktop whose numbers have a decimal comma: the tab frequencies are the
// program's own texts, read with a point, and every channel still decodes.
TEST_F(EndToEnd, DecimalCommaLocaleDecodesEveryTab) {
    DecimalCommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no decimal-comma locale could be made";
    const std::vector<acarsgen::Burst> bursts = traffic({131.55, 131.725, 131.3}, 2, 24);
    const QString path = dir.filePath(QStringLiteral("SDRSharp_20240315_123000Z_131500000Hz_IQ.wav"));
    ASSERT_NO_FATAL_FAILURE(record(path, bursts, 1000000));

    view.tabFrequencies = {"131.550", "131.725", "131.300"};
    ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
    prepare(driver);
    ASSERT_TRUE(driver.AddIqFile(path, true)) << view.debug.join("\n").toStdString();
    bool started = false;
    for (;;) {  // the test's own time limit ends a decode that never finishes
        driver.tick();
        started = started || driver.haveStartedProcessingFile;
        if (started && !driver.haveStartedProcessingFile) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    driver.tick();
    driver.handOnAllDecoded();  // what still waits for its share of a tick
    EXPECT_EQ(driver.numberActiveDecoders, 3);
    for (const acarsgen::Burst& b : bursts) {
        const int tab = b.channelMHz > 131.6 ? 1 : b.channelMHz > 131.4 ? 0 : 2;
        int seen = 0;
        for (const auto& [message, decoder, t] : sink.got)
            if (message.contains(QString::fromStdString(b.text.substr(0, 20)))) {
                EXPECT_EQ(t, tab) << b.text;
                ++seen;
            }
        EXPECT_EQ(seen, 1) << b.channelMHz << " " << b.text;
    }
    EXPECT_EQ(sink.got.size(), bursts.size());
}

// Files that used to give nothing and say nothing, opened as the user opens them
// (File > Open I/Q File...) and decoded by the real readers and library: each
// either decodes or says why it does not.
TEST_F(EndToEnd, FilesThatWouldGiveNothingSaySo) {
    const std::vector<acarsgen::Burst> bursts = traffic({131.45, 131.55}, 2, 5);
    const std::vector<acarsgen::Burst> onTheCentre = traffic({131.5}, 2, 5);
    const QString sdrpp = QStringLiteral("baseband_131500000Hz_12-30-00_15-03-2024.wav");
    app().prefs.prefsBandwidthPercent = 0;
    app().prefs.prefsDeleteAfterProcessing = true;

    struct Case {
        const char* what;
        QString name;
        acarsgen::SampleFormat format;
        uint16_t headerBits;     // written over the "fmt " chunk's width (0: as generated)
        QStringList tabs;
        QString message;         // the message box; %1 stands for the path
        QString debug;           // the debug line; %1 stands for the path
        size_t decoded;
        double rate;
        QString last;            // the last debug line, when the others vary; %1 stands for the path
    };
    const Case cases[] = {
        {"plain WAV of no program's name", "capture.wav", acarsgen::SampleFormat::S16, 0, {"131.550", "131.450"},
         "%1 is not a recording this program can read.", "", 0, 250000, ""},
        {"SDR++ float samples", sdrpp, acarsgen::SampleFormat::F32, 0, {"131.550", "131.450"}, "", "",
         bursts.size(), 250000, ""},
        {"SDR++ 32-bit integer samples", sdrpp, acarsgen::SampleFormat::S16, 32, {"131.550", "131.450"},
         sdrpp + " cannot be read: it holds 32-bit integer samples; this program reads I/Q samples of 8-bit "
                 "unsigned, 16-bit or 24-bit integers or of 32-bit floats.",
         "", 0, 250000, ""},
        {"a Gqrx name with a rate Gqrx never writes", "gqrx_20240315_123000_131500000_2.4M_fc.raw",
         acarsgen::SampleFormat::F32, 0, {"131.550", "131.450"},
         "gqrx_20240315_123000_131500000_2.4M_fc.raw cannot be read: its sample rate \"2.4M\" is no rate in whole "
         "samples per second; Gqrx names its recordings gqrx_YYYYMMDD_HHMMSS_<frequency>_<sample rate>_fc.raw.",
         "", 0, 250000, ""},
        {"no tab's channel inside", sdrpp, acarsgen::SampleFormat::S16, 0, {"136.900", "", "131.300"}, "",
         "%1 cannot be decoded: no decoder tab's frequency lies inside its band (131.375 - 131.625 MHz). "
         "Skipping; the file is kept.",
         0, 250000, ""},
        {"SDR++ at 5000 samples/s, a tab on its centre", sdrpp, acarsgen::SampleFormat::S16, 0, {"131.500"}, "", "",
         0, 5000, "Kept file %1: 131.500 MHz inside its band was not decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(c.name);
        // A band too narrow for the channels beside the centre holds bursts on the centre.
        ASSERT_NO_FATAL_FAILURE(record(path, c.rate < 10000 ? onTheCentre : bursts, c.rate, c.format));
        if (c.headerBits != 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(34);
            f.write(QByteArray(reinterpret_cast<const char*>(&c.headerBits), 2));
        }
        view.tabFrequencies = c.tabs;
        view.debug.clear();
        prompt->messages.clear();
        sink.got.clear();
        ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
        prepare(driver);
        prompt->chosen = {path};
        driver._FileOpenIQFile_Action();
        runQueue(driver);

        const QString native = QDir::toNativeSeparators(path);
        const auto expected = [&](const QString& text) {
            return text.isEmpty() ? QStringList() : QStringList{QString(text).replace("%1", native)};
        };
        EXPECT_EQ(prompt->messages, expected(c.message));
        if (!c.debug.isEmpty()) {
            EXPECT_EQ(view.debug, expected(c.debug));
        }
        if (!c.last.isEmpty()) {
            EXPECT_EQ(QStringList{view.debug.value(view.debug.size() - 1)}, expected(c.last));
        }
        EXPECT_EQ(sink.got.size(), c.decoded) << view.debug.join("\n").toStdString();
        // Only a recording that was decoded is deleted.
        EXPECT_EQ(QFileInfo::exists(path), c.decoded == 0);
        QFile::remove(path);
    }
}

// A recording copied into the watched folder by a writer that holds one
// descriptor, writes 40 % of it, pauses far longer than the file-watch delay,
// then writes the rest, is queued only once the writer has closed it, and every
// message in it is decoded, in each recorder's form: a Gqrx file states no
// length, and a WAV whose sizes are still 0 (written when the recorder closes
// it) states none either until the end. Deletion after decoding is on.
TEST_F(EndToEnd, CopyThatPausesIsQueuedOnlyWhenItsWriterHasClosedIt) {
    enum class Form { AsMade, SizesZeroUntilClosed, SdrConnect };
    struct Case {
        const char* name;
        acarsgen::SampleFormat format;
        acarsgen::Container container;
        Form form;
    };
    const Case cases[] = {
        {"gqrx_20240315_124500_131500000_250000_fc.raw", acarsgen::SampleFormat::F32, acarsgen::Container::Raw,
         Form::AsMade},
        {"SDRSharp_20240315_124500Z_131500000Hz_IQ.wav", acarsgen::SampleFormat::S16, acarsgen::Container::Wav,
         Form::SizesZeroUntilClosed},
        {"baseband_131500000Hz_12-45-00_15-03-2024.wav", acarsgen::SampleFormat::S16, acarsgen::Container::Wav,
         Form::AsMade},
        {"SDRconnect_IQ_20240315_124500_131500000HZ.wav", acarsgen::SampleFormat::S16, acarsgen::Container::Wav,
         Form::SdrConnect},
    };
    const std::vector<acarsgen::Burst> bursts = traffic({131.55}, 4, 21);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.filePath(QStringLiteral("source-%1").arg(++n));
        acarsgen::RecordingSpec spec;
        spec.centreHz = 131.5e6;
        spec.sampleRate = 250000;
        spec.format = c.format;
        spec.container = c.container;
        spec.noiseDbfs = -40;
        std::string error;
        ASSERT_TRUE(acarsgen::writeRecording(source.toStdString(), spec, bursts, &error)) << error;
        // What the writer copies, and the header it puts in place before it closes the file.
        QFile made(source);
        ASSERT_TRUE(made.open(QIODevice::ReadWrite));
        QByteArray bytes = made.readAll();
        made.close();
        if (c.form == Form::SdrConnect) {
            // RIFF, a 28-byte JUNK chunk, "fmt " at 48, "data" at 72, samples from 80
            QByteArray h = bytes.left(12) + "JUNK" + QByteArray("\x1c\0\0\0", 4) + QByteArray(28, '\0') +
                           bytes.mid(12, 24) + bytes.mid(36, 8);
            const uint32_t riff = uint32_t(bytes.size() - 44 + 80 - 8);
            for (int i = 0; i < 4; ++i) h[4 + i] = char((riff >> (8 * i)) & 0xff);
            bytes = h + bytes.mid(44);
        }
        const QByteArray header = bytes.left(c.container == acarsgen::Container::Wav ? 44 : 0);
        if (c.form == Form::SizesZeroUntilClosed) {
            bytes.replace(4, 4, QByteArray(4, '\0'));
            bytes.replace(40, 4, QByteArray(4, '\0'));
        }
        const QString copied = source + QStringLiteral(".copy"), headerFile = source + QStringLiteral(".header");
        for (const auto& [file, content] : {std::pair{copied, bytes}, std::pair{headerFile, header}}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const qint64 whole = bytes.size();
        const qint64 part = whole * 2 / 5;

        view = FakeView{};
        view.tabFrequencies = {"131.550"};
        sink.got.clear();
        app().prefs.prefsDeleteAfterProcessing = true;
        ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
        prepare(driver);
        const QString watched = dir.filePath(QStringLiteral("watch-%1").arg(n));
        QDir().mkpath(watched);
        app().prefs.prefsIqMonitorDirectory = watched;
        ASSERT_TRUE(driver.StartMonitoring());
        const QString path = QDir(watched).filePath(QString::fromLatin1(c.name));
        QProcess writer;
        writer.start("sh", {"-c",
                            "exec 3>>\"$1\"; head -c \"$3\" \"$2\" >&3; read x; tail -c +\"$4\" \"$2\" >&3; "
                            "[ -s \"$5\" ] && dd if=\"$5\" of=\"$1\" conv=notrunc status=none",
                            "sh", path, copied, QString::number(part), QString::number(part + 1), headerFile});
        ASSERT_TRUE(writer.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() == part; }, 10000));
        for (int i = 0; i < 12; ++i) monitorLook(driver);  // four times the file-watch delay and more
        EXPECT_TRUE(driver.queue.empty());
        EXPECT_TRUE(view.monitorLabels.last().startsWith("New file still being written by sh (process "))
            << view.monitorLabels.last().toStdString();
        writer.write("go\n");
        writer.closeWriteChannel();
        ASSERT_TRUE(writer.waitForFinished(10000));
        ASSERT_EQ(QFileInfo(path).size(), whole);
        for (int i = 0; i < 10 && driver.queue.empty(); ++i) monitorLook(driver);
        ASSERT_EQ(driver.queue.size(), 1u) << view.debug.join("\n").toStdString();
        runQueue(driver);
        for (const acarsgen::Burst& b : bursts) {
            int seen = 0;
            for (const auto& got : sink.got)
                if (std::get<0>(got).contains(QString::fromStdString(b.text.substr(0, 20)))) ++seen;
            EXPECT_EQ(seen, 1) << b.label << " " << b.text;
        }
        EXPECT_EQ(view.debug.filter("Deleted file").size(), 1) << view.debug.join("\n").toStdString();
    }
    app().prefs.prefsDeleteAfterProcessing = false;
}

}  // namespace
