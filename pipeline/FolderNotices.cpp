#include "pipeline/FolderNotices.h"

#include "core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <utility>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace watchedfolder {

namespace {

// A name that comes (made, or moved in), a file opened, written to (or cut
// short) or closed, a name that goes, the folder itself going.
constexpr uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE |
                                IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                IN_EXCL_UNLINK;

QString systemError(int error) { return regularfile::reasonAndNumber(error); }

}  // namespace

FolderNotices::FolderNotices() = default;

FolderNotices::~FolderNotices() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderNotices::watch(const QString& directory) {
    const std::lock_guard<std::mutex> lock(m_);
    if (fd_ >= 0 && wd_ >= 0) ::inotify_rm_watch(fd_, wd_);
    wd_ = -1;
    directory_ = QDir::cleanPath(directory);
    pending_ = {};
    noted_ = 0;
    ledger_.clear();
    device_ = inode_ = 0;
    unavailable_.clear();
    if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        unavailable_ = QStringLiteral("no inotify instance could be had: ") + systemError(errno);
        return false;
    }
    drainLocked();  // what the earlier watch left
    pending_ = {};
    noted_ = 0;
    wd_ = ::inotify_add_watch(fd_, QFile::encodeName(directory).constData(), kWatchMask);
    if (wd_ < 0) {
        const int error = errno;
        if (error == ENOSPC || error == ENOMEM)
            unavailable_ = QStringLiteral("no inotify watch could be had: ") + systemError(error);
        else if (error != ENOENT && error != ENOTDIR)  // (a folder not there is said otherwise)
            unavailable_ = QStringLiteral("the folder could not be watched: ") + systemError(error);
        return false;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(directory).constData(), &st) == 0) {
        device_ = uint64_t(st.st_dev);
        inode_ = uint64_t(st.st_ino);
    }
    return true;
}

void FolderNotices::unwatch() {
    const std::lock_guard<std::mutex> lock(m_);
    if (fd_ >= 0 && wd_ >= 0) ::inotify_rm_watch(fd_, wd_);
    wd_ = -1;
    ledger_.clear();
}

bool FolderNotices::watching() const {
    const std::lock_guard<std::mutex> lock(m_);
    return wd_ >= 0;
}

QString FolderNotices::unavailable() const {
    const std::lock_guard<std::mutex> lock(m_);
    return unavailable_;
}

Notices FolderNotices::take() {
    const std::lock_guard<std::mutex> lock(m_);
    drainLocked();
    noted_ = 0;
    return std::exchange(pending_, {});
}

std::vector<QByteArray> FolderNotices::cameSinceNoted() {
    const std::lock_guard<std::mutex> lock(m_);
    drainLocked();
    std::vector<QByteArray> came;
    for (; noted_ < pending_.events.size(); ++noted_)
        if (pending_.events[noted_].came) came.push_back(pending_.events[noted_].name);
    return came;
}

int FolderNotices::descriptor() const {
    const std::lock_guard<std::mutex> lock(m_);
    return fd_;
}

std::optional<NoticeFacts> FolderNotices::factsOf(const QString& path) {
    // The folder the path names, by identity: a link to the watched folder, or
    // another spelling of its path, names it as well.
    struct stat folder {};
    if (::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder) != 0) return std::nullopt;
    const std::lock_guard<std::mutex> lock(m_);
    if (wd_ < 0 || uint64_t(folder.st_dev) != device_ || uint64_t(folder.st_ino) != inode_) return std::nullopt;
    drainLocked();
    if (wd_ < 0) return std::nullopt;  // the folder went meanwhile
    return ledger_.facts(QFile::encodeName(QFileInfo(path).fileName()));
}

void FolderNotices::sawOtherNames(const QByteArray& name) {
    const std::lock_guard<std::mutex> lock(m_);
    ledger_.sawOtherNames(name);
}

