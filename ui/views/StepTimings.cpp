/*
 * Records named step durations from a replaceable microsecond clock into a bounded deque and
 * renders them as a report in seconds.
 */
#include "ui/views/StepTimings.h"

#include <QElapsedTimer>
#include <memory>

StepTimings::StepTimings(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        // The shared pointer lets every copy of the clock read the same started timer; nanoseconds
        // are turned into microseconds.
        clock_ = [timer] { return double(timer->nsecsElapsed()) / 1000.0; };
    }
}

void StepTimings::mark(const QString& name) {
    const double now = clock_();
    if (last_) {
        marks_.emplace_back(name, now - *last_);
        if (marks_.size() > kMaxMarks) marks_.pop_front();
    }
    // The clock is read again after storing, so the next step leaves out this bookkeeping.
    last_ = clock_();
}

QString StepTimings::takeReport() {
    QString out = QStringLiteral("\n\nProfilings: ");
    for (const auto& [name, micros] : marks_) {
        QString seconds = QString::number(micros / 1e6, 'f', 6);
        if (seconds.startsWith(QLatin1String("0."))) seconds.remove(0, 1);  // "###.000000" prints no leading 0
        out += name + QStringLiteral("   ") + seconds + QLatin1Char('\n');
    }
    out += QStringLiteral("\n\n");
    marks_.clear();
    return out;
}
