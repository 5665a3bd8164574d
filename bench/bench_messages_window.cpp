// Messages window: the time to open a window on a label that holds N messages
// (filled, laid out and painted), then the time of one update that brings k new
// messages, for several k, with the window holding N or N / 10 messages before.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "BenchOptions.h"
#include "core/App.h"
#include "core/PrefsFile.h"
#include "messages/NewLogsThread.h"
#include "ui/shared/MainMenuBar.h"
#include "ui/views/MessageTextView.h"
#include "ui/views/MessagesWindow.h"

namespace {

// A downlink as message processing files it: about 180 characters on three lines.
void fileOne(SummaryStore& store, long long i) {
    LogClass e;
    e.dt = Date1904::fromTotalSeconds(3.8e9 + double(i));
    e.plane = QStringLiteral(".N%1").arg(i % 5000, 5, 10, QLatin1Char('0'));
    e.flight = QStringLiteral("UA%1").arg(i % 800, 4, 10, QLatin1Char('0'));
    e.frequencykHz = 131550;
    e.model = e.plane;  // one plane per model keeps the filing quick
    e.msg = e.plane + QStringLiteral("  H1 Mode:2 Block:A Ack:! [12/13/2026 22:41:03] [Boeing 737 800 United 2] (131.550)\r\n") +
            e.flight + QStringLiteral("M%1/PIREP FL350 -52 WIND 270/45 POS N4512.3 W07312.4 ETA 2315\r\r").arg(i % 100);
    std::lock_guard<StoreMutex> lock(store.mutex);
    NewLogsThread::applyEntry(store, e, {});
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

QString machine() {
    QString cpu;
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly))
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("model name")) {
                cpu = QString::fromUtf8(line.mid(line.indexOf(':') + 2));
                break;
            }
    QFile load(QStringLiteral("/proc/loadavg"));
    QString loadavg = load.open(QIODevice::ReadOnly) ? QString::fromUtf8(load.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
    return cpu + QStringLiteral(", load average ") + loadavg;
}

// Opens a window on the label and returns the milliseconds until it has painted.
double openWindow(QApplication& qapp, MessagesWindow*& w) {
    QElapsedTimer t;
    t.start();
    w = new MessagesWindow;
    w->initType(QStringLiteral("H1"), QStringLiteral("Message to/from terminal"));
    w->TextArea1->viewport()->repaint();
    qapp.processEvents();
    return msSince(t);
}

double update(QApplication& qapp, App& a, MessagesWindow* w, long long& next, int k) {
    for (int i = 0; i < k; ++i) fileOne(a.stats.store, next++);
    QElapsedTimer t;
    t.start();
    w->DoUpdate();
    w->TextArea1->viewport()->repaint();
    qapp.processEvents();
    return msSince(t);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    long long n = 200000;
    const bench::Options commandLine("bench_messages_window", "Usage: bench_messages_window [messages]\n\n",
        {{"messages", &n, "", "messages on the label (default 200000)"}});
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    if (n <= 0) {
        std::fprintf(stderr, "bench_messages_window: messages must be above 0\n");
        return 2;
    }
    App a;
    prefsfile::setDefaults(a.prefs);
    std::printf("%s\n", qPrintable(machine()));
    {
        // The running program has its fonts loaded before any messages window
        // opens: load them here too, so the first figures do not include it.
        MessageTextView warm;
        warm.resize(642, 400);
        warm.appendText(QStringLiteral("warm up\r"));
        warm.viewport()->repaint();
    }

    for (long long size : {n / 10, n}) {
        a.ClearTheSummaries();
        long long next = 0;
        QElapsedTimer fill;
        fill.start();
        for (long long i = 0; i < size; ++i) fileOne(a.stats.store, next++);
        const double fillMs = msSince(fill);
        {
            // Where the opening's time goes: taking the text from the store, and the view.
            QElapsedTimer t;
            t.start();
            MessagesFeed feed;
            feed.typeStr = QStringLiteral("H1");
            feed.gather(a.stats.store, MessagesFeed::Kind::Label);
            QString text = feed.takePending();
            const double gatherMs = msSince(t);
            t.restart();
            MessageTextView view;
            view.resize(642, 400);
            view.appendText(std::move(text));
            std::printf("  parts: gather %.0f ms, view append %.0f ms\n", gatherMs, msSince(t));
        }
        MessagesWindow* w = nullptr;
        const double openMs = openWindow(qapp, w);
        std::printf("label holding %lld messages (%.1f MB of text; filing them took %.0f ms): open and paint %.0f ms\n",
                    size, double(w->TextArea1->toPlainText().size()) * 2 / 1e6, fillMs, openMs);
        for (int k : {0, 10, 100, 1000, 10000}) {
            double best = 1e9;
            for (int r = 0; r < 5; ++r) best = std::min(best, update(qapp, a, w, next, k));
            std::printf("  update with %5d new messages: %8.2f ms (best of 5)\n", k, best);
        }
        delete w;
    }
    MainMenuBar::destroyInstance();
    return 0;
}
