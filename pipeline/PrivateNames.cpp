/*
 * Gives a file being deleted a hidden name worked out from its inode, recognises such names,
 * tracks the ones this process's deletions hold, and puts back files an earlier run left under
 * them. letters hashes the inode and attempt number into six characters. nameFor builds the name
 * from those letters, and hasPrivateForm, givenTo and nameBefore read a name back. InUse adds and
 * removes entries in one process-wide registry under a single mutex, keyed by the folder's device
 * and inode. putBackUnfinished checks that registry before it moves a leftover file back with
 * renameNoReplace.
 */
#include "pipeline/PrivateNames.h"

#include "core/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>  // renameat2
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace privatenames {

namespace {

const QString kMark = QStringLiteral(".vkq-deleting-");
constexpr int kLetters = 6;

// The six letters of the private name of the file with this inode, at this
// attempt: the same in every run and every version, so that a file left under
// its private name by a run that was killed is known at the next.
QString letters(uint64_t inode, int attempt) {
    // sizeof counts the terminating NUL, so the modulus is 62. Each of the first six SHA-256
    // digest bytes picks one character.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray digest = QCryptographicHash::hash(
        "vkq-deleting:" + QByteArray::number(qulonglong(inode)) + ':' + QByteArray::number(attempt),
        QCryptographicHash::Sha256);
    QString out;
    for (int i = 0; i < kLetters; ++i) out += QLatin1Char(kAlphabet[uint8_t(digest[i]) % (sizeof kAlphabet - 1)]);
    return out;
}

// The names in use, each by its folder's device and inode and its name there.
struct Registry {
    std::mutex mutex;
    std::set<std::tuple<uint64_t, uint64_t, QByteArray>> names;
};
Registry& registry() {
    static Registry r;
    return r;
}

bool folderOf(const QByteArray& path, uint64_t& device, uint64_t& inode, QByteArray& name) {
    const qsizetype slash = path.lastIndexOf('/');
    // The key is the containing folder, not the path text. "a.wav" gives ".", "/x" gives "/", and
    // "/d/x" gives "/d". With no slash, mid(slash + 1) is the whole path.
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0) return false;
    device = uint64_t(st.st_dev);
    inode = uint64_t(st.st_ino);
    name = path.mid(slash + 1);
    return true;
}

bool inUse(uint64_t device, uint64_t folder, const QByteArray& name) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    return r.names.count({device, folder, name}) > 0;
}

}  // namespace

QString nameFor(const QString& fileName, uint64_t inode, int attempt) {
    const QString full = u'.' + fileName + kMark + letters(inode, attempt);
    // The limit is checked on the encoded bytes, not on QString characters. For "a.wav" the full
    // form is ".a.wav.vkq-deleting-" plus six letters. Past NAME_MAX the original name is dropped,
    // so nameBefore later returns empty.
    if (QFile::encodeName(full).size() <= NAME_MAX) return full;
    return kMark + letters(inode, attempt);
}

bool hasPrivateForm(const QString& fileName) {
    const qsizetype mark = fileName.lastIndexOf(kMark);
    // Exactly six characters must follow the last mark. mark 0 is the short form. The long form
    // needs a leading dot and mark > 1, so ".vkq-deleting-..." with its mark at 1 is refused,
    // since it would hold an empty name.
    if (mark < 0 || fileName.size() - mark - kMark.size() != kLetters) return false;
    return mark == 0 || (mark > 1 && fileName.startsWith(u'.'));
}

bool givenTo(const QString& fileName, uint64_t inode) {
    if (!hasPrivateForm(fileName)) return false;
    const QString given = fileName.right(kLetters);
    // Every attempt that a deletion may have used is tried, so a name taken at any retry still
    // counts as given.
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (letters(inode, attempt) == given) return true;
    return false;
}

QString nameBefore(const QString& fileName) {
    if (!hasPrivateForm(fileName)) return {};
    const qsizetype mark = fileName.lastIndexOf(kMark);
    // For ".a.wav.vkq-deleting-Ab3xYz" the mark is at 6, and mid(1, 5) gives "a.wav".
    return mark > 1 ? fileName.mid(1, mark - 1) : QString();
}

InUse::~InUse() {
    if (!held_) return;
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.names.erase({device_, folder_, name_});
}

bool InUse::use(const QByteArray& privatePath) {
    uint64_t device = 0, folder = 0;
    QByteArray name;
    const bool found = folderOf(privatePath, device, folder, name);
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    // The earlier entry is erased under the same lock as the new insert. So one InUse never leaves
    // a stale entry behind, and after a failed lookup it holds nothing.
    if (held_) r.names.erase({device_, folder_, name_});
    held_ = found;
    if (!found) return false;
    device_ = device;
    folder_ = folder;
    name_ = name;
    r.names.insert({device_, folder_, name_});
    return true;
}

int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean the kernel or file system cannot refuse atomically. Any other
    // failure is returned with its errno as it is.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat st {};
    // lstat is used so that a dangling symlink at the target also counts as taken. Only ENOENT
    // lets the plain rename go ahead.
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return ::rename(from.constData(), to.constData());
}

QStringList putBackUnfinished(const QString& folder, QStringList* putBack) {
    QStringList lines;
    const QDir dir(folder);
    struct stat folderStat {};
    // The folder's own device and inode form the same key that InUse::use records. If the folder
    // cannot be stat'ed, nothing is reported.
    if (::stat(QFile::encodeName(folder).constData(), &folderStat) != 0) return lines;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!hasPrivateForm(name)) continue;
        const QString privatePath = dir.filePath(name);
        const QByteArray privateNative = QFile::encodeName(privatePath);
        struct stat st {};
        // lstat is used so that symlinks and anything but regular files are passed over, whatever
        // their name.
        if (::lstat(privateNative.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!givenTo(name, uint64_t(st.st_ino))) continue;  // a name the program did not give
        if (inUse(uint64_t(folderStat.st_dev), uint64_t(folderStat.st_ino), QFile::encodeName(name))) continue;
        const QString kept = QStringLiteral("Kept file ") + QDir::toNativeSeparators(privatePath) +
                             QStringLiteral(": the program ended as it was deleting ");
        const QString before = nameBefore(name);
        if (before.isEmpty()) {
            lines << kept + QStringLiteral("a file whose name was too long to keep in this one; give it its name back");
            continue;
        }
        const QString original = dir.filePath(before);
        const QString native = QDir::toNativeSeparators(original);
        if (renameNoReplace(privateNative, QFile::encodeName(original)) == 0) {
            lines << QStringLiteral("Put back file ") + native +
                         QStringLiteral(": the program ended as it was deleting it, before it was gone; it is kept");
            if (putBack) *putBack << native;
            continue;
        }
        const int error = errno;
        // ENOENT here means the private file itself disappeared between the listing and the
        // rename.
        if (error == ENOENT) continue;  // gone meanwhile: nothing is left to put back
        lines << kept + native +
                     (error == EEXIST ? QStringLiteral(", and another file has that name now; rename it yourself")
                                      : QStringLiteral(", and it could not be given its name back (") +
                                            regularfile::reasonAndNumber(error) + u')');
    }
    return lines;
}

}  // namespace privatenames
