#include "ui/views/MessagesFeed.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "core/SummaryStore.h"
#include "core/TextUtil.h"

namespace {
// Asks the kernel to back a large, not yet written buffer with huge pages:
// filling tens of megabytes of text page by small page costs more than
// copying it, on virtual machines most of all. Only a hint; nothing changes
// where the kernel does not take it.
void preferHugePages(QString& s) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(s.data() + s.size()) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(s.data() + s.capacity()) & ~(kHuge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

const MessageIds* listFor(const SummaryStore& s, MessagesFeed::Kind kind, const MessagesFeed& f) {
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

bool MessagesFeed::gather(const SummaryStore& store, Kind kind, const StepMark& mark) {
    int64_t n = 0;
    for (bool first = true;; first = false) {
        std::lock_guard<StoreMutex> lock(store.mutex);
        if (store.clearGeneration != seenGeneration_) {
            // Emptied since the last gather: whatever list the key has now began
            // after the clear, so none of it has been shown.
            seenGeneration_ = store.clearGeneration;
            nextMsgToDisplay = 0;
        }
        const MessageIds* list = listFor(store, kind, *this);
        if (!list) return false;
        if (first && mark) mark(0);
        n = list->size();
        if (first && mark) mark(1);
        const int64_t end = std::min<int64_t>(n, nextMsgToDisplay + kMessagesPerLock);
        qsizetype bytes = 0;
        for (int64_t i = nextMsgToDisplay; i < end; ++i) bytes += store.messageTexts.lengthBound(list->at(qsizetype(i)));
        if (pending_.size() + bytes > pending_.capacity()) {
            // Room for the whole rest of the list, judged from this pass's
            // messages, so a long list read in many passes is rarely copied;
            // past that guess, room grows by doubling.
            const double perMessage = end > nextMsgToDisplay ? double(bytes) / double(end - nextMsgToDisplay) : 0.0;
            const qsizetype guess = pending_.size() + qsizetype(perMessage * double(n - nextMsgToDisplay) * 1.02);
            pending_.reserve(std::max({pending_.size() + bytes, guess, 2 * pending_.capacity()}));
            preferHugePages(pending_);
        }
        for (int64_t i = nextMsgToDisplay; i < end; ++i) store.messageTexts.appendTo(pending_, list->at(qsizetype(i)));
        nextMsgToDisplay = end;
        if (nextMsgToDisplay >= n) break;
        // The lock is let go here, so the worker may apply entries between passes.
    }
    if (mark) mark(2);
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
