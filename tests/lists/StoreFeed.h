/*
 * Builds a test log entry from a plane, flight, frequency, model and seconds value, then applies
 * it to a SummaryStore through NewLogsThread::applyEntry while holding the store's mutex.
 */
#pragma once
// Messages applied to a statistics store the way the statistics worker applies them.
#include <mutex>

#include "core/SummaryStore.h"
#include "core/LogClass.h"
#include "messages/NewLogsThread.h"

inline LogClass storeEntry(const QString& plane, const QString& flight = QStringLiteral("UA1"), int64_t kHz = 131550,
                           const QString& model = QStringLiteral("BOEING 737-800"), double seconds1904 = 3786959109.0) {
    LogClass e;
    e.dt = Date1904::fromTotalSeconds(seconds1904);
    e.plane = plane;
    e.flight = flight;
    e.frequencykHz = kHz;
    e.model = model;
    // The message text joins plane, a space, flight and " H1 text", so plane "N1" with the default
    // flight gives "N1 UA1 H1 text".
    e.msg = plane + QStringLiteral(" ") + flight + QStringLiteral(" H1 text");
    return e;
}

template <typename... A>
void feedStore(SummaryStore& store, A&&... args) {
    std::lock_guard<StoreMutex> lock(store.mutex);
    // Arguments are forwarded to storeEntry, so any left out take its defaults.
    NewLogsThread::applyEntry(store, storeEntry(std::forward<A>(args)...), {});
}
