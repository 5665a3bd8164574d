#include "pipeline/RecordingDeleter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileWriters.h"
#include "core/RegularFile.h"
#include "pipeline/FileHolders.h"
#include "pipeline/PrivateNames.h"

namespace {

QString systemError(int error) { return regularfile::reasonAndNumber(error); }

// A rename back to the name a file had: it never takes the place of a file
// that has come under that name meanwhile. The line says where the file is when
// it cannot go back: `what` + " stays under the name ...".
QStringList putBack(const QByteArray& privatePath, const QByteArray& path, const QString& what) {
    if (privatenames::renameNoReplace(privatePath, path) == 0) return {};
    const int error = errno;
    return {what + QStringLiteral(" stays under the name ") + QDir::toNativeSeparators(QFile::decodeName(privatePath)) +
            (error == EEXIST ? QStringLiteral(": another file has taken its own name meanwhile")
                             : QStringLiteral(": it could not be given its name back (") + systemError(error) + u')')};
}

// One deletion as it goes: what each step found, for the next.
struct Deletion {
    QString native;  // the path, for the lines
    QString when;    // "while it was decoded"
    QByteArray name;
    QByteArray privatePath;
    FileIdentity opened;  // the file checked, as it was then
    int fd = -1;          // open on it where a lease could be taken
    privatenames::InUse inUse;

    Deletion(const QString& path, const QString& when_)
        : native(QDir::toNativeSeparators(path)), when(when_), name(QFile::encodeName(path)) {}
    ~Deletion() {
        if (fd >= 0) ::close(fd);
    }
    Deletion(const Deletion&) = delete;
    Deletion& operator=(const Deletion&) = delete;

