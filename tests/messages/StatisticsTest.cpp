#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "core/App.h"
#include "messages/NewLogsThread.h"

namespace {

LogClass entry(const QString& plane, const QString& flight, const QString& msg, int64_t kHz, const QString& model,
               double t = 100) {
    LogClass e;
    e.dt = Date1904::fromTotalSeconds(t);
    e.plane = plane;
    e.flight = flight;
    e.msg = msg;
    e.frequencykHz = kHz;
    e.model = model;
    return e;
}

// The texts a list names.
QStringList textsOf(const SummaryStore& s, const MessageIds& ids) {
    QStringList out;
    for (MessageTexts::Id id : ids) out << s.messageTexts.text(id);
    return out;
}

// The store's invariants; returns the number of messages applied.
int64_t checkInvariants(const SummaryStore& s) {
    int64_t planes = 0, flights = 0, labels = 0, freqs = 0, models = 0;
    EXPECT_EQ(s.firstSightingDictionary.size(), s.lastSightingDictionary.size());
    EXPECT_EQ(s.firstSightingDictionary.size(), s.numberMessagesDictionary.size());
    EXPECT_EQ(s.firstSightingDictionary.size(), s.messagesDictionary.size());
    s.numberMessagesDictionary.forEach([&](const QString& key, int64_t n) {
        EXPECT_GE(n, 1);
        EXPECT_TRUE(s.firstSightingDictionary.has(key) && s.lastSightingDictionary.has(key));
        EXPECT_EQ(s.messagesDictionary.get(key).size(), n);
        planes += n;
    });
    EXPECT_EQ(s.firstSightingFlightsDictionary.size(), s.lastSightingFlightsDictionary.size());
    EXPECT_EQ(s.firstSightingFlightsDictionary.size(), s.messagesFlightsDictionary.size());
    s.numberMessagesFlightsDictionary.forEach([&](const QString& key, int64_t n) {
        EXPECT_GE(n, 1);
        EXPECT_TRUE(s.firstSightingFlightsDictionary.has(key));
        EXPECT_EQ(s.messagesFlightsDictionary.get(key).size(), n);
        flights += n;
    });
    s.sortedMessagesDictionary.forEach([&](const QString&, const MessageIds& l) {
        EXPECT_GE(l.size(), 1);
        labels += l.size();
    });
    for (auto it = s.messagesForFrequencyDict.constBegin(); it != s.messagesForFrequencyDict.constEnd(); ++it) {
        EXPECT_GE(it->size(), 1);
        freqs += it->size();
    }
    s.messagesForPlaneModelDictionary.forEach([&](const QString&, const QVector<ModelPlaneCount>& pairs) {
        EXPECT_GE(pairs.size(), 1);
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            EXPECT_GE(pairs[i].Right, 1);
            for (qsizetype j = i + 1; j < pairs.size(); ++j) EXPECT_FALSE(text::equalsCI(pairs[i].Left, pairs[j].Left));
            models += pairs[i].Right;
        }
    });
    EXPECT_EQ(planes, flights);
    EXPECT_EQ(planes, labels);
    EXPECT_EQ(planes, freqs);
    EXPECT_EQ(planes, models);
    // Each text is kept once: every list of a kind names each message once.
    EXPECT_EQ(planes, int64_t(s.messageTexts.size()));
    std::vector<int> named(size_t(s.messageTexts.size()), 0);
    s.messagesDictionary.forEach([&](const QString&, const MessageIds& l) {
        for (MessageTexts::Id id : l) ++named.at(id);
    });
    EXPECT_EQ(std::count(named.begin(), named.end(), 1), qsizetype(named.size()));
    return planes;
}

class Statistics : public ::testing::Test {
protected:
    void apply(const LogClass& e) { NewLogsThread::applyEntry(s, e, [this](const QString& l) { diagnostics << l; }); }
    SummaryStore s;
    QStringList diagnostics;
};

TEST(StatisticsKeys, LabelAndModel) {
    struct Case { QString msg; QString label; };
    const Case labels[] = {
        {QStringLiteral(".N123AB  H1 2 1 [x]"), QStringLiteral("H1")},
        {QStringLiteral("AB CD"), QString()},            // fewer than three fields
        {QStringLiteral("a b c"), QStringLiteral("c")},  // one-character third field
        {QStringLiteral("a  b"), QStringLiteral("b")},   // two blanks delimit an empty second field
        {QStringLiteral("a b  c"), QString()},           // empty third field
        {QStringLiteral("a b\r\nXYZ"), QStringLiteral("")},
        {QStringLiteral("a b XYZ\r\n"), QStringLiteral("XY")},
    };
    for (const Case& c : labels) EXPECT_EQ(NewLogsThread::labelKey(c.msg), c.label) << c.msg.toStdString();
    EXPECT_EQ(NewLogsThread::modelKey(QString()), QStringLiteral("Unknown"));
    EXPECT_EQ(NewLogsThread::modelKey(QStringLiteral("   ")), QStringLiteral("Unknown"));
    EXPECT_EQ(NewLogsThread::modelKey(QStringLiteral(" Boeing 737  800 ")), QStringLiteral("Boeing 737  800"));
}

