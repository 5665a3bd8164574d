// A generator recording decoded by the real library, retrieved by the
// processing driver and processed here: every message sent is logged once with
// its recording time, tail, label, flight and frequency, and the statistics
// agree with what was sent.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "AcarsGenerator.h"
#include "pipeline/DecoderLibrary.h"
#include "Fakes.h"
#include "aircraft/AircraftTable.h"
#include "core/App.h"
#include "core/PrefsFile.h"
#include "core/Prompt.h"
#include "graphs/GTSeries.h"
#include "messages/MessageAdapters.h"
#include "messages/MessageProcessor.h"
#include "messages/NewLogsThread.h"
#include "pipeline/ProcessingDriver.h"

namespace {

struct QuietView : IPipelineView {
    QStringList tabs;
    QStringList debug;
    int numberDecoderTabs() const override { return int(tabs.size()); }
    QString tabFrequencyText(int tab) const override { return tabs.value(tab); }
    void setTabStatus(int, const QString&) override {}
    void setCombinedStatus(const QString&) override {}
    void setProgressText(const QString&) override {}
    void setDecoderCountText(const QString&) override {}
    void setMonitorStatus(const QString&) override {}
    void setWindowTitle(const QString&) override {}
    void appendDebugLine(const QString& l) override { debug << l; }
    void appendFateLine(const QString& l) override { debug << l; }
    void trimTextAreas(int) override {}
    void showWaitingText() override {}
    void refreshQueueWindow() override {}
};

struct ForwardSink : IMessageSink {
    IMessageSink* to = nullptr;
    void ProcessDecodeText(const QString& m, int d, int t) override { to->ProcessDecodeText(m, d, t); }
};

QString registrationOf(const std::string& address) {
    QString r = QString::fromStdString(address);
    r.remove(QLatin1Char('.'));
    r.remove(QLatin1Char('-'));
    return r;
}

// The flight a downlink carries: after the 4-character message number, up to a
// blank, at most 6 characters. Uplinks and empty texts carry none.
QString expectedFlight(const acarsgen::Burst& b) {
    if (!b.isDownlink() || b.text.size() < 5 || b.text[4] == ' ') return QString();
    const QString rest = QString::fromStdString(b.text.substr(4));
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    return rest.left(blank < 0 ? 6 : std::min<qsizetype>(6, blank));
}

TEST(EndToEnd, GeneratorRecordingThroughLibraryDriverAndProcessing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The recording: two channels, a few messages each, clean signal.
    acarsgen::TrafficSpec traffic;
    traffic.channelsMHz = {131.550, 131.725};
    traffic.messagesPerChannel = 5;
    traffic.maxTextLength = 60;
    traffic.seed = 7;
    const std::vector<acarsgen::Burst> bursts = acarsgen::makeTraffic(traffic);
    acarsgen::RecordingSpec spec;
    spec.centreHz = 131'637'500.0;
    spec.sampleRate = 500'000.0;
    spec.container = acarsgen::Container::Wav;
    spec.seed = 3;
    const QString recording = dir.filePath(QStringLiteral("rec.wav"));
    std::string error;
    acarsgen::RecordingStats stats;
    ASSERT_TRUE(acarsgen::writeRecording(recording.toStdString(), spec, bursts, &error, &stats)) << error;

    // The aircraft table knows the first plane.
    const QString knownReg = registrationOf(bursts.front().address);
    const QString csv = dir.filePath(QStringLiteral("aircraftDatabase.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\"icao24\",\"registration\",\"heading\"\n");
        QStringList fields(22);
        fields[0] = QStringLiteral("abc123");
        fields[1] = knownReg;
        fields[3] = QStringLiteral("Boeing");
        fields[4] = QStringLiteral("737-800");
        fields[5] = QStringLiteral("B738");
        fields[9] = QStringLiteral("Acme Air");
        fields[21] = QStringLiteral("CFM56");
        f.write(('"' + fields.join(QStringLiteral("\",\"")) + QStringLiteral("\"\n")).toUtf8());
    }
    AircraftTable table;
    ASSERT_TRUE(table.loadFile(csv));
    table.waitForLoad();

    App a;
    prefsfile::setDefaults(a.prefs);
    a.prefs.dataFeedDelay = 0;
    auto library = std::make_unique<DecoderLibrary>(QStringLiteral(QORV_LIBRARY_PATH));
    ASSERT_TRUE(library->available()) << library->errorText().toStdString();
    a.services.setDecoderLibrary(std::move(library));
    auto prompt = std::make_unique<SavePrompt>();
    prompt->savePath = dir.filePath(QStringLiteral("decodes.txt"));
    const QString logPath = prompt->savePath;
    a.services.setPrompt(std::move(prompt));

    // A recording start fixed in time, so the stamps can be checked.
    const Date1904 start = Date1904::fromFields(2024, 5, 1, 10, 0, 0);
    const double seconds = double(stats.sampleCount) / spec.sampleRate;
    RecordingHeader header;
    header.CenterFreq = spec.centreHz;
    header.Bandwidth = 400'000;
    header.samples_per_sec = spec.sampleRate;
    header.bits_per_sample = acarsgen::bitsPerSample(spec.format);
    header.dataStartPositon = uint64_t(acarsgen::dataStartByte(spec.container));
    header.data_len = stats.byteCount - header.dataStartPositon;
    header.dt1 = start;
    header.dt2 = Date1904::fromTotalSeconds(start.totalSeconds() + std::ceil(seconds));
    header.startTimestamp = uint64_t(start.unixSeconds());
    header.endTimestamp = uint32_t(header.dt2->unixSeconds());
    header.numberSeconds = int64_t(std::ceil(seconds));

    QuietView view;
    view.tabs = {QStringLiteral("131.550"), QStringLiteral("131.725")};
    ForwardSink sink;
    ProcessingDriver driver(app().prefs, app().stats, app().services, app().wavType, view, sink);
    driver.setRecordingReader([&](const QString&, bool) { return header; });
    FakeDisplay display;
    DriverProcessingState state(driver);
    AircraftTableLookup aircraft(table);
    MessageProcessor processor(a.prefs, a.stats, a.services, a.KioskWindowIsOpen, display, state, aircraft);
    sink.to = &processor;

    processor.log()._FileStartLogging_Action();
    ASSERT_TRUE(processor.log().fileOpen());
    driver.SetDemodParams();
    ASSERT_TRUE(driver.AddIqFile(recording, true));

    bool started = false;
    for (int i = 0; i < 3000; ++i) {  // at most a minute
        driver.tick();
        started = started || driver.haveStartedProcessingFile;
        if (started && !driver.haveStartedProcessingFile && driver.queue.iqFilesToOpen.empty()) break;
        QThread::msleep(20);
    }
    ASSERT_TRUE(started);
    ASSERT_FALSE(driver.haveStartedProcessingFile) << "the recording did not finish";
    driver.tick();  // anything left to read
    driver.handOnAllDecoded();  // and whatever still waits for its share of a tick

    std::vector<LogClass> entries;
    {
        // What the worker will apply, in order; the worker then applies copies.
        std::vector<LogClass> queued;
        while (auto e = a.stats.toLog.takeHead()) queued.push_back(*e);
        for (const LogClass& e : queued) a.stats.toLog.append(e);
        entries = queued;
    }
    NewLogsThread worker(a.stats);
    while (worker.CheckForNewEntry()) {
    }

    // Each message once, matched to the burst that sent it.
    ASSERT_EQ(entries.size(), bursts.size());
    std::map<QString, int> perPlane, perFlight, perLabel, perModel;
    std::map<int64_t, int> perFrequency;
    QByteArray expectedLog;
    for (const acarsgen::Burst& b : bursts) {
        const QString address = QString::fromStdString(b.address);
        const QString label = QString::fromStdString(b.label);
        const int64_t kHz = std::llround(b.channelMHz * 1000);
        const QString body = QStringLiteral("\n") + QString(b.isDownlink() ? 0 : 10, QLatin1Char(' ')) +
                             QString::fromStdString(b.text);
        int matches = 0;
        for (const LogClass& e : entries) {
            if (!e.msg.startsWith(address + QStringLiteral("  ") + label) || e.frequencykHz != kHz) continue;
            if (!e.msg.contains(body + (b.text.empty() && b.isDownlink() ? QString(10, QLatin1Char(' ')) : QString()) +
                                QLatin1Char('\r')))
                continue;
            ++matches;
            SCOPED_TRACE(e.msg.toStdString());
            EXPECT_EQ(e.plane, address);
            EXPECT_EQ(e.flight, expectedFlight(b));
            const QString freq = kHz == 131550 ? QStringLiteral("131.550") : QStringLiteral("131.725");
            EXPECT_TRUE(e.msg.contains(QStringLiteral(" (") + freq + QStringLiteral(")\r")));
            // Stamped with its own recording time, which the queued record carries too.
            const double offset = e.dt.totalSeconds() - start.totalSeconds();
            EXPECT_GE(offset, std::floor(b.timeSec) - 1);
            EXPECT_LE(offset, std::ceil(b.timeSec + acarsgen::burstDurationSec(b)) + 1);
            EXPECT_TRUE(e.msg.contains(QLatin1Char('[') + e.dt.sqlDateTime() + QLatin1Char(']')));
            const bool known = registrationOf(b.address) == knownReg;
            if (known) { EXPECT_TRUE(e.msg.contains(QStringLiteral("[Boeing 737-800 B738 Acme Air CFM56]"))); }
            ++perPlane[address];
            ++perFlight[e.flight];
            ++perLabel[label];
            ++perFrequency[kHz];
            ++perModel[known ? QStringLiteral("Boeing 737-800 B738") : QStringLiteral("Unknown")];
        }
        EXPECT_EQ(matches, 1) << b.address << " " << b.label << " " << b.text;
    }
    for (const LogClass& e : entries) expectedLog += e.msg.toUtf8();
    processor.log().close();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), expectedLog);

    // The statistics agree with what was sent.
    const SummaryStore& s = a.stats.store;
    for (const auto& [plane, n] : perPlane) EXPECT_EQ(s.numberMessagesDictionary.get(plane), n) << plane.toStdString();
    for (const auto& [flight, n] : perFlight)
        EXPECT_EQ(s.numberMessagesFlightsDictionary.get(flight), n) << flight.toStdString();
    for (const auto& [label, n] : perLabel) EXPECT_EQ(s.sortedMessagesDictionary.get(label).size(), n) << label.toStdString();
    for (const auto& [kHz, n] : perFrequency) EXPECT_EQ(s.messagesForFrequencyDict.value(kHz).size(), n) << kHz;
    for (const auto& [model, n] : perModel) {
        int64_t sum = 0;
        for (const ModelPlaneCount& p : s.messagesForPlaneModelDictionary.get(model)) sum += p.Right;
        EXPECT_EQ(sum, n) << model.toStdString();
    }
    // Every message counted once for all channels: closed minutes plus the open one.
    ASSERT_FALSE(a.stats.timesReceived.empty());
    double counted = double(a.stats.timesReceived[0].messagesThisMinute);
    for (const auto& p : a.stats.timesReceived[0].timesReceivedSeries->myDataPoints) counted += p->YValue();
    EXPECT_EQ(counted, double(bursts.size()));
}

