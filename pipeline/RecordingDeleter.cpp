#include "pipeline/RecordingDeleter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <climits>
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

namespace {

// One deletion as it goes: what each step found, for the next.
struct Deletion {
    QString native;  // the path, for the lines
    QString when;    // "while it was decoded"
    QByteArray name;
    QByteArray privatePath;
    FileIdentity opened;

    // The private name is marked in use from before its rename until the
    // deletion has ended, so a switch-on meanwhile does not put it back.
    void usePrivatePath(const QByteArray& path) {
        if (!privatePath.isEmpty()) namesInUse().set(privatePath, false);
        privatePath = path;
        namesInUse().set(privatePath, true);
    }
    ~Deletion() {
        if (!privatePath.isEmpty()) namesInUse().set(privatePath, false);
    }

    QString kept() const { return QStringLiteral("Kept file ") + native + QStringLiteral(": "); }
    QString gone() const {
        return QStringLiteral("Did not delete file ") + native + QStringLiteral(": it was moved away or deleted ") + when;
    }
    QStringList unidentified(int error) const {
        return {kept() + QStringLiteral("it could not be identified ") + when, errorLine(error)};
    }
};

// 1. The file under the name now must be the one decoded, untouched since.
QStringList checkOpened(int fd, const FileIdentity& decoded, Deletion& d) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return d.unidentified(errno);
    d.opened = FileIdentity::of(st);
    if (!d.opened.sameFile(decoded)) return {d.kept() + QStringLiteral("another file took its name ") + d.when};
    if (!d.opened.untouchedSince(decoded)) return {d.kept() + QStringLiteral("it changed ") + d.when};
    return {};
}

// 2. A writer still holding it has not finished it: what it writes later would
// go into a file no longer in any folder. Where that cannot be known, it is kept too.
QStringList checkWriters(const filewriters::ReadLease& lease, const QString& path,
                         const RecordingDeleter::WriterCheck& writerCheck, const Deletion& d) {
    const filewriters::Answer writers = writerCheck ? writerCheck(path, lease.answer()) : lease.answer();
    if (writers.writing == filewriters::Writing::Yes && writers.onlyOpen)
        return {d.kept() + QStringLiteral("it is still open, perhaps for writing, in a process this user cannot see")};
    if (writers.writing == filewriters::Writing::Yes)
        return {d.kept() + QStringLiteral("it is still open for writing by ") + writers.who};
    if (writers.writing == filewriters::Writing::Unknown)
        return {d.kept() + QStringLiteral("whether a process still writes it cannot be known (") + writers.who +
                QStringLiteral("); delete it yourself once it is whole")};
    return {};
}

// 3. Out of the way of every other name: a private name in its own folder.
QStringList renameAside(const QString& path, Deletion& d) {
    const QString folder = QFileInfo(path).path();
    int renamed = -1;
    for (int attempt = 0; attempt < 100 && renamed != 0; ++attempt) {
        d.usePrivatePath(QFile::encodeName(QDir(folder).filePath(privateNameFor(QFileInfo(path).fileName()))));
        renamed = renameNoReplace(d.name, d.privatePath);
        if (renamed != 0 && errno != EEXIST) break;
    }
    if (renamed == 0) return {};
    const int error = errno;
    if (error == ENOENT) return {d.gone()};
    return {QStringLiteral("Could not delete file ") + d.native, errorLine(error)};
}

// 4. What was renamed must be the file opened, as it was, and nobody may have
// asked to write to it; otherwise it goes back under its name.
QStringList checkRenamed(int fd, const filewriters::ReadLease& lease, const Deletion& d) {
    struct stat now {};
    if (::stat(d.privatePath.constData(), &now) != 0) {
        const int error = errno;
        if (error == ENOENT)  // someone else took it from its private name
            return {QStringLiteral("Did not delete file ") + d.native +
                    QStringLiteral(": it was moved away or deleted as it was being deleted")};
        return QStringList{d.kept() + QStringLiteral("it could not be identified as it was being deleted"),
                           errorLine(error)} +
               putBack(d.privatePath, d.name, QStringLiteral("The file"));
    }
    const bool same = FileIdentity::of(now).sameFile(d.opened);
    struct stat still {};
    const bool unchanged = ::fstat(fd, &still) == 0 && FileIdentity::of(still) == d.opened;
    QString why;
    if (!same)
        why = QStringLiteral("another file took its name as it was being deleted");
    else if (!unchanged)
        why = QStringLiteral("it changed as it was being deleted");
    else if (lease.held() && !lease.unbroken())
        why = QStringLiteral("a process opened it for writing as it was being deleted");
    if (why.isEmpty()) return {};
    // What was renamed goes back: the file decoded, or the one that took its name.
    const QString what = same ? QStringLiteral("The file") : QStringLiteral("The other file");
    return QStringList{d.kept() + why} + putBack(d.privatePath, d.name, what);
}

// 5. Only the private name goes; should that fail, the file goes back.
QStringList unlinkPrivate(const RecordingDeleter::Remover& remover, const Deletion& d) {
    if (remover(d.privatePath.constData()) == 0) return {QStringLiteral("Deleted file ") + d.native};
    const int error = errno;
    return QStringList{QStringLiteral("Could not delete file ") + d.native, errorLine(error)} +
           putBack(d.privatePath, d.name, QStringLiteral("The file"));
}

}  // namespace

