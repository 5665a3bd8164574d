#include "pipeline/DirectoryMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppServices.h"
#include "core/Preferences.h"
#include "core/Prompt.h"
#include "core/SettingLimits.h"
#include "pipeline/PipelineInterfaces.h"
#include "pipeline/PrivateNames.h"
#include "pipeline/ReaderWouldTake.h"
#include "pipeline/RecordingDeleter.h"

using watchedfolder::WatchedFolder;

// The monitor's worker: the WatchedFolder it owns, and the way back to the main
// thread. The state the thread uses is shared with it, so that a thread held
// up by a hung file system can be let go at the end without the monitor
// waiting for it; by then nothing it hands back is run.
//
// The way back: the worker leaves each call, under the lock, in the list the
// main thread takes them from, and wakes the main thread through an eventfd
// its event loop watches. Nothing of the worker's crosses through Qt's event
// queue, whose ordering a thread checker does not know: the lock and the
// descriptor's write and read order what the worker did before a call.
class DirectoryMonitor::Receiver : public QObject {
public:
    explicit Receiver(std::shared_ptr<Shared> shared);
    ~Receiver() override;
    // On the main thread: every call handed back so far, oldest first.
    void runAll() {
        while (runNext()) {
        }
    }
    int wakeDescriptor() const { return fd_; }

private:
    bool runNext();

    std::shared_ptr<Shared> shared_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

struct DirectoryMonitor::Shared {
    std::mutex m;
    DirectoryMonitor::Receiver* receiver = nullptr;  // guarded by m; null once the monitor goes
    std::deque<std::function<void()>> handedBack;    // guarded by m
    WatchedFolder folder;                            // the worker thread's alone (but for its notices)
    std::atomic<int> newsDue{0};                     // the journal's news told and not yet said
    QStringList putBack;                             // the worker thread's alone: the files put back in this run

    // From the worker thread: runs `f` on the main thread, unless the monitor
    // has gone (and with it this state: the call is then never run).
    void toMain(std::function<void()> f) {
        const std::lock_guard<std::mutex> lock(m);
        if (!receiver) return;
        handedBack.push_back(std::move(f));
        if (receiver->wakeDescriptor() < 0) {  // no eventfd to be had: through Qt's queue
            QMetaObject::invokeMethod(receiver, &Receiver::runAll, Qt::QueuedConnection);
            return;
        }
        const uint64_t one = 1;
        // (The counter cannot overflow: the main thread reads it back to 0.)
        [[maybe_unused]] const ssize_t n = ::write(receiver->wakeDescriptor(), &one, sizeof one);
    }
};

DirectoryMonitor::Receiver::Receiver(std::shared_ptr<Shared> shared)
    : shared_(std::move(shared)), fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
        runAll();
    });
}

DirectoryMonitor::Receiver::~Receiver() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

bool DirectoryMonitor::Receiver::runNext() {
    std::function<void()> f;
    {
        const std::lock_guard<std::mutex> lock(shared_->m);
        if (shared_->handedBack.empty()) return false;
        f = std::move(shared_->handedBack.front());
        shared_->handedBack.pop_front();
    }
    f();
    return true;
}

namespace {

// An answer the main thread waits for, for a bounded time: once it has stopped
// waiting (`late`), the worker hands the answer on through the event loop instead.
template <typename T>
struct BoundedReply {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool late = false;
    T value{};

    // On the worker: true when the waiting main thread took the value.
    bool give(T v) {
        const std::lock_guard<std::mutex> lock(m);
        if (late) return false;
        value = std::move(v);
        done = true;
        cv.notify_all();
        return true;
    }
    // On the main thread: the value, or none once `ms` have passed.
    std::optional<T> wait(int ms) {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done; })) return value;
        late = true;
        return std::nullopt;
    }
};

}  // namespace

DirectoryMonitor::DirectoryMonitor(const Preferences& prefs, AppServices& services, IPipelineView& view)
    : prefs_(prefs),
      services_(services),
      view_(view),
      shared_(std::make_shared<Shared>()),
      journal_(std::make_shared<RunJournal>()),
      receiver_(std::make_unique<Receiver>(shared_)),
      worker_(WorkerThread::AtStop::DropQueued) {
    shared_->receiver = receiver_.get();
}

DirectoryMonitor::~DirectoryMonitor() { stop(WorkerThread::Clock::now() + WorkerThread::kDefaultStopWait); }

