#include "core/RegularFile.h"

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

QString reason(int error) {
    if (error == kNotRegular) return QStringLiteral("Not a regular file");
    return QString::fromLocal8Bit(std::strerror(error));
}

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
