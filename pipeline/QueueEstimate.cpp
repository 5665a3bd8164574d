/*
 * Builds the queue window's rows and title: buildQueueListing sums the sizes of queued files still
 * on disk, then estimateTitle turns that sum into time left at the last recording's rate.
 */
#include "pipeline/QueueEstimate.h"

#include <QFileInfo>

#include "pipeline/IqFileQueue.h"

std::optional<QString> estimateTitle(uint64_t remainingBytes, int64_t processedFileBytes, int64_t processedSeconds) {
    if (remainingBytes == 0 || processedFileBytes <= 0 || processedSeconds <= 0) return std::nullopt;
    const double rate = double(processedFileBytes) / double(processedSeconds);
    if (!(rate > 0)) return std::nullopt;
    // For example, 1,200 MB left after 600 MB took 300 s (2 MB/s) is 600 s, so hours 0 and minutes
    // 10: "00:10".
    const double minutesLeft = double(remainingBytes) / rate / 60.0;
    const auto hours = int64_t(minutesLeft / 60.0);
    const auto minutes = int64_t(minutesLeft - double(hours) * 60.0);
    return QStringLiteral("Estimated time left: ") + QStringLiteral("%1").arg(hours, 2, 10, QChar(u'0')) + u':' +
           QStringLiteral("%1").arg(minutes, 2, 10, QChar(u'0')) + QStringLiteral("   ") +
           QString::number(double(remainingBytes) / 1000000.0) + QStringLiteral("    ") +
           QString::number(double(processedFileBytes) / 1000000.0) + QStringLiteral("    ") +
           QString::number(processedSeconds) + QStringLiteral("    ") + QString::number(rate / 1000000.0);
}

QueueListing buildQueueListing(const IqFileQueue& queue, int64_t processedFileBytes, int64_t processedSeconds) {
    QueueListing out;
    for (size_t i = 0; i < queue.size(); ++i) {
        const QFileInfo info(queue.iqFilesToOpen[i]);
        // The description list may be shorter than the file list; a missing description gives an
        // empty text.
        const QString text = i < queue.iqFilesToOpenTextInfo.size() ? queue.iqFilesToOpenTextInfo[i] : QString();
        out.rows << info.fileName() + QStringLiteral("  ") + text;
        if (info.exists() && info.isFile()) out.remainingBytes += uint64_t(info.size());
    }
    out.title = estimateTitle(out.remainingBytes, processedFileBytes, processedSeconds);
    // An empty queue puts back the default title; its zero remaining bytes already made
    // estimateTitle return none.
    if (queue.empty()) out.title = kQueueWindowTitle;
    return out;
}