bool DirectoryMonitor::stop(WorkerThread::Clock::time_point deadline) {
    {
        const std::lock_guard<std::mutex> lock(shared_->m);
        shared_->receiver = nullptr;
        shared_->handedBack.clear();
    }
    // A look stuck on a hung file system must not hold up the quit: such a
    // thread is let go, and ends with the process.
    const bool ended = worker_.stop(deadline);
    return journal_->stop(deadline) && ended;
}

void DirectoryMonitor::post(std::function<void(Shared&)> job) {
    worker_.post([shared = shared_, job = std::move(job)] { job(*shared); });
}

RecordingDeleter::NoticesOf DirectoryMonitor::noticesOf() const {
    return [notices = shared_->folder.notices()](const QString& path) { return notices->factsOf(path); };
}

void DirectoryMonitor::keepJournal(const QString& path, const std::vector<RunJournal::OlderList>& olderLists) {
    post([journal = journal_](Shared& shared) { shared.folder.setJournal(journal); });
    // Told on the journal's thread: the way to the main thread, not kept alive
    // by it (the watched folder in it keeps the journal).
    journal_->keepAt(path, olderLists, [weak = std::weak_ptr<Shared>(shared_), this](RunJournal::News news) {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared) return;
        ++shared->newsDue;
        shared->toMain([this, news = std::move(news)] { tellJournal(news); });
    });
}

// On the main thread: the journal's lines said; what an earlier run left looked
// at on the worker, said, and only then taken off the journal.
void DirectoryMonitor::tellJournal(RunJournal::News news) {
    for (const QString& line : news.lines) view_.appendFateLine(line);
    if (news.left.empty()) {
        --shared_->newsDue;
        return;
    }
    post([this, left = std::move(news.left), journal = journal_,
          readHeader = headerReader ? headerReader() : watchedfolder::HeaderReader()](Shared& shared) {
        const QStringList lines = linesLeftByEarlierRun(left, shared.putBack, readHeader);
        std::vector<uint64_t> ids;
        for (const RunJournal::Entry& e : left) ids.push_back(e.id);
        shared.toMain([this, lines, ids, journal] {
            for (const QString& line : lines) view_.appendFateLine(line);
            journal->remove(ids);
            --shared_->newsDue;
        });
    });
}

namespace {

bool thereAsItWas(const QString& nativePath, uint64_t inode) {
    struct stat st {};
    return ::stat(QFile::encodeName(QDir::fromNativeSeparators(nativePath)).constData(), &st) == 0 &&
           S_ISREG(st.st_mode) && uint64_t(st.st_ino) == inode;
}

// Whether a deletion left the file under one of the private names it gives.
bool underPrivateName(const QString& nativePath, uint64_t inode) {
    const QFileInfo info(QDir::fromNativeSeparators(nativePath));
    for (int attempt = 0; attempt < privatenames::kAttempts; ++attempt) {
        const QString at = info.dir().filePath(privatenames::nameFor(info.fileName(), inode, attempt));
        struct stat st {};
        if (::lstat(QFile::encodeName(at).constData(), &st) == 0 && uint64_t(st.st_ino) == inode) return true;
    }
    return false;
}

}  // namespace

