// The main window under a flood of decoded messages: how long the event loop
// goes without a turn, and what one message costs its text area.
//
// Step 1 appends message-sized runs to a decoder text area that is kept at a
// fixed length (1,000 and 40,000 characters) by the 40,000-character trim, and
// times append + trim per message; then one tick's flood (far more than the
// limit) is appended and trimmed at once.
// Step 2 opens the main window offscreen with 30 decoder tabs, one per channel,
// binds the real decoding library, queues a generated 30-channel 10 MS/s WAV
// recording (or several copies of it, decoded back to back at full speed) with
// the data-feed delay at 0 and lets the processing tick run it to the end, with
// a decode log open. A 1 ms timer records the longest interval between its
// firings: the longest time the main thread's event loop was held up. With
// --all-windows the five lists, the message types, the per-minute graph, the
// kiosk and messages windows on a busy label, plane and frequency are open too.
// Printed besides: the messages processed and logged (the difference is lost)
// and the main thread's CPU time per message.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AcarsGenerator.h"
#include "BenchOptions.h"
#include "BenchSupport.h"
#include "BenchWindows.h"
#include "TimedEvents.h"
#include "core/App.h"
#include "core/PrefsFile.h"
#include "core/Prompt.h"
#include "messages/NewLogsThread.h"
#include "ui/messages/RunTextArea.h"
#include "pipeline/DecoderLibrary.h"
#include "graphs/GTSeries.h"
#include "ui/graphs/RegisterGraphWindows.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/RegisterListWindows.h"
#include "ui/main/AppMenuHandlers.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/TabPanel.h"
#include "ui/main/Window1.h"
#include "ui/placement/WindowPlacement.h"
#include "ui/views/RegisterViews.h"

namespace {

const char* const kIntro = R"(Usage: bench_mainwindow [options]

Times appending and trimming decoded messages in a text area, then decodes a
generated 30-channel 10 MS/s recording through the main window (30 decoder tabs,
offscreen, data-feed delay 0) and reports the longest gap of the event loop.

)";

constexpr int kTabs = 30;
constexpr double kCentreMHz = 132.0;
constexpr double kRate = 10e6;
constexpr int kTrimChars = 40000;

double channelMHz(int k) { return 128.0 + 0.275 * k; }