TEST_F(Statistics, FirstEntryCreatesEveryKeyWithOneMessage) {
    apply(entry(QStringLiteral(".N1"), QString(), QStringLiteral(".N1  H1 m"), 131550, QString(), 500));
    EXPECT_EQ(s.firstSightingDictionary.get(QStringLiteral(".N1")), 500);
    EXPECT_EQ(s.lastSightingDictionary.get(QStringLiteral(".N1")), 500);
    EXPECT_EQ(s.numberMessagesFlightsDictionary.get(QString()), 1);  // no flight: the empty key
    EXPECT_EQ(s.sortedMessagesDictionary.get(QStringLiteral("H1")).size(), 1);
    EXPECT_EQ(s.messagesForFrequencyDict.value(131550).size(), 1);
    ASSERT_TRUE(s.messagesForPlaneModelDictionary.has(QStringLiteral("Unknown")));
    EXPECT_EQ(diagnostics, (QStringList{QStringLiteral("new key messagesForFrequencyDict 131550"),
                                        QStringLiteral("new key messagesForPlaneModelDictionary Unknown")}));
    diagnostics.clear();
    apply(entry(QStringLiteral(".N1"), QString(), QStringLiteral(".N1  H1 m"), 131550, QString()));
    EXPECT_TRUE(diagnostics.isEmpty());
    EXPECT_EQ(checkInvariants(s), 2);
}

TEST_F(Statistics, SightingsFollowQueueOrderNotTime) {
    apply(entry(QStringLiteral("P"), QStringLiteral("F"), QStringLiteral("m"), 1, QString(), 200));
    apply(entry(QStringLiteral("P"), QStringLiteral("F"), QStringLiteral("m"), 1, QString(), 100));
    EXPECT_EQ(s.firstSightingDictionary.get(QStringLiteral("P")), 200);
    EXPECT_EQ(s.lastSightingDictionary.get(QStringLiteral("P")), 100);
    EXPECT_EQ(s.lastSightingFlightsDictionary.get(QStringLiteral("F")), 100);
}

TEST_F(Statistics, ModelPairsCountPerPlaneIgnoringCase) {
    const QString model = QStringLiteral("Boeing 737 800");
    apply(entry(QStringLiteral("AAA"), QString(), QStringLiteral("m"), 1, model));
    apply(entry(QStringLiteral("BBB"), QString(), QStringLiteral("m"), 1, model));
    apply(entry(QStringLiteral("CCC"), QString(), QStringLiteral("m"), 1, QStringLiteral("  ") + model + QStringLiteral(" ")));
    apply(entry(QStringLiteral("bbb"), QString(), QStringLiteral("m"), 1, model));  // same plane, other case
    const auto pairs = s.messagesForPlaneModelDictionary.get(model);
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].Left, QStringLiteral("AAA"));
    EXPECT_EQ(pairs[0].Right, 1);
    EXPECT_EQ(pairs[1].Left, QStringLiteral("bbb"));  // carries the newer spelling
    EXPECT_EQ(pairs[1].Right, 2);
    EXPECT_EQ(pairs[2].Left, QStringLiteral("CCC"));  // new plane appended at the end
    EXPECT_EQ(checkInvariants(s), 4);
}

