#include "core/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppIdentity.h"
#include "core/RegularFile.h"

namespace {
// Opens the lock file without ever waiting (a FIFO put in its place must not
// hold up the start); -1 with errno set on failure.
int openLockFile(const QByteArray& path, int flags) {
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
}  // namespace

InstanceLock::InstanceLock(const QString& folder) : folder_(folder) {
    if (folder.isEmpty()) {
        reason_ = QStringLiteral("the system names no data folder");
        return;
    }
    path_ = folder + QLatin1Char('/') + QLatin1String(kFileName);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        reason_ = QStringLiteral("the folder cannot be created");
        return;
    }
    const QByteArray encoded = QFile::encodeName(path_);
    int fd = openLockFile(encoded, O_RDWR | O_CREAT);
    if (fd < 0) {
        // A folder that cannot be written may still hold the file from an
        // earlier run: a lock on it, opened for reading, serves as well.
        const int writeError = errno;
        fd = openLockFile(encoded, O_RDONLY);
        if (fd < 0) {
            reason_ = regularfile::reason(writeError);
            return;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason_ = regularfile::reason(regularfile::kNotRegular);
        return;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        fd_ = fd;
        state_ = State::Held;
        return;
    }
    const int lockError = errno;
    ::close(fd);
    if (lockError == EWOULDBLOCK) {
        state_ = State::HeldElsewhere;
        return;
    }
    reason_ = regularfile::reason(lockError);
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the lock
}

QString InstanceLock::alreadyRunningText() const {
    return programName() + QStringLiteral(" is already running with the data folder ") +
           QDir::toNativeSeparators(folder_) +
           QStringLiteral(". Only one copy can use a data folder at a time, so this copy ends.");
}

QString InstanceLock::notLockedText() const {
    const QString where = folder_.isEmpty() ? QString() : QStringLiteral(" ") + QDir::toNativeSeparators(folder_);
    return QStringLiteral("Could not lock the data folder") + where + QStringLiteral(" (") + reason_ +
           QStringLiteral("): a second copy of the program started with it would not be noticed.");
}
