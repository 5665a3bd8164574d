#pragma once
// The shared statistics store: eleven dictionaries written by the statistics
// worker and read by the list and message windows.
//
// Text keys compare without regard to letter case and keep the text first seen.
// The worker holds `mutex` while it applies one queued message, readers hold it
// while they read, and the clear holds it for the whole emptying, so a reader
// never sees a message half applied. A reader waits for at most the message
// being applied, however many more the worker has queued.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "core/MessageTexts.h"
#include "core/TextUtil.h"

// A dictionary keyed by text without regard to letter case.
template <typename V>
class CiDict {
public:
    bool has(const QString& key) const { return map_.contains(text::foldKey(key)); }
    // The value under key, or a default-constructed value.
    V get(const QString& key) const {
        auto it = map_.constFind(text::foldKey(key));
        return it == map_.constEnd() ? V{} : it->second;
    }
    V* find(const QString& key) {
        auto it = map_.find(text::foldKey(key));
        return it == map_.end() ? nullptr : &it->second;
    }
    const V* find(const QString& key) const {
        auto it = map_.constFind(text::foldKey(key));
        return it == map_.constEnd() ? nullptr : &it->second;
    }
    // The same by a key already folded with text::foldKey (a reader that walks one
    // dictionary with forEachFolded and looks its keys up in another).
    const V* findFolded(const QString& folded) const {
        auto it = map_.constFind(folded);
        return it == map_.constEnd() ? nullptr : &it->second;
    }
    // Sets the value; a new key keeps the spelling given here, an existing key keeps its first spelling.
    void set(const QString& key, V value) {
        auto& e = map_[text::foldKey(key)];
        if (e.first.isNull()) e.first = key.isNull() ? QString(QLatin1String("")) : key;
        e.second = std::move(value);
    }
    // Keys as first seen, in no particular order.
    QStringList keys() const {
        QStringList out;
        out.reserve(map_.size());
        for (auto it = map_.constBegin(); it != map_.constEnd(); ++it) out.push_back(it->first);
        return out;
    }
    template <typename F>
    void forEach(F&& f) const {
        for (auto it = map_.constBegin(); it != map_.constEnd(); ++it) f(it->first, it->second);
    }
    // f(folded key, key as first seen, value)
    template <typename F>
    void forEachFolded(F&& f) const {
        for (auto it = map_.constBegin(); it != map_.constEnd(); ++it) f(it.key(), it->first, it->second);
    }
    qsizetype size() const { return map_.size(); }
    bool isEmpty() const { return map_.isEmpty(); }
    void clear() { map_.clear(); }

private:
    QHash<QString, std::pair<QString, V>> map_;
};

// Thrown by a window's reading of the store (inside a StoreMutex::WindowTurn)
// when the store stays busy beyond StoreMutex::kWindowPatience.
struct StoreBusy {};

// The store's lock. The main thread's readers (and the clear) take it with
// lock(); work beside them (the statistics worker, the lists' gathering on a
// thread of their own) with lockAfterReaders(), which first lets in every reader
// that was already waiting when it asked. A plain mutex lets a thread that takes
// it again and again (the worker after each message, a gathering after each
// slice) take it straight back, so a reader could wait for thousands of messages
// or slices in a row. Readers who arrive later do not hold the worker back any
// further, so readers that come one after another cannot starve it.
//
// A worker that the scheduler takes off its core while it holds the lock keeps
// it for as long as the machine is busy (a tenth of a second and more under
// load). A window's rebuild or refresh therefore reads within a WindowTurn: its
// takings of the lock wait at most kWindowPatience, and when the store stays
// busy the window gives up for this turn (StoreBusy) and reads again on a later
// one. While it waits it counts as a waiting reader, so a worker that runs lets
// it in after the message in hand.
class StoreMutex {
public:
    static constexpr std::chrono::microseconds kWindowPatience{2000};

    // While one lives, this thread's takings of any store's lock wait at most
    // kWindowPatience and throw StoreBusy when it stays busy. Scopes nest.
    class WindowTurn {
    public:
        WindowTurn() : outer_(patient_) { patient_ = false; }
        ~WindowTurn() { patient_ = outer_; }
        WindowTurn(const WindowTurn&) = delete;
        WindowTurn& operator=(const WindowTurn&) = delete;

    private:
        bool outer_;
    };

    void lock() {
        if (!patient_) {
            if (!tryLockFor(kWindowPatience)) throw StoreBusy{};
            return;
        }
        arrived_.fetch_add(1);
        m_.lock();
        letWorkerOn();
    }
    bool try_lock() { return m_.try_lock(); }
    void unlock() {
        m_.unlock();
        if (timedWaiters_.load() > 0) {
            // A reader with a bounded wait may be waiting for this.
            { std::lock_guard<std::mutex> g(gate_); }
            released_.notify_all();
        }
    }

