#include "core/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regularfile {

std::unique_ptr<QFile> openForReading(const QString& path, int* error) {
    auto fail = [&](int e) -> std::unique_ptr<QFile> {
        if (error) *error = e;
        return nullptr;
    };
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.contains('\0')) return fail(ENOENT);
    // Looked at before the open as well as after it: opening a device can have
    // effects of its own.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(kNotRegular);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    // The name may have been given to something else between the two looks.
    const int e = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegular;
    if (e != 0) {
        ::close(fd);
        return fail(e);
    }
    // Reads of a regular file never wait anyway; the flag goes so that nothing
    // downstream meets EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(EIO);
    }
    if (error) *error = 0;
    return file;
}

int probe(const QString& path) {
    int error = 0;
    openForReading(path, &error);
    return error;
}

bool existsButNotRegular(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

namespace {

// Writes all of `bytes`, going on after a short write; 0 or errno.
int writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // no progress and no reason: never taken for success
        p += n;
        left -= n;
    }
    return 0;
}

int syncFd(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // A file system that cannot sync (EINVAL) has nothing more to write out.
    return rc == 0 || errno == EINVAL ? 0 : errno;
}

// Makes what was done to the names in the folder of `path` lasting.
void syncFolderOf(const QString& path) {
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        syncFd(dir);
        ::close(dir);
    }
}

// The mark between a file's name and the number of its new file.
constexpr char kReplaceMark[] = ".vkq-new-";

// The digits of a 32-bit number in base 36, lower case, no leading zero, as
// the new files are numbered.
bool isNumberOfANewFile(const QString& digits) {
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 36);
    return ok && value <= 0xffffffffULL && QString::number(value, 36) == digits;
}

enum class Leftover { None, Marked, EarlierForm };

// A new file left by replaceWhole: the marked name, or the plain "name.digits"
// earlier versions gave. The plain form cannot be told from a copy a user
// named ".bak123" or ".save01" (both are base-36 numbers below 2^32), so it is
// only recognised to be named, never removed: of it only 6 or 7 characters
// mixing digits and letters, as all but a few of those numbers are written.
Leftover leftoverKind(const QString& name, const QString& prefix, const QString& marked) {
    if (name.startsWith(marked))
        return isNumberOfANewFile(name.mid(marked.size())) ? Leftover::Marked : Leftover::None;
    if (!name.startsWith(prefix)) return Leftover::None;
    const QString digits = name.mid(prefix.size());
    if (digits.size() < 6 || !isNumberOfANewFile(digits)) return Leftover::None;
    const bool hasDigit = std::any_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    const bool hasLetter = std::any_of(digits.begin(), digits.end(), [](QChar c) { return c.isLetter(); });
    return hasDigit && hasLetter ? Leftover::EarlierForm : Leftover::None;
}

}  // namespace

int replaceWhole(const QString& path, const QByteArray& bytes) {
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists()) target = info.canonicalFilePath();
    const QByteArray native = QFile::encodeName(target);
    if (native.isEmpty() || native.contains('\0')) return ENOENT;
    struct stat old {};
    const bool hadFile = ::stat(native.constData(), &old) == 0;
    if (hadFile && !S_ISREG(old.st_mode)) return kNotRegular;

    // A new name beside the file, in the same folder (a rename across file
    // systems would not be one step). removeLeftoversOfReplace() knows this form.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = native + kReplaceMark + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) return errno;
    }
    if (fd < 0) return EEXIST;

    int error = hadFile && ::fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
    if (error == 0) error = writeAll(fd, bytes);
    if (error == 0) error = syncFd(fd);
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0 && ::rename(temp.constData(), native.constData()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return error;
    }
    // The rename itself is made lasting by syncing the folder; a failure here
    // leaves the new file in place, so it is not one.
    syncFolderOf(target);
    return 0;
}

int appendWhole(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.contains('\0')) return ENOENT;
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegular;
    const bool lengthKnown = error == 0;
    if (error == 0) error = writeAll(fd, bytes);
    if (error == 0) error = syncFd(fd);
    // What went in before the failure is taken out again.
    if (error != 0 && lengthKnown && ::ftruncate(fd, st.st_size) == 0) syncFd(fd);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error;
}

int removeLasting(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) return errno;
    syncFolderOf(path);
    return 0;
}

QStringList removeLeftoversOfReplace(const QString& path, QStringList* failures, QStringList* leftAlone) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QLatin1Char('.');
    const QString marked = info.fileName() + QLatin1String(kReplaceMark);
    const QDir folder = info.dir();
    QStringList removed;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const Leftover kind = leftoverKind(name, prefix, marked);
        if (kind == Leftover::None) continue;
        const QString file = folder.filePath(name);
        const QByteArray native = QFile::encodeName(file);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (kind == Leftover::EarlierForm) {
            if (leftAlone) *leftAlone << file;
        } else if (::unlink(native.constData()) == 0) {
            removed << file;
        } else if (failures) {
            *failures << QStringLiteral("%1: %2").arg(file, reason(errno));
        }
    }
    return removed;
}

QString reason(int error) {
    if (error == kNotRegular) return QStringLiteral("Not a regular file");
    return QString::fromLocal8Bit(std::strerror(error));
}

QString reasonAndNumber(int error) { return reason(error) + QStringLiteral(" (error ") + QString::number(error) + u')'; }

bool isPermanent(int error) {
    switch (error) {
    case kNotRegular:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return true;
    default:
        return false;
    }
}

}  // namespace regularfile
