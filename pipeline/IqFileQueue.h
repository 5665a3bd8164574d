#pragma once
// The recordings waiting to be decoded: parallel lists (file, recording start,
// one-line description).
// Index 0 is the next one to be decoded.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/RecordingHeader.h"

class IqFileQueue {
public:
    std::vector<QString> iqFilesToOpen;             // native paths
    std::vector<int64_t> iqFilesToOpenTimestamps;   // recording start, seconds since 1970-01-01
    std::vector<QString> iqFilesToOpenTextInfo;     // description

    size_t size() const { return iqFilesToOpen.size(); }
    // One more at every change through the calls below.
    uint64_t changes() const { return changes_; }
    bool empty() const { return iqFilesToOpen.empty(); }

    void append(const QString& path, int64_t startTimestamp, const QString& description);
    // Removes and returns the head; none when the queue is empty.
    std::optional<QString> takeHead();
    void clear();
    // Ascending recording start; equal starts keep their order.
    void sortByStart();

    // "129.250 - 131.650 MHz 12/03/2024 09:05:07 - 12/03/2024 09:35:07"
    // (the dates in the system's short date form). Needs both dates.
    static QString describe(const RecordingHeader& header);

private:
    uint64_t changes_ = 0;
};
