// One repaint of the messages-per-minute window showing a week of per-minute
// points (the most a series keeps), on the main thread. Prints the times of many repaints at a few window
// sizes and the machine they ran on.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "core/App.h"
#include "graphs/GTGraph.h"
#include "graphs/GTSeries.h"
#include "ui/graphs/MessagesPerMinuteWindow.h"
#include "ui/graphs/RegisterGraphWindows.h"

namespace {

// Returns the text after the first ':' on the first line that starts with key, with spaces
// trimmed, so a line "model name : X" gives "X"; it returns an empty string if the file cannot be
// opened or no line matches.
QString firstLineWith(const QString& path, const QString& key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key.toUtf8())) return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    return {};
}

// Gives the CPU time used so far by the calling thread in milliseconds, so the difference of two
// calls counts only this thread's work and leaves out time the machine spent elsewhere.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Takes the vector by value, so sorting leaves the caller's order as it was; with an even count it
// picks the upper middle value (4 values give index 2), and it needs a non-empty vector.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Returns the first three fields of /proc/loadavg, or an empty string when the file cannot be
// read.
QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

// A counter set up as message processing sets it up, with `minutes` closed minutes.
TimesReceivedClass minutesOfCounts(int minutes) {
    TimesReceivedClass c;
    auto graph = std::make_shared<GTGraph>();
    graph->text(QStringLiteral("ACARS Messages Per Minute All Frequencies"));
    graph->textSize(24);
    graph->titleBottomMargin(10);
    graph->textFont = QStringLiteral("Times");
    graph->titleVisible = true;
    graph->marginRight = 20;
    graph->hasBackColor = true;
    auto series = std::make_shared<GTSeries>(GTSeries::kScatter);
    series->PenColor(QColor(0, 0, 255));
    series->PlotSymbol(3);
    series->PlotSymbolSize(3);
    series->XGridVisible(true);
    series->YGridVisible(true);
    series->XAxis().text(QStringLiteral("Time"));
    series->XAxis().myTickType = 2;
    series->YAxis().text(QStringLiteral("ACARS Messages Per Minute"));
    graph->addSeries(series);
    // The fixed seed draws the same counts on every run, each from 0 to 39.
    QRandomGenerator random(42);
    // Takes the remainder modulo 60 off the start so that each point lies on a whole minute, 60
    // seconds after the one before.
    const double start = 3'870'000'000.0 - std::fmod(3'870'000'000.0, 60.0);
    for (int i = 0; i < minutes; ++i) series->myDataPoints.push_back(std::make_shared<GTDataPoint>(start + 60.0 * i, double(random.bounded(40))));
    series->fixRanges();
    c.timesReceivedGraph = graph;
    c.timesReceivedSeries = series;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    // Uses offscreen only when no platform is set, so a run can still choose a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    int repaints = 60, minutes = 7 * 1440;
    std::string save;
    const bench::Options commandLine("bench_perminute", "Usage: bench_perminute [options]\n\n",
        {{"--repaints", &repaints, "N", "repaints timed at each size, after 10 warm-up ones (default 60)"},
         {"--minutes", &minutes, "N", "per-minute points in the series (default a week: 10080)"},
         {"--save", &save, "P", "also write each size's chart to P-<w>x<h>.png, to look at"}});
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    // A floor of 1 keeps ms and cpu non-empty, so the indexing into ms and the median below always
    // have an element.
    repaints = std::max(1, repaints);
    minutes = std::max(1, minutes);
    const QString savePrefix = QString::fromLocal8Bit(save.c_str());

    App theApp;
    theApp.stats.timesReceived.push_back(minutesOfCounts(minutes));
    registerGraphWindows(theApp);
    theApp.registry.show(AppWindow::MessagesPerMinute);
    MessagesPerMinuteWindow& window = MessagesPerMinuteWindow::instance();
    // With the timer stopped, only the bench's own repaints happen, and none falls between the
    // timed ones.
    window.Timer1()->stop();  // the bench repaints on its own

    std::printf("machine: %s, %d threads, load average %s, Qt %s, platform %s\n",
                qPrintable(firstLineWith(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"))),
                QThread::idealThreadCount(), qPrintable(loadAverage()), qVersion(), qPrintable(QGuiApplication::platformName()));
    std::printf("%d per-minute points, %d repaints per size, main thread\n", minutes, repaints);
    std::printf("%-11s %9s %9s %9s %13s\n", "canvas", "median ms", "p95 ms", "max ms", "median CPU ms");
    for (QSize size : {QSize(600, 400), QSize(1200, 800), QSize(1600, 1000)}) {
        // Adds the window's extra height over the canvas so that the canvas itself gets the wanted
        // height: with a 500-high window around a 400-high canvas, asking for 800 sets the window
        // to 900.
        window.resize(size.width(), size.height() + (window.height() - window.Canvas1()->height()));
        // Lets the resize and relayout finish before timing, so the first repaint does not pay for
        // them.
        QCoreApplication::processEvents();
        std::vector<double> ms, cpu;
        for (int i = 0; i < repaints + 10; ++i) {
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadCpuMs();
            // repaint() paints synchronously, so the elapsed time and the thread CPU time cover
            // the whole paint.
            window.Canvas1()->repaint();
            const double took = double(t.nsecsElapsed()) / 1e6;
            // Runs repaints + 10 times and drops the first 10, so ms and cpu each hold exactly
            // repaints values.
            if (i < 10) continue;  // the first ones warm the caches
            ms.push_back(took);
            cpu.push_back(threadCpuMs() - cpu0);
        }
        std::sort(ms.begin(), ms.end());
        const QSize canvas = window.Canvas1()->size();
        if (!savePrefix.isEmpty())
            window.Canvas1()->grab().save(savePrefix + QStringLiteral("-%1x%2.png").arg(canvas.width()).arg(canvas.height()));
        // Reads the 95th percentile from the sorted times at index size*95/100, capped at the last
        // one: with 60 repaints that is index 57, and the median is index 30.
        std::printf("%4dx%-6d %9.2f %9.2f %9.2f %13.2f\n", canvas.width(), canvas.height(), ms[ms.size() / 2],
                    ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back(), median(cpu));
    }
    delete &window;
    return 0;
}
