#pragma once
// Scripted stand-ins for the main window, message processing, the decoding
// library, the prompt and the recording readers.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "core/Prompt.h"
#include "core/IDecoderLibrary.h"
#include "pipeline/PipelineInterfaces.h"
#include "pipeline/RecordingHeader.h"
#include "tests/support/QStringPrint.h"

struct FakeView : IPipelineView {
    // One tab, on a channel inside goodHeader()'s band: a recording then decodes.
    QStringList tabFrequencies = {"131.550"};
    std::map<int, QString> tabStatus;
    QString combined = "-", progress = "-", decoderCount = "-", title;
    QStringList monitorLabels;  // every label set, in order
    QStringList debug;
    QStringList fates;  // the lines that went to standard error too (also in debug)
    int trims = 0, queueRefreshes = 0, shows = 0;

    int numberDecoderTabs() const override { return int(tabFrequencies.size()); }
    QString tabFrequencyText(int tab) const override { return tabFrequencies.value(tab); }
    void setTabStatus(int tab, const QString& t) override { tabStatus[tab] = t; }
    void setCombinedStatus(const QString& t) override { combined = t; }
    void setProgressText(const QString& t) override { progress = t; }
    void setDecoderCountText(const QString& t) override { decoderCount = t; }
    void setMonitorStatus(const QString& t) override { monitorLabels << t; }
    void setWindowTitle(const QString& t) override { title = t; }
    void appendDebugLine(const QString& l) override { debug << l; }
    void appendFateLine(const QString& l) override {
        debug << l;
        fates << l;
    }
    void trimTextAreas(int) override { ++trims; }
    void showWaitingText() override { ++shows; }
    void refreshQueueWindow() override { ++queueRefreshes; }
};

struct FakeSink : IMessageSink {
    std::vector<std::tuple<QString, int, int>> got;  // message, decoder, tab
    void ProcessDecodeText(const QString& m, int d, int t) override { got.emplace_back(m, d, t); }
};

class FakeLibrary : public IDecoderLibrary {
public:
    // Script
    int64_t statusSeconds = 0;
    int64_t feedStatus = 1;                 // > 0 idle
    // What SetTessareneAcarsDecoders reports; left empty, the channels inside
    // the band are planned, as the library plans them.
    std::vector<double> decoderMHz;
    std::optional<int64_t> reportedCount;   // overrides decoderMHz.size()
    std::map<int64_t, std::deque<QByteArray>> text;  // per decoder, one entry per read
    std::optional<int64_t> readResult;      // overrides the count returned by a read of text
    std::map<int, int64_t> good, bad;

    // Record
    QStringList calls;
    std::vector<double> channelsHz;
    std::vector<std::pair<int64_t, int64_t>> parity;  // (flag, decoder)
    QByteArray startedPath;
    int64_t startedDataStart = -1, startedBits = -1;
    double startedCentre = 0, startedRate = 0;

