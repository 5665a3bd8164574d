#include "pipeline/RecordingDeleter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>  // renameat2
#include <cstring>
#include <deque>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileWriters.h"

namespace {

const QString kPrivateMark = QStringLiteral(".vkq-deleting-");
constexpr int kPrivateLetters = 6;

QString errorLine(int error) {
    return QStringLiteral("Error: ") + QString::number(error) + u' ' + QString::fromLocal8Bit(std::strerror(error));
}

QString privateNameFor(const QString& fileName) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString letters;
    for (int i = 0; i < kPrivateLetters; ++i)
        letters += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    const QString full = u'.' + fileName + kPrivateMark + letters;
    if (QFile::encodeName(full).size() <= NAME_MAX) return full;
    return kPrivateMark + letters;
}

// Renames `from` to `to` unless something is already there. A file system that
// cannot refuse atomically (network ones) gets a plain rename after a look that
// finds nothing there: `to` is a private name nobody else makes.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return ::rename(from.constData(), to.constData());
}

// A rename back to the name a file had: it never takes the place of a file
// that has come under that name meanwhile. The line says where the file is when
// it cannot go back.
QStringList putBack(const QByteArray& privatePath, const QByteArray& path, const QString& what) {
    if (renameNoReplace(privatePath, path) == 0) return {};
    const int error = errno;
    return {what + QStringLiteral(" stays under the name ") + QDir::toNativeSeparators(QFile::decodeName(privatePath)) +
                (error == EEXIST ? QStringLiteral(": another file has taken its own name meanwhile")
                                 : QStringLiteral(": it could not be given its name back")),
            errorLine(error)};
}

// The private names this process's deletions are using now: putBackUnfinished
// leaves them to the deletion. A name goes in before its rename and out once its
// deletion has ended; names are never used twice, so one seen outside the set
// belongs to no deletion of this run.
struct NamesInUse {
    std::mutex mutex;
    QSet<QByteArray> names;
    bool contains(const QByteArray& path) {
        std::lock_guard<std::mutex> lock(mutex);
        return names.contains(path);
    }
    void set(const QByteArray& path, bool inUse) {
        std::lock_guard<std::mutex> lock(mutex);
        if (inUse)
            names.insert(path);
        else
            names.remove(path);
    }
};
NamesInUse& namesInUse() {
    static NamesInUse names;
    return names;
}

}  // namespace

