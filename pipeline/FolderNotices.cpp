#include "pipeline/FolderNotices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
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

// This process's own descriptors open on the file at `path`.
int ownDescriptors(const QString& path) {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0) return 0;
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 && st.st_dev == file.st_dev &&
            st.st_ino == file.st_ino)
            ++count;
    }
    return count;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" (error ") + QString::number(error) + u')';
}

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
    opens_.clear();
    movedAway_.clear();
    unavailable_.clear();
    if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        unavailable_ = QStringLiteral("no inotify instance could be had: ") + systemError(errno);
        return false;
    }
    drainLocked();  // what the earlier watch left
    pending_ = {};
    wd_ = ::inotify_add_watch(fd_, QFile::encodeName(directory).constData(), kWatchMask);
    if (wd_ < 0) {
        const int error = errno;
        if (error == ENOSPC || error == ENOMEM)
            unavailable_ = QStringLiteral("no inotify watch could be had: ") + systemError(error);
        else if (error != ENOENT && error != ENOTDIR)  // (a folder not there is said otherwise)
            unavailable_ = QStringLiteral("the folder could not be watched: ") + systemError(error);
        return false;
    }
    return true;
}

void FolderNotices::unwatch() {
    const std::lock_guard<std::mutex> lock(m_);
    if (fd_ >= 0 && wd_ >= 0) ::inotify_rm_watch(fd_, wd_);
    wd_ = -1;
    opens_.clear();
    movedAway_.clear();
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
    return std::exchange(pending_, {});
}

filewriters::SeenWrites FolderNotices::seenWrites(const QString& path) {
    const std::lock_guard<std::mutex> lock(m_);
    const QFileInfo info(path);
    if (wd_ < 0 || QDir::cleanPath(info.path()) != directory_) return {};
    drainLocked();
    filewriters::SeenWrites seen = opens_.value(QFile::encodeName(info.fileName()));
    if (seen.opens > 0) seen.opens -= ownDescriptors(path);
    return seen;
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
                // Writes and closes were lost too: what was seen holds, what was not is not known.
                for (filewriters::SeenWrites& w : opens_) w.known = false;
                movedAway_.clear();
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
                opens_.clear();
                movedAway_.clear();
                continue;
            }
            if (e->len == 0) continue;
            const QByteArray name(e->name);
            countLocked(e->mask, e->cookie, name);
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
    movedAway_.clear();  // moved out of the folder: the other end never comes
}

void FolderNotices::countLocked(uint32_t mask, uint32_t cookie, const QByteArray& name) {
    if (mask & IN_ISDIR) return;
    if (mask & IN_CREATE) {
        opens_.insert(name, filewriters::SeenWrites{true, false});  // every write to it is seen from here on
    } else if (mask & IN_MODIFY) {
        opens_[name].unclosed = true;
    } else if (mask & IN_OPEN) {
        opens_[name].opens += 1;
    } else if (mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
        filewriters::SeenWrites& w = opens_[name];
        w.opens -= 1;
        if (mask & IN_CLOSE_WRITE) w.unclosed = false;
        if (!w.known && !w.unclosed && w.opens == 0) opens_.remove(name);  // nothing more to tell of it than of any file
    } else if (mask & IN_DELETE) {
        opens_.remove(name);
    } else if (mask & IN_MOVED_FROM) {
        movedAway_.insert(cookie, opens_.take(name));
    } else if (mask & IN_MOVED_TO) {
        // Renamed within the folder: what was seen goes with it; from outside: not known.
        opens_.insert(name, movedAway_.take(cookie));
    }
}

}  // namespace watchedfolder