void FolderNotices::drainLocked() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: all read
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                pending_.lost = true;
                ledger_.lost();  // opens, writes and closes were lost too
                continue;
            }
            if (e->wd != wd_ || wd_ < 0) continue;  // an earlier watch's
            if (e->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                // The folder moved away keeps its watch wherever it went: it is ended here.
                if (e->mask & IN_MOVE_SELF) {
                    pending_.fate = FolderFate::MovedAway;
                    ::inotify_rm_watch(fd_, wd_);
                } else if (pending_.fate == FolderFate::None) {
                    pending_.fate = FolderFate::Removed;
                }
                wd_ = -1;
                ledger_.clear();
                continue;
            }
            if (e->len == 0) continue;
            const QByteArray name(e->name);
            if (!(e->mask & IN_ISDIR)) ledger_.take(e->mask, e->cookie, name);
            if (e->mask & (IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) continue;  // no change to its name or data
            Event ev;
            ev.name = name;
            ev.gone = (e->mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
            ev.came = (e->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
            ev.renamed = (e->mask & (IN_MOVED_FROM | IN_MOVED_TO)) != 0;
            ev.cookie = e->cookie;
            pending_.events.push_back(std::move(ev));
        }
    }
    ledger_.endOfRead();
}

void NoticeLedger::take(uint32_t mask, uint32_t cookie, const QByteArray& name) {
    if (mask & IN_CREATE) {
        NoticeFacts f;
        f.made = true;  // every write seen from here
        files_.insert(name, f);
        return;
    }
    if (mask & IN_DELETE) {
        files_.remove(name);
        return;
    }
    if (mask & IN_MOVED_FROM) {
        movedAway_.insert(cookie, files_.take(name));
        return;
    }
    if (mask & IN_MOVED_TO) {
        // Renamed within the folder: what was told goes with it. From outside:
        // its writes there were never told, nor its opens.
        if (movedAway_.contains(cookie))
            files_.insert(name, movedAway_.take(cookie));
        else if (movedAwayBefore_.contains(cookie))
            files_.insert(name, movedAwayBefore_.take(cookie));
        else
            files_.remove(name);
        return;
    }
    NoticeFacts& f = files_[name];
    if (mask & IN_MODIFY) {
        f.writtenUnclosed = true;
        f.writtenSinceMade = true;
    } else if (mask & IN_OPEN) {
        f.openLast = true;
        f.opens += 1;
    } else if (mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
        f.openLast = false;
        f.opens = std::max(0, f.opens - 1);  // below 0: opens were merged; counted afresh
        f.heldBeforeLoss = false;
        if (mask & IN_CLOSE_WRITE) f.writtenUnclosed = false;
    }
    // Nothing more to tell of it than of any file.
    if (!f.made && !f.lost && !f.otherNames && !f.writtenUnclosed && !f.openLast && f.opens == 0) files_.remove(name);
}

void NoticeLedger::lost() {
    for (NoticeFacts& f : files_) {
        NoticeFacts after;
        after.writtenSinceMade = f.writtenSinceMade;
        after.otherNames = f.otherNames;
        after.lost = true;
        after.heldBeforeLoss = f.writtenUnclosed || f.openLast || f.heldBeforeLoss;
        f = after;
    }
    movedAway_.clear();
    movedAwayBefore_.clear();
}

void NoticeLedger::endOfRead() {
    // Both ends of a rename come one after the other; a move to another folder
    // has only the first. A read may end between the two: the first is kept for
    // the next read, and forgotten after it.
    movedAwayBefore_ = std::exchange(movedAway_, {});
}

void NoticeLedger::sawOtherNames(const QByteArray& name) {
    const auto it = files_.find(name);
    if (it != files_.end()) it->otherNames = true;
}

void NoticeLedger::clear() {
    files_.clear();
    movedAway_.clear();
    movedAwayBefore_.clear();
}

}  // namespace watchedfolder
