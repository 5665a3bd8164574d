/*
 * Keeps a file list on disk: write() replaces it whole, or removes it when nothing is listed.
 * leftOver() reads it back once, keeps entries whose path still names the same regular file, and
 * removes the list.
 */
#include "pipeline/FileList.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <sys/stat.h>

namespace filelist {

void write(const QString& list, const QStringList& lines) {
    if (lines.isEmpty()) {
        std::remove(QFile::encodeName(list).constData());
        return;
    }
    QSaveFile file(list);
    // With the fallback off, a list that cannot be written beside and renamed is not written in
    // place; if the open or commit fails, the old list stays.
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly)) {
        file.write((lines.join(u'\n') + u'\n').toUtf8());
        file.commit();
    }
}

QString line(unsigned long long inode, const QString& nativePath) {
    return QString::number(inode) + u' ' + nativePath;
}

QStringList leftOver(const QString& list) {
    QStringList left;
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly)) return left;
    const QByteArray all = file.read(16 * 1024 * 1024);
    file.close();
    for (const QByteArray& entry : all.split('\n')) {
        // Reads at most 16 MiB; a line with no space, or one that starts with a space, is skipped.
        // Example: "1234 /data/a.rec" is kept only if stat gives inode 1234.
        const qsizetype blank = entry.indexOf(' ');
        if (blank <= 0) continue;
        bool ok = false;
        const unsigned long long inode = entry.left(blank).toULongLong(&ok);
        const QString path = QString::fromUtf8(entry.mid(blank + 1));
        struct stat st {};
        if (ok && ::stat(QFile::encodeName(QDir::fromNativeSeparators(path)).constData(), &st) == 0 &&
            S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_ino) == inode)
            left << path;
    }
    std::remove(QFile::encodeName(list).constData());
    return left;
}

}  // namespace filelist