// A decoding library that hands each decoder the texts queued for it at its next read.
class ScriptedLibrary : public FakeLibrary {
public:
    int64_t second = 0;
    std::map<int64_t, QByteArray> next;
    int64_t SetTessareneAcarsDecoders(double* block, double, double, double) override {
        block[0] = 131.550;
        block[1] = 131.725;
        return 2;
    }
    int64_t TessareneAcarsGetStatus(int64_t) override { return second; }
    int64_t GetDataFeedTaskStatus() override { return 0; }
    int64_t ReadAcarsDecodeText(char* buffer, int32_t maxBytes, int64_t decoder) override {
        const QByteArray b = next[decoder];
        next[decoder].clear();
        const int64_t n = std::min<int64_t>(b.size(), maxBytes);
        std::memcpy(buffer, b.constData(), size_t(n));
        return n;
    }
};

// A scripted library, the driver with two tabs and message processing writing a
// decode log; every look at the driver's clock takes a millisecond, so a share
// of 4 ms hands on about four messages.
class QueuedMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prefsfile::setDefaults(a.prefs);
        auto library = std::make_unique<ScriptedLibrary>();
        lib = library.get();
        a.services.setDecoderLibrary(std::move(library));
        auto prompt = std::make_unique<SavePrompt>();
        prompt->savePath = dir.filePath(QStringLiteral("decodes.txt"));
        logPath = prompt->savePath;
        a.services.setPrompt(std::move(prompt));
        driver.setSteadyClock([this] { return now += std::chrono::milliseconds(1); });
        sink.to = &processor;
        processor.log()._FileStartLogging_Action();
        ASSERT_TRUE(processor.log().fileOpen());
        driver.planDecoders(131.6e6, 2e6, 400e3);
        ASSERT_EQ(driver.numberActiveDecoders, 2);
    }
    QString readLog() {
        processor.log().close();
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QTemporaryDir dir;
    App a;
    ScriptedLibrary* lib = nullptr;
    QString logPath;
    QuietView view = [] {
        QuietView v;
        v.tabs = {QStringLiteral("131.550"), QStringLiteral("131.725")};
        return v;
    }();
    ForwardSink sink;
    ProcessingDriver driver{app().prefs, app().stats, app().services, app().wavType, view, sink};
    std::chrono::steady_clock::time_point now{};
    FakeDisplay display;
    DriverProcessingState state{driver};
    FakeAircraft aircraft;
    MessageProcessor processor{a.prefs, a.stats, a.services, a.KioskWindowIsOpen, display, state, aircraft};
};

