/*
 * Holds the decode queue as four parallel vectors, one entry per recording at the same index, kept
 * aligned by appending to all four and removing index 0 from each. takeHead pops the head,
 * sortByStart rebuilds the queue in recording-start order, and describe builds the one-line text
 * from a header's band and dates.
 */
#include "pipeline/IqFileQueue.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <numeric>

void IqFileQueue::append(const QString& path, int64_t startTimestamp, const QString& description, uint64_t listed) {
    iqFilesToOpen.push_back(path);
    iqFilesToOpenTimestamps.push_back(startTimestamp);
    iqFilesToOpenTextInfo.push_back(description);
    iqFilesToOpenListed.push_back(listed);
}

std::optional<QString> IqFileQueue::takeHead(uint64_t* listed) {
    if (iqFilesToOpen.empty()) return std::nullopt;
    QString head = iqFilesToOpen.front();
    iqFilesToOpen.erase(iqFilesToOpen.begin());
    // Each side list is trimmed only when it has an entry, so a shorter journal list gives 0
    // rather than reading past its end.
    if (listed) *listed = iqFilesToOpenListed.empty() ? 0 : iqFilesToOpenListed.front();
    if (!iqFilesToOpenListed.empty()) iqFilesToOpenListed.erase(iqFilesToOpenListed.begin());
    if (!iqFilesToOpenTimestamps.empty()) iqFilesToOpenTimestamps.erase(iqFilesToOpenTimestamps.begin());
    if (!iqFilesToOpenTextInfo.empty()) iqFilesToOpenTextInfo.erase(iqFilesToOpenTextInfo.begin());
    return head;
}

void IqFileQueue::clear() {
    iqFilesToOpen.clear();
    iqFilesToOpenTimestamps.clear();
    iqFilesToOpenTextInfo.clear();
    iqFilesToOpenListed.clear();
}

void IqFileQueue::sortByStart() {
    std::vector<size_t> order(size());
    // Indices are sorted, not entries, so all four lists move together: starts {30, 10, 10} give
    // order {1, 2, 0}, the equal starts keeping their order.
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return iqFilesToOpenTimestamps[a] < iqFilesToOpenTimestamps[b]; });
    IqFileQueue sorted;
    for (size_t i : order)
        sorted.append(iqFilesToOpen[i], iqFilesToOpenTimestamps[i], iqFilesToOpenTextInfo[i],
                      i < iqFilesToOpenListed.size() ? iqFilesToOpenListed[i] : 0);
    *this = std::move(sorted);
}

namespace {
QString dateTimeText(const Date1904& d) {
    const QDate date(int(d.year()), d.month(), d.day());
    // The time is always two digits each: 9:5:7 becomes 09:05:07.
    return QLocale::system().toString(date, QLocale::ShortFormat) + u' ' +
           QStringLiteral("%1:%2:%3")
               .arg(d.hour(), 2, 10, QChar(u'0'))
               .arg(d.minute(), 2, 10, QChar(u'0'))
               .arg(d.second(), 2, 10, QChar(u'0'));
}
}  // namespace

QString IqFileQueue::describe(const RecordingHeader& h) {
    const QString range = h.bandText();
    // A missing date leaves its side of " - " empty rather than failing.
    const QString start = h.dt1 ? dateTimeText(*h.dt1) : QString();
    const QString end = h.dt2 ? dateTimeText(*h.dt2) : QString();
    return range + u' ' + start + QStringLiteral(" - ") + end;
}
