#include "core/AppStatistics.h"

#include "graphs/GTSeries.h"

void AppStatistics::ClearTheSummaries() {
    store.clearAll();
    for (size_t i = 0; i < timesReceived.size(); ++i) {
        auto& series = timesReceived[i].timesReceivedSeries;
        if (!series) continue;
        series->myDataPoints.clear();
        series->fixRanges();
    }
}