QStringList DirectoryMonitor::linesLeftByEarlierRun(const std::vector<RunJournal::Entry>& left, QStringList& putBack,
                                                    const watchedfolder::HeaderReader& readHeader) {
    using State = RunJournal::State;
    // A deletion the program ended in the middle of may have left its file under
    // a private name, in whatever folder it was: it goes back under its own
    // first (and says so), unless the watched folder's switch-on did.
    QStringList lines, folders;
    for (const RunJournal::Entry& e : left) {
        const QString folder = QFileInfo(QDir::fromNativeSeparators(e.path)).path();
        if (e.state == State::Deleting && !folders.contains(folder)) folders << folder;
    }
    for (const QString& folder : folders) lines << privatenames::putBackUnfinished(folder, &putBack);
    QStringList deletions, notDecoded;
    QSet<QString> named;
    for (const RunJournal::Entry& e : left) {
        switch (e.state) {
        case State::Ended:
            for (const QString& line : e.lines) deletions << line + QStringLiteral(" (the program last ended before saying so)");
            break;
        case State::Deleting:
            if (putBack.contains(e.path)) break;  // said so as it was put back
            if (thereAsItWas(e.path, e.inode))
                deletions << QStringLiteral("Kept file ") + e.path +
                                 QStringLiteral(": the program ended before it could delete it (it was decoded to its end)");
            else if (!underPrivateName(e.path, e.inode))  // (one that could not be put back was said)
                deletions << QStringLiteral("File ") + e.path +
                                 QStringLiteral(" is no longer there: the program ended as it was deleting it (it was "
                                                "decoded to its end)");
            break;
        case State::Arrived:
        case State::Queued: {
            // A copy was listed under its temporary name and the name it gets:
            // named once, by the one it has now.
            const QFileInfo info(QDir::fromNativeSeparators(e.path));
            const QString once = watchedfolder::nameOnceCopied(info.fileName());
            const QString key = e.state == State::Queued ? e.path
                                                         : info.dir().filePath(once.isEmpty() ? info.fileName() : once) +
                                                               u'\n' + QString::number(e.inode);
            if (named.contains(key) || !thereAsItWas(e.path, e.inode)) break;
            // Only what a reader would take is named (a file that waited was
            // listed before its bytes could tell, perhaps).
            if (e.state == State::Arrived &&
                watchedfolder::readerWouldTake(info.filePath(), uint64_t(info.size()), readHeader) ==
                    watchedfolder::ReaderTake::NoRecording)
                break;
            named.insert(key);
            notDecoded << QStringLiteral("Not decoded (") +
                              (e.state == State::Arrived ? QStringLiteral("arrived in the watched folder, not taken yet")
                                                         : QStringLiteral("queued, or being decoded")) +
                              QStringLiteral(", when the program last ended): ") + e.path;
            break;
        }
        }
    }
    lines << deletions << notDecoded;
    if (!notDecoded.isEmpty()) lines << keptAdvice();
    return lines;
}

// The names that come into the folder are listed in the journal as the kernel
// tells of them, not only at the next look: at most every kNoteEveryMs.
void DirectoryMonitor::noteComing(int descriptor) {
    if (coming_ || descriptor < 0) return;
    coming_ = new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, receiver_.get());
    QObject::connect(coming_, &QSocketNotifier::activated, receiver_.get(), [this] {
        coming_->setEnabled(false);
        post([this](Shared& shared) {
            shared.folder.noteComing();
            shared.toMain([this] {
                QTimer::singleShot(kNoteEveryMs, receiver_.get(), [this] { coming_->setEnabled(true); });
            });
        });
    });
}

bool DirectoryMonitor::BuildInitialCheckFilesArray() {
    const QString pref = prefs_.prefsIqMonitorDirectory;
    if (pref.isEmpty()) {
        services_.prompt().message(QStringLiteral("Cannot check for new I/Q files, directory not set ") + pref);
        return false;
    }
    if (pref.contains(QChar(u'\0'))) {
        services_.prompt().message(QStringLiteral("Could not open the directory ") + pref);
        return false;
    }
    forgetWaiting();
    ++generation_;
    switchedOnDirectory_ = pref;
    auto reply = std::make_shared<BoundedReply<QString>>();
    post([this, pref, reply](Shared& shared) {
        const QString refusal = shared.folder.refusal(pref);
        // Watched before the answer, so that whatever comes afterwards is new;
        // the rest comes after it: the main thread waits on nothing that reads
        // the whole folder, however large. Where the kernel's notices do not
        // tell what comes, only a reading of the names before the answer does:
        // the answer waits for it then.
        bool recorded = false;
        if (refusal.isEmpty()) {
            shared.folder.switchOn(pref);
            if (journal_->kept())
                shared.toMain([this, fd = shared.folder.notices()->descriptor()] { noteComing(fd); });
            if (shared.folder.namesReadAtEveryLook()) {
                recordPresent(shared, pref);
                recorded = true;
            }
        }
        if (!reply->give(refusal) && !refusal.isEmpty())
            shared.toMain([this, refusal] { refusedLate(refusal); });
        if (refusal.isEmpty() && !recorded) recordPresent(shared, pref);
    });
    // A folder that answers at once (nearly all) is switched on or refused here,
    // as the menu command expects; a slow one is switched on, and switched off
    // again with its message when it refuses.
    const std::optional<QString> refusal = reply->wait(kSwitchOnWaitMs);
    if (refusal && !refusal->isEmpty()) {
        services_.prompt().message(*refusal);
        return false;
    }
    return true;
}