QStringList RecordingDeleter::deleteDecoded(const QString& path, const FileIdentity& decoded, const QString& when,
                                            const Remover& remover, const StepHook& hook) {
    const QString native = QDir::toNativeSeparators(path);
    const QString kept = QStringLiteral("Kept file ") + native + QStringLiteral(": ");
    const QString gone = QStringLiteral("Did not delete file ") + native +
                         QStringLiteral(": it was moved away or deleted ") + when;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0')) return {kept + QStringLiteral("it could not be identified ") + when};

    // 1. The file under the name now, opened so that the checks and the lease
    // hold on to it whatever comes to have its name.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {gone};
        return {kept + QStringLiteral("it could not be identified ") + when, errorLine(error)};
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        return {kept + QStringLiteral("it could not be identified ") + when, errorLine(error)};
    }
    const FileIdentity opened = FileIdentity::of(st);
    if (!opened.sameFile(decoded)) return {kept + QStringLiteral("another file took its name ") + when};
    if (!opened.untouchedSince(decoded)) return {kept + QStringLiteral("it changed ") + when};

    // 2. A writer still holding it has not finished it: what it writes later
    // would go into a file no longer in any folder.
    const filewriters::ReadLease lease(fd);
    if (lease.answer().writing == filewriters::Writing::Yes)
        return {kept + QStringLiteral("it is still open for writing by ") + lease.answer().who};
    if (hook) hook(Step::Checked, QString());

    // 3. Out of the way of every other name.
    const QString folder = QFileInfo(path).path();
    QByteArray privatePath;
    int renamed = -1;
    struct InUse {
        QByteArray path;
        ~InUse() {
            if (!path.isEmpty()) namesInUse().set(path, false);
        }
    } inUse;
    for (int attempt = 0; attempt < 100 && renamed != 0; ++attempt) {
        if (!inUse.path.isEmpty()) namesInUse().set(inUse.path, false);
        privatePath = QFile::encodeName(QDir(folder).filePath(privateNameFor(QFileInfo(path).fileName())));
        inUse.path = privatePath;
        namesInUse().set(privatePath, true);
        renamed = renameNoReplace(name, privatePath);
        if (renamed != 0 && errno != EEXIST) break;
    }
    if (renamed != 0) {
        const int error = errno;
        if (error == ENOENT) return {gone};
        return {QStringLiteral("Could not delete file ") + native, errorLine(error)};
    }
    if (hook) hook(Step::Renamed, QFile::decodeName(privatePath));

    // 4. What was renamed must be the file opened, as it was, and nobody may
    // have asked to write to it.
    struct stat now {};
    if (::stat(privatePath.constData(), &now) != 0) {
        const int error = errno;
        if (error == ENOENT)  // someone else took it from its private name
            return {QStringLiteral("Did not delete file ") + native +
                    QStringLiteral(": it was moved away or deleted as it was being deleted")};
        return QStringList{kept + QStringLiteral("it could not be identified as it was being deleted"),
                           errorLine(error)} +
               putBack(privatePath, name, QStringLiteral("The file"));
    }
    const bool same = FileIdentity::of(now).sameFile(opened);
    struct stat still {};
    const bool unchanged = ::fstat(fd, &still) == 0 && FileIdentity::of(still) == opened;
    QString why;
    if (!same)
        why = QStringLiteral("another file took its name as it was being deleted");
    else if (!unchanged)
        why = QStringLiteral("it changed as it was being deleted");
    else if (lease.held() && !lease.unbroken())
        why = QStringLiteral("a process opened it for writing as it was being deleted");
    if (!why.isEmpty()) {
        // What was renamed goes back: the file decoded, or the one that took its name.
        const QString what = same ? QStringLiteral("The file") : QStringLiteral("The other file");
        return QStringList{kept + why} + putBack(privatePath, name, what);
    }

    // 5. Only the private name goes.
    if (remover(privatePath.constData()) == 0) return {QStringLiteral("Deleted file ") + native};
    const int error = errno;
    return QStringList{QStringLiteral("Could not delete file ") + native, errorLine(error)} +
           putBack(privatePath, name, QStringLiteral("The file"));
}

// ---------------------------------------------------------------- the thread

struct RecordingDeleter::Shared {
    struct Job {
        QString path;
        FileIdentity decoded;
        QString when;
        Remover remover;
        StepHook hook;
    };
    std::mutex mutex;
    std::condition_variable wake;  // a job came, or the thread is to stop
    std::condition_variable idle;  // the jobs have run out
    std::deque<Job> jobs;
    QString current;         // the path under way, empty when none
    QString currentPrivate;  // its private name once renamed
    bool stopping = false;
    QStringList lines;
    Remover remover;
    StepHook hook;

    bool done() const { return jobs.empty() && current.isEmpty(); }
    static void run(const std::shared_ptr<Shared>& shared);
};

RecordingDeleter::RecordingDeleter() : shared_(std::make_shared<Shared>()) {}

RecordingDeleter::~RecordingDeleter() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    if (!thread_.joinable()) return;
    if (waitUntilDone(kStopWait))
        thread_.join();
    else
        thread_.detach();
}

void RecordingDeleter::setRemover(Remover remover) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->remover = std::move(remover);
}

void RecordingDeleter::setStepHook(StepHook hook) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->hook = std::move(hook);
}

void RecordingDeleter::request(const QString& path, const FileIdentity& decoded, const QString& when) {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.jobs.push_back(Shared::Job{path, decoded, when, s.remover ? s.remover : Remover(&::unlink), s.hook});
        if (!thread_.joinable()) thread_ = std::thread(&Shared::run, shared_);
    }
    s.wake.notify_one();
}