    bool available() const override { return true; }
    void set_debug_build(int64_t) override { calls << "set_debug_build"; }
    void CreateTessareneAcarsStuff(const void*, int64_t n) override {
        calls << QStringLiteral("CreateTessareneAcarsStuff %1").arg(n);
    }
    void SetTessareneAcarsDemodParams(int32_t on, int32_t hang, double w, double t, double g, double s,
                                      double d) override {
        calls << QStringLiteral("Demod %1 %2 %3 %4 %5 %6 %7").arg(on).arg(hang).arg(w).arg(t).arg(g).arg(s).arg(d);
    }
    void SetQACARSDelayTime(int64_t ms) override { calls << QStringLiteral("Delay %1").arg(ms); }
    void SetTessareneAcarsFrequencies(int64_t n, const double* hz) override {
        calls << QStringLiteral("Frequencies %1").arg(n);
        channelsHz.assign(hz, hz + n);
    }
    int64_t SetTessareneAcarsDecoders(double* block, double centre, double, double bandwidth) override {
        calls << "Decoders";
        std::vector<double> planned = decoderMHz;
        if (planned.empty() && !reportedCount)
            for (const double hz : channelsHz)
                if (hz != 0 && std::fabs(std::round(hz - centre)) <= bandwidth / 2) planned.push_back(hz / 1e6);
        for (size_t i = 0; i < planned.size() && i < 101; ++i) block[i] = planned[i];
        return reportedCount ? *reportedCount : int64_t(planned.size());
    }
    void SetAcarsParity(int64_t flag, int64_t decoder) override { parity.emplace_back(flag, decoder); }
    void SetAcarsDataEnd(int64_t end) override { calls << QStringLiteral("DataEnd %1").arg(end); }
    void ProcessAcarsIqFile(const char* path, int64_t start, int64_t bits, double c, double r) override {
        calls << "ProcessAcarsIqFile";
        startedPath = path;
        startedDataStart = start;
        startedBits = bits;
        startedCentre = c;
        startedRate = r;
        feedStatus = 0;  // busy until the test says otherwise
    }
    int64_t TessareneAcarsGetStatus(int64_t) override { return statusSeconds; }
    int64_t GetDataFeedTaskStatus() override { return feedStatus; }
    int64_t ReadAcarsDecodeText(char* buffer, int32_t maxBytes, int64_t decoder) override {
        auto& q = text[decoder];
        if (q.empty()) return 0;
        QByteArray b = q.front();
        q.pop_front();
        const int64_t n = std::min<int64_t>(b.size(), maxBytes);
        std::memcpy(buffer, b.constData(), size_t(n));
        return readResult.value_or(n);
    }
    int64_t GetAcarsGoodPackets(int32_t d) override { return good[d]; }
    int64_t GetAcarsBadPackets(int32_t d) override { return bad[d]; }
    void ResetAcarsGoodBadPackets(int32_t d) override {
        calls << QStringLiteral("Reset %1").arg(d);
        good[d] = 0;
        bad[d] = 0;
    }
    void TSRN_ACARS_DisplayTime(int64_t, char* t) override { t[0] = 0; }
    void AbortDataFeedTask(int64_t) override {
        calls << "Abort";
        feedStatus = 1;
    }
    void QuitTessareneAcarsStuff() override {}
};

class FakePrompt : public IPrompt {
public:
    QStringList messages;
    QStringList chosen;  // what openFiles answers
    QString lastTitle, lastFilter;
    void message(const QString& t) override { messages << t; }
    int ask(const QString&, const QStringList&, int c) override { return c; }
    QStringList openFiles(const QString& title, const QString&, const QString& filter) override {
        lastTitle = title;
        lastFilter = filter;
        return chosen;
    }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&) override { return {}; }
    bool pickColour(const QString&, QColor&) override { return false; }
};

// Headers by path; a path in `failing` throws an I/O error, an unknown path
// gives an unrecognised (empty) header. Loud reads of unknown paths count as
// the reader's message box.
struct FakeReader {
    std::map<QString, RecordingHeader> headers;
    std::set<QString> failing;
    std::set<QString> silent;  // unrecognised without a message
    int loudRejections = 0, reads = 0;
    RecordingHeader operator()(const QString& path, bool quiet) {
        ++reads;
        if (failing.count(path)) throw RecordingIoError(5, QStringLiteral("Permission denied"));
        auto it = headers.find(path);
        if (it == headers.end()) {
            RecordingHeader unknown;
            if (silent.count(path)) return unknown;
            if (quiet)
                unknown.readerMessages << QStringLiteral("No RIFF Field");
            else
                ++loudRejections;
            return unknown;
        }
        return it->second;
    }
};

// A header that passes every check: 130.45 MHz, 2.4 MHz wide, 2.4 Msps, 16 bits,
// `seconds` long from the given start (seconds since 1970).
inline RecordingHeader goodHeader(uint64_t start = 1700000000, int64_t seconds = 600) {
    RecordingHeader h;
    h.CenterFreq = 130450000;
    h.Bandwidth = 2400000;
    h.samples_per_sec = 2400000;
    h.bits_per_sample = 16;
    h.data_len = 1000000;
    h.dataStartPositon = 44;
    h.dt1 = Date1904::fromUnixSeconds(double(start));
    h.dt2 = Date1904::fromUnixSeconds(double(start + uint64_t(seconds)));
    h.startTimestamp = start;
    h.endTimestamp = uint32_t(start + uint64_t(seconds));
    h.numberSeconds = seconds;
    return h;
}

// The first 44 bytes of a canonical 16-bit stereo WAV file whose header states
// a whole length of `total` bytes.
inline QByteArray wavHead(uint32_t total) {
    QByteArray h("RIFF____WAVEfmt \x10\0\0\0\x01\0\x02\0\x80\xbb\0\0\0\xee\x02\0\x04\0\x10\0data____", 44);
    for (int i = 0; i < 4; ++i) {
        h[4 + i] = char(((total - 8) >> (8 * i)) & 0xff);
        h[40 + i] = char(((total - 44) >> (8 * i)) & 0xff);
    }
    return h;
}

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "core/App.h"
#include "pipeline/ProcessingDriver.h"
#include "tests/support/KeptAppState.h"

