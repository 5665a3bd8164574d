// The main window with the watched folder switched on over a folder of old
// files: how long a posted event waits for the main thread, and how much
// processor time the program uses, while nothing new arrives.
//
// The folder is filled with --files empty files (none of them is ever taken:
// they were there at switch-on), the main window is opened offscreen and
// monitoring is switched on as the menu command does. For --seconds an event is
// posted every 5 ms from a timer of its own and the time until the main thread
// runs it is recorded: its median, 99th percentile and longest. The process's
// CPU time (every thread) over the run is printed per minute. Compare a run with
// --files 0 (an empty folder) and one with many.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "BenchOptions.h"
#include "BenchSupport.h"
#include "BenchWindows.h"
#include "core/App.h"
#include "core/NullDecoderLibrary.h"
#include "core/PrefsFile.h"
#include "ui/main/AppMenuHandlers.h"
#include "ui/main/Window1.h"
#include "ui/placement/WindowPlacement.h"

namespace {

const char* const kIntro = R"(Usage: bench_watchedfolder [options]

Switches the watched folder on over a folder of old files and measures, while
nothing arrives, how long a posted event waits for the main window's thread
(median, 99th percentile, longest) and the process's CPU time per minute.

)";

double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Makes `count` empty files in `folder`; false (with a line) when one cannot be made.
bool fillFolder(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/old_%06d.wav", i);
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "bench_watchedfolder: %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
        ::close(fd);
    }
    return true;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    int files = 100000;
    double seconds = 60;
    std::string dir = bench::scratchFolder("bench_watchedfolder");
    const bench::Options commandLine("bench_watchedfolder", kIntro,
        {{"--files", &files, "N", "old files in the watched folder (default 100000)"},
         {"--seconds", &seconds, "SEC", "how long to measure once monitoring is on (default 60)"},
         {"--dir", &dir, "DIR", "where the watched folder is made (default: a new\n"
                                "folder in the temporary folder)"}});
    if (const int exit = commandLine.parse(argc, argv); exit >= 0) return exit;
    if (files < 0 || !(seconds >= 1)) {
        std::fprintf(stderr, "bench_watchedfolder: --files must be 0 or more and --seconds at least 1\n");
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::printf("machine: %s\n", bench::machineDescription().c_str());

    const std::string folder = dir + "/watched";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "bench_watchedfolder: %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    QElapsedTimer filling;
    filling.start();
    if (!fillFolder(folder, files)) return 1;
    std::printf("%d old files made in %.1f s in %s\n", files, double(filling.elapsed()) / 1000.0, folder.c_str());

    int rc = 0;
    {
        App theApp;
        prefsfile::setDefaults(theApp.prefs);
        theApp.services.setPrompt(std::make_unique<bench::SilentPrompt>());
        theApp.services.setDecoderLibrary(std::make_unique<NullDecoderLibrary>());
        placement::setScreenProvider([] { return std::vector<QRect>{QRect(0, 0, 1600, 1000)}; });
        appmenu::install();
        Window1& w = Window1::instance();
        theApp.prefs.prefsIqMonitorDirectory = QString::fromStdString(folder);
        QElapsedTimer switching;
        switching.start();
        theApp.StartMonitoring();
        std::printf("monitoring switched on in %.1f ms (main thread)\n", double(switching.nsecsElapsed()) / 1e6);

        // Each probe is posted to the end of the event queue; its wait is how long
        // the main thread took to come to it.
        std::vector<double> waits;
        QElapsedTimer clock;
        clock.start();
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 posted = clock.nsecsElapsed();
            QMetaObject::invokeMethod(
                &probe, [&, posted] { waits.push_back(double(clock.nsecsElapsed() - posted) / 1e6); },
                Qt::QueuedConnection);
        });
        // The first seconds, while the switch-on settles, are not counted.
        double cpuFrom = processCpuSeconds();
        qint64 measuredFrom = 0;
        QTimer::singleShot(2000, [&] {
            waits.clear();
            cpuFrom = processCpuSeconds();
            measuredFrom = clock.nsecsElapsed();
        });
        QString label;  // the monitor's label as the run ends
        QTimer::singleShot(2000 + int(seconds * 1000), [&] {
            label = w.CheckingForNewFilesLabel->text();
            QApplication::quit();
        });
        probe.start();
        QApplication::exec();
        const double cpu = processCpuSeconds() - cpuFrom;
        const double wall = double(clock.nsecsElapsed() - measuredFrom) / 1e9;
        std::printf("watched folder with %d old files, %.0f s measured, monitoring %s:\n", files, wall,
                    label.isEmpty() ? "OFF" : "on");
        std::printf("  posted event waits: median %.2f ms, 99th percentile %.2f ms, longest %.1f ms (%zu probes)\n",
                    percentile(waits, 0.5), percentile(waits, 0.99), percentile(waits, 1.0), waits.size());
        std::printf("  process CPU: %.2f s a minute (%.2f s over %.0f s); load average %.1f at the end\n",
                    cpu * 60.0 / wall, cpu, wall, bench::loadAverage());
        std::printf("  monitor label: %s\n", qPrintable(label));
        if (label.isEmpty()) rc = 1;
        delete Window1::existing();
    }
    std::filesystem::remove_all(folder, ec);
    return rc;
}
