#pragma once
// Timings of a few named steps, for a diagnostic report: each mark records the
// time since the previous mark. At most kMaxMarks are kept (the oldest go
// first), so a window that marks every update for hours holds no more.
#include <QString>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

class StepTimings {
public:
    static constexpr size_t kMaxMarks = 64;
    using Clock = std::function<double()>;  // microseconds

    explicit StepTimings(Clock clock = {});

    // The first mark only starts the clock; each later one records the time
    // since the one before under its name.
    void mark(const QString& name);
    // "\n\nProfilings: " and one "name   seconds" line per mark, then "\n\n";
    // the marks are dropped once reported.
    QString takeReport();

    size_t size() const { return marks_.size(); }

private:
    Clock clock_;
    std::optional<double> last_;
    std::deque<std::pair<QString, double>> marks_;
};