// On the worker thread, at the switch-on of `folder`, once it is watched: files
// an earlier run left half deleted get their names back before the names are
// recorded and any look comes, and so count among the files present.
void DirectoryMonitor::recordPresent(Shared& shared, const QString& folder) {
    QStringList putBack;
    const QStringList lines = privatenames::putBackUnfinished(folder, &putBack);
    shared.putBack << putBack;
    if (!lines.isEmpty())
        shared.toMain([this, lines] {
            for (const QString& line : lines) view_.appendFateLine(line);
        });
    QSet<QString> names;
    for (const QString& path : putBack) names.insert(QFileInfo(QDir::fromNativeSeparators(path)).fileName());
    shared.folder.recordNames(names);
}

void DirectoryMonitor::refusedLate(const QString& refusal) {
    if (!checkingForNewFiles) return;
    checkingForNewFiles = false;
    services_.prompt().message(refusal);
    if (switchedOff) switchedOff();
}

void DirectoryMonitor::CheckForNewFIleTimer_Action() {
    if (!checkingForNewFiles) {
        view_.setMonitorStatus(QString());
        return;
    }
    const QString pref = prefs_.prefsIqMonitorDirectory;
    if (pref.isEmpty()) {
        view_.setMonitorStatus(QStringLiteral("Cannot check for new I/Q files, directory not set ") + pref);
        return;
    }
    // Another folder chosen while watching: the old one is switched off, and
    // the new one on, its files left alone.
    if (pref != switchedOnDirectory_) {
        switchOff();
        if (BuildInitialCheckFilesArray()) {
            checkingForNewFiles = true;
        } else if (switchedOff) {
            switchedOff();
        }
        return;
    }
    // The last look is not back yet (a slow folder): it is not asked for twice.
    if (inFlight_ > 0) return;
    const watchedfolder::Settings settings = lookSettings(pref);
    ++inFlight_;
    post([this, settings, generation = generation_](Shared& shared) {
        watchedfolder::LookResult result = shared.folder.look(settings);
        shared.toMain([this, generation, result = std::move(result)] {
            --inFlight_;
            applyLook(result, generation);
        });
    });
}

watchedfolder::Settings DirectoryMonitor::lookSettings(const QString& directory) {
    watchedfolder::Settings settings;
    settings.directory = directory;
    settings.fileWaitSeconds = settinglimits::fileWaitSeconds(prefs_.prefsFileWaitTime);
    settings.timerPeriodMs = timerPeriodMs;
    if (headerReader) settings.readHeader = headerReader();
    settings.testOpen = testOpen;
    return settings;
}

void DirectoryMonitor::applyLook(const watchedfolder::LookResult& result, uint64_t generation) {
    // A look asked for before a switch-off still hands over what it found ready:
    // those names are taken, and would otherwise never be queued. What waits is
    // shown only while that watch is on.
    const bool current = checkingForNewFiles && generation == generation_;
    if (current)
        for (const QString& label : result.labels) view_.setMonitorStatus(label);
    for (const QString& line : result.lines) view_.appendFateLine(line);
    for (const watchedfolder::Ready& ready : result.ready) {
        handingOver_ = ready.listed;
        if (handOver) handOver(ready.path, ready.header);
        handingOver_ = 0;
    }
    if (!current) {
        if (!result.ready.empty()) view_.refreshQueueWindow();
        return;
    }
    bool changed = !result.ready.empty() || result.waiting.size() != waiting_.size();
    for (size_t i = 0; !changed && i < waiting_.size(); ++i)
        changed = waiting_[i].path != result.waiting[i].path || waiting_[i].why != result.waiting[i].why;
    waiting_ = result.waiting;
    if (changed) view_.refreshQueueWindow();
}

void DirectoryMonitor::forgetWaiting() {
    if (waiting_.empty()) return;
    waiting_.clear();
    view_.refreshQueueWindow();
}

QStringList DirectoryMonitor::notTakenLines(const std::vector<watchedfolder::Waiting>& left) {
    QStringList lines;
    for (const watchedfolder::Waiting& w : left) {
        if (!w.mayBeRecording) continue;  // a notes file, a log: no recording
        const QString line = QStringLiteral("Not decoded (arrived in the watched folder, not taken yet): ");
        if (w.pathOnceCopied.isEmpty())
            lines << line + w.path;
        else
            lines << line + w.pathOnceCopied + QStringLiteral(" (then still being copied in, under the name ") +
                         QFileInfo(QDir::fromNativeSeparators(w.path)).fileName() + u')';
    }
    return lines;
}