// One tick reads far more messages than its share handles: the rest follow over
// the next turns, every one logged once and in the order read, stamped with the
// recording time it was read at and counted in the minute it was read in.
TEST_F(QueuedMessages, MessagesBeyondOneTicksShareFollowInOrder) {
    const double start = 60.0 * 50000000;  // a minute's start, seconds since 1904
    driver.fileStartTimestamp = start;
    auto texts = [](int decoder, int from, int count) {
        QByteArray b;
        for (int i = from; i < from + count; ++i)
            b += QStringLiteral(".N%1D%2  H1[]\rbody %1 of %2\x01").arg(i, 3, 10, QLatin1Char('0')).arg(decoder).toLatin1();
        return b;
    };
    lib->second = 10;
    lib->next[0] = texts(0, 0, 60);
    lib->next[1] = texts(1, 0, 40);
    driver.tick();
    const size_t afterOneTick = a.stats.toLog.size();
    EXPECT_GT(afterOneTick, 0u);
    EXPECT_LT(afterOneTick, 20u);
    EXPECT_TRUE(driver.decodedWaiting());

    // A tick in the next minute, then one that brings three more; turns between ticks carry on.
    lib->second = 70;
    driver.tick();
    lib->second = 75;
    lib->next[0] = texts(0, 60, 3);
    driver.tick();
    for (int turn = 0; turn < 100 && driver.decodedWaiting(); ++turn) driver.decodedTurn();
    EXPECT_FALSE(driver.decodedWaiting());

    QStringList expected;
    auto expect = [&](int decoder, int from, int count, double second) {
        const QString stamp = QString::number(qlonglong(start + second - double(Date1904::kUnixEpochOffset)));
        for (int i = from; i < from + count; ++i)
            expected << QStringLiteral(".N%1D%2  H1[%3] (%4)\rbody %1 of %2\r")
                            .arg(i, 3, 10, QLatin1Char('0'))
                            .arg(decoder)
                            .arg(stamp, decoder == 0 ? QStringLiteral("131.550") : QStringLiteral("131.725"));
    };
    expect(0, 0, 60, 10);
    expect(1, 0, 40, 10);
    expect(0, 60, 3, 75);
    EXPECT_EQ(readLog(), expected.join(QString()));
    EXPECT_EQ(a.stats.toLog.size(), 103u);

    // The hundred read in the first minute count there, though most were handled in the second.
    ASSERT_FALSE(a.stats.timesReceived.empty());
    const TimesReceivedClass& all = a.stats.timesReceived[0];
    ASSERT_EQ(all.timesReceivedSeries->myDataPoints.size(), 1u);
    EXPECT_DOUBLE_EQ(all.timesReceivedSeries->myDataPoints[0]->XValue(), start);
    EXPECT_DOUBLE_EQ(all.timesReceivedSeries->myDataPoints[0]->YValue(), 100);
    EXPECT_EQ(all.messagesThisMinute, 3);
}


