#pragma once
// The recordings waiting to be decoded: parallel lists (file, recording start,
// one-line description, and which file the path named when it was queued).
// Index 0 is the next one to be decoded.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/FileIdentity.h"
#include "pipeline/RecordingHeader.h"

class IqFileQueue {
public:
    std::vector<QString> iqFilesToOpen;             // native paths
    std::vector<int64_t> iqFilesToOpenTimestamps;   // recording start, seconds since 1970-01-01
    std::vector<QString> iqFilesToOpenTextInfo;     // description
    std::vector<std::optional<FileIdentity>> iqFilesToOpenIdentity;  // none: not known

    size_t size() const { return iqFilesToOpen.size(); }
    bool empty() const { return iqFilesToOpen.empty(); }

    void append(const QString& path, int64_t startTimestamp, const QString& description,
                std::optional<FileIdentity> identity = std::nullopt);
    // Removes and returns the head; none when the queue is empty. `queuedAs`,
    // when given, receives the file the path named when it was queued.
    std::optional<QString> takeHead(std::optional<FileIdentity>* queuedAs = nullptr);
    void clear();
    // Ascending recording start; equal starts keep their order.
    void sortByStart();

    // "129.250 - 131.650 MHz 12/03/2024 09:05:07 - 12/03/2024 09:35:07"
    // (the dates in the system's short date form). Needs both dates.
    static QString describe(const RecordingHeader& header);
};
