/*
 * Runs the statistics worker: a thread that takes the log queue's entries one at a time and files
 * each in the summary store under its plane, flight, label, frequency and model. start launches
 * Event_Run, which calls CheckForNewEntry in a loop and waits on the queue for up to a second
 * whenever it is empty; stop sets the flag, wakes the queue and joins. Each entry is applied under
 * a BackgroundStoreLock on the store's mutex. An exception thrown while applying an entry is
 * passed to the diagnostic, and the entry, already taken off the queue, is not queued again.
 */
#include "messages/NewLogsThread.h"

#include <chrono>
#include <exception>

#include "core/AppStatistics.h"
#include "core/SummaryStore.h"

// Delegates to the queue-and-store constructor with the statistics' toLog queue and store.
NewLogsThread::NewLogsThread(AppStatistics& stats, Diagnostic diagnostic)
    : NewLogsThread(stats.toLog, stats.store, std::move(diagnostic)) {}

NewLogsThread::NewLogsThread(LogQueue& queue, SummaryStore& store, Diagnostic diagnostic)
    : queue_(queue), store_(store), diagnostic_(std::move(diagnostic)) {}

NewLogsThread::~NewLogsThread() { stop(); }

void NewLogsThread::start() {
    // A start while the thread runs is ignored. Clearing the flag lets a worker that was stopped
    // be started again.
    if (thread_.joinable()) return;
    stopRequested_ = false;
    // The lambda captures this, so the object must outlive the thread; the destructor's stop joins
    // it first.
    thread_ = std::thread([this] { Event_Run(); });
}

void NewLogsThread::stop() {
    if (!thread_.joinable()) return;
    stopRequested_ = true;
    // Taking the queue's lock once orders the flag before the worker's next test
    // of its wait condition, so the wake-up below cannot be missed.
    (void)queue_.size();
    queue_.wakeAll();
    thread_.join();
}

void NewLogsThread::Event_Run() {
    using namespace std::chrono_literals;
    // The flag is tested before each entry, so stop ends the loop after at most the entry being
    // applied.
    while (!stopRequested_) {
        CheckForNewEntry();
        // The worker waits only when the queue is empty. The predicate ends the wait early on
        // stop, and the one-second timeout makes the loop look again even without a wake-up.
        if (queue_.isEmpty()) queue_.waitFor(1000ms, [this] { return stopRequested_.load(); });
    }
}

