// The cost of the traffic lists on the main thread.
//
// Store case: the statistics store holds 50,000 planes, 5,000 flights, 30
// frequencies, 300 aircraft models and 500,000 messages; the five lists are
// open and each is rebuilt as its five-second timer would, unsorted and sorted
// by a count column. Printed: the time of one rebuild of each list (median and
// worst of the runs, the repaint that follows included), the five together (one
// tick's worth) and how long a rebuild holds the store's lock.
//
// Decode case: a generator recording of 30 channels is decoded through the
// program's own pipeline (main window, decoding library, message processing,
// statistics worker) with the five lists open. A probe times every event the
// main thread handles; printed are the longest (the longest stall of the event
// loop), the longest per kind of receiver and the longest list rebuild.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "AcarsGenerator.h"
#include "BenchOptions.h"
#include "BenchSupport.h"
#include "TimedEvents.h"
#include "core/App.h"
#include "core/PrefsFile.h"
#include "core/TextUtil.h"
#include "messages/NewLogsThread.h"
#include "pipeline/DecoderLibrary.h"
#include "ui/lists/FrequenciesWindow.h"
#include "ui/shared/ListTableModel.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/PlanesWindow.h"
#include "ui/lists/RegisterListWindows.h"
#include "ui/main/AppMenuHandlers.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/Window1.h"

namespace {

using bench::threadCpuMs;

// Files the longest event by the receiver's window class (a timer counts for its owner).
class ProbeApplication : public bench::TimedEventsApplication {
public:
    using TimedEventsApplication::TimedEventsApplication;
    struct Worst {
        double wallMs = 0;
        double cpuMs = 0;
    };
    double longestMs = 0, longestCpuMs = 0;
    std::map<std::string, Worst> longest;

protected:
    std::string nameOf(QObject* receiver, QEvent*) override {
        QObject* owner = receiver;
        while (owner && !owner->isWidgetType() && owner->parent()) owner = owner->parent();
        return owner ? owner->metaObject()->className() : "?";
    }
    void timed(std::string name, double ms, double cpu) override {
        Worst& worst = longest[name];
        worst.wallMs = std::max(worst.wallMs, ms);
        worst.cpuMs = std::max(worst.cpuMs, cpu);
        longestMs = std::max(longestMs, ms);
        longestCpuMs = std::max(longestCpuMs, cpu);
    }
};

struct Options {
    int rebuilds = 10;
    bool store = true;
    bool decode = true;
    double seconds = 60;
    int messagesPerChannel = 50;
    std::string library;
    bool flood = true;
    int floodMessages = 200000;
    int floodPlanes = 50000;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Nanoseconds this thread has spent ready to run but waiting for a core (the
// kernel's scheduler statistics; 0 where they are not kept).
int64_t runQueueWaitNs() {
    long long run = 0, queued = 0;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(f, "%lld %lld", &run, &queued) != 2) queued = 0;
        std::fclose(f);
    }
    return queued;
}

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;  // the main thread's own processor time: what the rebuild costs, whatever the load
};

// One rebuild as the timer does it, the repaint that shows it and the events it
// leaves posted. A list that gathers on a thread of its own costs the main thread
// only the start and the putting in place: the wait for the gathering (the bench
// looking every millisecond, asleep) is not counted, as it would be with the
// event loop spinning meanwhile.
Cost timedRebuild(ListWindow& w) {
    QElapsedTimer t;
    t.start();
    double cpu0 = threadCpuMs();
    w.rebuildFromTimer();
    double cpu = threadCpuMs() - cpu0;
    while (w.gatheringInBackground()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cpu0 = threadCpuMs();
        if (w.putGatheredRowsInPlace()) cpu += threadCpuMs() - cpu0;
    }
    cpu0 = threadCpuMs();
    w.Listbox1->viewport()->repaint();
    QCoreApplication::processEvents();
    cpu += threadCpuMs() - cpu0;
    return {double(t.nsecsElapsed()) / 1e6, cpu};
}