// Each message counts in the minute of its own recording time, on every channel,
// whatever the tick that reads it: three recordings named for S, S + 2 and S + 5
// minutes, with a tick that crosses a minute on both decoders, and a later one
// dated back among minutes already closed.
TEST_F(QueuedMessages, EachMessageCountsInTheMinuteOfItsOwnRecordingTime) {
    const double S = 60.0 * 50000000;  // a minute's start, seconds since 1904
    auto texts = [](int decoder, std::initializer_list<int> offsets) {
        QByteArray b;
        for (int offset : offsets)
            b += QStringLiteral(".N%1D%2  H1[%1]\rbody\x01").arg(offset).arg(decoder).toLatin1();
        return b;
    };
    struct Tick {
        double start;
        int64_t second;
        std::initializer_list<int> decoder0, decoder1;
    };
    const Tick ticks[] = {
        {S, 30, {5, 10, 25}, {20}},
        {S, 65, {40, 59, 61}, {58, 62, 64}},  // crosses into S + 60 on both decoders
        {S + 120, 10, {2, 8}, {5}},           // the first tick of a recording two minutes on
        {S + 300, 30, {1, 29}, {10}},
        {S + 300, 70, {}, {}},                // closes S + 300
        {S + 60, 140, {30}, {70, 130}},       // dated back: S + 60, S + 120 and S + 180 (jumped over)
    };
    for (const Tick& t : ticks) {
        driver.fileStartTimestamp = t.start;
        lib->second = t.second;
        lib->next[0] = texts(0, t.decoder0);
        lib->next[1] = texts(1, t.decoder1);
        driver.tick();
    }
    driver.handOnAllDecoded();

    using Points = std::vector<std::pair<double, double>>;
    auto points = [](const TimesReceivedClass& c) {
        Points p;
        for (const auto& point : c.timesReceivedSeries->myDataPoints) p.emplace_back(point->XValue(), point->YValue());
        return p;
    };
    ASSERT_EQ(a.stats.timesReceived.size(), 3u);
    EXPECT_EQ(a.stats.timesReceived[0].frequency, 0);
    EXPECT_EQ(points(a.stats.timesReceived[0]),
              (Points{{S, 7}, {S + 60, 4}, {S + 120, 4}, {S + 180, 1}, {S + 300, 3}}));
    EXPECT_EQ(a.stats.timesReceived[1].frequency, 131.55);
    EXPECT_EQ(points(a.stats.timesReceived[1]), (Points{{S, 5}, {S + 60, 2}, {S + 120, 2}, {S + 300, 2}}));
    EXPECT_EQ(a.stats.timesReceived[2].frequency, 131.725);
    EXPECT_EQ(points(a.stats.timesReceived[2]),
              (Points{{S, 2}, {S + 60, 2}, {S + 120, 2}, {S + 180, 1}, {S + 300, 1}}));
    for (const TimesReceivedClass& c : a.stats.timesReceived) EXPECT_EQ(c.messagesThisMinute, 0);
    EXPECT_DOUBLE_EQ(a.stats.timeStampForCurrentMinute, S + 360);
    EXPECT_EQ(a.stats.toLog.size(), 19u);
}

// Closing the window hands on what is still queued before the log closes: every
// message read from the library is logged, in order, however far behind it was.
TEST_F(QueuedMessages, MessagesStillQueuedAtCloseAreLogged) {
    driver.fileStartTimestamp = 60.0 * 50000000;
    QByteArray b;
    for (int i = 0; i < 80; ++i) b += QStringLiteral(".N%1  H1[]\rbody %1\x01").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
    lib->second = 5;
    lib->next[0] = b;
    driver.tick();
    ASSERT_TRUE(driver.decodedWaiting());
    EXPECT_LT(a.stats.toLog.size(), 80u);

    EXPECT_EQ(a.stats.toLog.size() + driver.handOnAllDecoded(), 80u);
    EXPECT_FALSE(driver.decodedWaiting());
    const QString text = readLog();
    EXPECT_EQ(text.count(QStringLiteral("\rbody ")), 80);
    EXPECT_LT(text.indexOf(QStringLiteral("body 078")), text.indexOf(QStringLiteral("body 079")));
    EXPECT_EQ(a.stats.toLog.size(), 80u);
}

}  // namespace
