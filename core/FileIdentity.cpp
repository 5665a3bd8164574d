/*
 * Reads a file's identity with stat(), links followed, giving both times in nanoseconds.
 */
#include "core/FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // A name that is empty or holds a NUL byte cannot reach stat() whole, so it counts as nothing
    // found.
    if (native.isEmpty() || native.contains('\0')) return std::nullopt;
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return std::nullopt;
    return of(st);
}

FileIdentity FileIdentity::of(const struct stat& st) {
    FileIdentity id;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = int64_t(st.st_size);
    // Seconds times 1e9 plus nanoseconds: 2 s and 500 ns give 2000000500.
    id.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    id.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
    return id;
}
