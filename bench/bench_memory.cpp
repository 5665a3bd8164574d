// Memory per decoded message: what the program keeps of each message it shows,
// logs and counts, and the time it spends on one.
//
// The main window is opened offscreen with 8 decoder tabs on 8 channels, a
// decode log open and the statistics worker running, as in the program. A
// stand-in decoding library hands the processing tick made-up messages (a busy
// airport's traffic: downlinks and uplinks, texts up to 220 characters on several
// lines, a pool of planes that change flight numbers, common labels), one minute
// of recording time per tick, so that the per-minute counters close a point a
// minute as they would in a real day. Everything after the library is the
// program's own: the tick, message processing, the text areas and their trim, the
// decode log, the statistics store, the per-minute series (and with
// --all-windows the lists, message types, per-minute graph, kiosk and three
// messages windows).
//
// Printed: the growth of the process's resident memory (/proc/self/statm) and of
// the heap in use (mallinfo2) over the measured messages, per message; the part
// the statistics store gave back when cleared; the wall and main-thread CPU time
// per message. A warm-up of messages first fills the text areas to their bound,
// so that what they hold (the same whatever the number of messages) is not
// counted per message.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchOptions.h"
#include "BenchSupport.h"
#include "BenchWindows.h"
#include "TimedEvents.h"
#include "core/App.h"
#include "core/NullDecoderLibrary.h"
#include "core/PrefsFile.h"
#include "decoderlib/qorvlib.h"
#include "messages/NewLogsThread.h"
#include "ui/main/AppMenuHandlers.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/TabPanel.h"
#include "ui/main/Window1.h"
#include "ui/placement/WindowPlacement.h"

namespace {

const char* const kIntro = "bench_memory: resident memory and time per decoded message\n";

constexpr int kTabs = 8;
constexpr double kChannelsMHz[kTabs] = {131.125, 131.450, 131.475, 131.525, 131.550, 131.725, 131.825, 131.850};

// Stands in for the decoding library: a recording being decoded, whose decoders
// deliver the texts the bench puts in their buffers.
class FeedLibrary final : public NullDecoderLibrary {
public:
    int64_t second = 0;  // of the recording decoded so far
    std::vector<std::string> waiting = std::vector<std::string>(kTabs);

    bool available() const override { return true; }
    void SetTessareneAcarsFrequencies(int64_t count, const double* hz) override {
        channels_.assign(hz, hz + std::max<int64_t>(0, count));
    }
    int64_t SetTessareneAcarsDecoders(double* mhz, double, double, double) override {
        for (size_t i = 0; i < channels_.size(); ++i) mhz[i] = channels_[i] / 1e6;
        return int64_t(channels_.size());
    }
    int64_t TessareneAcarsGetStatus(int64_t) override { return second; }
    int64_t GetDataFeedTaskStatus() override { return 0; }  // busy: the recording goes on
    int64_t ReadAcarsDecodeText(char* buffer, int32_t maxBytes, int64_t decoder) override {
        if (decoder < 0 || size_t(decoder) >= waiting.size()) return 0;
        std::string& text = waiting[size_t(decoder)];
        // Whole messages only, as many as fit.
        size_t n = 0;
        for (size_t end = text.find(char(QORV_MESSAGE_SEPARATOR)); end != std::string::npos && end < size_t(maxBytes);
             end = text.find(char(QORV_MESSAGE_SEPARATOR), end + 1))
            n = end + 1;
        std::copy(text.begin(), text.begin() + ptrdiff_t(n), buffer);
        text.erase(0, n);
        ++good_;
        return int64_t(n);
    }
    int64_t GetAcarsGoodPackets(int32_t) override { return good_; }
    void TSRN_ACARS_DisplayTime(int64_t secondsSince1970, char* text) override {
        const time_t t = time_t(secondsSince1970);
        tm parts{};
        gmtime_r(&t, &parts);
        std::snprintf(text, QORV_TIME_TEXT_BYTES, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    }

private:
    std::vector<double> channels_;
    int64_t good_ = 0;
};

// Made-up traffic with the shape of a real feed.
class Traffic {
public:
    explicit Traffic(int planes) {
        static const char* const airlines[] = {"UA", "DL", "AA", "BA", "LH", "AF", "KL", "WN", "AC", "EK"};
        for (int i = 0; i < planes; ++i) {
            std::string reg = i % 3 ? ".N" + std::to_string(10000 + i * 7 % 90000) : "D-A" + letters(i, 3) + ".";
            reg.resize(7, '.');
            planes_.push_back({reg, std::string(airlines[i % 10]), 0, 0});
        }
    }