// A message as the main window shows it: a first line with the aircraft and the
// frequency, the text cut into lines, two line ends after it.
StyledRun messageRun(int i) {
    QString text = QStringLiteral("2 .N%1AB  H1 Mode:2 Block:1 Ack:! [12:34:%2][Boeing 737 800 Test Airline 2] (131.550)\r")
                       .arg(i % 1000, 3, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'));
    for (int line = 0; line < 3; ++line)
        text += QStringLiteral("M%1AXY%2 POS N 4523.1 W 07312.8, 350, 1234, 0042, M45, 27010 %3\r")
                    .arg(i % 100)
                    .arg(line)
                    .arg(i);
    text += QStringLiteral("\n\n");
    return StyledRun{text, QStringLiteral("Courier"), 12, QColor(0, 0, 0), i % 7 == 0};
}

struct AreaFigures {
    // Microseconds per message.
    double append = 0, trim = 0, scroll = 0, events = 0;
    int64_t lengthAfter = 0;
};

// Appends `messages` runs to an area held at about `hold` characters, trimming
// and scrolling to the end after every append, and letting the event loop lay out
// and paint every 8 messages (about what one tick shows per area in a flood).
AreaFigures timeAppendAndTrim(int hold, int messages) {
    RunTextArea area;
    area.resize(850, 362);
    area.show();
    int i = 0;
    while (area.textLength() < hold) area.appendRun(messageRun(i++));
    area.trimToLimit(hold);
    QApplication::processEvents();

    int64_t ns[4] = {0, 0, 0, 0};
    QElapsedTimer t;
    for (int k = 0; k < messages; ++k) {
        const StyledRun run = messageRun(i++);
        t.start();
        area.appendRun(run);
        ns[0] += t.nsecsElapsed();
        t.start();
        area.trimToLimit(hold);
        ns[1] += t.nsecsElapsed();
        t.start();
        App::ScrollTextAreaToEnd(&area);
        ns[2] += t.nsecsElapsed();
        if (k % 8 == 7) {
            t.start();
            QApplication::processEvents();
            ns[3] += t.nsecsElapsed();
        }
    }
    QApplication::processEvents();
    auto us = [messages](int64_t v) { return double(v) / 1000.0 / messages; };
    return {us(ns[0]), us(ns[1]), us(ns[2]), us(ns[3]), area.textLength()};
}

// One tick's worth of a flood: `messages` runs appended at once to a full area,
// then one trim back to 40,000 characters.
double timeFloodTrim(int messages) {
    RunTextArea area;
    area.resize(850, 362);
    area.show();
    int i = 0;
    for (int k = 0; k < messages; ++k) area.appendRun(messageRun(i++));
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    area.trimToLimit(kTrimChars);
    QApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

void runAreaStep() {
    std::printf("\ntext area (850 x 362, Courier 12), microseconds per message of %d characters:\n",
                int(messageRun(0).text.size()));
    std::printf("  %-22s %8s %8s %8s %14s %8s\n", "", "append", "trim", "scroll", "layout+paint", "total");
    for (int hold : {1000, 40000}) {
        const AreaFigures f = timeAppendAndTrim(hold, 2000);
        std::printf("  held at %6d chars:   %8.1f %8.1f %8.1f %14.1f %8.1f\n", hold, f.append, f.trim, f.scroll,
                    f.events, f.append + f.trim + f.scroll + f.events);
    }
    for (int flood : {400, 1200}) {
        const int chars = flood * messageRun(0).text.size();
        std::printf("  %4d messages (%d chars) trimmed to 40,000 at once: %8.1f ms\n", flood, chars,
                    timeFloodTrim(flood));
    }
    std::fflush(stdout);
}

using bench::SilentPrompt;
using bench::threadCpuMs;

// Keeps the events dispatched since it was last emptied: what one pass of the
// event loop did.
class EventProbe : public bench::TimedEventsApplication {
public:
    using TimedEventsApplication::TimedEventsApplication;
    struct Event {
        std::string what;  // the receiver's window, the event and, for a timer, its interval
        double wallMs = 0, cpuMs = 0;
    };
    std::vector<Event> sinceLast;

protected:
    std::string nameOf(QObject* receiver, QEvent* event) override {
        QObject* owner = receiver;
        while (owner && !owner->isWidgetType() && owner->parent()) owner = owner->parent();
        if (owner && owner->isWidgetType()) owner = static_cast<QWidget*>(owner)->window();
        std::string what = owner ? owner->metaObject()->className() : "?";
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        what += std::string(" ") + (type ? type : std::to_string(int(event->type())).c_str());
        if (const auto* timer = qobject_cast<const QTimer*>(receiver))
            what.append(" ").append(std::to_string(timer->interval())).append(" ms");
        return what;
    }
    void timed(std::string name, double wallMs, double cpuMs) override {
        sinceLast.push_back(Event{std::move(name), wallMs, cpuMs});
    }
};

// Records the longest interval between the firings of a 1 ms timer, and for the
// longest few what the event loop dispatched in them.
class GapMeter {
public:
    static constexpr size_t kExplained = 5;
    struct Explained {
        double gapMs = 0, atSec = 0, cpuMs = 0;
        std::vector<EventProbe::Event> events;  // longest first
    };

    GapMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fired(); });
    }
    // Starts (again): what was recorded before is forgotten.
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = longestAt_ = 0;
        lastCpu_ = threadCpuMs();
        longestCpu_ = 0;
        gaps_.clear();
        explained_.clear();
        probe().sinceLast.clear();
        probe().recording = true;
        timer_.start();
    }
    void stop() {
        timer_.stop();
        probe().recording = false;
    }
    const std::vector<Explained>& explained() const { return explained_; }
    // The most CPU time the main thread spent between two firings: the longest
    // gap less the time it waited for a core (on a busy machine, most of a long gap).
    double longestCpuMs() const { return longestCpu_; }
    double longestMs() const { return double(longest_) / 1e6; }
    double longestAtSec() const { return double(longestAt_) / 1e9; }
    int over(double ms) const {
        return int(std::count_if(gaps_.begin(), gaps_.end(), [ms](int64_t g) { return double(g) / 1e6 > ms; }));
    }
    double percentileMs(double p) const {
        if (gaps_.empty()) return 0;
        std::vector<int64_t> g = gaps_;
        const size_t k = std::min(g.size() - 1, size_t(p * double(g.size())));
        std::nth_element(g.begin(), g.begin() + ptrdiff_t(k), g.end());
        return double(g[k]) / 1e6;
    }