bool NewLogsThread::CheckForNewEntry() {
    // The entry leaves the queue here, before the store lock is taken.
    std::optional<LogClass> entry = queue_.takeHead();
    if (!entry) return false;
    try {
        // The lock covers this one entry and is released when the try block ends, even when
        // applyEntry throws.
        BackgroundStoreLock lock(store_.mutex);
        applyEntry(store_, *entry, diagnostic_);
    } catch (const std::exception& e) {
        if (diagnostic_) diagnostic_(QStringLiteral("statistics entry skipped: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return true;
}

// Example: "AB 1 H1X rest" has its first blank at 2 and its second at 4, so start is 5, end is 8,
// and the result is mid(5, 2) = "H1". A third field shorter than two characters is returned whole.
QString NewLogsThread::labelKey(const QString& msg) {
    // Every blank ends a field, so two blanks in a row delimit an empty field.
    qsizetype start = 0;
    for (int field = 1; field < 3; ++field) {
        const qsizetype blank = msg.indexOf(QLatin1Char(' '), start);
        // A message with fewer than two blanks is filed under the empty label.
        if (blank < 0) return QString(QLatin1String(""));
        start = blank + 1;
    }
    qsizetype end = msg.indexOf(QLatin1Char(' '), start);
    if (end < 0) end = msg.size();
    return msg.mid(start, std::min<qsizetype>(2, end - start));
}

// Example: "  A320 " gives "A320"; a model of blanks only gives "Unknown".
QString NewLogsThread::modelKey(const QString& model) {
    const QString key = model.trimmed();
    return key.isEmpty() ? QStringLiteral("Unknown") : key;
}

void NewLogsThread::applyEntry(SummaryStore& s, const LogClass& e, const Diagnostic& diagnostic) {
    const double t = e.dt.totalSeconds();
    const QString& plane = e.plane;
    const QString& flight = e.flight;
    const QString label = labelKey(e.msg);
    const int64_t frequency = e.frequencykHz;
    const QString model = modelKey(e.model);

    // A new plane or flight starts with its first sighting, a count of 0 and an
    // empty list; the steps below then add this message to it.
    MessageIds* planeList = s.messagesDictionary.find(plane);
    // Appended only while the plane has no first sighting, so each plane enters the order list
    // once, when it first comes.
    if (!s.firstSightingDictionary.has(plane)) s.planeKeysInOrder.append(plane);
    // This block also runs when a sighting exists but the list is missing. The plane then restarts
    // with this time and a count of 0, so planeList is never null after the block.
    if (!s.firstSightingDictionary.has(plane) || !planeList) {
        s.firstSightingDictionary.set(plane, t);
        s.numberMessagesDictionary.set(plane, 0);
        s.messagesDictionary.set(plane, MessageIds());
        // Looked up again after set, so the pointer refers to the list now held in the dictionary.
        planeList = s.messagesDictionary.find(plane);
    }
    MessageIds* flightList = s.messagesFlightsDictionary.find(flight);
    if (!s.firstSightingFlightsDictionary.has(flight)) s.flightKeysInOrder.append(flight);
    if (!s.firstSightingFlightsDictionary.has(flight) || !flightList) {
        s.firstSightingFlightsDictionary.set(flight, t);
        s.numberMessagesFlightsDictionary.set(flight, 0);
        s.messagesFlightsDictionary.set(flight, MessageIds());
        flightList = s.messagesFlightsDictionary.find(flight);
    }

    // The text is kept once; the plane's, label's, frequency's and flight's lists take its number.
    const MessageTexts::Id msg = s.messageTexts.add(e.msg);

    // Plane.
    s.lastSightingDictionary.set(plane, t);
    // A plane that has just been started or restarted ends at a count of 1.
    s.numberMessagesDictionary.set(plane, s.numberMessagesDictionary.get(plane) + 1);
    planeList->append(msg);

    // Label.
    if (!s.sortedMessagesDictionary.has(label)) s.sortedMessagesDictionary.set(label, MessageIds());
    // Label lists are made on first use, the empty label included.
    s.sortedMessagesDictionary.find(label)->append(msg);

    // Frequency.
    auto freqIt = s.messagesForFrequencyDict.find(frequency);
    // The key is the integer kHz frequency; a new key is reported through the diagnostic.
    if (freqIt == s.messagesForFrequencyDict.end()) {
        freqIt = s.messagesForFrequencyDict.insert(frequency, MessageIds());
        if (diagnostic) diagnostic(QStringLiteral("new key messagesForFrequencyDict ") + QString::number(frequency));
    }
    freqIt->append(msg);

    // Flight.
    s.lastSightingFlightsDictionary.set(flight, t);
    s.numberMessagesFlightsDictionary.set(flight, s.numberMessagesFlightsDictionary.get(flight) + 1);
    flightList->append(msg);

    // Model: one pair per plane (letter case ignored), carrying the newest spelling.
    QVector<ModelPlaneCount>* pairs = s.messagesForPlaneModelDictionary.find(model);
    // The index is keyed by folded model and folded plane, so registrations that differ only in
    // letter case share one pair.
    const QString foldedModel = text::foldKey(model);
    const QString foldedPlane = text::foldKey(plane);
    // This is the model's first plane: a one-pair list with a count of 1, and an index that maps
    // the plane to position 0.
    if (!pairs) {
        s.messagesForPlaneModelDictionary.set(model, QVector<ModelPlaneCount>{ModelPlaneCount{plane, 1}});
        s.modelPlaneIndex[foldedModel] = QHash<QString, qsizetype>{{foldedPlane, 0}};
        if (diagnostic) diagnostic(QStringLiteral("new key messagesForPlaneModelDictionary ") + model);
        return;
    }
    QHash<QString, qsizetype>& index = s.modelPlaneIndex[foldedModel];
    // Sizes that differ mean the index does not describe the list. Example: a list of 3 pairs with
    // an empty index is rebuilt into 3 index entries.
    if (index.size() != pairs->size()) {
        // A list filled some other way: index it once.
        index.clear();
        for (qsizetype i = 0; i < pairs->size(); ++i) index.insert(text::foldKey(pairs->at(i).Left), i);
    }
    const auto at = index.constFind(foldedPlane);
    if (at != index.constEnd()) {
        const qsizetype i = *at;
        (*pairs)[i] = ModelPlaneCount{plane, pairs->at(i).Right + 1};
        return;
    }
    // The new plane's position is the old size, which keeps the index and the list the same size.
    index.insert(foldedPlane, pairs->size());
    pairs->append(ModelPlaneCount{plane, 1});
}