    // Takes the lock if it comes free within `patience`, as a waiting reader.
    bool tryLockFor(std::chrono::microseconds patience) {
        arrived_.fetch_add(1);
        bool got = m_.try_lock();
        if (!got) {
            const auto until = std::chrono::steady_clock::now() + patience;
            timedWaiters_.fetch_add(1);
            {
                std::unique_lock<std::mutex> g(gate_);
                got = released_.wait_until(g, until, [this] { return m_.try_lock(); });
            }
            timedWaiters_.fetch_sub(1);
        }
        // In, or gone: either way the worker no longer waits for this reader.
        letWorkerOn();
        return got;
    }

    // The worker's lock: taken once the readers waiting when it asked are in (or
    // have given up). Inside a WindowTurn, a reader's taking like lock().
    void lockAfterReaders() {
        if (!patient_) {
            lock();
            return;
        }
        const uint64_t ahead = arrived_.load();
        if (served_.load() < ahead) {
            gateWaiters_.fetch_add(1);
            {
                std::unique_lock<std::mutex> g(gate_);
                gateOpen_.wait(g, [this, ahead] { return served_.load() >= ahead; });
            }
            gateWaiters_.fetch_sub(1);
        }
        m_.lock();
    }

    // Readers (lock()) waiting for the lock.
    int readersWaiting() const { return int(arrived_.load() - served_.load()); }

private:
    void letWorkerOn() {
        served_.fetch_add(1);
        if (gateWaiters_.load() > 0) {
            // A worker at the gate may be waiting for this reader.
            { std::lock_guard<std::mutex> g(gate_); }
            gateOpen_.notify_all();
        }
    }

    static inline thread_local bool patient_ = true;
    std::mutex m_;
    std::atomic<uint64_t> arrived_{0};
    std::atomic<uint64_t> served_{0};
    std::atomic<int> gateWaiters_{0};
    std::atomic<int> timedWaiters_{0};
    std::mutex gate_;
    std::condition_variable gateOpen_;
    std::condition_variable released_;
};

// Holds the store's lock taken with lockAfterReaders() for its lifetime.
class BackgroundStoreLock {
public:
    explicit BackgroundStoreLock(StoreMutex& m) : m_(m) { m_.lockAfterReaders(); }
    ~BackgroundStoreLock() { m_.unlock(); }
    BackgroundStoreLock(const BackgroundStoreLock&) = delete;
    BackgroundStoreLock& operator=(const BackgroundStoreLock&) = delete;

private:
    StoreMutex& m_;
};

// A plane and its number of messages under one aircraft model.
struct ModelPlaneCount {
    QString Left;
    int64_t Right = 0;
};

struct SummaryStore {
    // plane
    CiDict<double> firstSightingDictionary;   // seconds since 1904
    CiDict<double> lastSightingDictionary;
    CiDict<int64_t> numberMessagesDictionary;
    CiDict<MessageIds> messagesDictionary;
    // flight
    CiDict<double> firstSightingFlightsDictionary;
    CiDict<double> lastSightingFlightsDictionary;
    CiDict<int64_t> numberMessagesFlightsDictionary;
    CiDict<MessageIds> messagesFlightsDictionary;
    // label
    CiDict<MessageIds> sortedMessagesDictionary;
    // channel frequency in kHz
    QHash<int64_t, MessageIds> messagesForFrequencyDict;
    // The texts of the messages the four lists above name by number: each
    // message's text once, whichever lists it is in.
    MessageTexts messageTexts;
    // aircraft model
    CiDict<QVector<ModelPlaneCount>> messagesForPlaneModelDictionary;
    // The plane and flight keys (as first seen) in the order first applied, so a
    // reader can go through them a slice at a time.
    QStringList planeKeysInOrder;
    QStringList flightKeysInOrder;
    // Where each plane stands in its model's list: folded model key -> folded
    // plane -> index. Lets the worker count a message in constant time however
    // many planes the model holds.
    QHash<QString, QHash<QString, qsizetype>> modelPlaneIndex;

    mutable StoreMutex mutex;

    // Counts the clears. A reader that remembers how far it has read a key's
    // list knows from a changed count that the list it reads now is a new one,
    // to be read from its first message.
    uint64_t clearGeneration = 0;

    // Empties the eleven dictionaries, in one step under the lock.
    void clearAll() {
        std::lock_guard<StoreMutex> g(mutex);
        ++clearGeneration;
        lastSightingDictionary.clear();
        firstSightingDictionary.clear();
        numberMessagesDictionary.clear();
        lastSightingFlightsDictionary.clear();
        firstSightingFlightsDictionary.clear();
        numberMessagesFlightsDictionary.clear();
        messagesDictionary.clear();
        sortedMessagesDictionary.clear();
        messagesForFrequencyDict.clear();
        messagesFlightsDictionary.clear();
        messagesForPlaneModelDictionary.clear();
        modelPlaneIndex.clear();
        planeKeysInOrder.clear();
        flightKeysInOrder.clear();
        messageTexts.clear();
    }
};
