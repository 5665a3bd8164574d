// Pieces the Qt benchmarks share: the calling thread's CPU time, and an
// application that times every event the main thread dispatches.
#ifndef BENCH_TIMEDEVENTS_H
#define BENCH_TIMEDEVENTS_H

#include <QApplication>
#include <QElapsedTimer>
#include <ctime>
#include <string>

namespace bench {

// Milliseconds of processor time the calling thread has used.
inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// While `recording`, times each event dispatched from the event loop (the
// outermost only: what a nested dispatch costs counts in its caller) and hands
// `timed` the name `nameOf` gave it before the dispatch, since the receiver may
// be gone after it (a deferred delete).
class TimedEventsApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool recording = false;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || !recording) {
            ++depth_;
            const bool r = QApplication::notify(receiver, event);
            --depth_;
            return r;
        }
        std::string name = nameOf(receiver, event);
        ++depth_;
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        const bool r = QApplication::notify(receiver, event);
        const double wallMs = double(t.nsecsElapsed()) / 1e6, cpuMs = threadCpuMs() - cpu0;
        --depth_;
        timed(std::move(name), wallMs, cpuMs);
        return r;
    }

protected:
    virtual std::string nameOf(QObject* receiver, QEvent* event) = 0;
    // `cpuMs`: the thread's own processor time, the event's cost without the waits of a busy machine.
    virtual void timed(std::string name, double wallMs, double cpuMs) = 0;

private:
    int depth_ = 0;
};

}  // namespace bench

#endif