    // One message as the library delivers it, `offset` seconds into the recording.
    std::string next(int64_t offset) {
        static const char* const labels[] = {"H1", "_d", "SA", "Q0", "5Z", "10", "80", "15", "16", "44", "B9", "RA",
                                             "C1", "2P", "4T", "5U", "AA", "BA", "Q2", "QQ", "12", "17", "1L", "20"};
        Plane& p = planes_[pick()];
        if (p.left-- <= 0) {  // a new leg: a new flight number
            p.left = int(rng_() % 40);
            p.flight = int(rng_() % 9000) + 100;  // shown in four digits: "UA0123"
        }
        const bool uplink = rng_() % 10 < 3;
        std::string m = p.reg + "  " + labels[rng_() % (sizeof labels / sizeof *labels)] + " Mode:2 Block:" +
                        (uplink ? char('A' + rng_() % 20) : char('0' + rng_() % 10)) + " Ack:! [" +
                        std::to_string(offset) + "]\r\n";
        char flight[8];
        std::snprintf(flight, sizeof flight, "%04d", p.flight % 10000);
        std::string text = uplink ? std::string(10, ' ') : std::string("M");
        if (!uplink) text.append(std::to_string(10 + rng_() % 90)).append("A").append(p.airline).append(flight);
        const size_t length = text.size() + rng_() % 221;
        while (text.size() < length) {
            const size_t line = 30 + rng_() % 40;
            for (size_t i = 0; i < line && text.size() < length; ++i) text += kChars[rng_() % (sizeof kChars - 1)];
            if (text.size() < length) text += "\r\n";
        }
        return m + text;
    }

private:
    struct Plane {
        std::string reg, airline;
        int flight = 0, left = 0;
    };
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 /-.,  ";
    static std::string letters(int i, int n) {
        std::string s;
        for (int k = 0; k < n; ++k, i /= 26) s += char('A' + i % 26);
        return s;
    }
    // A few planes are busy, most come by now and then.
    size_t pick() { return size_t(busy_(rng_) + int(rng_() % 97)) % planes_.size(); }
    std::mt19937 rng_{1};
    std::vector<Plane> planes_;
    std::geometric_distribution<int> busy_{0.002};
};

struct Memory {
    double residentMB = 0;  // resident set
    double heapMB = 0;      // in use by malloc, mapped blocks included
};

Memory memoryNow() {
    Memory m;
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    m.residentMB = double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
    const struct mallinfo2 mi = mallinfo2();
    m.heapMB = double(mi.uordblks + mi.hblkhd) / 1e6;
    return m;
}

struct Feed {
    App& app;
    Window1& window;
    FeedLibrary& library;
    Traffic traffic;
    double messagesPerMinute = 14;
    std::mt19937 rng{2};

    // One processing tick a minute of recording, with that minute's messages,
    // until `count` messages have gone through; then the worker is let finish.
    void run(int64_t count) {
        ProcessingDriver& driver = window.services().driver;
        std::poisson_distribution<int> perMinute(messagesPerMinute);
        for (int64_t sent = 0; sent < count;) {
            const int64_t minuteStart = library.second;
            library.second += 60;
            const int n = int(std::min<int64_t>(perMinute(rng), count - sent));
            std::vector<int64_t> offsets(static_cast<size_t>(n));
            for (auto& o : offsets) o = minuteStart + int64_t(rng() % 60);
            std::sort(offsets.begin(), offsets.end());
            for (int64_t o : offsets)
                library.waiting[rng() % kTabs] += traffic.next(o) + char(QORV_MESSAGE_SEPARATOR);
            sent += n;
            window.services().Timer1_Action();
            while (driver.decodedWaiting() || !window.displayBacklog().empty()) driver.decodedTurn();
            if (library.second % 600 == 0) QCoreApplication::processEvents();
        }
        while (!app.stats.toLog.isEmpty()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The worker has taken the last entry; wait until it is applied.
        { std::lock_guard<StoreMutex> g(app.stats.store.mutex); }
    }
};

// Lets the event loop run for a while: the lists' five-second rebuilds, layouts, repaints.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int64_t messages = 100000, warmup = 5000;
    double perDay = 20000;
    int planes = 3000;
    bool allWindows = false;
    long long messagesWanted = messages, warmupWanted = warmup;
    const bench::Options commandLine("bench_memory", kIntro,
        {{"--messages", &messagesWanted, "N", "messages measured (100000)"},
         {"--warmup", &warmupWanted, "N", "messages before the measurement (5000)"},
         {"--per-day", &perDay, "N", "messages a day of recording time (20000, a busy airport)"},
         {"--planes", &planes, "N", "planes in the traffic (3000)"},
         {"--all-windows", &allWindows, "", "also the five lists, message types, per-minute graph, kiosk\n"
                                            "and messages windows on the busiest label, a plane and a channel"}});
    if (const int exit = commandLine.parse(argc, argv); exit >= 0) return exit;
    messages = messagesWanted;
    warmup = warmupWanted;
    if (messages < 1 || warmup < 0 || !(perDay > 0) || planes < 1) {
        std::fprintf(stderr, "bench_memory: --messages, --per-day and --planes must be above 0\n");
        return 2;
    }
    // Nothing of the user's: preferences and data go to the test locations.
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::printf("machine: %s\n", bench::machineDescription().c_str());
    const Memory atStart = memoryNow();

