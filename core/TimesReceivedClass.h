#pragma once
// One channel's per-minute message counter (frequency 0: all channels together).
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
};
