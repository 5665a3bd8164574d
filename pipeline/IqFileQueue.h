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
    std::vector<uint64_t> iqFilesToOpenListed;      // its entry in the run's journal (0: none)

    size_t size() const { return iqFilesToOpen.size(); }
    bool empty() const { return iqFilesToOpen.empty(); }

    void append(const QString& path, int64_t startTimestamp, const QString& description, uint64_t listed = 0);
    // Removes and returns the head (its journal entry in `listed`); none when the queue is empty.
    std::optional<QString> takeHead(uint64_t* listed = nullptr);
    void clear();
    // Ascending recording start; equal starts keep their order.
    void sortByStart();

    // "129.250 - 131.650 MHz 12/03/2024 09:05:07 - 12/03/2024 09:35:07"
    // (the dates in the system's short date form). Needs both dates.
    static QString describe(const RecordingHeader& header);
};