private:
    static EventProbe& probe() { return *static_cast<EventProbe*>(QCoreApplication::instance()); }

    void fired() {
        const int64_t now = clock_.nsecsElapsed();
        const int64_t gap = now - last_;
        gaps_.push_back(gap);
        if (gap > longest_) {
            longest_ = gap;
            longestAt_ = now;
        }
        last_ = now;
        const double cpuNow = threadCpuMs(), cpu = cpuNow - lastCpu_;
        lastCpu_ = cpuNow;
        longestCpu_ = std::max(longestCpu_, cpu);
        std::vector<EventProbe::Event>& events = probe().sinceLast;
        const double ms = double(gap) / 1e6;
        if (explained_.size() < kExplained || ms > explained_.back().gapMs) {
            std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.wallMs > b.wallMs; });
            if (explained_.size() == kExplained) explained_.pop_back();
            explained_.push_back(Explained{ms, double(now) / 1e9, cpu, std::move(events)});
            std::sort(explained_.begin(), explained_.end(), [](const auto& a, const auto& b) { return a.gapMs > b.gapMs; });
        }
        events.clear();
    }
    QTimer timer_;
    QElapsedTimer clock_;
    int64_t last_ = 0, longest_ = 0, longestAt_ = 0;
    double lastCpu_ = 0, longestCpu_ = 0;
    std::vector<int64_t> gaps_;
    std::vector<Explained> explained_;
};

// What the messages windows of --all-windows open on: the label and plane sent most.
struct Busiest {
    QString label = QStringLiteral("H1");
    QString plane;
};

std::string makeRecording(const std::string& dir, double seconds, double gapSec, int* bursts, Busiest* busiest) {
    acarsgen::TrafficSpec traffic;
    for (int k = 0; k < kTabs; ++k) traffic.channelsMHz.push_back(channelMHz(k));
    traffic.messagesPerChannel = int(seconds / gapSec) + 1;  // more than fit; trimmed below
    traffic.gapSec = gapSec;
    traffic.cn0DbHz = 60;
    traffic.seed = 7;
    auto list = acarsgen::makeTraffic(traffic);
    std::erase_if(list, [&](const acarsgen::Burst& b) {
        return b.timeSec + acarsgen::burstDurationSec(b) > seconds - 0.3;
    });
    *bursts = int(list.size());
    std::map<std::string, int> labels, planes;
    for (const acarsgen::Burst& b : list) {
        ++labels[b.label];
        ++planes[b.address];
    }
    auto most = [](const std::map<std::string, int>& m) {
        return QString::fromStdString(std::max_element(m.begin(), m.end(), [](const auto& a, const auto& b) {
                                          return a.second < b.second;
                                      })->first);
    };
    if (!list.empty()) *busiest = Busiest{most(labels), most(planes)};

    acarsgen::RecordingSpec spec;
    spec.centreHz = kCentreMHz * 1e6;
    spec.sampleRate = kRate;
    spec.format = acarsgen::SampleFormat::S16;
    spec.container = acarsgen::Container::Wav;
    spec.durationSec = seconds;
    spec.seed = 7;
    // The reader takes the centre frequency and the start time from the name.
    const std::string path = dir + "/SDRSharp_20240315_123000Z_132000000Hz_IQ.wav";
    std::string error;
    if (!acarsgen::writeRecording(path, spec, list, &error)) {
        std::fprintf(stderr, "bench_mainwindow: %s\n", error.c_str());
        return {};
    }
    return path;
}