QStringList RecordingDeleter::takeLines() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return std::exchange(shared_->lines, {});
}

bool RecordingDeleter::busy() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return !shared_->done();
}

bool RecordingDeleter::waitUntilDone(std::chrono::milliseconds limit) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.idle.wait_for(lock, limit, [&s] { return s.done(); });
}

QStringList RecordingDeleter::unfinished() const {
    const Shared& s = *shared_;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    QStringList out;
    if (!s.current.isEmpty())
        out << (s.currentPrivate.isEmpty()
                    ? QStringLiteral("The deletion of ") + QDir::toNativeSeparators(s.current) +
                          QStringLiteral(" has not ended; the file is still under its name")
                    : QStringLiteral("The deletion of ") + QDir::toNativeSeparators(s.current) +
                          QStringLiteral(" has not ended; the file is under the name ") +
                          QDir::toNativeSeparators(s.currentPrivate) + QStringLiteral(" until it does"));
    for (const Shared::Job& job : s.jobs)
        out << QStringLiteral("Not deleted (its deletion had not started): ") + QDir::toNativeSeparators(job.path);
    return out;
}

void RecordingDeleter::Shared::run(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] { return s.stopping || !s.jobs.empty(); });
        if (s.jobs.empty()) return;  // stopping, with everything asked for done
        Job job = std::move(s.jobs.front());
        s.jobs.pop_front();
        s.current = job.path;
        // Where the file is while it has its private name, for unfinished().
        const StepHook hook = [&s, user = job.hook](Step step, const QString& privatePath) {
            if (step == Step::Renamed) {
                std::lock_guard<std::mutex> renamed(s.mutex);
                s.currentPrivate = privatePath;
            }
            if (user) user(step, privatePath);
        };
        lock.unlock();
        const QStringList lines = deleteDecoded(job.path, job.decoded, job.when, job.remover, hook);
        lock.lock();
        s.lines += lines;
        s.current.clear();
        s.currentPrivate.clear();
        if (s.jobs.empty()) s.idle.notify_all();
    }
}

bool RecordingDeleter::isPrivateName(const QString& fileName) {
    const qsizetype mark = fileName.lastIndexOf(kPrivateMark);
    if (mark < 0 || fileName.size() - mark - kPrivateMark.size() != kPrivateLetters) return false;
    return mark == 0 || fileName.startsWith(u'.');
}

QStringList RecordingDeleter::putBackUnfinished(const QString& folder) {
    QStringList lines;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isPrivateName(name)) continue;
        const QString privatePath = dir.filePath(name);
        const QByteArray privateNative = QFile::encodeName(privatePath);
        if (namesInUse().contains(privateNative)) continue;
        const QString kept = QStringLiteral("Kept file ") + QDir::toNativeSeparators(privatePath) +
                             QStringLiteral(": the program ended as it was deleting ");
        // "." + name + mark + letters; the mark alone where the name was too long to keep.
        const qsizetype mark = name.lastIndexOf(kPrivateMark);
        if (mark == 0) {
            lines << kept + QStringLiteral("a file whose name was too long to keep in this one; give it its name back");
            continue;
        }
        const QString original = dir.filePath(name.mid(1, mark - 1));
        const QString native = QDir::toNativeSeparators(original);
        if (renameNoReplace(privateNative, QFile::encodeName(original)) == 0) {
            lines << QStringLiteral("Put back file ") + native +
                         QStringLiteral(": the program ended as it was deleting it, before it was gone; it is kept");
            continue;
        }
        const int error = errno;
        if (error == ENOENT) continue;  // gone meanwhile: nothing is left to put back
        lines << kept + native +
                     (error == EEXIST ? QStringLiteral(", and another file has that name now; rename it yourself")
                                      : QStringLiteral(", and it could not be given its name back"));
        if (error != EEXIST) lines << errorLine(error);
    }
    return lines;
}
