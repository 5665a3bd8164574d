#pragma once
// What the queue window shows: one row per queued recording and, from the speed
// of the last finished recording, the estimated time left.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class IqFileQueue;

struct QueueListing {
    QStringList rows;
    uint64_t remainingBytes = 0;
    // The new title; none when the title is to stay as it is.
    std::optional<QString> title;
};

// Rows are "<file name>  <description>"; a file that has vanished is listed and
// counts 0 bytes.
QueueListing buildQueueListing(const IqFileQueue& queue, int64_t processedFileBytes, int64_t processedSeconds);

// "Estimated time left: 00:10   1200    600    300    2", or none when no
// estimate can be made (nothing finished yet, under a second, nothing left).
std::optional<QString> estimateTitle(uint64_t remainingBytes, int64_t processedFileBytes, int64_t processedSeconds);

inline const QString kQueueWindowTitle = QStringLiteral("I/Q Files Awaiting Processing");