struct WindowRun {
    QStringList recordings;  // queued in this order
    int bursts = 0;          // sent per recording
    bool allWindows = false;
    Busiest busiest;
    QString logPath;
};

// The windows a user watching the traffic has open besides the main window.
void openEveryWindow(App& theApp, const Busiest& busiest) {
    bench::openEveryWindow(theApp, busiest.label, busiest.plane, int64_t(std::llround(channelMHz(0) * 1000)));
}

int runWindowStep(const std::string& library, const WindowRun& run) {
    App theApp;
    prefsfile::setDefaults(theApp.prefs);
    auto prompt = std::make_unique<SilentPrompt>();
    prompt->savePath = run.logPath;
    theApp.services.setPrompt(std::move(prompt));
    auto lib = std::make_unique<DecoderLibrary>(QString::fromStdString(library));
    if (!lib->available()) {
        std::fprintf(stderr, "bench_mainwindow: %s\n", qPrintable(lib->errorText()));
        return 1;
    }
    theApp.services.setDecoderLibrary(std::move(lib));
    theApp.prefs.prefsNumDecoders = kTabs;
    theApp.prefs.dataFeedDelay = 0;
    theApp.prefs.prefsAutoScrollMessagesWindows = true;
    theApp.prefs.prefsDeleteAfterProcessing = false;
    placement::setScreenProvider([] { return std::vector<QRect>{QRect(0, 0, 1600, 1000)}; });
    appmenu::install();
    NewLogsThread statisticsWorker(theApp.stats);
    statisticsWorker.start();

    Window1& w = Window1::instance();
    for (int k = 0; k < kTabs; ++k)
        w.TextFieldFrequency[size_t(k)]->setText(QString::number(channelMHz(k), 'f', 3));
    w.TabPanel1->setValue(kTabs);  // the Combined page in view
    ProcessingDriver& driver = w.services().driver;
    for (const QString& recording : run.recordings) {
        if (!driver.AddIqFile(recording)) {
            std::fprintf(stderr, "bench_mainwindow: the recording was not queued\n");
            return 1;
        }
    }
    DecodeLogger& log = w.services().processor.log();
    log._FileStartLogging_Action();
    if (!log.fileOpen()) {
        std::fprintf(stderr, "bench_mainwindow: no decode log at %s\n", qPrintable(run.logPath));
        return 1;
    }
    if (run.allWindows) openEveryWindow(theApp, run.busiest);
    w.activateWindow();

    // The window's processing tick, timed: the same handler, called the same way.
    QObject::disconnect(w.Timer1, &QTimer::timeout, nullptr, nullptr);
    QElapsedTimer tickClock;
    int64_t longestTick = 0;
    double longestTickCpu = 0, tickCpuAtLongest = 0;
    QObject::connect(w.Timer1, &QTimer::timeout, [&] {
        tickClock.start();
        const double cpu0 = threadCpuMs();
        w.services().Timer1_Action();
        const double cpu = threadCpuMs() - cpu0;
        longestTickCpu = std::max(longestTickCpu, cpu);
        if (tickClock.nsecsElapsed() > longestTick) {
            longestTick = tickClock.nsecsElapsed();
            tickCpuAtLongest = cpu;
        }
    });

    GapMeter gaps;
    double gapsFrom = 0;
    QElapsedTimer clock;
    clock.start();
    double startedAt = -1, endedAt = -1, shownAt = -1;
    QString combined;
    int64_t combinedChars = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e9;
        if (startedAt < 0 && driver.haveStartedProcessingFile) {
            // The gaps count from here: opening the windows is no part of the flood.
            startedAt = now;
            gaps.start();
            gapsFrom = now;
        }
        if (startedAt >= 0 && endedAt < 0 && !driver.haveStartedProcessingFile && driver.queue.empty()) endedAt = now;
        if (endedAt >= 0 && shownAt < 0 && !driver.decodedWaiting() && w.displayBacklog().empty()) shownAt = now;
        // Half a second after all is shown, for the last ticks to trim.
        if ((shownAt >= 0 && now > shownAt + 0.5) || now > 900) {
            combined = w.LabelStatusCombined->text();
            combinedChars = w.combinedTextArea->textLength();
            QApplication::quit();
        }
    });
    gaps.start();
    watch.start();
    const double cpuBefore = threadCpuMs();
    QApplication::exec();
    const double cpuMs = threadCpuMs() - cpuBefore;
    gaps.stop();
    statisticsWorker.stop();

    // Every message processed counts once for all channels: closed minutes plus the open one.
    double processed = 0;
    for (const TimesReceivedClass& counter : theApp.stats.timesReceived) {
        if (counter.frequency != 0) continue;
        processed += double(counter.messagesThisMinute);
        if (counter.timesReceivedSeries)
            for (const auto& p : counter.timesReceivedSeries->myDataPoints) processed += p->YValue();
    }
    const int64_t logged = log.numMsgWrittenToLogFile;
    log.close();
    std::printf("\nmain window, 30 tabs, 30 channels at 10 MS/s, data-feed delay 0, %d recording(s)%s",
                int(run.recordings.size()), run.allWindows ? ", all 12 windows open" : "");
    if (run.bursts > 0) std::printf(", %d bursts sent", run.bursts * int(run.recordings.size()));
    std::printf(":\n");
    std::printf("  decoding took %.2f s (%s); all shown %.2f s after the start\n", endedAt - startedAt,
                qPrintable(combined), shownAt - startedAt);
    std::printf("  messages processed %.0f (%.0f a second while decoding), logged %lld, lost %lld\n", processed,
                processed / std::max(1e-9, endedAt - startedAt), static_cast<long long>(logged),
                static_cast<long long>(int64_t(processed) - logged));
    std::printf("  main thread CPU %.0f ms over %.1f s: %.3f ms a message\n", cpuMs, shownAt - startedAt + 0.5,
                cpuMs / std::max(1.0, processed));
    std::printf("  event loop: longest gap %.1f ms (ending %.2f s after the start), 99.9th percentile %.1f ms,"
                " gaps over 50 ms: %d, over 16 ms: %d\n",
                gaps.longestMs(), gaps.longestAtSec() + gapsFrom - startedAt, gaps.percentileMs(0.999), gaps.over(50),
                gaps.over(16));
    std::printf("  most main-thread CPU in one gap: %.1f ms\n", gaps.longestCpuMs());
    std::printf("  longest processing tick: %.1f ms wall (%.1f ms of main-thread CPU); most CPU in one tick %.1f ms\n",
                double(longestTick) / 1e6, tickCpuAtLongest, longestTickCpu);
    std::printf("  the longest gaps, with what the event loop did in them (wall / CPU ms, events under 1 ms left out):\n");
    for (const GapMeter::Explained& e : gaps.explained()) {
        double inEvents = 0;
        for (const EventProbe::Event& ev : e.events) inEvents += ev.wallMs;
        std::printf("    %.1f ms (%.1f ms of CPU) ending %.2f s after the start (%.1f ms outside events):\n", e.gapMs,
                    e.cpuMs, e.atSec + gapsFrom - startedAt, e.gapMs - inEvents);
        for (const EventProbe::Event& ev : e.events)
            if (ev.wallMs >= 1) std::printf("      %6.1f / %5.1f  %s\n", ev.wallMs, ev.cpuMs, ev.what.c_str());
    }
    std::printf("  combined tab holds %lld chars\n", static_cast<long long>(combinedChars));
    std::fflush(stdout);
    delete Window1::existing();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30, gapSec = 0.4;
    std::string dir = bench::scratchFolder("bench_mainwindow");
    std::string library = bench::defaultLibraryPath(argv[0]);
    std::string recording;
    bool keep = false, areaOnly = false, allWindows = false;
    int copies = 1;
    const bench::Options commandLine("bench_mainwindow", kIntro,
        {{"--seconds", &seconds, "SEC", "length of the recording (default 30)"},
         {"--gap", &gapSec, "SEC", "silence between bursts on one channel (default 0.4)"},
         {"--copies", &copies, "N", "queue the recording N times, decoded one after another (default 1)"},
         {"--all-windows", &allWindows, "", "open every list, view, graph and kiosk window too"},
         {"--recording", &recording, "PATH", "decode this WAV (made by an earlier --keep run) instead"},
         {"--dir", &dir, "DIR", "where the recording goes (default: a new\n"
                                "folder in the temporary folder)"},
         {"--keep", &keep, "", "keep the recording"},
         {"--area-only", &areaOnly, "", "only the text-area step"},
         {"--library", &library, "PATH", "decoding library (default: ../lib/libqorvlibtest.so beside\n"
                                         "this program)"}});
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    copies = std::max(1, copies);
    if (!(seconds >= 2) || !(gapSec > 0)) {
        std::fprintf(stderr, "bench_mainwindow: --seconds must be at least 2 and --gap above 0\n");
        return 2;
    }
    // Nothing of the user's: preferences and data go to the test locations.
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    EventProbe qapp(argc, argv);

    std::printf("machine: %s\n", bench::machineDescription().c_str());
    runAreaStep();
    if (areaOnly) return 0;

    WindowRun run;
    run.allWindows = allWindows;
    int& bursts = run.bursts;
    const bool made = recording.empty();
    if (made) {
        QElapsedTimer t;
        t.start();
        recording = makeRecording(dir, seconds, gapSec, &bursts, &run.busiest);
        if (recording.empty()) return 1;
        std::printf("\nrecording of %.0f s generated in %.1f s: %s\n", seconds, double(t.elapsed()) / 1000.0,
                    recording.c_str());
    }
    std::fflush(stdout);
    // The copies are links under names of later start times, queued after the recording.
    std::vector<std::string> links;
    run.recordings << QString::fromStdString(recording);
    for (int c = 1; c < copies; ++c) {
        char name[96];
        std::snprintf(name, sizeof name, "/SDRSharp_20240315_%02d%02d00Z_132000000Hz_IQ.wav", 13 + c / 60, c % 60);
        const std::string link = dir + name;
        std::error_code ec;
        std::filesystem::remove(link, ec);
        std::filesystem::create_hard_link(recording, link, ec);
        if (ec) std::filesystem::copy_file(recording, link, ec);
        if (ec) {
            std::fprintf(stderr, "bench_mainwindow: %s: %s\n", link.c_str(), ec.message().c_str());
            return 1;
        }
        links.push_back(link);
        run.recordings << QString::fromStdString(link);
    }
    run.logPath = QString::fromStdString(dir + "/bench_mainwindow_decodes.txt");
    const int rc = runWindowStep(library, run);
    for (const std::string& link : links) std::filesystem::remove(link);
    std::filesystem::remove(run.logPath.toStdString());
    if (made && !keep) std::filesystem::remove(recording);
    return rc;
}
