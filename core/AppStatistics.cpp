#include "core/AppStatistics.h"

#include <algorithm>
#include <cmath>

#include "graphs/GTSeries.h"

namespace {
// A series keeps every closed minute of the run up to a week of them (a folder
// watched for days keeps its history, whatever dates its recordings carry); past
// that the oldest go first, so a run of months does not pile up points.
constexpr size_t kSeriesMostPoints = 7 * 24 * 60;

void keepNewestPoints(GTSeries& series) {
    auto& points = series.myDataPoints;
    if (points.size() <= kSeriesMostPoints) return;
    points.erase(points.begin(), points.end() - std::ptrdiff_t(kSeriesMostPoints));
    series.fixRanges();
}

// Adds one message to the point of a closed minute, or makes that point, in
// time order, when the series has none for it (a minute the recording time
// jumped over, or one closed before the counter was made).
void addToClosedMinute(GTSeries& series, double minuteStart) {
    auto& points = series.myDataPoints;
    const auto at = std::lower_bound(points.begin(), points.end(), minuteStart,
                                     [](const auto& p, double x) { return p->XValue() < x; });
    if (at != points.end() && (*at)->XValue() == minuteStart)
        *at = std::make_shared<GTDataPoint>(minuteStart, (*at)->YValue() + 1);
    else
        points.insert(at, std::make_shared<GTDataPoint>(minuteStart, 1));
    series.fixRanges();
    keepNewestPoints(series);
}
}  // namespace

void AppStatistics::ClearTheSummaries() {
    store.clearAll();
    for (size_t i = 0; i < timesReceived.size(); ++i) {
        auto& series = timesReceived[i].timesReceivedSeries;
        if (!series) continue;
        series->myDataPoints.clear();
        series->fixRanges();
    }
}

double AppStatistics::minuteStartOf(double recordingTime) {
    return std::floor(std::max(0.0, recordingTime) / 60.0) * 60.0;
}

void AppStatistics::openMinute(double minuteStart) {
    if (minuteStart <= timeStampForCurrentMinute) return;
    if (timeStampForCurrentMinute > 0) {
        for (auto& counter : timesReceived) {
            if (counter.timesReceivedSeries) {
                counter.timesReceivedSeries->AddDataValue(timeStampForCurrentMinute,
                                                          double(counter.messagesThisMinute));
                keepNewestPoints(*counter.timesReceivedSeries);
            }
            counter.messagesThisMinute = 0;
        }
    }
    timeStampForCurrentMinute = minuteStart;
}

void AppStatistics::countMessage(TimesReceivedClass& counter, double recordingTime) {
    const double minute = minuteStartOf(recordingTime);
    openMinute(minute);
    // A message with no recording time counts in the open minute.
    if (minute <= 0 || minute == timeStampForCurrentMinute || !counter.timesReceivedSeries) {
        ++counter.messagesThisMinute;
        return;
    }
    addToClosedMinute(*counter.timesReceivedSeries, minute);
}