QString DirectoryMonitor::keptAdvice() {
    // The watched folder takes only names that come into it while it is watched:
    // a file moved out and back in while it is watched keeps a name already seen.
    return QStringLiteral("These recordings are kept as they are. To have them decoded, open them with File > Open "
                          "I/Q File..., or move them out of the watched folder now and back into it once monitoring "
                          "is on again (only names that come into the folder while it is watched are taken).");
}

void DirectoryMonitor::sayNotTaken(const watchedfolder::LookResult& left) {
    const QStringList named = notTakenLines(left.waiting);
    QStringList lines = left.lines + named;
    if (!named.isEmpty()) lines << keptAdvice();
    for (const QString& line : lines) view_.appendFateLine(line);
    // Named: no longer for the next start to name.
    std::vector<uint64_t> ids;
    for (const watchedfolder::Waiting& w : left.waiting) ids.insert(ids.end(), w.listed.begin(), w.listed.end());
    journal_->remove(ids);
}

void DirectoryMonitor::switchOff() {
    if (!checkingForNewFiles) return;
    checkingForNewFiles = false;
    ++generation_;
    const watchedfolder::Settings settings = lookSettings(switchedOnDirectory_);
    switchedOnDirectory_.clear();
    forgetWaiting();
    view_.setMonitorStatus(QString());
    auto reply = std::make_shared<BoundedReply<watchedfolder::LookResult>>();
    ++answersDue_;
    post([this, settings, reply](Shared& shared) {
        watchedfolder::LookResult left = shared.folder.notTaken(settings);
        shared.folder.switchOff();
        // Late (a look under way held the worker): said when it comes, after
        // what that look handed back.
        if (!reply->give(left))
            shared.toMain([this, left] {
                --answersDue_;
                sayNotTaken(left);
            });
    });
    if (const std::optional<watchedfolder::LookResult> left = reply->wait(kNotTakenWaitMs)) {
        --answersDue_;
        sayNotTaken(*left);
    }
}

QStringList DirectoryMonitor::switchOffAtQuit(WorkerThread::Clock::time_point deadline, std::vector<uint64_t>* named) {
    if (!checkingForNewFiles) return {};
    checkingForNewFiles = false;
    ++generation_;
    const watchedfolder::Settings settings = lookSettings(switchedOnDirectory_);
    switchedOnDirectory_.clear();
    auto reply = std::make_shared<BoundedReply<watchedfolder::LookResult>>();
    post([settings, reply](Shared& shared) {
        watchedfolder::LookResult left = shared.folder.notTaken(settings);
        shared.folder.switchOff();
        reply->give(left);
    });
    const auto untilDeadline = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WorkerThread::Clock::now());
    const std::optional<watchedfolder::LookResult> left =
        reply->wait(std::max(kNotTakenWaitMs, int(std::min<int64_t>(untilDeadline.count(), 60000))));
    // What a look handed back before the answer: its ready files are queued.
    receiver_->runAll();
    if (left)
        for (const QString& line : left->lines) view_.appendFateLine(line);
    // A folder that does not answer in time: the last look's list.
    const std::vector<watchedfolder::Waiting>& waiting = left ? left->waiting : waiting_;
    const QStringList lines = notTakenLines(waiting);
    if (named)
        for (const watchedfolder::Waiting& w : waiting) named->insert(named->end(), w.listed.begin(), w.listed.end());
    forgetWaiting();
    return lines;
}

QStringList DirectoryMonitor::waitingRows() const {
    QStringList rows;
    for (const watchedfolder::Waiting& w : waiting_)
        rows << QFileInfo(w.path).fileName() + QStringLiteral("  waiting in the watched folder: ") + w.why;
    return rows;
}

bool DirectoryMonitor::idle() const {
    // The journal counts its news as due before it counts itself settled, so it
    // is asked first: asked after, it could be settled on news not yet counted.
    if (!journal_->settled()) return false;
    return shared_->newsDue == 0 && inFlight_ == 0 && answersDue_ == 0 && worker_.idle();
}

uint64_t DirectoryMonitor::filesLookedAt() const { return shared_->folder.filesLookedAt(); }

uint64_t DirectoryMonitor::folderReads() const { return shared_->folder.folderReads(); }
