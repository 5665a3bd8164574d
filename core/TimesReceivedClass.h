#pragma once
// One channel's per-minute message counter (frequency 0: all channels together).
#include <QString>
#include <cstdint>
#include <memory>

class GTGraph;
class GTSeries;

class TimesReceivedClass {
public:
    std::shared_ptr<GTGraph> timesReceivedGraph;
    std::shared_ptr<GTSeries> timesReceivedSeries;  // one point per finished minute
    double frequency = 0;                           // MHz
    int64_t messagesThisMinute = 0;

    // A counter of that frequency with its graph and series, no point yet: one
    // blue hollow square per closed minute, joined by segments, on a time axis
    // labelled hour:minute.
    static TimesReceivedClass withGraph(double frequency);
    // "ACARS Messages Per Minute 131.550 MHz" / "... All Frequencies".
    static QString title(double frequency);
};