// The pairs of a model are found by plane, not by a scan: a list filled from
// elsewhere is taken as it is, and a clear starts every model afresh.
TEST_F(Statistics, ModelPairsFoundAfterClearsAndForListsFilledElsewhere) {
    const QString model = QStringLiteral("Unknown");
    s.messagesForPlaneModelDictionary.set(model, {{QStringLiteral("N1"), 3}, {QStringLiteral("N2"), 1}});
    apply(entry(QStringLiteral("n2"), QString(), QStringLiteral("m"), 1, QString()));
    apply(entry(QStringLiteral("N3"), QString(), QStringLiteral("m"), 1, QString()));
    auto pairs = s.messagesForPlaneModelDictionary.get(model);
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].Right, 3);
    EXPECT_EQ(pairs[1].Left, QStringLiteral("n2"));
    EXPECT_EQ(pairs[1].Right, 2);
    EXPECT_EQ(pairs[2].Left, QStringLiteral("N3"));

    s.clearAll();
    for (int round = 0; round < 3; ++round)
        for (int p = 0; p < 500; ++p) apply(entry(QStringLiteral("P%1").arg(p), QString(), QStringLiteral("m"), 1, QString()));
    apply(entry(QStringLiteral("N2"), QString(), QStringLiteral("m"), 1, QString()));
    pairs = s.messagesForPlaneModelDictionary.get(model);
    ASSERT_EQ(pairs.size(), 501);
    EXPECT_EQ(pairs[0].Left, QStringLiteral("P0"));
    EXPECT_EQ(pairs[499].Right, 3);
    EXPECT_EQ(pairs[500].Left, QStringLiteral("N2"));
    EXPECT_EQ(pairs[500].Right, 1);
    EXPECT_EQ(checkInvariants(s), 1501);
}

TEST_F(Statistics, ClearThenQueuedEntriesStartAfresh) {
    App a;
    a.stats.toLog.append(entry(QStringLiteral("P"), QStringLiteral("F"), QStringLiteral("a b c"), 1, QString(), 10));
    NewLogsThread worker(a.stats.toLog, a.stats.store, {});
    EXPECT_TRUE(worker.CheckForNewEntry());
    a.stats.toLog.append(entry(QStringLiteral("P"), QStringLiteral("F"), QStringLiteral("a b c"), 1, QString(), 20));
    a.ClearTheSummaries();
    EXPECT_EQ(checkInvariants(a.stats.store), 0);
    EXPECT_TRUE(worker.CheckForNewEntry());  // queued before the clear, applied after it
    EXPECT_FALSE(worker.CheckForNewEntry());
    EXPECT_EQ(a.stats.store.firstSightingDictionary.get(QStringLiteral("P")), 20);
    EXPECT_EQ(checkInvariants(a.stats.store), 1);
}