// One step of the watched folder: the look is asked for, and what it found has
// come back to the main thread.
inline void monitorLook(ProcessingDriver& driver) {
    driver.monitorTick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.monitor.idle(); }, 30000)) << "the look did not come back";
}

// The clock a deletion's waits go by in tests: each wait moves it on at once,
// unless the test holds the next one, to act while the deletion waits.
struct DeletionClock {
    std::mutex m;
    std::condition_variable cv;
    std::chrono::milliseconds waited{0};  // guarded by m
    bool holding = false;                 // guarded by m
    bool held = false;                    // a wait is held now; guarded by m

    // On the deleter's thread.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> lock(m);
        if (holding) {
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return !holding; });
            held = false;
        }
        waited += d;
        return true;
    }
    // The next wait stays until release().
    void holdNext() {
        const std::lock_guard<std::mutex> lock(m);
        holding = true;
    }
    // Until a wait is held; false when none came.
    bool untilHeld() {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return held; });
    }
    void release() {
        const std::lock_guard<std::mutex> lock(m);
        holding = false;
        cv.notify_all();
    }
    std::chrono::milliseconds total() {
        const std::lock_guard<std::mutex> lock(m);
        return waited;
    }
};

// A driver wired to fakes, with a temporary folder for recordings.
struct PipelineFixture : ::testing::Test {
    FakeView view;
    FakeSink sink;
    FakeReader reader;
    DeletionClock deletionClock;
    FakeLibrary* lib = nullptr;
    FakePrompt* prompt = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<ProcessingDriver> driver;
    QStringList& standardError = view.fates;  // what the driver wrote there
    QDateTime now = QDateTime(QDate(2024, 3, 12), QTime(10, 0, 0));

    std::optional<KeptAppState> keptApp;

    void SetUp() override {
        if (!keptApp) keptApp.emplace(app());
        auto l = std::make_unique<FakeLibrary>();
        lib = l.get();
        app().services.setDecoderLibrary(std::move(l));
        auto p = std::make_unique<FakePrompt>();
        prompt = p.get();
        keptApp->setPrompt(std::move(p));
        app().prefs.prefsDeleteAfterProcessing = false;
        app().prefs.prefsSuppressParityErrors = false;
        app().prefs.dataFeedDelay = 100;
        app().prefs.prefsFileWaitTime = 3;
        app().prefs.prefsIqMonitorDirectory.clear();
        app().stats.timesReceived.clear();
        driver = std::make_unique<ProcessingDriver>(app().prefs, app().stats, app().services, app().wavType, view, sink);
        driver->setRecordingReader([this](const QString& path, bool q) { return reader(path, q); });
        driver->setClock([this] { return now; });
        driver->setDeletionPause([this](std::chrono::milliseconds d) { return deletionClock.pause(d); });
        // Decoded messages are handed on in shares of a few milliseconds a turn; a clock
        // that stands still hands them all on in one tick however loaded the machine.
        driver->setSteadyClock([] { return std::chrono::steady_clock::time_point{}; });
        standardError.clear();
    }
    // Has the deletions asked for end and their lines written.
    void finishDeletions() { ASSERT_TRUE(driver->finishDeletions(std::chrono::seconds(60))); }
    // Queues `path` and has it decoded to its end: started by a tick, finished by
    // the library after `meanwhile`, ended by the next tick, and deleted when so set.
    void decodeToItsEnd(const QString& path, const std::function<void()>& meanwhile = {}) {
        driver->queue.append(path, 1, "");
        driver->tick();
        ASSERT_TRUE(driver->haveStartedProcessingFile);
        if (meanwhile) meanwhile();
        lib->feedStatus = 1;
        driver->tick();
        finishDeletions();
    }
    void TearDown() override {
        deletionClock.release();
        driver.reset();
        keptApp.reset();
    }

    // Creates a file of the given size in the temporary folder and returns its path.
    QString makeFile(const QString& name, qint64 bytes = 1000) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return path;
    }
    // A recording file with a good header.
    QString recording(const QString& name, uint64_t start = 1700000000, int64_t seconds = 600) {
        const QString path = makeFile(name);
        reader.headers[path] = goodHeader(start, seconds);
        return path;
    }
};
