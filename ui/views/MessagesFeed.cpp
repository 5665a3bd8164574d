#include "ui/views/MessagesFeed.h"

#include <algorithm>
#include <mutex>

#include "core/SummaryStore.h"
#include "core/TextUtil.h"

namespace {
const QStringList* listFor(const SummaryStore& s, MessagesFeed::Kind kind, const MessagesFeed& f) {
    switch (kind) {
        case MessagesFeed::Kind::Plane: return s.messagesDictionary.find(f.plane);
        case MessagesFeed::Kind::Flight: return s.messagesFlightsDictionary.find(f.flightStr);
        case MessagesFeed::Kind::Label: return s.sortedMessagesDictionary.find(f.typeStr);
        case MessagesFeed::Kind::Frequency: {
            auto it = s.messagesForFrequencyDict.constFind(f.khz);
            return it == s.messagesForFrequencyDict.constEnd() ? nullptr : &*it;
        }
    }
    return nullptr;
}
}  // namespace

bool MessagesFeed::gather(const SummaryStore& store, Kind kind) {
    int64_t n = 0;
    for (;;) {
        std::lock_guard<std::mutex> lock(store.mutex);
        if (store.clearGeneration != seenGeneration_) {
            // Emptied since the last gather: whatever list the key has now began
            // after the clear, so none of it has been shown.
            seenGeneration_ = store.clearGeneration;
            nextMsgToDisplay = 0;
        }
        const QStringList* list = listFor(store, kind, *this);
        if (!list) return false;
        n = list->size();
        const int64_t end = std::min<int64_t>(n, nextMsgToDisplay + kMessagesPerLock);
        qsizetype bytes = 0;
        for (int64_t i = nextMsgToDisplay; i < end; ++i) bytes += list->at(qsizetype(i)).size();
        pending_.reserve(pending_.size() + bytes);
        for (int64_t i = nextMsgToDisplay; i < end; ++i) pending_ += list->at(qsizetype(i));
        nextMsgToDisplay = end;
        if (nextMsgToDisplay >= n) break;
        // The lock is let go here, so the worker may apply entries between passes.
    }
    title_ = titleFor(kind, n);
    return true;
}

QString MessagesFeed::takePending() {
    QString out;
    out.swap(pending_);
    return out;
}

QString MessagesFeed::titleFor(Kind kind, int64_t n) const {
    const QString count = QString::number(n);
    switch (kind) {
        case Kind::Plane: return count + QStringLiteral(" Messages from ") + plane;
        case Kind::Flight: return count + QStringLiteral(" Messages from ") + flightStr;
        case Kind::Label: return count + QStringLiteral(" Messages of type ") + typeStr + QStringLiteral(": ") + theDesc;
        case Kind::Frequency:
            return count + QStringLiteral(" Messages ") + text::formatHashDot000(double(khz) / 1000.0) + QStringLiteral(" MHz");
    }
    return count;
}