    App theApp;
    prefsfile::setDefaults(theApp.prefs);
    QTemporaryDir scratch;
    auto prompt = std::make_unique<bench::SilentPrompt>();
    prompt->savePath = scratch.filePath(QStringLiteral("decode.log"));
    theApp.services.setPrompt(std::move(prompt));
    auto owned = std::make_unique<FeedLibrary>();
    FeedLibrary& library = *owned;
    theApp.services.setDecoderLibrary(std::move(owned));
    theApp.prefs.prefsNumDecoders = kTabs;
    theApp.prefs.prefsAutoScrollMessagesWindows = true;
    placement::setScreenProvider([] { return std::vector<QRect>{QRect(0, 0, 1600, 1000)}; });
    appmenu::install();
    NewLogsThread statisticsWorker(theApp.stats);
    statisticsWorker.start();

    Window1& w = Window1::instance();
    w.Timer1->stop();  // the bench runs the tick itself, once a minute of recording
    for (int k = 0; k < kTabs; ++k) w.TextFieldFrequency[size_t(k)]->setText(QString::number(kChannelsMHz[k], 'f', 3));
    w.TabPanel1->setValue(kTabs);  // the Combined page in view
    ProcessingDriver& driver = w.services().driver;
    driver.fileStartTimestamp = Date1904::nowUtc().totalSeconds();
    driver.planDecoders(131.5e6, 2e6, 2e6);
    DecodeLogger& log = w.services().processor.log();
    log._FileStartLogging_Action();
    if (!log.fileOpen()) {
        std::fprintf(stderr, "bench_memory: no decode log\n");
        return 1;
    }

    malloc_trim(0);
    const Memory opened = memoryNow();
    Feed feed{theApp, w, library, Traffic(planes)};
    feed.messagesPerMinute = perDay / 1440.0;
    feed.run(std::max<int64_t>(warmup, 1));  // the first messages open the channels' counters and graphs
    if (allWindows) bench::openEveryWindow(theApp, QStringLiteral("H1"), QStringLiteral(".N10007"), 131550);
    settle(allWindows ? 6000 : 500);
    malloc_trim(0);
    const Memory before = memoryNow();

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = bench::threadCpuMs();
    feed.run(messages);
    const double cpuMs = bench::threadCpuMs() - cpu0;
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    settle(allWindows ? 6000 : 500);
    malloc_trim(0);
    const Memory after = memoryNow();

    theApp.ClearTheSummaries();
    settle(allWindows ? 6000 : 500);
    malloc_trim(0);
    const Memory cleared = memoryNow();

    const double n = double(messages);
    const int64_t logged = log.numMsgWrittenToLogFile;
    std::printf("main window, %d tabs, decode log open%s; %lld messages after %lld of warm-up, %.0f a day of "
                "recording time, %d planes:\n",
                kTabs, allWindows ? ", all windows open" : "", static_cast<long long>(messages),
                static_cast<long long>(warmup), perDay, planes);
    std::printf("  resident memory: %.1f MB at the start, %.1f MB with the window open, %.1f MB after the warm-up"
                " (%.0f bytes a message)\n",
                atStart.residentMB, opened.residentMB, before.residentMB,
                (before.residentMB - opened.residentMB) * 1e6 / double(std::max<int64_t>(warmup, 1)));
    std::printf("  resident memory: %.1f MB after the measured messages: %.0f bytes a message\n", after.residentMB,
                (after.residentMB - before.residentMB) * 1e6 / n);
    std::printf("  heap in use: %.1f MB before, %.1f MB after: %.0f bytes a message\n", before.heapMB, after.heapMB,
                (after.heapMB - before.heapMB) * 1e6 / n);
    std::printf("  the statistics store gave back %.1f MB of heap when cleared (%.0f bytes a message of all %lld)\n",
                after.heapMB - cleared.heapMB, (after.heapMB - cleared.heapMB) * 1e6 / (n + double(warmup)),
                static_cast<long long>(messages + warmup));
    std::printf("  time: %.1f us a message (main-thread CPU %.1f us), %lld logged\n", wallMs * 1e3 / n,
                cpuMs * 1e3 / n, static_cast<long long>(logged));
    std::fflush(stdout);

    log.close();
    statisticsWorker.stop();
    delete Window1::existing();
    return 0;
}