QStringList RecordingDeleter::deleteDecoded(const QString& path, const FileIdentity& decoded, const QString& when,
                                            const Remover& remover, const StepHook& hook,
                                            const WriterCheck& writerCheck) {
    Deletion d{QDir::toNativeSeparators(path), when, QFile::encodeName(path), {}, {}};
    if (d.name.isEmpty() || d.name.contains('\0')) return {d.kept() + QStringLiteral("it could not be identified ") + when};

    // Opened first, so that the checks and the lease hold on to this file
    // whatever comes to have its name.
    const int fd = ::open(d.name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {d.gone()};
        return d.unidentified(error);
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    if (QStringList lines = checkOpened(fd, decoded, d); !lines.isEmpty()) return lines;
    const filewriters::ReadLease lease(fd);
    if (QStringList lines = checkWriters(lease, path, writerCheck, d); !lines.isEmpty()) return lines;
    if (hook) hook(Step::Checked, QString());
    if (QStringList lines = renameAside(path, d); !lines.isEmpty()) return lines;
    if (hook) hook(Step::Renamed, QFile::decodeName(d.privatePath));
    if (QStringList lines = checkRenamed(fd, lease, d); !lines.isEmpty()) return lines;
    return unlinkPrivate(remover, d);
}

// ---------------------------------------------------------------- the thread

struct RecordingDeleter::Shared {
    mutable std::mutex mutex;
    std::deque<QString> pending;  // asked for, not started, in order
    QString current;              // the path under way, empty when none
    QString currentPrivate;       // its private name once renamed
    QStringList lines;
    Remover remover;
    StepHook hook;
    WriterCheck writerCheck;
};

RecordingDeleter::RecordingDeleter()
    : shared_(std::make_shared<Shared>()), thread_(WorkerThread::AtStop::FinishQueued) {}

RecordingDeleter::~RecordingDeleter() { stop(WorkerThread::Clock::now() + kStopWait); }

bool RecordingDeleter::stop(WorkerThread::Clock::time_point deadline) { return thread_.stop(deadline); }

void RecordingDeleter::setRemover(Remover remover) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->remover = std::move(remover);
}

void RecordingDeleter::setStepHook(StepHook hook) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->hook = std::move(hook);
}

void RecordingDeleter::setWriterCheck(WriterCheck check) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->writerCheck = std::move(check);
}

void RecordingDeleter::request(const QString& path, const FileIdentity& decoded, const QString& when) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->pending.push_back(path);
    const Remover remover = shared_->remover ? shared_->remover : Remover(&::unlink);
    // Where the file is while it has its private name, for unfinished().
    StepHook hook = [shared = shared_, user = shared_->hook](Step step, const QString& privatePath) {
        if (step == Step::Renamed) {
            std::lock_guard<std::mutex> renamed(shared->mutex);
            shared->currentPrivate = privatePath;
        }
        if (user) user(step, privatePath);
    };
    thread_.post([shared = shared_, path, decoded, when, remover, hook = std::move(hook),
                  writerCheck = shared_->writerCheck] {
        {
            std::lock_guard<std::mutex> started(shared->mutex);
            shared->pending.pop_front();
            shared->current = path;
        }
        const QStringList lines = deleteDecoded(path, decoded, when, remover, hook, writerCheck);
        std::lock_guard<std::mutex> ended(shared->mutex);
        shared->lines += lines;
        shared->current.clear();
        shared->currentPrivate.clear();
    });
}

QStringList RecordingDeleter::takeLines() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return std::exchange(shared_->lines, {});
}

bool RecordingDeleter::busy() const { return !thread_.idle(); }

bool RecordingDeleter::waitUntilDone(std::chrono::milliseconds limit) {
    return thread_.waitIdle(WorkerThread::Clock::now() + limit);
}

bool RecordingDeleter::waitUntilDone(WorkerThread::Clock::time_point deadline) { return thread_.waitIdle(deadline); }

QStringList RecordingDeleter::unfinished() const {
    const Shared& s = *shared_;
    std::lock_guard<std::mutex> lock(s.mutex);
    QStringList out;
    if (!s.current.isEmpty())
        out << (s.currentPrivate.isEmpty()
                    ? QStringLiteral("The deletion of ") + QDir::toNativeSeparators(s.current) +
                          QStringLiteral(" has not ended; the file is still under its name")
                    : QStringLiteral("The deletion of ") + QDir::toNativeSeparators(s.current) +
                          QStringLiteral(" has not ended; the file is under the name ") +
                          QDir::toNativeSeparators(s.currentPrivate) + QStringLiteral(" until it does"));
    for (const QString& path : s.pending)
        out << QStringLiteral("Not deleted (its deletion had not started): ") + QDir::toNativeSeparators(path);
    return out;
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

QString RecordingDeleter::nameBefore(const QString& privateName) {
    if (!isPrivateName(privateName)) return {};
    const qsizetype mark = privateName.lastIndexOf(kPrivateMark);
    return mark > 1 ? privateName.mid(1, mark - 1) : QString();
}
