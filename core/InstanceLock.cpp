#include "core/InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// The lock file at `path`, made when missing and locked without waiting: the
// descriptor that holds the lock, or -1 and the reason (EWOULDBLOCK: another
// process holds it).
struct FileLock {
    int fd = -1;
    int error = 0;
};
FileLock lockFile(const QByteArray& path) {
    int fd = openLockFile(path, O_RDWR | O_CREAT);
    if (fd < 0) {
        // A folder that cannot be written may still hold the file from an
        // earlier run: a lock on it, opened for reading, serves as well.
        const int writeError = errno;
        fd = openLockFile(path, O_RDONLY);
        if (fd < 0) return {-1, writeError};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {-1, regularfile::kNotRegular};
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return {fd, 0};
    const int lockError = errno;
    ::close(fd);
    return {-1, lockError};
}

// Binds an abstract unix socket (one that no file stands for) named `kind`
// and a hash of `what`. The kernel gives a name to one socket at a time, within
// the network namespace, and frees it with the process. The socket, or -1 and
// the reason (EADDRINUSE: another process holds the name).
int bindName(const char* kind, const QByteArray& what, int* error) {
    // Hashed: a path may be longer than a socket's name can be.
    const QByteArray name = QByteArray("VKQ Pexarin ACARS ") + kind + ' ' +
                            QCryptographicHash::hash(what, QCryptographicHash::Sha256).toHex();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    static_assert(sizeof address.sun_path > 1 + 18 + 7 + 64);
    if (size_t(name.size()) + 1 > sizeof address.sun_path) {
        *error = ENAMETOOLONG;
        ::close(fd);
        return -1;
    }
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));  // sun_path[0] = 0: abstract
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a path means to this process: the same path names another folder in
// another mount namespace (a container sharing the host's network) or under
// another root.
QByteArray pathSpace() {
    QByteArray space = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/mnt")).toUtf8();
    struct stat root {};
    if (::stat("/", &root) == 0) space += ' ' + QByteArray::number(qulonglong(root.st_dev)) + ':' +
                                           QByteArray::number(qulonglong(root.st_ino));
    return space;
}

// The folder's path, links resolved, as this process sees paths: held while the
// program runs, so that a folder deleted and made again at the path is still
// this copy's.
int bindPathName(const QString& folder, int* error) {
    QString full = QFileInfo(folder).canonicalFilePath();
    if (full.isEmpty()) full = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return bindName("path", pathSpace() + '\n' + QFile::encodeName(full), error);
}

// The folder itself, by its device and inode, whichever path or namespace
// reaches it.
int bindFolderIdentity(const struct stat& folder, int* error) {
    return bindName("folder",
                    QByteArray::number(qulonglong(folder.st_dev)) + ':' + QByteArray::number(qulonglong(folder.st_ino)),
                    error);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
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
    int nameError = 0;
    nameFd_ = bindPathName(folder, &nameError);
    if (nameFd_ < 0 && nameError == EADDRINUSE) {
        state_ = State::HeldElsewhere;
        return;
    }
    struct stat identity {};
    if (::stat(QFile::encodeName(folder).constData(), &identity) == 0) {
        int identityError = 0;
        identityFd_ = bindFolderIdentity(identity, &identityError);
        if (identityFd_ < 0 && identityError == EADDRINUSE) {
            state_ = State::HeldElsewhere;
            return;
        }
        identityDev_ = identity.st_dev;
        identityIno_ = identity.st_ino;
    }
    const FileLock file = lockFile(QFile::encodeName(path_));
    if (file.error == EWOULDBLOCK) {
        state_ = State::HeldElsewhere;
        return;
    }
    if (file.fd >= 0) {
        fd_ = file.fd;
        state_ = State::Held;
        if (nameFd_ < 0) reason_ = regularfile::reason(nameError);
        return;
    }
    reason_ = regularfile::reason(file.error);
    if (nameFd_ >= 0) {
        state_ = State::Held;  // by the name alone
        lostSaid_ = true;      // said once, by partialText()
    }
}

InstanceLock::~InstanceLock() {
    // closing the only descriptors drops the locks
    if (fd_ >= 0) ::close(fd_);
    if (nameFd_ >= 0) ::close(nameFd_);
    if (identityFd_ >= 0) ::close(identityFd_);
}

void InstanceLock::followFolderIdentity() {
    // A folder deleted (and perhaps made again) is no longer the one named:
    // its old identity is let go, which another folder may come to carry, and
    // the folder now at the path is named instead.
    struct stat now {};
    const bool there = ::stat(QFile::encodeName(folder_).constData(), &now) == 0 && S_ISDIR(now.st_mode);
    if (identityFd_ >= 0 && there && now.st_dev == identityDev_ && now.st_ino == identityIno_) return;
    if (identityFd_ >= 0) {
        ::close(identityFd_);
        identityFd_ = -1;
    }
    if (!there) return;
    int error = 0;
    identityFd_ = bindFolderIdentity(now, &error);
    if (identityFd_ >= 0) {
        identityDev_ = now.st_dev;
        identityIno_ = now.st_ino;
    }
}

std::optional<QString> InstanceLock::keep() {
    if (state_ != State::Held) return std::nullopt;
    followFolderIdentity();
    const QByteArray encoded = QFile::encodeName(path_);
    struct stat atPath {}, held {};
    if (fd_ >= 0 && ::stat(encoded.constData(), &atPath) == 0 && ::fstat(fd_, &held) == 0 && sameFile(atPath, held)) {
        lostSaid_ = false;
        return std::nullopt;
    }
    // The data folder itself gone: it is not made again behind the user's back
    // (the name still holds it); its lock file comes back with it.
    if (!QFileInfo(folder_).isDir()) return std::nullopt;
    const FileLock file = lockFile(encoded);
    const QString where = QDir::toNativeSeparators(path_);
    if (file.fd >= 0) {
        const bool hadOne = fd_ >= 0;
        if (hadOne) ::close(fd_);
        fd_ = file.fd;
        lostSaid_ = false;
        return hadOne ? QStringLiteral("The lock file %1 was deleted or replaced while the program ran; it is locked again.")
                            .arg(where)
                      : QStringLiteral("The lock file %1 could be made now; it is locked.").arg(where);
    }
    if (lostSaid_) return std::nullopt;
    lostSaid_ = true;
    if (file.error == EWOULDBLOCK)
        return QStringLiteral("The lock file %1 was replaced while the program ran and another process holds the new "
                              "one: another copy of the program may be using this data folder.")
            .arg(where);
    return QStringLiteral("The lock file %1 was deleted or replaced while the program ran and could not be made again "
                          "(%2); the data folder stays locked by its name.")
        .arg(where, regularfile::reason(file.error));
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

std::optional<QString> InstanceLock::partialText() const {
    if (state_ != State::Held || reason_.isEmpty()) return std::nullopt;
    if (fd_ < 0)
        return QStringLiteral("Could not make the lock file %1 (%2): the data folder is locked by its path and "
                              "identity only, so a second copy on another machine that shares it would not be noticed.")
            .arg(QDir::toNativeSeparators(path_), reason_);
    return QStringLiteral("Could not lock the data folder's name (%1): the lock file alone keeps a second copy out.")
        .arg(reason_);
}