// The longest a second thread waits for the store's lock while `work` runs.
template <typename Work>
double longestLockWaitMs(const SummaryStore& store, Work&& work) {
    std::atomic<bool> done{false};
    std::atomic<int64_t> longest{0};
    std::thread waiter([&] {
        while (!done) {
            QElapsedTimer t;
            t.start();
            { std::lock_guard<StoreMutex> lock(store.mutex); }
            longest = std::max<int64_t>(longest, t.nsecsElapsed());
            std::this_thread::yield();
        }
    });
    work();
    done = true;
    waiter.join();
    return double(longest) / 1e6;
}

void closeLists() {
    QList<QPointer<QWidget>> lists;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ListWindow*>(w)) lists << w;
    for (const QPointer<QWidget>& w : lists) delete w.data();
}

// ---------------------------------------------------------------------------

void fillStore(SummaryStore& store) {
    constexpr int kPlanes = 50000, kFlights = 5000, kFrequencies = 30, kModels = 300, kMessages = 500000;
    std::vector<QString> planes, flights, models;
    for (int i = 0; i < kPlanes; ++i) planes.push_back(QStringLiteral("N%1").arg(i, 5, 10, QLatin1Char('0')));
    for (int i = 0; i < kFlights; ++i) flights.push_back(QStringLiteral("FL%1").arg(i, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < kModels; ++i) models.push_back(QStringLiteral("MAKER %1 MODEL %2").arg(i % 17).arg(i));
    std::lock_guard<StoreMutex> lock(store.mutex);
    for (int m = 0; m < kMessages; ++m) {
        LogClass e;
        e.dt = Date1904::fromTotalSeconds(3786959109.0 + m * 0.2);
        const int p = int((int64_t(m) * 7919) % kPlanes);
        e.plane = planes[size_t(p)];
        e.flight = flights[size_t(m % kFlights)];
        e.frequencykHz = 131000 + 25 * (m % kFrequencies);
        e.model = models[size_t(p % kModels)];
        e.msg = e.plane + QStringLiteral(" ") + e.flight + QStringLiteral(" H1 #M1BPOSN47123W122456,,203344,   349,,,,,M51,24504,");
        NewLogsThread::applyEntry(store, e, {});
    }
}

void storeCase(App& a, const Options& o) {
    QElapsedTimer fill;
    fill.start();
    fillStore(a.stats.store);
    std::printf("store: %lld planes, %lld flights, %lld frequencies, %lld models, filled in %.1f s\n",
                (long long)a.stats.store.firstSightingDictionary.size(), (long long)a.stats.store.firstSightingFlightsDictionary.size(),
                (long long)a.stats.store.messagesForFrequencyDict.size(), (long long)a.stats.store.messagesForPlaneModelDictionary.size(),
                double(fill.elapsed()) / 1000.0);

    FrequenciesWindow::MainWindowAccess tabs;
    tabs.decoderTabs = [] {
        lists::DecoderTabsState s;
        for (int i = 0; i < 30; ++i) {
            s.frequencyTexts << text::formatHashDot000((131000 + 25 * i) / 1000.0);
            s.statusTexts << QStringLiteral("Good: 100   Bad: 3   97%");
        }
        s.good.assign(101, 100);
        s.bad.assign(101, 3);
        return s;
    };
    std::vector<ListWindow*> windows = {&PlanesWindow::instance(), &FlightsWindow::instance(),
                                        &FrequenciesWindow::instance(tabs), &PlaneModelsWindow::instance(),
                                        WindowPlanesFromModels::open(QStringLiteral("MAKER 0 MODEL 0"))};
    const char* names[] = {"planes", "flights", "frequencies", "aircraft models", "planes of a model"};
    // Only the rebuilds timed here: a window's own five-second rebuild falling into
    // another's would be counted with it.
    for (ListWindow* w : windows) w->Timer1->stop();
    QCoreApplication::processEvents();

    // How long the statistics worker can wait for the store's lock while the planes are gathered.
    {
        size_t n = 0;
        const double onePass = longestLockWaitMs(a.stats.store, [&] {
            std::lock_guard<StoreMutex> lock(a.stats.store.mutex);
            n = lists::gatherSightings(a.stats.store, lists::SightingKind::Planes).size();
        });
        const double sliced = longestLockWaitMs(a.stats.store, [&] {
            n = lists::gatherSightingsInSlices(a.stats.store, lists::SightingKind::Planes).size();
        });
        std::printf("planes list, %zu entries: longest wait for the store's lock %.1f ms in one pass, %.1f ms in"
                    " slices of %d\n", n, onePass, sliced, lists::kGatherSlice);
    }

    for (int sorted = 0; sorted < 3; ++sorted) {
        const char* how = sorted == 0 ? "unsorted" : sorted == 1 ? "sorted by count" : "sorted by key, descending";
        for (ListWindow* w : windows) {
            if (sorted == 1) w->Listbox1->sortByColumn(1, Qt::AscendingOrder);
            if (sorted == 2) w->Listbox1->sortByColumn(0, Qt::DescendingOrder);
            w->selectRow(w->model().rowCount() / 2);
        }
        std::printf("\n%s: one rebuild with its repaint, ms of main-thread CPU (median / worst of %d), wall median\n",
                    how, o.rebuilds);
        std::vector<double> ticks, tickWalls;
        std::vector<std::vector<double>> each(windows.size()), walls(windows.size());
        for (int run = 0; run < o.rebuilds; ++run) {
            double tick = 0, tickWall = 0;
            for (size_t i = 0; i < windows.size(); ++i) {
                const Cost c = timedRebuild(*windows[i]);
                each[i].push_back(c.cpuMs);
                walls[i].push_back(c.wallMs);
                tick += c.cpuMs;
                tickWall += c.wallMs;
            }
            ticks.push_back(tick);
            tickWalls.push_back(tickWall);
        }
        for (size_t i = 0; i < windows.size(); ++i)
            std::printf("  %-18s %7.1f / %7.1f   wall %7.1f   (%d rows)\n", names[i], median(each[i]),
                        *std::max_element(each[i].begin(), each[i].end()), median(walls[i]), windows[i]->model().rowCount());
        std::printf("  %-18s %7.1f / %7.1f   wall %7.1f\n", "all five, one tick", median(ticks),
                    *std::max_element(ticks.begin(), ticks.end()), median(tickWalls));
    }
    closeLists();
    a.stats.store.clearAll();
}

void printLongestByReceiver(ProbeApplication& qapp) {
    std::printf("longest event by receiver (wall / CPU ms):\n");
    std::vector<std::pair<double, std::string>> byTime;
    for (const auto& [name, worst] : qapp.longest) byTime.emplace_back(worst.wallMs, name);
    std::sort(byTime.rbegin(), byTime.rend());
    for (size_t i = 0; i < byTime.size() && i < 10; ++i)
        std::printf("  %-24s %7.1f / %7.1f\n", byTime[i].second.c_str(), byTime[i].first,
                    qapp.longest[byTime[i].second].cpuMs);
}

// ---------------------------------------------------------------------------
// The statistics worker under a flood of planes the aircraft table does not know
// (all filed under the model "Unknown").

LogClass unknownPlaneEntry(int plane, int m) {
    LogClass e;
    e.dt = Date1904::fromTotalSeconds(3786959109.0 + m * 0.01);
    e.plane = QStringLiteral(".N%1").arg(plane, 6, 10, QLatin1Char('0'));
    e.flight = QStringLiteral("FL%1").arg(m % 5000, 4, 10, QLatin1Char('0'));
    e.frequencykHz = 131000 + 25 * (m % 30);
    e.msg = e.plane + QStringLiteral("  H1 #M1BPOSN47123W122456,,203344,   349,,,,,M51,24504,");
    return e;
}

// Microseconds per message applied, as the worker applies it, to a store whose
// one model already holds `planes` planes.
double applyCostUs(int planes) {
    SummaryStore store;
    for (int p = 0; p < planes; ++p) {
        std::lock_guard<StoreMutex> lock(store.mutex);
        NewLogsThread::applyEntry(store, unknownPlaneEntry(p, p), {});
    }
    constexpr int kTimed = 20000;
    std::vector<LogClass> entries;
    for (int m = 0; m < kTimed; ++m) entries.push_back(unknownPlaneEntry(int((int64_t(m) * 7919) % planes), m));
    QElapsedTimer t;
    t.start();
    for (const LogClass& e : entries) {
        std::lock_guard<StoreMutex> lock(store.mutex);
        NewLogsThread::applyEntry(store, e, {});
    }
    return double(t.nsecsElapsed()) / 1e3 / kTimed;
}

void floodCase(App& a, ProbeApplication& qapp, const Options& o) {
    std::printf("\nstatistics worker, one model (\"Unknown\") with many planes: microseconds per message\n");
    for (int planes : {1000, 10000, 100000}) std::printf("  %6d planes: %6.2f\n", planes, applyCostUs(planes));

    a.stats.store.clearAll();
    for (int m = 0; m < o.floodMessages; ++m) a.stats.toLog.append(unknownPlaneEntry(m % o.floodPlanes, m));
    std::vector<ListWindow*> windows = {&PlanesWindow::instance(), &FlightsWindow::instance(),
                                        &PlaneModelsWindow::instance(),
                                        WindowPlanesFromModels::open(QStringLiteral("Unknown"))};
    QCoreApplication::processEvents();

    // The main thread: the lists rebuild as their timers would, but every 250 ms;
    // a 1 ms probe takes the store's lock as a window does and times the wait. A
    // probe that finds the store busy tries again at its next tick, as a window
    // does on its next turn; the longest run of such ticks is how much older than
    // a rebuild's period a list's rows could be.
    int64_t worstWaitNs = 0, maxGapNs = 0, lastNs = 0, busySinceNs = -1, longestBusyNs = 0, busyTicks = 0, ticks = 0;
    int64_t worstStoreWaitNs = 0;  // the same, less the time the main thread itself waited for a core
    QElapsedTimer clock;
    QTimer probe, rebuild;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const int64_t now = clock.nsecsElapsed();
        maxGapNs = std::max(maxGapNs, now - lastNs);
        const int64_t queued0 = runQueueWaitNs(), cpu0 = int64_t(threadCpuMs() * 1e6);
        bool got = true;
        try {
            StoreMutex::WindowTurn turn;
            std::lock_guard<StoreMutex> lock(a.stats.store.mutex);
        } catch (const StoreBusy&) {
            got = false;
        }
        const int64_t waited = clock.nsecsElapsed() - now;
        worstWaitNs = std::max<int64_t>(worstWaitNs, waited);
        const int64_t own = runQueueWaitNs() - queued0 + int64_t(threadCpuMs() * 1e6) - cpu0;
        worstStoreWaitNs = std::max<int64_t>(worstStoreWaitNs, waited - own);
        ++ticks;
        if (!got) {
            ++busyTicks;
            if (busySinceNs < 0) busySinceNs = now;
        } else if (busySinceNs >= 0) {
            longestBusyNs = std::max<int64_t>(longestBusyNs, clock.nsecsElapsed() - busySinceNs);
            busySinceNs = -1;
        }
        lastNs = now;
    });
    QObject::connect(&rebuild, &QTimer::timeout, [&] {
        for (ListWindow* w : windows) w->rebuildFromTimer();
    });
    QEventLoop loop;
    QTimer done;
    int64_t drainedNs = -1;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!a.stats.toLog.isEmpty()) return;
        if (drainedNs < 0) drainedNs = clock.nsecsElapsed();
        bool gathering = false;
        for (ListWindow* w : windows) gathering = gathering || w->gatheringInBackground();
        if (!gathering) loop.quit();
    });
    qapp.longestMs = qapp.longestCpuMs = 0;
    qapp.longest.clear();
    qapp.recording = true;
    NewLogsThread worker(a.stats);
    clock.start();
    const double cpu0 = threadCpuMs();
    worker.start();
    probe.start(1);
    rebuild.start(250);
    done.start(20);
    loop.exec();
    const double cpuMs = threadCpuMs() - cpu0;
    qapp.recording = false;
    worker.stop();
    probe.stop();
    rebuild.stop();
    for (ListWindow* w : windows) w->UpdateTheList();
    std::printf("flood: %d messages of %d unknown planes applied in %.2f s (%.2f us a message, with the lists"
                " reading beside)\n", o.floodMessages, o.floodPlanes, double(drainedNs) / 1e9,
                double(drainedNs) / 1e3 / o.floodMessages);
    std::printf("  main thread: worst wait for the store's lock %.2f ms; largest gap between 1 ms probe ticks %.1f ms;"
                " longest event %.1f ms wall, %.1f ms CPU; CPU %.0f ms in all\n", double(worstWaitNs) / 1e6,
                double(maxGapNs) / 1e6, qapp.longestMs, qapp.longestCpuMs, cpuMs);
    std::printf("  worst wait for the store's lock less the main thread's own CPU and wait for a core %.2f ms\n",
                double(worstStoreWaitNs) / 1e6);
    std::printf("  store found busy at %lld of %lld probe ticks; longest until a probe read it again %.1f ms;"
                " load average at the end %.1f\n", (long long)busyTicks, (long long)ticks, double(longestBusyNs) / 1e6,
                bench::loadAverage());
    std::printf("  lists at the end: %s; %s\n", qPrintable(windows[0]->windowTitle()), qPrintable(windows[3]->windowTitle()));
    printLongestByReceiver(qapp);
    closeLists();
    a.stats.store.clearAll();
}

