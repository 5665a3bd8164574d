#include "core/FileWriters.h"

#include <QByteArray>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace filewriters {
namespace {

// A lease is released at once, but a writer opening the file in that instant
// breaks it, and the kernel then sends SIGIO, whose default action ends the
// process. Nothing in the program uses SIGIO, so it is ignored unless someone
// has set a handler.
void keepLeaseBreaksHarmless() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGIO, &ignore, nullptr);
        }
    });
}

QByteArray readSmallFile(const QByteArray& path) {
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return out;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) out = QByteArray(buf, static_cast<int>(n));
    ::close(fd);
    return out;
}

// The access mode of an open descriptor, from the "flags:" line of its fdinfo (octal).
bool fdinfoSaysWriting(const QByteArray& fdinfo) {
    for (const QByteArray& line : fdinfo.split('\n')) {
        if (!line.startsWith("flags:")) continue;
        bool ok = false;
        const unsigned long flags = line.mid(6).trimmed().toULong(&ok, 8);
        if (!ok) return false;
        const unsigned long mode = flags & O_ACCMODE;
        return mode == O_WRONLY || mode == O_RDWR;
    }
    return false;
}

bool isNumber(const char* name) {
    if (!*name) return false;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

}  // namespace

Openers openersListed(unsigned long long device, unsigned long long inode, const QString& procRoot) {
    Openers out;
    const QByteArray root = procRoot.toLocal8Bit();
    DIR* procs = ::opendir(root.constData());
    if (!procs) {
        out.hidden = true;
        return out;
    }
    while (dirent* p = ::readdir(procs)) {
        if (!isNumber(p->d_name)) continue;
        const QByteArray pidDir = root + '/' + p->d_name;
        const QByteArray fdDir = pidDir + "/fd";
        DIR* fds = ::opendir(fdDir.constData());
        if (!fds) {
            if (errno != ENOENT) out.hidden = true;  // another user's, closed to this one
            continue;                                // or gone meanwhile
        }
        bool writes = false;
        while (dirent* f = ::readdir(fds)) {
            if (!isNumber(f->d_name)) continue;
            struct stat st {};
            if (::stat((fdDir + '/' + f->d_name).constData(), &st) != 0) {
                // A folder listed but whose descriptors cannot be followed (a process
                // that gave up its owner's rights, as one started under another user
                // does) hides what they are; one closed meanwhile hides nothing.
                if (errno != ENOENT) out.hidden = true;
                continue;
            }
            if (static_cast<unsigned long long>(st.st_dev) != device ||
                static_cast<unsigned long long>(st.st_ino) != inode)
                continue;
            const QByteArray fdinfo = readSmallFile(pidDir + "/fdinfo/" + f->d_name);
            if (fdinfo.isEmpty()) {  // its mode cannot be read: it may be a writer
                out.hidden = true;
                continue;
            }
            ++out.descriptors;
            if (fdinfoSaysWriting(fdinfo)) writes = true;
        }
        ::closedir(fds);
        if (!writes) continue;
        const QString command = QString::fromLocal8Bit(readSmallFile(pidDir + "/comm")).trimmed();
        const QString pid = QString::fromLatin1(p->d_name);
        out.writers << (command.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                          : QStringLiteral("%1 (process %2)").arg(command, pid));
    }
    ::closedir(procs);
    return out;
}

QString writersListed(unsigned long long device, unsigned long long inode, const QString& procRoot, bool* hidden) {
    const Openers openers = openersListed(device, inode, procRoot);
    if (hidden) *hidden = openers.hidden;
    return openers.writers.join(QStringLiteral(", "));
}

bool leaseCanBeTaken(const struct stat& st) {
    if (st.st_uid == ::geteuid()) return true;
    // The power to lease any file (root's, unless it was given up): of this thread.
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_LEASE / 32].effective & (1u << (CAP_LEASE % 32))) != 0;
}

ReadLease::ReadLease(int fd) : fd_(fd) {
    keepLeaseBreaksHarmless();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;  // not possible
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        outcome_ = Outcome::Taken;
    else if (errno == EAGAIN)  // the kernel knows of a writer, seen or not
        outcome_ = Outcome::WriterHolds;
}

ReadLease::~ReadLease() {
    if (held()) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
}

bool ReadLease::unbroken() const {
    // A break under way shows as the lease the holder is asked to come down to.
    return held() && ::fcntl(fd_, F_GETLEASE) == F_RDLCK;
}

Answer openForWriting(const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    // Non-blocking, so a FIFO put in the folder is not waited on.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ReadLease::Outcome outcome = ReadLease::Outcome::NotPossible;
    if (regular) {
        const ReadLease lease(fd);  // given up at once
        outcome = lease.outcome();
    }
    ::close(fd);
    if (!regular) return {};
    if (outcome == ReadLease::Outcome::Taken) return {Writing::No, {}};
    const Openers openers = openersListed(static_cast<unsigned long long>(st.st_dev),
                                          static_cast<unsigned long long>(st.st_ino));
    const QString who = openers.writers.join(QStringLiteral(", "));
    if (outcome == ReadLease::Outcome::WriterHolds) return {Writing::Yes, who.isEmpty() ? unseenWriter() : who};
    if (!who.isEmpty()) return {Writing::Yes, who};
    if (openers.hidden)  // no lease (another user's file), and processes this user cannot look into
        return {Writing::Unknown, QStringLiteral("no lease can be taken on it and the processes of other users "
                                                 "cannot be looked into")};
    return {Writing::No, {}};  // no lease on this file or file system: what /proc shows is all there is
}

QString unseenWriter() { return QStringLiteral("a process this user cannot see"); }

}  // namespace filewriters
