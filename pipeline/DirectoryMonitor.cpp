#include "pipeline/DirectoryMonitor.h"

#include <QFileInfo>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/AppServices.h"
#include "core/Preferences.h"
#include "core/Prompt.h"
#include "pipeline/PipelineInterfaces.h"
#include "pipeline/RecordingDeleter.h"

using watchedfolder::WatchedFolder;

// The monitor's worker thread: runs the jobs the main thread posts, in order,
// on the one WatchedFolder it owns, and hands results back through queued calls
// to an object of the main thread. The state the thread uses is shared with it,
// so that a thread held up by a hung file system can be let go at the end
// without the monitor waiting for it; by then nothing it hands back is run.
class DirectoryMonitor::Worker {
public:
    struct Shared {
        std::mutex m;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<std::function<void(Shared&)>> jobs;  // guarded by m
        bool stop = false;                               // guarded by m
        bool finished = false;                           // guarded by m
        QObject* receiver = nullptr;                     // guarded by m; null once the monitor goes
        WatchedFolder folder;                            // the worker thread's alone

        // From the worker thread: runs `f` on the main thread, unless the monitor
        // has gone (and with it this state: the call is then never run). The main
        // thread takes the lock before `f`, so that what the worker did before
        // handing it on is seen as done (Qt's own event queue is no ordering a
        // thread checker knows).
        void toMain(std::function<void()> f) {
            const std::lock_guard<std::mutex> lock(m);
            if (receiver)
                QMetaObject::invokeMethod(
                    receiver,
                    [this, f = std::move(f)] {
                        { const std::lock_guard<std::mutex> seen(m); }
                        f();
                    },
                    Qt::QueuedConnection);
        }
    };

    Worker() : shared_(std::make_shared<Shared>()), receiver_(std::make_unique<QObject>()) {
        shared_->receiver = receiver_.get();
        thread_ = std::thread([shared = shared_] {
            for (;;) {
                std::function<void(Shared&)> job;
                {
                    std::unique_lock<std::mutex> lock(shared->m);
                    shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
                    if (shared->stop) break;
                    job = std::move(shared->jobs.front());
                    shared->jobs.pop_front();
                }
                job(*shared);
            }
            const std::lock_guard<std::mutex> lock(shared->m);
            shared->finished = true;
            shared->ended.notify_all();
        });
    }

    ~Worker() {
        std::unique_lock<std::mutex> lock(shared_->m);
        shared_->stop = true;
        shared_->receiver = nullptr;
        shared_->jobs.clear();
        shared_->wake.notify_all();
        // A look stuck on a hung file system must not hold up the quit: such a
        // thread is let go, and ends with the process.
        const bool ended = shared_->ended.wait_for(lock, std::chrono::milliseconds(500), [&] { return shared_->finished; });
        lock.unlock();
        if (ended)
            thread_.join();
        else
            thread_.detach();
    }

    void post(std::function<void(Shared&)> job) {
        const std::lock_guard<std::mutex> lock(shared_->m);
        shared_->jobs.push_back(std::move(job));
        shared_->wake.notify_all();
    }

    const WatchedFolder& folder() const { return shared_->folder; }

private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QObject> receiver_;
    std::thread thread_;
};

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
    : prefs_(prefs), services_(services), view_(view) {}

DirectoryMonitor::~DirectoryMonitor() = default;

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
    waiting_.clear();
    if (!worker_) worker_ = std::make_unique<Worker>();
    auto reply = std::make_shared<BoundedReply<QString>>();
    worker_->post([this, pref, reply](Worker::Shared& shared) {
        const QString refusal = shared.folder.refusal(pref);
        // Watched before the answer, so that whatever comes afterwards is new;
        // its names are recorded after it: the main thread does not wait for a
        // large folder to be read, and the first look comes after them.
        // Files an earlier run left half deleted get their names back first,
        // and so count among the files present at the switch-on.
        if (refusal.isEmpty()) {
            const QStringList putBack = RecordingDeleter::putBackUnfinished(pref);
            if (!putBack.isEmpty())
                shared.toMain([this, putBack] {
                    for (const QString& line : putBack) view_.appendFateLine(line);
                });
            shared.folder.switchOn(pref);
        }
        if (!reply->give(refusal) && !refusal.isEmpty())
            shared.toMain([this, refusal] { refusedLate(refusal); });
        if (refusal.isEmpty()) shared.folder.recordNames();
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
    // The last look is not back yet (a slow folder): it is not asked for twice.
    if (inFlight_ > 0 || !worker_) return;
    watchedfolder::Settings settings;
    settings.directory = pref;
    settings.fileWaitSeconds = prefs_.prefsFileWaitTime;
    settings.timerPeriodMs = timerPeriodMs;
    if (headerReader) settings.readHeader = headerReader();
    settings.testOpen = testOpen;
    ++inFlight_;
    worker_->post([this, settings](Worker::Shared& shared) {
        watchedfolder::LookResult result = shared.folder.look(settings);
        shared.toMain([this, result = std::move(result)] {
            --inFlight_;
            applyLook(result);
        });
    });
}

void DirectoryMonitor::applyLook(const watchedfolder::LookResult& result) {
    // A look asked for before a switch-off still hands over what it found ready:
    // those names are taken, and would otherwise never be queued.
    if (checkingForNewFiles)
        for (const QString& label : result.labels) view_.setMonitorStatus(label);
    for (const QString& line : result.lines) view_.appendFateLine(line);
    for (const watchedfolder::Ready& ready : result.ready)
        if (handOver) handOver(ready.path, ready.header);
    bool changed = !result.ready.empty() || result.waiting.size() != waiting_.size();
    for (size_t i = 0; !changed && i < waiting_.size(); ++i)
        changed = waiting_[i].path != result.waiting[i].path || waiting_[i].why != result.waiting[i].why;
    waiting_ = result.waiting;
    if (changed) view_.refreshQueueWindow();
}

QStringList DirectoryMonitor::arrivedNotTaken() {
    QStringList paths;
    if (!checkingForNewFiles || !worker_) return paths;
    // The names that came since the last look count too; a folder that does not
    // answer in time leaves the last look's list.
    auto reply = std::make_shared<BoundedReply<QStringList>>();
    const QString pref = prefs_.prefsIqMonitorDirectory;
    worker_->post([pref, reply](Worker::Shared& shared) { reply->give(shared.folder.notTaken(pref)); });
    if (const std::optional<QStringList> names = reply->wait(kNotTakenWaitMs)) return *names;
    for (const watchedfolder::Waiting& w : waiting_) paths << w.path;
    return paths;
}

QStringList DirectoryMonitor::waitingRows() const {
    QStringList rows;
    for (const watchedfolder::Waiting& w : waiting_)
        rows << QFileInfo(w.path).fileName() + QStringLiteral("  waiting in the watched folder: ") + w.why;
    return rows;
}

uint64_t DirectoryMonitor::filesLookedAt() const { return worker_ ? worker_->folder().filesLookedAt() : 0; }

uint64_t DirectoryMonitor::folderReads() const { return worker_ ? worker_->folder().folderReads() : 0; }