TEST(StatisticsWorker, RunsAppliesInOrderAndStops) {
    App a;
    NewLogsThread worker(a.stats);
    worker.start();
    for (int i = 0; i < 3; ++i)
        a.stats.toLog.append(entry(QStringLiteral("P"), QString(), QStringLiteral("m%1").arg(i), 1, QString(), i));
    for (int spin = 0; spin < 2000; ++spin) {
        {
            std::lock_guard<StoreMutex> lock(a.stats.store.mutex);
            if (a.stats.store.numberMessagesDictionary.get(QStringLiteral("P")) == 3) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.stop();
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(textsOf(a.stats.store, a.stats.store.messagesDictionary.get(QStringLiteral("P"))),
              (QStringList{QStringLiteral("m0"), QStringLiteral("m1"), QStringLiteral("m2")}));
    // Entries queued after the stop stay queued.
    a.stats.toLog.append(entry(QStringLiteral("Q"), QString(), QStringLiteral("m"), 1, QString()));
    EXPECT_EQ(a.stats.toLog.size(), 1u);
}

// With thousands of messages queued, a reader that asks for the store gets it
// before the worker applies another: the worker does not take the lock straight
// back for the next one. Counted by the queue, not timed. `take` is how the
// reader takes the lock; the most messages the worker applied meanwhile.
size_t mostAppliedAheadOfAReader(App& a, const std::function<void(StoreMutex&)>& take) {
    constexpr int kEntries = 20000;
    for (int i = 0; i < kEntries; ++i)
        a.stats.toLog.append(entry(QStringLiteral("PL%1").arg(i % 500), QStringLiteral("FL%1").arg(i % 50),
                             QStringLiteral("PL  L%1 body").arg(i % 7), 131000, QString(), i));
    NewLogsThread worker(a.stats);
    worker.start();
    size_t worst = 0;
    int rounds = 0;
    for (; rounds < 50 && a.stats.toLog.size() > 1000; ++rounds) {
        std::atomic<size_t> seen{0};
        size_t held = 0;
        std::thread reader;
        {
            std::lock_guard<StoreMutex> lock(a.stats.store.mutex);
            reader = std::thread([&] {
                take(a.stats.store.mutex);
                seen = a.stats.toLog.size();
                a.stats.store.mutex.unlock();
            });
            while (a.stats.store.mutex.readersWaiting() < 1) std::this_thread::yield();
            held = a.stats.toLog.size();
        }
        reader.join();
        worst = std::max(worst, held - seen.load());
    }
    worker.stop();
    EXPECT_GE(rounds, 10);
    return worst;
}

TEST(StatisticsWorkerStress, ReaderWaitsForOneMessageAtMost) {
    App a;
    // The worker may take one more message from the queue, then waits for the reader.
    EXPECT_LE(mostAppliedAheadOfAReader(a, [](StoreMutex& m) { m.lock(); }), 1u);
}

// A window's reader waits for the store with bounded patience. While the worker
// runs it is let in after the message in hand, as a reader that waits without
// bound is; when the holder keeps the store (taken off its core), it gives up
// without waiting for it, and the worker then waits for no reader that has gone.
TEST(StatisticsWorkerStress, AWindowIsLetInAfterOneMessageOrGivesUpOnAHeldStore) {
    App a;
    // patience far beyond the message in hand: let in, never timed out here
    EXPECT_LE(mostAppliedAheadOfAReader(a, [](StoreMutex& m) {
                  if (m.tryLockFor(std::chrono::minutes(1))) return;
                  ADD_FAILURE() << "a waiting window was not let in";
                  m.lock();
              }),
              1u);
    for (int i = 0; i < 5000; ++i)
        a.stats.toLog.append(entry(QStringLiteral("PL%1").arg(i % 500), QString(), QStringLiteral("m"), 1, QString(), i));
    NewLogsThread worker(a.stats);
    worker.start();

    // The store held as by a worker off its core.
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        BackgroundStoreLock lock(a.stats.store.mutex);
        holding = true;
        while (!release) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
    {
        StoreMutex::WindowTurn turn;
        EXPECT_THROW(std::lock_guard<StoreMutex> lock(a.stats.store.mutex), StoreBusy);
        EXPECT_THROW(BackgroundStoreLock lock(a.stats.store.mutex), StoreBusy);  // a gathering on the main thread alike
    }
    EXPECT_FALSE(a.stats.store.mutex.tryLockFor(std::chrono::microseconds(100)));
    EXPECT_EQ(a.stats.store.mutex.readersWaiting(), 0);
    release = true;
    holder.join();
    // the worker goes on: it waits for no reader that gave up
    while (!a.stats.toLog.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.stop();
    {
        StoreMutex::WindowTurn turn;  // a free store is taken at once
        std::lock_guard<StoreMutex> lock(a.stats.store.mutex);
    }
}

// Run under ThreadSanitizer in CI: the worker applies thousands of entries while
// readers iterate the store and the main thread clears it.
TEST(StatisticsWorkerStress, ReadersAndClearsWhileApplying) {
    App a;
    NewLogsThread worker(a.stats);
    worker.start();
    std::atomic<bool> done{false};
    std::atomic<int64_t> reads{0};

    auto reader = [&] {
        while (!done) {
            QStringList copied;
            {
                std::lock_guard<StoreMutex> lock(a.stats.store.mutex);
                checkInvariants(a.stats.store);
                const QStringList keys = a.stats.store.messagesDictionary.keys();
                // Texts copied out under the lock (a list of their own, not a
                // shared copy of the store's list) stay readable afterwards.
                if (const MessageIds* l = keys.isEmpty() ? nullptr : a.stats.store.messagesDictionary.find(keys.front()))
                    copied = textsOf(a.stats.store, *l);
            }
            int64_t chars = 0;
            for (const QString& m : std::as_const(copied)) chars += m.size();
            reads += chars >= 0 ? 1 : 0;
            // Readers come often, as the windows' timers do, but not back to back:
            // the worker lets each waiting reader in first, so readers that never
            // pause would have it wait for one full read per message.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    };
    std::thread r1(reader), r2(reader);

    constexpr int kEntries = 6000;
    for (int i = 0; i < kEntries; ++i) {
        a.stats.toLog.append(entry(QStringLiteral("PL%1").arg(i % 37), QStringLiteral("FL%1").arg(i % 23),
                             QStringLiteral("PL%1  L%2 body %3").arg(i % 37).arg(i % 7).arg(i), 131000 + (i % 5),
                             QStringLiteral("Model %1").arg(i % 11), i));
        if (i % 997 == 0) a.ClearTheSummaries();
        if (i % 64 == 0) std::this_thread::yield();
    }
    while (!a.stats.toLog.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    worker.stop();
    done = true;
    r1.join();
    r2.join();

    std::lock_guard<StoreMutex> lock(a.stats.store.mutex);
    const int64_t applied = checkInvariants(a.stats.store);
    EXPECT_GE(applied, 1);
    EXPECT_LE(applied, kEntries);
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