    QString kept() const { return QStringLiteral("Kept file ") + native + QStringLiteral(": "); }
    QString gone() const {
        return QStringLiteral("Did not delete file ") + native + QStringLiteral(": it was moved away or deleted ") + when;
    }
    QStringList unidentified(int error) const {
        return {kept() + QStringLiteral("it could not be identified ") + when + QStringLiteral(" (") +
                systemError(error) + u')'};
    }
    QString couldNot(int error) const {
        return QStringLiteral("Could not delete file ") + native + QStringLiteral(": ") + systemError(error);
    }
};

// 1. The file under the name now must be the one decoded, untouched since.
// It is opened only where a lease can be taken on it: an open of another
// user's file would be among the folder's notices that are all there is of it.
QStringList checkIdentity(const FileIdentity& decoded, struct stat& st, Deletion& d) {
    if (::stat(d.name.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT) return {d.gone()};
        return d.unidentified(error);
    }
    if (filewriters::leaseCanBeTaken(st)) {
        // Opened first, so that the checks and the lease hold on to this file
        // whatever comes to have its name.
        d.fd = ::open(d.name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (d.fd < 0) {
            const int error = errno;
            if (error == ENOENT) return {d.gone()};
            return d.unidentified(error);
        }
        if (::fstat(d.fd, &st) != 0) return d.unidentified(errno);
    }
    d.opened = FileIdentity::of(st);
    if (!d.opened.sameFile(decoded)) return {d.kept() + QStringLiteral("another file took its name ") + d.when};
    if (!d.opened.untouchedSince(decoded)) return {d.kept() + QStringLiteral("it changed ") + d.when};
    return {};
}

// 2. A writer still holding it has not finished it: what it writes later would
// go into a file no longer in any folder. Where that cannot be known, it is kept too.
QStringList checkWriters(const holders::Evidence& evidence, const Deletion& d) {
    const holders::Verdict v = holders::judge(evidence, holders::Use::Deletion);
    if (v.hold == holders::Hold::None) return {};
    return {d.kept() + holders::keptBecause(v)};
}

// 3. Out of the way of every other name: a private name in its own folder.
QStringList renameAside(const QString& path, Deletion& d) {
    const QString folder = QFileInfo(path).path();
    const QString fileName = QFileInfo(path).fileName();
    int renamed = -1;
    for (int attempt = 0; attempt < privatenames::kAttempts && renamed != 0; ++attempt) {
        d.privatePath =
            QFile::encodeName(QDir(folder).filePath(privatenames::nameFor(fileName, d.opened.inode, attempt)));
        d.inUse.use(d.privatePath);
        renamed = privatenames::renameNoReplace(d.name, d.privatePath);
        if (renamed != 0 && errno != EEXIST) break;
    }
    if (renamed == 0) return {};
    const int error = errno;
    if (error == ENOENT) return {d.gone()};
    return {d.couldNot(error) + QStringLiteral("; it is kept")};
}

// 4. What was renamed must be the file checked, as it was, and nobody may have
// asked to write to it (the lease), or opened or written it (the notices);
// otherwise it goes back under its name.
QStringList checkRenamed(const filewriters::ReadLease* lease, const RecordingDeleter::NoticesOf& noticesOf,
                         const Deletion& d) {
    struct stat now {};
    if (::stat(d.privatePath.constData(), &now) != 0) {
        const int error = errno;
        if (error == ENOENT)  // someone else took it from its private name
            return {QStringLiteral("Did not delete file ") + d.native +
                    QStringLiteral(": it was moved away or deleted as it was being deleted")};
        return QStringList{d.kept() + QStringLiteral("it could not be identified as it was being deleted (") +
                           systemError(error) + u')'} +
               putBack(d.privatePath, d.name, QStringLiteral("The file"));
    }
    const bool same = FileIdentity::of(now).sameFile(d.opened);
    struct stat still = now;
    const bool unchanged = (d.fd < 0 || ::fstat(d.fd, &still) == 0) && FileIdentity::of(still) == d.opened;
    QString why;
    if (!same)
        why = QStringLiteral("another file took its name as it was being deleted");
    else if (!unchanged)
        why = QStringLiteral("it changed as it was being deleted");
    else if (lease && lease->held() && !lease->unbroken())
        why = QStringLiteral("a process opened it for writing as it was being deleted");
    else if (!lease || !lease->held()) {
        // Where no lease holds it, the notices since the check tell of a process
        // that came to it meanwhile (they follow its rename).
        const holders::Evidence again = holders::gather(filewriters::ReadLease::Outcome::NotPossible, now,
                                                        noticesOf ? noticesOf(QFile::decodeName(d.privatePath))
                                                                  : std::nullopt);
        const holders::Hold hold = holders::judge(again, holders::Use::Deletion).hold;
        if (hold != holders::Hold::None && hold != holders::Hold::Unknown)
            why = QStringLiteral("a process opened it as it was being deleted");
    }
    if (why.isEmpty()) return {};
    // What was renamed goes back: the file decoded, or the one that took its name.
    const QString what = same ? QStringLiteral("The file") : QStringLiteral("The other file");
    return QStringList{d.kept() + why} + putBack(d.privatePath, d.name, what);
}

// 5. Only the private name goes; should that fail, the file goes back.
QStringList unlinkPrivate(const RecordingDeleter::Remover& remover, const Deletion& d) {
    if (remover(d.privatePath.constData()) == 0) return {QStringLiteral("Deleted file ") + d.native};
    const int error = errno;
    const QStringList stays = putBack(d.privatePath, d.name, QString());
    if (stays.isEmpty()) return {d.couldNot(error) + QStringLiteral("; it is kept")};
    // (" stays under the name ...: why")
    return {d.couldNot(error) + QStringLiteral("; it is kept, and") + stays.first()};
}

}  // namespace

QStringList RecordingDeleter::deleteDecoded(const QString& path, const FileIdentity& decoded, const QString& when,
                                            const Remover& remover, const StepHook& hook, const NoticesOf& noticesOf) {
    Deletion d(path, when);
    if (d.name.isEmpty() || d.name.contains('\0'))
        return {d.kept() + QStringLiteral("it could not be identified ") + when};
    struct stat st {};
    if (QStringList lines = checkIdentity(decoded, st, d); !lines.isEmpty()) return lines;
    std::optional<filewriters::ReadLease> lease;
    if (d.fd >= 0) lease.emplace(d.fd);
    const holders::Evidence evidence =
        holders::gather(lease ? lease->outcome() : filewriters::ReadLease::Outcome::NotPossible, st,
                        noticesOf ? noticesOf(path) : std::nullopt);
    if (QStringList lines = checkWriters(evidence, d); !lines.isEmpty()) return lines;
    if (hook) hook(Step::Checked, QString());
    if (QStringList lines = renameAside(path, d); !lines.isEmpty()) return lines;
    if (hook) hook(Step::Renamed, QFile::decodeName(d.privatePath));
    if (QStringList lines = checkRenamed(lease ? &*lease : nullptr, noticesOf, d); !lines.isEmpty()) return lines;
    return unlinkPrivate(remover, d);
}

// ---------------------------------------------------------------- the thread

struct RecordingDeleter::Shared {
    mutable std::mutex mutex;
    std::deque<QString> pending;  // asked for, not started, in order
    QString current;              // the path under way, empty when none
    QString currentPrivate;       // its private name once renamed
    QStringList lines;
    std::vector<uint64_t> endedTags;
    Remover remover;
    StepHook hook;
    NoticesOf noticesOf;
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

void RecordingDeleter::setNoticesOf(NoticesOf noticesOf) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->noticesOf = std::move(noticesOf);
}

void RecordingDeleter::request(const QString& path, const FileIdentity& decoded, const QString& when, uint64_t tag,
                               Witness witness) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->pending.push_back(path);
    const Remover remover = shared_->remover ? shared_->remover : Remover(&::unlink);
    // Where the file is while it has its private name, for unfinished().
    StepHook hook = [shared = shared_, user = shared_->hook, beforeRename = witness.beforeRename](
                        Step step, const QString& privatePath) {
        if (step == Step::Checked && beforeRename) beforeRename();
        if (step == Step::Renamed) {
            std::lock_guard<std::mutex> renamed(shared->mutex);
            shared->currentPrivate = privatePath;
        }
        if (user) user(step, privatePath);
    };
    thread_.post([shared = shared_, path, decoded, when, remover, hook = std::move(hook),
                  noticesOf = shared_->noticesOf, tag, ended = std::move(witness.ended)] {
        {
            std::lock_guard<std::mutex> started(shared->mutex);
            shared->pending.pop_front();
            shared->current = path;
        }
        const QStringList lines = deleteDecoded(path, decoded, when, remover, hook, noticesOf);
        if (ended) ended(lines);
        std::lock_guard<std::mutex> done(shared->mutex);
        shared->lines += lines;
        shared->endedTags.push_back(tag);
        shared->current.clear();
        shared->currentPrivate.clear();
    });
}

QStringList RecordingDeleter::takeLines(std::vector<uint64_t>* endedTags) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    std::vector<uint64_t> tags = std::exchange(shared_->endedTags, {});
    if (endedTags) *endedTags = std::move(tags);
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