// ---------------------------------------------------------------------------

bool decodeCase(App& a, ProbeApplication& qapp, const Options& o) {
    QTemporaryDir dir;
    constexpr int kChannels = 30;
    acarsgen::TrafficSpec traffic;
    for (int i = 0; i < kChannels; ++i) traffic.channelsMHz.push_back(131.000 + 0.025 * i);
    traffic.channelsMHz.erase(traffic.channelsMHz.begin());  // the default 131.550 goes; 30 remain
    traffic.messagesPerChannel = o.messagesPerChannel;
    traffic.seed = 11;
    const std::vector<acarsgen::Burst> bursts = acarsgen::makeTraffic(traffic);
    acarsgen::RecordingSpec spec;
    spec.centreHz = 131'362'500.0;
    spec.sampleRate = 1'200'000.0;
    spec.container = acarsgen::Container::Wav;
    spec.durationSec = o.seconds;
    const QString path = dir.filePath(QStringLiteral("SDRSharp_20240315_123000Z_131362500Hz_IQ.wav"));
    std::string error;
    if (!acarsgen::writeRecording(path.toStdString(), spec, bursts, &error)) {
        std::fprintf(stderr, "could not write the recording: %s\n", error.c_str());
        return false;
    }
    std::printf("\ndecode: %d channels, %.0f s at 1.2 MS/s, %zu bursts\n", kChannels, o.seconds, bursts.size());

    a.prefs.prefsNumDecoders = kChannels;
    for (int i = 0; i < kChannels; ++i) a.prefs.prefsFrequency[size_t(i)] = text::formatHashDot000(traffic.channelsMHz[size_t(i)]);
    registerListWindows(a);
    Window1& main = Window1::instance();
    for (AppWindow w : {AppWindow::Planes, AppWindow::Flights, AppWindow::FrequencyList, AppWindow::PlaneModels})
        a.registry.show(w);
    WindowPlanesFromModels::open(QStringLiteral("Unknown"));
    NewLogsThread worker(a.stats);
    worker.start();
    // The windows' first showing is not part of the measure: let it pass.
    {
        QEventLoop settle;
        QTimer::singleShot(1500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    ProcessingDriver& driver = main.services().driver;
    if (!driver.AddIqFile(path, true)) {
        std::fprintf(stderr, "the recording was not queued\n");
        return false;
    }

    // A probe timer: the largest gap between its ticks is the longest time the
    // event loop could not run it.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed(), maxGapNs = 0;
    bool started = false;
    qint64 finishedAt = -1;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxGapNs = std::max(maxGapNs, now - lastTick);
        lastTick = now;
        if (driver.haveStartedProcessingFile) started = true;
        if (started && finishedAt < 0 && !driver.haveStartedProcessingFile && driver.queue.iqFilesToOpen.empty())
            finishedAt = now;
        // Two list ticks after the end, so every list has rebuilt from the whole store.
        if ((finishedAt >= 0 && now - finishedAt > 11'000'000'000LL) || now > 1'800'000'000'000LL) qapp.quit();
    });
    probe.start();
    // The longest events are this case's own, not those of a case run before it.
    qapp.longestMs = qapp.longestCpuMs = 0;
    qapp.longest.clear();
    qapp.recording = true;
    QApplication::exec();
    qapp.recording = false;
    worker.stop();

    qint64 messages = 0;
    {
        std::lock_guard<StoreMutex> lock(a.stats.store.mutex);
        for (auto it = a.stats.store.messagesForFrequencyDict.constBegin(); it != a.stats.store.messagesForFrequencyDict.constEnd(); ++it)
            messages += it.value().size();
    }
    std::printf("decoded and listed: %lld messages; decoding took %.1f s\n", (long long)messages,
                finishedAt < 0 ? -1.0 : double(finishedAt) / 1e9);
    std::printf("longest event: %.1f ms wall, %.1f ms main-thread CPU; largest gap between 1 ms probe ticks: %.1f ms\n",
                qapp.longestMs, qapp.longestCpuMs, double(maxGapNs) / 1e6);
    printLongestByReceiver(qapp);
    closeLists();
    return finishedAt >= 0;
}

const char* const kIntro =
    "Usage: bench_lists [--rebuilds N] [--store-only | --decode-only | --flood-only] [--seconds S] [--messages N]\n"
    "                   [--flood-messages N] [--flood-planes N] [--library PATH]\n\n";

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const bench::Options commandLine("bench_lists", kIntro,
        {{"--rebuilds", &o.rebuilds, "N", "rebuilds of each list per sort setting in the store case (default 10)"},
         {"--store-only", bench::FlagAction([&] { o.decode = o.flood = false; }), "", "only the store case"},
         {"--decode-only", bench::FlagAction([&] { o.store = o.flood = false; }), "", "only the decode case"},
         {"--flood-only", bench::FlagAction([&] { o.store = o.decode = false; }), "", "only the statistics worker's flood"},
         {"--seconds", &o.seconds, "S", "length of the 30-channel recording of the decode case (default 60)"},
         {"--messages", &o.messagesPerChannel, "N", "messages per channel in that recording (default 50)"},
         {"--flood-messages", &o.floodMessages, "N", "the statistics worker's flood: messages (default 200000)"},
         {"--flood-planes", &o.floodPlanes, "N", "and unknown planes (default 50000)"},
         {"--library", &o.library, "PATH", "the decoding library (default: lib/ beside bin/)"}});
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    o.rebuilds = std::max(1, o.rebuilds);
    o.seconds = std::max(1.0, o.seconds);
    o.messagesPerChannel = std::max(1, o.messagesPerChannel);
    o.floodMessages = std::max(1, o.floodMessages);
    o.floodPlanes = std::max(1, o.floodPlanes);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of the user's is read or written: the program's folders are the test ones.
    QStandardPaths::setTestModeEnabled(true);
    ProbeApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::printf("%s\n", bench::machineDescription().c_str());

    App a;
    prefsfile::setDefaults(a.prefs);
    const std::string library = o.library.empty() ? bench::defaultLibraryPath(argv[0]) : o.library;
    a.services.setDecoderLibrary(std::make_unique<DecoderLibrary>(QString::fromStdString(library)));
    appmenu::install();

    if (o.store) storeCase(a, o);
    if (o.flood) floodCase(a, qapp, o);
    bool ok = true;
    if (o.decode) ok = decodeCase(a, qapp, o);
    delete Window1::existing();
    return ok ? 0 : 1;
}
