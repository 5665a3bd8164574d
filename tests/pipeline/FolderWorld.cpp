#include "FolderWorld.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <random>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "PipelineFakes.h"
#include "core/App.h"
#include "core/RegularFile.h"
#include "pipeline/ProcessingDriver.h"
#include "pipeline/RunJournal.h"
#include "tests/support/KeptAppState.h"
#include "tests/support/OtherUser.h"

namespace folderworld {

namespace {

const QString kQueuedOnce = QStringLiteral("queued once");
const QString kNotAtSwitchOn = QStringLiteral("not at switch-on");
const QString kNoIdleLine = QStringLiteral("no idle line");
const QString kSafeDeletion = QStringLiteral("safe deletion");
const QString kFatesSaid = QStringLiteral("fates said");
const QString kDecodedOnce = QStringLiteral("decoded once");
const QString kBoundedWait = QStringLiteral("bounded wait");
const QString kTrueLines = QStringLiteral("true lines");
const QString kNamedIsLeft = QStringLiteral("named is left");
const QString kAfterKill = QStringLiteral("named after a kill");
const QString kListsKept = QStringLiteral("lists kept");
const QString kLeftOpen = QStringLiteral("nothing left open");

// Looks after the last change to a whole, closed file by which it must have been
// queued: the file-watch delay is 1 s, a look a second, so it is due at the third.
constexpr int kSettleLooks = 6;
constexpr qint64 kBlock = 2048;
// The quiet at the end, in which every wait must end: looks this far apart on
// the program's clock (its looks count the time by the period it is given).
constexpr int kQuietLooks = 16;
constexpr int64_t kQuietLookMs = 60000;
// How long the program waits for a file whose hold only its notices showed,
// after the file last changed: its bound once no close can be seen.
constexpr int kNoticesAloneBoundSeconds = 300;
// How long a test open held up for a switch-off waits to be let go before it
// goes on by itself (a slow file system answers in the end).
constexpr int kSlowOpenMs = 1000;
// Six minutes in which nothing happens: looks a minute apart.
constexpr int kLongPauseLooks = 6;
constexpr int64_t kLongPauseLookMs = 60000;
// The program's clock starts here (its time is moved on with the looks, never slept).
constexpr qint64 kEpochMs = 1710504000000;  // 2024-03-15 12:00 UTC
// The list the program keeps in its data folder of what it has not finished
// with, as the main window names it.
const QString kJournal = QStringLiteral("VKQ Pexarin ACARS under way");
// How soon the list is tried again after a failed write (the program's own is a
// second of real time; the world's seconds pass faster).
constexpr std::chrono::milliseconds kJournalRetry{10};
// How long the program's event loop runs before a kill, at most, until what the
// kernel told came is read (the program lists it at most every 50 ms; where
// nothing reads it, as while the folder is not watched, it stays unread).
constexpr int kEventLoopBeforeKillMs = 100;
// What a file system of its own for the data folder holds: enough for the lists.
constexpr const char* kDataFolderSize = "size=64k,mode=0755";

// A process that writes one file through one descriptor as it is told: it
// opens the file for appending, writes bytes, closes it. Each command is
// answered once it is done. Forked from this process, it does nothing but that
// (no allocation, no library state), with every other descriptor closed first:
// none of this process's files, leases or watches stays open in it.
class Writer {
public:
    // uid/gid >= 0: the process runs as that user.
    Writer(int uid, int gid) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0) ::_exit(96);
            for (int fd = 3; fd < 4096; ++fd) ::close(fd);
            if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(gid)) != 0 || ::setuid(uid_t(uid)) != 0))
                ::_exit(97);
            ::umask(002);
            serve();
        }
        ::close(in[0]);
        ::close(out[1]);
        if (pid_ < 0) {
            ::close(in[1]);
            ::close(out[0]);
            return;
        }
        to_ = in[1];
        from_ = out[0];
    }
    ~Writer() {
        if (pid_ <= 0) return;
        Command c;
        c.op = 'q';
        (void)!::write(to_, &c, sizeof c);
        ::close(to_);
        ::close(from_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool open(const QString& path) {
        Command c;
        c.op = 'o';
        return setPath(c, path) && command(c);
    }
    // Opens it for reading only.
    bool openToRead(const QString& path) {
        Command c;
        c.op = 'r';
        return setPath(c, path) && command(c);
    }
    // Gives the file it has open another name, `to` (link(2)).
    bool link(const QString& to) {
        Command c;
        c.op = 'l';
        return setPath(c, to) && command(c);
    }
    // Truncates the file at `path` to `bytes` by its path, without opening it.
    bool truncate(const QString& path, qint64 bytes) {
        Command c;
        c.op = 't';
        c.bytes = bytes;
        return setPath(c, path) && command(c);
    }
    // Writes `head` then zeros, `bytes` in all.
    bool write(qint64 bytes, const QByteArray& head = {}) {
        Command c;
        c.op = 'w';
        c.bytes = bytes;
        c.headBytes = int(std::min<qsizetype>(head.size(), sizeof c.head));
        std::memcpy(c.head, head.constData(), size_t(c.headBytes));
        return command(c);
    }
    bool close() {
        Command c;
        c.op = 'c';
        return command(c);
    }

private:
    struct Command {
        char op = 0;
        qint64 bytes = 0;
        int headBytes = 0;
        char head[64] = {};
        char path[1024] = {};
    };
    static bool setPath(Command& c, const QString& path) {
        const QByteArray encoded = QFile::encodeName(path);
        if (size_t(encoded.size()) >= sizeof c.path) return false;
        std::memcpy(c.path, encoded.constData(), size_t(encoded.size()));
        return true;
    }
    static bool readWhole(int fd, void* into, size_t n) {
        auto* p = static_cast<char*>(into);
        while (n > 0) {
            const ssize_t got = ::read(fd, p, n);
            if (got <= 0) return false;
            p += got;
            n -= size_t(got);
        }
        return true;
    }
    [[noreturn]] static void serve() {
        static const char zeros[8192] = {};
        static Command c;
        static char opened[sizeof c.path] = {};
        int fd = -1;
        while (readWhole(0, &c, sizeof c)) {
            char answer = 'k';
            if (c.op == 'o' || c.op == 'r') {
                if (fd >= 0) ::close(fd);
                fd = c.op == 'o' ? ::open(c.path, O_WRONLY | O_APPEND | O_CREAT, 0664) : ::open(c.path, O_RDONLY);
                if (fd < 0) answer = 'e';
                std::memcpy(opened, c.path, sizeof opened);
            } else if (c.op == 'l') {
                if (fd < 0 || ::link(opened, c.path) != 0) answer = 'e';
            } else if (c.op == 't') {
                if (::truncate(c.path, off_t(c.bytes)) != 0) answer = 'e';
            } else if (c.op == 'w') {
                qint64 left = c.bytes;
                if (fd < 0 || (c.headBytes > 0 && ::write(fd, c.head, size_t(c.headBytes)) != c.headBytes)) answer = 'e';
                left -= c.headBytes;
                while (answer == 'k' && left > 0) {
                    const ssize_t n = ::write(fd, zeros, size_t(std::min<qint64>(left, sizeof zeros)));
                    if (n <= 0) answer = 'e';
                    left -= n;
                }
            } else if (c.op == 'c') {
                if (fd >= 0) ::close(fd);
                fd = -1;
            } else {
                ::_exit(0);
            }
            if (::write(1, &answer, 1) != 1) ::_exit(0);
        }
        ::_exit(0);
    }
    bool command(const Command& c) {
        if (pid_ <= 0 || ::write(to_, &c, sizeof c) != ssize_t(sizeof c)) return false;
        char answer = 0;
        return readWhole(from_, &answer, 1) && answer == 'k';
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

enum class Mode { Copy, Holding, Reopening };

// Who opens a file, besides the writers and readers (Job, by index).
constexpr int kLibrary = -1;        // the decoding, which has the file open while it runs
constexpr int kPassingReader = -2;  // a reader that opens and closes it at once

struct File {
    QString path;  // where it is now
    bool recording = true;
    bool wav = false;           // written with a WAV header that states its length
    bool present = true;
    qint64 finalBytes = 0;
    qint64 written = 0;
    int job = -1;              // the writer at work on it
    int arrivedSession = -1;   // the session it arrived in under a name new there; -1: none
    int arrivedStep = 0;
    int quietLooks = 0;        // looks since it was last touched, while whole and closed
    bool decodedWhole = false;  // a decoding of it, whole and untouched, has ended
    bool lifeSeen = false;      // made in the folder while its notices ran, none lost since
    int handedStep = -1;        // when it was last queued
    qint64 writtenWhenHanded = 0;  // how much of it was written then
    int decodedStep = -1;       // when its last whole decoding ended
    bool otherOwner = false;    // made by another user's writer
    QString otherName;          // a second name of it outside the watched folders (a hard link)
    qint64 sampleEnd = 0;       // where its samples end; 0: at its end
    bool pastStatedEnd = false;  // holds bytes past the end its "data" chunk states
    // A hold the notices showed that may have ended unseen: the close of
    // another user's writer lost in an overflow, or another user's change by
    // path that no close follows. Such a file is waited for up to the bound of
    // a hold the notices alone show, not queued within a few looks.
    enum class UnseenEnd { None, LostClose, ByPath };
    UnseenEnd unseenEnd = UnseenEnd::None;
    bool unseenEndSaid = false;  // its exemption was listed
    bool stalled = false;       // told of as whole, free and not queued
    qint64 readEnd = 0;         // where its last decoding stopped reading
    int64_t changedAtLook = 0;  // the program's looks before it last changed
    int64_t arrivedAtLook = 0;  // the program's looks before it arrived
    QString privatePath;        // the private name a kill in its deletion left it under
    int decodeEndedStep = -1;   // when its last decoding ended, whole or not
    bool whole() const { return written >= finalBytes; }
};

struct Job {
    int file = -1;
    std::unique_ptr<Writer> writer;
    Mode mode = Mode::Holding;
    bool open = false;
    bool otherUser = false;
    int pause = 0;
    int holdLeft = -1;      // a hold: steps left before it lets go; -1: a writer of the file's content
    bool appendAtEnd = false;  // a hold that writes a part before it lets go
    bool seenOpening = false;  // opened its file while the folder's notices ran
    bool seenWriting = false;  // wrote since its open while the folder's notices ran
    bool viaOtherName = false;  // writes through a name outside the folder: its notices never see them
    bool reader = false;        // opens its file only to read it
    bool done = false;
    // What the folder's notices have told of the file since this job opened
    // it, for another user's writer that has not written since (seenWriting
    // false; see World::openedBy): its opens less its closes, as notices
    // count them (merged ones once); whether the last of them was an open;
    // whether its own open was one notice with the one before it; whether
    // notices were lost meanwhile.
    int noticeBalance = 0;
    bool openLast = false;
    bool ownOpenMerged = false;
    bool lostSince = false;
};

struct Session {
    int id = 0;
    QString folder;
    QSet<QString> presentAtOn;  // names
    QSet<QString> seen;         // names present at a look since
    QHash<QString, int> handed;  // paths handed over, and how often
};

struct Decoding {
    int file = -1;
    bool wholeAtStart = false;
    qint64 writtenAtStart = 0;
    qint64 readEnd = 0;  // where the decoder stops reading
    int ticksLeft = 1;
};

// A library that decodes instantly but ends only when the world says so. It
// has the file open from the start of its decoding to its end, as the real one
// has: the program's own opens are among the notices.
class WorldLibrary : public FakeLibrary {
public:
    std::function<void(const QString&, int64_t start, int64_t end)> started;
    void SetAcarsDataEnd(int64_t end) override {
        FakeLibrary::SetAcarsDataEnd(end);
        dataEnd_ = end;
    }
    void ProcessAcarsIqFile(const char* path, int64_t start, int64_t bits, double c, double r) override {
        FakeLibrary::ProcessAcarsIqFile(path, start, bits, c, r);
        closeFile();
        fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (started) started(QFile::decodeName(path), start, dataEnd_);
    }
    void AbortDataFeedTask(int64_t x) override {
        FakeLibrary::AbortDataFeedTask(x);
        closeFile();
    }
    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    ~WorldLibrary() override { closeFile(); }

private:
    int fd_ = -1;
    int64_t dataEnd_ = 0;
};

// A test open that a switch-off can find held up: once armed, the next one
// waits until it is let go (or kSlowOpenMs have passed) before it opens.
// `forKill`: the open is held until let go, however long; the program is
// killed meanwhile, and it is never let go (the thread stays where it is, as
// a killed process's would, and writes nothing more). The monitor's thread
// then keeps this alive: it is shared with the test open that waits in it.
class SlowOpen {
public:
    void arm(bool forKill = false) {
        const std::lock_guard<std::mutex> lock(m_);
        armed_ = true;
        forKill_ = forKill;
        held_ = released_ = false;
    }
    void disarm() {
        const std::lock_guard<std::mutex> lock(m_);
        armed_ = false;
    }
    bool held() {
        const std::lock_guard<std::mutex> lock(m_);
        return held_;
    }
    void release() {
        const std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    // On the monitor's worker.
    int open(const QString& path) {
        {
            std::unique_lock<std::mutex> lock(m_);
            if (armed_) {
                armed_ = false;
                held_ = true;
                if (forKill_)
                    cv_.wait(lock, [this] { return released_; });
                else
                    cv_.wait_for(lock, std::chrono::milliseconds(kSlowOpenMs), [this] { return released_; });
                held_ = false;
            }
        }
        return regularfile::probe(path);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false, forKill_ = false, held_ = false, released_ = false;
};

// How the program's deletions unlink (the deleter's remover, on its thread).
// The file system may refuse them; and once armed, the next deletion that
// comes to its unlink (the file renamed to its private name, checked) stops
// there for a kill: its file left under the private name, or unlinked with
// its line not yet said. It waits until the kill lets it end, so that the
// lines of the deletion are not handed on before; what it does then writes
// nothing (the line stays in the killed program).
class DeletionGate {
public:
    enum class Mode { None, LeaveRenamed, AfterUnlink };
    std::atomic<bool> refuse{false};

    void arm(Mode mode) {
        const std::lock_guard<std::mutex> lock(m_);
        mode_ = mode;
        reached_ = go_ = false;
    }
    void disarm() {
        const std::lock_guard<std::mutex> lock(m_);
        mode_ = Mode::None;
    }
    bool armed() const {
        const std::lock_guard<std::mutex> lock(m_);
        return mode_ != Mode::None || reached_;
    }
    bool reached() const {
        const std::lock_guard<std::mutex> lock(m_);
        return reached_;
    }
    Mode reachedIn() const {
        const std::lock_guard<std::mutex> lock(m_);
        return reachedMode_;
    }
    QString privatePath() const {
        const std::lock_guard<std::mutex> lock(m_);
        return privatePath_;
    }
    // The kill has come: the deletion held may end (in the killed program).
    void go() {
        const std::lock_guard<std::mutex> lock(m_);
        go_ = true;
        cv_.notify_all();
    }
    // On the deleter's thread.
    int remove(const char* path) {
        if (refuse.load()) {
            errno = EBUSY;
            return -1;
        }
        std::unique_lock<std::mutex> lock(m_);
        if (mode_ == Mode::None) {
            lock.unlock();
            return ::unlink(path);
        }
        reachedMode_ = std::exchange(mode_, Mode::None);
        int result = 0;
        int error = 0;
        if (reachedMode_ == Mode::AfterUnlink) {
            result = ::unlink(path);
            error = errno;
        }
        privatePath_ = QFile::decodeName(path);
        reached_ = true;
        cv_.wait_for(lock, std::chrono::seconds(30), [this] { return go_; });
        errno = error;
        return result;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    Mode mode_ = Mode::None, reachedMode_ = Mode::None;
    bool reached_ = false, go_ = false;
    QString privatePath_;
};

// This process's descriptors whose target (as /proc shows it: a path, or
// "anon_inode:inotify") starts with `prefix`.
std::vector<int> descriptorsTo(const QByteArray& prefix) {
    std::vector<int> out;
    const QStringList names = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        bool ok = false;
        const int fd = n.toInt(&ok);
        char target[4096];
        const QByteArray link = "/proc/self/fd/" + n.toLatin1();
        const ssize_t got = ok ? ::readlink(link.constData(), target, sizeof target) : -1;
        if (got > 0 && QByteArrayView(target, got).startsWith(prefix)) out.push_back(fd);
    }
    return out;
}

// The data folder on a file system of its own, small enough to fill: as root,
// in a private mount namespace of this thread's (and of the threads and
// processes it starts from now on), made once for the test program. Empty, or
// why it cannot be had.
QString mountSmallDataFolder(const QString& folder) {
    if (::geteuid() != 0) return QStringLiteral("not running as root, no file system can be mounted");
    static const bool privateMounts =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!privateMounts) return QStringLiteral("no private mount namespace");
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, kDataFolderSize) != 0)
        return QStringLiteral("no file system could be mounted there (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// The sample bytes of a WAV copied in, and where they end.
struct OddWav {
    QByteArray bytes;
    qint64 sampleEnd = 0;
    bool pastStatedEnd = true;  // bytes past the end its "data" chunk states
    const char* what = "";
};

QByteArray le32(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}
QByteArray le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
QByteArray chunk(const char* tag, const QByteArray& payload) {
    return QByteArray(tag, 4) + le32(uint32_t(payload.size())) + payload;
}
QByteArray chunkHead(const char* tag, uint32_t size) { return QByteArray(tag, 4) + le32(size); }

// 8 ksps of 8-bit I/Q (16,000 bytes a second: small files of whole seconds), as
// the recorder named baseband_<Hz>Hz_... writes, around the decoder tab's channel.
QByteArray fmtChunk() {
    QByteArray f;
    f += QByteArray("\x01\x00\x02\x00", 4) + le32(8000) + le32(16000) + QByteArray("\x02\x00\x08\x00", 4);
    return chunk("fmt ", f);
}

// Layouts whose samples run past the size the "data" chunk states, and a
// control whose samples are followed by a LIST chunk. `n`: sample bytes.
OddWav oddWav(int layout, int n) {
    const QByteArray half(n / 2, '\x11'), all(n, '\x11');
    const QByteArray list = chunk("LIST", QByteArray("INFOISFT", 8) + le32(8) + QByteArray("recorder", 8));
    OddWav w;
    switch (layout) {
    case 0: {  // the header rewritten now and then, the recorder killed between two rewrites
        const QByteArray body = QByteArray("WAVE", 4) + fmtChunk() + chunkHead("data", uint32_t(n / 2)) + all;
        w.bytes = QByteArray("RIFF", 4) + le32(uint32_t(4 + 24 + 8 + n / 2)) + body;
        w.sampleEnd = w.bytes.size();
        w.what = "its data chunk states half its samples, the rest trailing";
        break;
    }
    case 1: {
        const QByteArray body = QByteArray("WAVE", 4) + fmtChunk() + chunk("data", half) + chunk("data", half);
        w.bytes = QByteArray("RIFF", 4) + le32(uint32_t(body.size())) + body;
        w.sampleEnd = w.bytes.size();
        w.what = "two data chunks";
        break;
    }
    case 2: {
        const QByteArray body =
            QByteArray("WAVE", 4) + fmtChunk() + chunk("data", half) + chunk("JUNK", QByteArray(16, '\0')) + half;
        w.bytes = QByteArray("RIFF", 4) + le32(uint32_t(body.size())) + body;
        w.sampleEnd = w.bytes.size();
        w.what = "a data chunk, a JUNK chunk, then samples";
        break;
    }
    case 3: {
        // RF64: the sizes in "ds64"; the data chunk's own size all ones.
        const qint64 samplesAt = 12 + 8 + 28 + 24 + 8;
        const qint64 total = samplesAt + n + list.size();
        const QByteArray ds64 = le64(uint64_t(total - 8)) + le64(uint64_t(n / 2)) + le64(uint64_t(n / 8)) + le32(0);
        w.bytes = QByteArray("RF64", 4) + le32(0xFFFFFFFFu) + QByteArray("WAVE", 4) + chunk("ds64", ds64) +
                  fmtChunk() + chunkHead("data", 0xFFFFFFFFu) + all + list;
        w.sampleEnd = samplesAt + n;
        w.what = "RF64 whose ds64 states half its samples, then a LIST chunk";
        break;
    }
    default: {
        const QByteArray body = QByteArray("WAVE", 4) + fmtChunk() + chunk("data", all) + list;
        w.bytes = QByteArray("RIFF", 4) + le32(uint32_t(body.size())) + body;
        w.sampleEnd = 12 + 24 + 8 + n;
        w.pastStatedEnd = false;
        w.what = "its samples whole, then a LIST chunk";
        break;
    }
    }
    return w;
}

QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }
QString folderOf(const QString& path) { return QFileInfo(path).path(); }

class World {
public:
    World(const QString& root, bool deleteAfter) : root_(root) {
        a_ = root + "/watch-a";
        b_ = root + "/watch-b";
        aside_ = root + "/aside";
        dataFileSystem_ = root + "/data-fs";
        data_ = dataFileSystem_ + "/data";
        opened_ = root + "/opened";
        for (const QString& d : {a_, b_, aside_, dataFileSystem_, opened_}) QDir().mkpath(d);
        ::chmod(QFile::encodeName(root).constData(), 0755);
        // Each watched folder's other spelling: a symbolic link to it.
        linkA_ = root + "/link-a";
        linkB_ = root + "/link-b";
        (void)!::symlink("watch-a", QFile::encodeName(linkA_).constData());
        (void)!::symlink("watch-b", QFile::encodeName(linkB_).constData());
        if (::geteuid() == 0) {
            if (const passwd* pw = ::getpwnam("nobody")) {
                otherUid_ = int(pw->pw_uid);
                otherGid_ = int(pw->pw_gid);
            }
        }
        if (otherUid_ < 0)
            notes_ << (::geteuid() == 0 ? QStringLiteral("writers of another user left out: no user nobody")
                                        : QStringLiteral("writers of another user left out: not running as root, "
                                                         "no process of another user can be made"));
        for (const QString& d : {a_, b_, aside_}) {
            // shared as a capture folder is: group-writable, new files in its group
            if (otherGid_ >= 0) (void)!::chown(QFile::encodeName(d).constData(), uid_t(-1), gid_t(otherGid_));
            ::chmod(QFile::encodeName(d).constData(), otherGid_ >= 0 ? 02775 : 0775);
        }
        // Files there before monitoring: a recording of each kind and notes in
        // each folder, one under the same name in both.
        for (const QString& d : {a_, b_}) {
            const QString own = d == a_ ? QStringLiteral("old_a.raw") : QStringLiteral("old_b.raw");
            for (const QString& n : {QStringLiteral("old_1.wav"), own}) {
                const QString path = d + '/' + n;
                writeWhole(path, true);
                addFile(path, true, QFileInfo(path).size(), QFileInfo(path).size());
            }
            writeWhole(d + "/notes.txt", false);
            addFile(d + "/notes.txt", false, 10, 10);
        }

        // The data folder's file system can be filled only where it is one of its own.
        if (const QString why = mountSmallDataFolder(dataFileSystem_); why.isEmpty())
            dataMounted_ = true;
        else
            notes_ << QStringLiteral("a full data folder left out: ") + why;
        QDir().mkpath(data_);

        keptApp_.emplace(app());
        keptApp_->setPrompt(std::make_unique<FakePrompt>());
        app().prefs.prefsDeleteAfterProcessing = deleteAfter;
        app().prefs.prefsSuppressParityErrors = false;
        app().prefs.dataFeedDelay = 100;
        app().prefs.prefsFileWaitTime = 1;
        app().prefs.prefsIqMonitorDirectory = a_;
        realReader_ = detachedRecordingReader(app().prefs);
        startProgram();
    }

    // The program starts, as the main window starts it: with its decoding
    // library, its pipeline, and the lists of its data folder kept (what a run
    // that ended without a word left in them named now).
    void startProgram() {
        pastOutage_.clear();
        auto l = std::make_unique<WorldLibrary>();
        lib_ = l.get();
        lib_->started = [this](const QString& p, int64_t start, int64_t end) { decodingStarted(p, start, end); };
        app().services.setDecoderLibrary(std::move(l));
        inotifyBefore_ = descriptorsTo("anon_inode:inotify");
        driver_ = std::make_unique<ProcessingDriver>(app().prefs, app().stats, app().services, app().wavType, view_,
                                                     sink_);
        driver_->setClock([this] { return QDateTime::fromMSecsSinceEpoch(kEpochMs + nowMs_); });
        driver_->setRecordingReader([this](const QString& path, bool) { return headerOf(path); });
        slowOpen_ = std::make_shared<SlowOpen>();
        driver_->monitor.testOpen = [slow = slowOpen_](const QString& path) { return slow->open(path); };
        const bool refuse = gate_ && gate_->refuse.load();
        gate_ = std::make_shared<DeletionGate>();
        gate_->refuse.store(refuse);
        driver_->setFileRemover([gate = gate_](const char* p) { return gate->remove(p); });
        auto handOver = driver_->monitor.handOver;
        driver_->monitor.handOver = [this, handOver](const QString& path, const RecordingHeader& header) {
            handedOver(path);
            handOver(path, header);
        };
        driver_->monitor.journal()->setRetryEvery(kJournalRetry);
        driver_->monitor.keepJournal(data_ + '/' + kJournal);
    }

    ~World() {
        jobs_.clear();  // the writers end
        driver_.reset();
        keptApp_.reset();
        ::chmod(QFile::encodeName(data_).constData(), 0755);
        if (dataMounted_) ::umount2(QFile::encodeName(dataFileSystem_).constData(), MNT_DETACH);
    }

    Outcome run(const std::vector<Op>& ops) {
        step_ = 0;
        switchOnOff();  // on
        log(QStringLiteral("monitoring on over watch-a, deletion after decoding %1")
                .arg(app().prefs.prefsDeleteAfterProcessing ? "on" : "off"));
        for (size_t i = 0; i < ops.size(); ++i) {
            // A second of the program's, unless the operation comes in the same one.
            if (!ops[i].quick) advance();
            ++step_;
            ++outcome_.operations;
            pending();
            log(QString::number(step_) + (ops[i].quick ? QStringLiteral(" + ") : QStringLiteral(" ")) + apply(ops[i]));
            takeLines();
            updateOutage();
        }
        advance();
        // The end: every writer done, the folder in place, the data folder
        // writable, time to settle and decode.
        ++step_;
        pending();
        if (dataFull_) log(QString::number(step_) + ' ' + toggleDataFolder(true));
        if (dataReadOnly_) log(QString::number(step_) + ' ' + toggleDataFolder(false));
        for (size_t j = 0; j < jobs_.size(); ++j)
            if (!jobs_[j].done) finishJob(int(j));
        log(QString::number(step_) + QStringLiteral(" every writer finishes"));
        for (int i = 0; i < kSettleLooks + 2; ++i) advance();
        decodeTheQueue();
        // A quarter of an hour with nothing happening, on the program's clock:
        // whatever still waits then waits for ever.
        log(QString::number(step_) + QStringLiteral(" nothing happens for %1 minutes").arg(kQuietLooks * kQuietLookMs / 60000));
        driver_->monitor.timerPeriodMs = kQuietLookMs;
        for (int i = 0; i < kQuietLooks; ++i) advance();
        quietDone_ = true;
        decodeTheQueue();
        if (watching())
            for (const watchedfolder::Waiting& w : driver_->monitor.waiting())
                fail(kBoundedWait, w.path + QStringLiteral(" still waits after %1 minutes in which nothing happened: ")
                                                .arg(kQuietLooks * kQuietLookMs / 60000) +
                                       w.why);
        driver_->monitor.timerPeriodMs = 1000;
        if (session_) endSession();
        driver_->reportLeftUndecoded();
        takeLines(/*quit=*/true);
        finalChecks();
        driver_.reset();
        programGone(/*lookHeld=*/false);
        outcome_.notes = notes_;
        return std::move(outcome_);
    }

    // The program is gone (quit, or killed): no watch of its folder is left
    // open, but for one a look held for good by a kill keeps (a thread of this
    // process, where a killed process has none). Whatever is left is closed, so
    // that the next program has the kernel's notices to be had.
    void programGone(bool lookHeld) {
        int left = 0;
        for (const int fd : descriptorsTo("anon_inode:inotify"))
            if (std::find(inotifyBefore_.begin(), inotifyBefore_.end(), fd) == inotifyBefore_.end()) {
                ::close(fd);
                ++left;
            }
        if (left > 0 && !lookHeld)
            fail(kLeftOpen, QStringLiteral("%1 watch(es) of the folder (the kernel's notices) left open once the "
                                           "program is gone")
                                .arg(left));
    }

private:
    // ---- the files ----
    // The WAVs copied in whole are read by the program's own readers; the
    // others have a header that passes every check.
    RecordingHeader headerOf(const QString& path) const {
        const QString name = nameOf(path);
        if (name.startsWith(QLatin1String("baseband_"))) return realReader_(path);
        if (!name.startsWith(u'.') && (name.endsWith(QLatin1String(".wav")) || name.endsWith(QLatin1String(".raw"))))
            return goodHeader();
        RecordingHeader unknown;
        unknown.readerMessages << QStringLiteral("No RIFF Field");
        return unknown;
    }
    void writeWhole(const QString& path, bool recording, qint64 total = 3 * kBlock + 44) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return;
        if (!recording)
            f.write(QByteArray(10, 'n'));
        else if (path.endsWith(QLatin1String(".wav")))
            f.write(wavHead(uint32_t(total)) + QByteArray(total - 44, '\0'));
        else
            f.write(QByteArray(total, '\0'));
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0664);  // writers of the folder's group may write it too
    }
    int addFile(const QString& path, bool recording, qint64 finalBytes, qint64 written) {
        File f;
        f.path = path;
        f.recording = recording;
        f.wav = recording && path.endsWith(QLatin1String(".wav"));
        f.finalBytes = finalBytes;
        f.written = written;
        f.changedAtLook = looks_;
        files_.push_back(f);
        const int id = int(files_.size()) - 1;
        byPath_[path] = id;
        return id;
    }
    std::optional<int> fileAt(const QString& path) const {
        const auto it = byPath_.constFind(path);
        if (it == byPath_.constEnd() || !files_[size_t(it.value())].present) return std::nullopt;
        return it.value();
    }
    QString current() const { return app().prefs.prefsIqMonitorDirectory; }
    // A path as the world knows it: through the folder, not through its link.
    QString real(const QString& path) const {
        for (const auto& [link, folder] : {std::pair{linkA_, a_}, std::pair{linkB_, b_}}) {
            if (path == link) return folder;
            if (path.startsWith(link + '/')) return folder + path.mid(link.size());
        }
        return path;
    }
    QString currentReal() const { return real(current()); }
    // A writer that has not finished with the file (between two parts too).
    bool writerAtWork(const File& f) const { return f.job >= 0 && !jobs_[size_t(f.job)].done; }
    bool writerHolds(const File& f) const { return f.job >= 0 && jobs_[size_t(f.job)].open; }
    // A process has the file open, or a writer is at work on it.
    bool opened(int id) const {
        if (writerAtWork(files_[size_t(id)])) return true;
        for (const Job& j : jobs_)
            if (j.file == id && j.open && !j.done) return true;
        return false;
    }
    bool watching() const { return driver_->monitor.checkingForNewFiles; }
    // What happens to `path` now reaches the program's notices: it is in the
    // folder watched, and its queue of notices has not overflowed unread.
    bool noticed(const QString& path) const { return inWatchedFolder(path) && !overflowed_; }
    // `path` is in the folder watched, which is not away nor back and not yet
    // looked at again.
    bool inWatchedFolder(const QString& path) const {
        return watching() && !away_ && !comingBack_ && session_ && folderOf(path) == session_->folder;
    }
    // A writer of another user that opened its file before the folder's
    // notices could see it and has not written since they ran: nothing on this
    // machine shows it to an ordinary user (no lease on another user's file,
    // its descriptors closed to others), so the program may take its file.
    // So is one that writes through a name of the file outside the folder.
    bool unseenWriter(const File& f) const {
        if (f.job < 0) return false;
        const Job& j = jobs_[size_t(f.job)];
        return j.open && j.otherUser && ((!j.seenOpening && !j.seenWriting) || j.viaOtherName);
    }
    bool isAway(const QString& path) const { return away_ && folderOf(path) == away_.value(); }
    // The present files of `folder`, in the order they came.
    std::vector<int> filesIn(const QString& folder, const std::function<bool(const File&)>& also = {}) const {
        std::vector<int> out;
        for (size_t i = 0; i < files_.size(); ++i)
            if (files_[i].present && folderOf(files_[i].path) == folder && (!also || also(files_[i])))
                out.push_back(int(i));
        return out;
    }
    // Those of `ids` that arrived while watched and wait to be taken, when there
    // are any: what an opener beside the program is most likely to meet.
    std::vector<int> preferWaiting(const std::vector<int>& ids) const {
        std::vector<int> waiting;
        for (const int id : ids) {
            const File& f = files_[size_t(id)];
            if (session_ && f.arrivedSession == session_->id && session_->handed.value(f.path) == 0) waiting.push_back(id);
        }
        return waiting.empty() ? ids : waiting;
    }
    // A new watch: what the notices told before it is gone.
    void forgetNotices() {
        for (File& f : files_) f.lifeSeen = false;
        for (Job& j : jobs_) j.seenOpening = j.seenWriting = false;
    }
    void touched(const QString& path) {
        settled_.remove(path);
        if (const auto id = fileAt(path)) {
            files_[size_t(*id)].quietLooks = 0;
            files_[size_t(*id)].changedAtLook = looks_;
        }
    }
    // A file came under `path` (made, or moved in): new there when its name was
    // not seen since the switch-on.
    void arrived(int id, bool fromOutside = false) {
        File& f = files_[size_t(id)];
        if (fromOutside) f.lifeSeen = false;
        f.unseenEnd = File::UnseenEnd::None;
        f.arrivedSession = -1;
        f.arrivedStep = step_;
        f.arrivedAtLook = looks_;
        f.quietLooks = 0;
        f.changedAtLook = looks_;
        f.decodedWhole = false;
        settled_.remove(f.path);
        if (session_ && !away_ && folderOf(f.path) == session_->folder && !session_->seen.contains(nameOf(f.path)))
            f.arrivedSession = session_->id;
    }
    void moveFile(int id, const QString& to) {
        File& f = files_[size_t(id)];
        touched(f.path);
        byPath_.remove(f.path);
        f.path = to;
        byPath_[to] = id;
        touched(to);
    }

    // ---- what the program's notices can show of another user's writer ----
    // The kernel merges a notice with the one just before it in the queue when
    // the two are alike and that one is not yet read: two opens of a file, or
    // two closes, one right after the other with no read of the notices between
    // come as one. A notice does not say who made it nor what an open is for,
    // and any run of opens and closes is one readers alone could give (the
    // merges making up the difference): a writer of another user that has not
    // written since its open, when the last notice of the file since then is a
    // close, is not to be told from readers, and no lease nor /proc tells of
    // another user's processes. The folder takes such a file; the deletion,
    // which heeds the count of opens less closes, deletes it only where merged
    // opens brought that count to nothing.
    enum class NoticeKind { None, Open, CloseWrite, CloseNoWrite };
    struct LastNotice {
        int file = -1;
        NoticeKind kind = NoticeKind::None;
    };
    void otherNotice() { lastNotice_ = {}; }
    // The writers of another user that hold file `id`, but `except`.
    template <typename F>
    void forUnseenHolders(int id, int except, F f) {
        for (size_t i = 0; i < jobs_.size(); ++i) {
            Job& j = jobs_[i];
            if (int(i) != except && j.file == id && j.open && !j.done && !j.reader && j.otherUser) f(j);
        }
    }
    // `opener` (a job, kLibrary or kPassingReader) opens file `id`.
    void openedBy(int id, int opener) {
        Job* own = opener >= 0 ? &jobs_[size_t(opener)] : nullptr;
        if (own) {
            own->noticeBalance = 0;
            own->openLast = own->ownOpenMerged = own->lostSince = false;
        }
        if (!noticed(files_[size_t(id)].path)) return;  // (no notice of this folder's)
        const bool merged = lastNotice_.file == id && lastNotice_.kind == NoticeKind::Open;
        forUnseenHolders(id, opener, [merged](Job& j) {
            if (!merged) ++j.noticeBalance;
            j.openLast = true;
        });
        if (own) {
            own->noticeBalance = merged ? 0 : 1;
            own->openLast = true;
            own->ownOpenMerged = merged;
        }
        lastNotice_ = {id, NoticeKind::Open};
    }
    // `closer` (a job, kLibrary or kPassingReader) closes file `id`; a writer's
    // close is one of a file opened to write.
    void closedBy(int id, int closer) {
        File& f = files_[size_t(id)];
        const bool writerClosed = closer >= 0 && !jobs_[size_t(closer)].reader;
        // A close lost with the notices after an overflow: of another user's
        // file, no lease tells that it was closed.
        if (overflowed_ && inWatchedFolder(f.path) && f.otherOwner) {
            f.unseenEnd = File::UnseenEnd::LostClose;
            otherNotice();
            return;
        }
        if (!noticed(f.path)) {
            otherNotice();
            return;
        }
        const NoticeKind kind = writerClosed ? NoticeKind::CloseWrite : NoticeKind::CloseNoWrite;
        const bool merged = lastNotice_.file == id && lastNotice_.kind == kind;
        forUnseenHolders(id, closer, [merged](Job& j) {
            if (!merged) --j.noticeBalance;
            j.openLast = false;
        });
        // A close of any process ends a hold told before notices were lost; a
        // writer's close ends one of a write (a reader's does not).
        if (f.unseenEnd == File::UnseenEnd::LostClose || (f.unseenEnd == File::UnseenEnd::ByPath && writerClosed))
            f.unseenEnd = File::UnseenEnd::None;
        lastNotice_ = {id, kind};
    }
    // Another user's writer holding the file whose hold the notices cannot show
    // at the pick-up (`deletion`: at the deletion); why, or empty.
    QString hiddenWriter(const File& f, bool deletion) const {
        if (f.job < 0) return {};
        const Job& j = jobs_[size_t(f.job)];
        if (!j.open || j.done || j.reader || !j.otherUser || j.seenWriting || j.openLast) return {};
        if (deletion && (j.lostSince || j.noticeBalance > 0)) return {};
        const QString open = j.ownOpenMerged ? QStringLiteral("its open was one notice with the open before it")
                                             : QStringLiteral("it opened the file");
        if (!deletion)
            return open + QStringLiteral(", and a close of another process came after: the notices are those of "
                                         "readers' opens and closes");
        return open + QStringLiteral(", and opens merged so that as many closes as opens came since: the notices are "
                                     "those of readers who have all closed it");
    }

    // ---- the writers ----
    Writer* writerFor(Job& j) {
        if (!j.writer)
            j.writer = std::make_unique<Writer>(j.otherUser ? otherUid_ : -1, j.otherUser ? otherGid_ : -1);
        return j.writer.get();
    }
    bool writeBlock(int jobId, qint64 bytes) {
        Job& j = jobs_[size_t(jobId)];
        File& f = files_[size_t(j.file)];
        Writer* w = writerFor(j);
        if (!j.open) {
            if (isAway(f.path) || !w->open(f.path)) return false;
            j.open = true;
            j.seenOpening = noticed(f.path);
            j.seenWriting = false;
            j.viaOtherName = false;
            openedBy(j.file, jobId);
        }
        // A notes file begins with text: a file of nothing but zero bytes may
        // still be a recording whose header is written last.
        const QByteArray head = f.written != 0 ? QByteArray()
                                : f.wav        ? wavHead(uint32_t(f.finalBytes))
                                : !f.recording ? QByteArrayLiteral("Heard on 131.550 MHz this morning:\n")
                                               : QByteArray();
        bytes = std::min(std::max<qint64>(bytes, head.size()), f.finalBytes - f.written);
        if (bytes > 0 && !w->write(bytes, head)) return false;
        f.written += bytes;
        if (bytes > 0 && noticed(f.path) && !j.viaOtherName) {
            j.seenWriting = true;
            f.unseenEnd = File::UnseenEnd::None;  // written again: its close is a new one
            otherNotice();
        }
        f.decodedWhole = false;  // what was decoded is no longer all of it
        if (f.present) touched(f.path);
        return true;
    }
    void closeJob(Job& j) {
        if (j.open && j.writer) j.writer->close();
        if (j.open) closedBy(j.file, int(&j - jobs_.data()));
        j.open = false;
    }
    void endJob(int jobId) {
        Job& j = jobs_[size_t(jobId)];
        closeJob(j);
        j.writer.reset();
        j.done = true;
        if (files_[size_t(j.file)].job == jobId) files_[size_t(j.file)].job = -1;
    }
    void finishJob(int jobId) {
        Job& j = jobs_[size_t(jobId)];
        File& f = files_[size_t(j.file)];
        if (j.reader) {
            endJob(jobId);
            return;
        }
        if (j.holdLeft >= 0) {
            if (j.appendAtEnd && f.present) {
                f.finalBytes += kBlock;
                writeBlock(jobId, kBlock);
            }
        } else if (f.present && !isAway(f.path)) {
            writeBlock(jobId, f.finalBytes - f.written);
        }
        endJob(jobId);
    }
    std::vector<int> activeJobs(const std::function<bool(const Job&)>& also = {}) const {
        std::vector<int> out;
        for (size_t i = 0; i < jobs_.size(); ++i)
            if (!jobs_[i].done && (!also || also(jobs_[i]))) out.push_back(int(i));
        return out;
    }
    QString who(const Job& j) const { return j.otherUser ? QStringLiteral("another user's") : QStringLiteral("a"); }

    // ---- the operations ----
    void pending() {
        if (away_) {
            const QString away = *away_;
            if (::rename(QFile::encodeName(away + ".away").constData(), QFile::encodeName(away).constData()) == 0)
                log(QString::number(step_) + QStringLiteral(" (the folder is moved back)"));
            away_.reset();
            comingBack_ = true;  // until the program's next look watches it again
        }
        if (dataFullFor_ > 0 && --dataFullFor_ == 0) log(QString::number(step_) + QStringLiteral(" (") + toggleDataFolder(true) + ')');
        if (dataReadOnlyFor_ > 0 && --dataReadOnlyFor_ == 0)
            log(QString::number(step_) + QStringLiteral(" (") + toggleDataFolder(false) + ')');
        if (switchOnIn_ > 0 && --switchOnIn_ == 0 && !watching()) {
            switchOnOff();
            log(QString::number(step_) + QStringLiteral(" (monitoring is switched on again)"));
        }
        for (const auto& [id, to] : std::exchange(renames_, {})) {
            File& f = files_[size_t(id)];
            if (!f.present || QFileInfo::exists(to) || isAway(f.path)) continue;
            if (::rename(QFile::encodeName(f.path).constData(), QFile::encodeName(to).constData()) != 0) continue;
            renamedWithin_.insert(f.path);
            otherNotice();
            log(QString::number(step_) + QStringLiteral(" (%1 renamed to %2)").arg(nameOf(f.path), nameOf(to)));
            moveFile(id, to);
            arrived(id);
        }
        // Writers that close between parts write their next part now, unless paused.
        for (const int j : activeJobs([](const Job& j) { return j.mode == Mode::Reopening; })) {
            Job& job = jobs_[size_t(j)];
            File& f = files_[size_t(job.file)];
            if (job.pause > 0) {
                --job.pause;
                continue;
            }
            if (!f.present) {
                endJob(j);
                continue;
            }
            if (writeBlock(j, kBlock)) closeJob(job);
            if (f.whole()) endJob(j);
        }
        for (const int j : activeJobs([](const Job& j) { return j.holdLeft >= 0; }))
            if (--jobs_[size_t(j)].holdLeft < 0) finishJob(j);
        if (openAtDeletion_ && --openAtDeletion_->stepsLeft < 0) openAtDeletion_.reset();
    }
    // The owner's writer of a recording whose decoding has just ended opens it
    // to append, and holds it a few steps.
    void openAsDeletionStarts(int id) {
        const OpenAtDeletion o = *std::exchange(openAtDeletion_, std::nullopt);
        File& f = files_[size_t(id)];
        if (!f.present || f.job >= 0 || isAway(f.path)) return;
        Job j;
        j.file = id;
        j.mode = Mode::Holding;
        j.otherUser = f.otherOwner && otherUid_ >= 0;
        j.holdLeft = o.holdSteps;
        if (!writerFor(j)->open(f.path)) return;
        j.open = true;
        j.seenOpening = noticed(f.path);
        jobs_.push_back(std::move(j));
        f.job = int(jobs_.size()) - 1;
        openedBy(id, f.job);
        touched(f.path);
        log(QString::number(step_) + QStringLiteral(" (%1 is opened to append by %2 writer as its decoding ends)")
                                         .arg(nameOf(f.path), who(jobs_.back())));
    }
    // Names made and removed until the kernel's queue of notices has
    // overflowed: what comes after them is lost too, until the program reads.
    void burst() {
        QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        int events = 16384;
        if (limit.open(QIODevice::ReadOnly)) events = limit.readAll().trimmed().toInt();
        for (File& f : files_) f.lifeSeen = false;  // what the lost notices told is not known
        otherNotice();
        const QByteArray name = QFile::encodeName(currentReal() + "/.burst");
        // four notices each, none like the one before it: made, opened, closed, removed
        for (int i = 0; i < events / 4 + 100; ++i) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
            ::unlink(name.constData());
        }
        // Until the program reads them, every notice after these is lost too.
        overflowed_ = watching() && !away_;
        if (overflowed_)
            for (Job& j : jobs_)
                if (j.open && !j.done && inWatchedFolder(files_[size_t(j.file)].path)) j.lostSince = true;
    }
    void chooseFolder(const QString& to) {
        app().prefs.prefsIqMonitorDirectory = to;
        if (!watching()) return;
        const std::vector<int> left = leftUntaken();
        const QSet<QString> handed = handedInSession();
        endSession();
        forgetNotices();
        startSession();
        // the program switches over at its next look
        const qsizetype linesBefore = view_.fates.size();
        look();
        namedAtSwitchOff(linesBefore, left, handed);
    }

    QString apply(const Op& op) {
        const QString name = kindName(op.kind);
        switch (op.kind) {
        case Kind::Create: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const bool recording = op.a % 8 != 7;
            const bool wav = op.a % 2 == 0;
            const QString fileName = recording ? QStringLiteral("rec_%1.%2").arg(++made_).arg(wav ? "wav" : "raw")
                                               : QStringLiteral("log_%1.txt").arg(++made_);
            const QString path = currentReal() + '/' + fileName;
            const qint64 total = (wav ? 44 : 0) + kBlock * (3 + op.b % 4);
            const Mode mode = recording ? Mode(op.a / 2 % 3) : Mode::Copy;
            bool other = (op.b / 4) % 2 == 1 && mode != Mode::Copy;
            if (other && otherUid_ < 0) other = false;
            const int id = addFile(path, recording, total, 0);
            files_[size_t(id)].lifeSeen = noticed(path);
            files_[size_t(id)].otherOwner = other;
            otherNotice();  // (its name comes)
            Job j;
            j.file = id;
            j.mode = mode;
            j.otherUser = other;
            jobs_.push_back(std::move(j));
            const int jobId = int(jobs_.size()) - 1;
            files_[size_t(id)].job = jobId;
            if (!writeBlock(jobId, mode == Mode::Copy ? total : kBlock)) {
                endJob(jobId);
                files_[size_t(id)].present = QFileInfo::exists(path);
                return name + ' ' + fileName + QStringLiteral(": the writer failed");
            }
            arrived(id);
            if (mode == Mode::Copy) endJob(jobId);
            if (mode == Mode::Reopening) closeJob(jobs_[size_t(jobId)]);
            static const char* const modes[] = {"copied at once", "held open while written",
                                                "closed and reopened between parts"};
            return name + ' ' + fileName + QStringLiteral(" (%1, by %2 writer)").arg(modes[int(mode)], who(jobs_[size_t(jobId)]));
        }
        case Kind::Write: {
            const auto jobs = activeJobs([](const Job& j) { return j.holdLeft < 0; });
            if (jobs.empty()) return name + QStringLiteral(": no writer");
            const int j = jobs[op.a % jobs.size()];
            Job& job = jobs_[size_t(j)];
            if (!files_[size_t(job.file)].present || isAway(files_[size_t(job.file)].path))
                return name + QStringLiteral(": its file is not there");
            const bool ok = writeBlock(j, kBlock);
            if (job.mode == Mode::Reopening) closeJob(job);
            const QString what = name + ' ' + nameOf(files_[size_t(job.file)].path) + (ok ? "" : " (failed)");
            if (files_[size_t(job.file)].whole() && job.mode != Mode::Holding) endJob(j);
            return what;
        }
        case Kind::Pause: {
            const auto jobs = activeJobs([](const Job& j) { return j.mode == Mode::Reopening; });
            if (jobs.empty()) return name + QStringLiteral(": no writer that reopens");
            Job& job = jobs_[size_t(jobs[op.a % jobs.size()])];
            job.pause = 1;
            return name + ' ' + nameOf(files_[size_t(job.file)].path);
        }
        case Kind::CloseReopen: {
            const auto jobs = activeJobs([](const Job& j) { return j.mode == Mode::Holding && j.holdLeft < 0; });
            if (jobs.empty()) return name + QStringLiteral(": no writer holding its file");
            const int j = jobs[op.a % jobs.size()];
            Job& job = jobs_[size_t(j)];
            closeJob(job);
            job.mode = Mode::Reopening;
            // it reopens at once for its next part: a writer that holds nothing
            // is only seen writing, so its pauses stay shorter than the file-watch delay
            const QString what = name + ' ' + nameOf(files_[size_t(job.file)].path);
            if (!isAway(files_[size_t(job.file)].path) && writeBlock(j, kBlock)) closeJob(job);
            if (files_[size_t(job.file)].whole()) endJob(j);
            return what;
        }
        case Kind::Finish: {
            const auto jobs = activeJobs([](const Job& j) { return j.holdLeft < 0; });
            if (jobs.empty()) return name + QStringLiteral(": no writer");
            const int j = jobs[op.a % jobs.size()];
            const QString what = name + ' ' + nameOf(files_[size_t(jobs_[size_t(j)].file)].path);
            if (isAway(files_[size_t(jobs_[size_t(j)].file)].path)) return what + QStringLiteral(": its folder is away");
            finishJob(j);
            return what;
        }
        case Kind::HiddenThenRename: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const QString fileName = QStringLiteral("rec_%1.wav").arg(++made_);
            const QString hidden = currentReal() + QStringLiteral("/.%1.%2").arg(fileName).arg(op.a % 100000, 5, 10, QChar(u'0'));
            const qint64 total = 44 + kBlock * (3 + op.b % 4);
            writeWhole(hidden, true, total);
            otherNotice();
            const int id = addFile(hidden, true, total, total);
            files_[size_t(id)].lifeSeen = noticed(hidden);
            touched(hidden);
            arrived(id);
            renames_.push_back({id, currentReal() + '/' + fileName});
            return name + ' ' + nameOf(hidden) + QStringLiteral(" -> ") + fileName;
        }
        case Kind::RenameOut: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const auto ids = filesIn(currentReal());
            if (ids.empty()) return name + QStringLiteral(": nothing there");
            const int id = ids[op.a % ids.size()];
            const QString to = aside_ + '/' + nameOf(files_[size_t(id)].path);
            if (QFileInfo::exists(to)) return name + QStringLiteral(": its name is taken outside");
            const QString what = name + ' ' + nameOf(files_[size_t(id)].path);
            if (::rename(QFile::encodeName(files_[size_t(id)].path).constData(), QFile::encodeName(to).constData()) != 0)
                return what + QStringLiteral(" (failed)");
            otherNotice();
            moveFile(id, to);
            return what;
        }
        case Kind::RenameIn: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const auto ids = filesIn(aside_);
            if (ids.empty()) return name + QStringLiteral(": nothing outside");
            const int id = ids[op.a % ids.size()];
            const QString old = nameOf(files_[size_t(id)].path);
            QString to = currentReal() + '/' + old;
            if (op.b % 2 == 1) {
                const qsizetype dot = old.lastIndexOf(u'.');
                to = currentReal() + '/' + old.left(dot) + QStringLiteral("_%1").arg(++made_) + old.mid(dot);
                // (the recorder's names hold its time: another time makes another name)
                if (old.startsWith(QLatin1String("baseband_")))
                    to = currentReal() + QStringLiteral("/baseband_131550000Hz_13-%1-%2_15-03-2024.wav")
                                             .arg(made_ / 60 % 60, 2, 10, QChar(u'0'))
                                             .arg(made_ % 60, 2, 10, QChar(u'0'));
            }
            if (QFileInfo::exists(to)) return name + ' ' + old + QStringLiteral(": its name is taken");
            if (::rename(QFile::encodeName(files_[size_t(id)].path).constData(), QFile::encodeName(to).constData()) != 0)
                return name + ' ' + old + QStringLiteral(" (failed)");
            otherNotice();
            moveFile(id, to);
            arrived(id, true);
            return name + ' ' + old + QStringLiteral(" as ") + nameOf(to);
        }
        case Kind::Delete: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const auto ids = filesIn(currentReal());
            if (ids.empty()) return name + QStringLiteral(": nothing there");
            const int id = ids[op.a % ids.size()];
            File& f = files_[size_t(id)];
            ::unlink(QFile::encodeName(f.path).constData());
            otherNotice();
            touched(f.path);
            f.present = false;
            byPath_.remove(f.path);
            if (f.job >= 0) endJob(f.job);
            return name + ' ' + nameOf(f.path);
        }
        case Kind::Hold: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const auto ids = filesIn(currentReal(), [](const File& f) { return f.recording && f.job < 0 && f.whole(); });
            if (ids.empty()) return name + QStringLiteral(": no whole recording there");
            const int id = ids[op.a % ids.size()];
            Job j;
            j.file = id;
            j.mode = Mode::Holding;
            j.otherUser = op.b % 2 == 1 && otherUid_ >= 0;
            j.holdLeft = 2 + int(op.b / 2 % 4);
            j.appendAtEnd = op.b / 8 % 2 == 1;
            Writer* w = writerFor(j);
            if (!w->open(files_[size_t(id)].path))
                return name + ' ' + nameOf(files_[size_t(id)].path) + QStringLiteral(" (failed)");
            j.open = true;
            j.seenOpening = noticed(files_[size_t(id)].path);
            jobs_.push_back(std::move(j));
            files_[size_t(id)].job = int(jobs_.size()) - 1;
            openedBy(id, files_[size_t(id)].job);
            touched(files_[size_t(id)].path);
            return name + ' ' + nameOf(files_[size_t(id)].path) +
                   QStringLiteral(" (%1 steps, by %2 writer%3)")
                       .arg(jobs_.back().holdLeft)
                       .arg(who(jobs_.back()))
                       .arg(jobs_.back().appendAtEnd ? ", which then writes a part" : "");
        }
        case Kind::Overflow: {
            if (away_) return name + QStringLiteral(": the folder is away");
            burst();
            return name;
        }
        case Kind::MoveAwayAndBack: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const QString folder = currentReal();
            if (::rename(QFile::encodeName(folder).constData(), QFile::encodeName(folder + ".away").constData()) != 0)
                return name + QStringLiteral(" (failed)");
            away_ = folder;
            otherNotice();
            forgetNotices();  // the folder is watched anew when it is back
            return name + ' ' + nameOf(folder);
        }
        case Kind::ChooseOther: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const QString to = currentReal() == a_ ? b_ : a_;
            chooseFolder(to);
            return name + ' ' + nameOf(to);
        }
        case Kind::ChooseSpelling: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const QString to = current() != currentReal() ? currentReal() : currentReal() == a_ ? linkA_ : linkB_;
            chooseFolder(to);
            return name + ' ' + nameOf(to) + (to == currentReal() ? QString() : QStringLiteral(" (a link to it)"));
        }
        case Kind::SwitchOffOn:
            if (away_) return name + QStringLiteral(": the folder is away");
            switchOnOff();
            if (watching()) return name + QStringLiteral(": on");
            switchOnIn_ = 1 + int(op.a % 3);  // and on again a few steps later
            return name + QStringLiteral(": off, on again in %1 steps").arg(switchOnIn_);
        case Kind::DeleteAfter:
            app().prefs.prefsDeleteAfterProcessing = !app().prefs.prefsDeleteAfterProcessing;
            return name + (app().prefs.prefsDeleteAfterProcessing ? QStringLiteral(": on") : QStringLiteral(": off"));
        case Kind::FailDeletions:
            gate_->refuse.store(!gate_->refuse.load());
            return name + (gate_->refuse.load() ? QStringLiteral(": refused") : QStringLiteral(": allowed"));
        case Kind::SecondOpener: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const auto ids = preferWaiting(filesIn(currentReal(), [](const File& f) { return f.recording && f.job < 0 && f.whole(); }));
            if (ids.empty()) return name + QStringLiteral(": no whole recording there");
            const int id = ids[op.a % ids.size()];
            File& f = files_[size_t(id)];
            // its owner's writer reopens it to append, as a recorder does ...
            Job j;
            j.file = id;
            j.mode = Mode::Holding;
            j.otherUser = f.otherOwner && otherUid_ >= 0;
            j.holdLeft = 2 + int(op.b / 2 % 3);
            if (!writerFor(j)->open(f.path)) return name + ' ' + nameOf(f.path) + QStringLiteral(" (failed)");
            j.open = true;
            j.seenOpening = noticed(f.path);
            jobs_.push_back(std::move(j));
            f.job = int(jobs_.size()) - 1;
            openedBy(id, f.job);
            // ... and another process opens and closes it right after (a checksum, an indexer)
            const bool readerOther = op.b % 2 == 1 && otherUid_ >= 0;
            {
                Writer reader(readerOther ? otherUid_ : -1, readerOther ? otherGid_ : -1);
                if (reader.openToRead(f.path)) {
                    openedBy(id, kPassingReader);
                    reader.close();
                    closedBy(id, kPassingReader);
                }
            }
            touched(f.path);
            return name + ' ' + nameOf(f.path) +
                   QStringLiteral(" (held %1 steps by %2 writer, opened and closed by %3 reader)")
                       .arg(jobs_.back().holdLeft)
                       .arg(who(jobs_.back()), readerOther ? QStringLiteral("another user's") : QStringLiteral("a"));
        }
        case Kind::ReaderHolds: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const auto ids = preferWaiting(filesIn(currentReal(), [](const File& f) { return f.recording && f.whole(); }));
            if (ids.empty()) return name + QStringLiteral(": no whole recording there");
            const int id = ids[op.a % ids.size()];
            Job j;
            j.file = id;
            j.reader = true;
            j.otherUser = op.b % 2 == 1 && otherUid_ >= 0;
            j.holdLeft = 1 + int(op.b / 2 % 4);
            if (!writerFor(j)->openToRead(files_[size_t(id)].path))
                return name + ' ' + nameOf(files_[size_t(id)].path) + QStringLiteral(" (failed)");
            j.open = true;
            jobs_.push_back(std::move(j));
            openedBy(id, int(jobs_.size()) - 1);
            return name + ' ' + nameOf(files_[size_t(id)].path) +
                   QStringLiteral(" (%1 steps, by %2 reader)").arg(jobs_.back().holdLeft).arg(who(jobs_.back()));
        }
        case Kind::LinkIn: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const bool wav = op.a % 2 == 0;
            const QString fileName = QStringLiteral("rec_%1.%2").arg(++made_).arg(wav ? "wav" : "raw");
            const QString outside = aside_ + QStringLiteral("/rec_%1.part").arg(made_);
            const QString path = currentReal() + '/' + fileName;
            const qint64 total = (wav ? 44 : 0) + kBlock * (3 + op.b % 4);
            const bool other = (op.b / 4) % 2 == 1 && otherUid_ >= 0;
            const int id = addFile(outside, true, total, 0);
            files_[size_t(id)].otherOwner = other;
            files_[size_t(id)].wav = wav;  // (its header is that of the name it is linked in under)
            Job j;
            j.file = id;
            j.mode = Mode::Holding;
            j.otherUser = other;
            jobs_.push_back(std::move(j));
            const int jobId = int(jobs_.size()) - 1;
            files_[size_t(id)].job = jobId;
            // written elsewhere (whole, or its first part), then linked in, still held
            const bool whole = op.a / 2 % 2 == 0;
            if (!writeBlock(jobId, whole ? total : kBlock) || !jobs_[size_t(jobId)].writer->link(path)) {
                endJob(jobId);
                files_[size_t(id)].present = false;
                byPath_.remove(outside);
                return name + ' ' + fileName + QStringLiteral(" (failed)");
            }
            jobs_[size_t(jobId)].viaOtherName = true;
            otherNotice();  // (its name comes)
            File& f = files_[size_t(id)];
            f.otherName = outside;
            byPath_.remove(outside);
            f.path = path;
            byPath_[path] = id;
            f.lifeSeen = false;
            arrived(id);
            return name + ' ' + fileName +
                   QStringLiteral(" (written %1 as %2 by %3 writer, which holds it)")
                       .arg(whole ? QStringLiteral("whole") : QStringLiteral("in part"), nameOf(outside),
                            who(jobs_[size_t(jobId)]));
        }
        case Kind::CloseInOverflow: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const QString folder = currentReal();
            const auto jobs = activeJobs([&](const Job& j) {
                return !j.reader && j.holdLeft < 0 && j.open && folderOf(files_[size_t(j.file)].path) == folder;
            });
            if (jobs.empty()) return name + QStringLiteral(": no writer holding its file there");
            const int j = jobs[op.a % jobs.size()];
            const QString what = name + ' ' + nameOf(files_[size_t(jobs_[size_t(j)].file)].path);
            File& f = files_[size_t(jobs_[size_t(j)].file)];
            if (!f.whole()) writeBlock(j, f.finalBytes - f.written);
            burst();
            endJob(j);  // its close is lost: the queue is full
            return what;
        }
        case Kind::Truncate: {
            if (away_) return name + QStringLiteral(": the folder is away");
            const auto ids = preferWaiting(
                filesIn(currentReal(), [this](const File& f) { return f.recording && f.whole() && !writerHolds(f); }));
            if (ids.empty()) return name + QStringLiteral(": no whole, closed recording there");
            File& f = files_[size_t(ids[op.a % ids.size()])];
            const bool other = f.otherOwner && otherUid_ >= 0;
            Writer owner(other ? otherUid_ : -1, other ? otherGid_ : -1);
            if (!owner.truncate(f.path, f.written)) return name + ' ' + nameOf(f.path) + QStringLiteral(" (failed)");
            otherNotice();
            // A write that no close follows, made by another user: the notices
            // show what a writer still holding the file shows (one that wrote
            // through two descriptors whose opens came as one notice, closed one
            // and writes through the other).
            if (other && noticed(f.path)) f.unseenEnd = File::UnseenEnd::ByPath;
            touched(f.path);
            return name + ' ' + nameOf(f.path) + QStringLiteral(" (by path, to its own length)");
        }
        case Kind::OpenAtDeletion:
            openAtDeletion_ = OpenAtDeletion{kSettleLooks, 2 + int(op.b % 3)};
            return name + QStringLiteral(": the next recording whose decoding ends, within %1 steps").arg(kSettleLooks);
        case Kind::SlowLookSwitchOff: {
            if (away_ || !watching()) return name + QStringLiteral(": nothing watched");
            if (driver_->monitor.waiting().empty()) return name + QStringLiteral(": nothing waiting");
            // Looks, until one is held up in a test open.
            for (int i = 0; i < kSettleLooks; ++i) {
                slowOpen_->arm();
                ++looks_;
                driver_->monitorTick();
                if (!lookCameBack(true)) fail(kQueuedOnce, QStringLiteral("a look did not come back"));
                if (!slowOpen_->held()) {
                    afterLook();
                    advanceDriver();
                    continue;
                }
                switchOnOff(/*waitForList=*/false);  // off, while the look waits
                slowOpen_->release();
                if (!lookCameBack()) fail(kQueuedOnce, QStringLiteral("a look did not come back"));
                afterLook();
                switchOnIn_ = 1 + int(op.a % 3);
                return name + QStringLiteral(": off during a look held up in a test open, on again in %1 steps")
                                  .arg(switchOnIn_);
            }
            slowOpen_->disarm();
            return name + QStringLiteral(": no look came to a test open");
        }
        case Kind::OddWav: {
            if (away_) return name + QStringLiteral(": the folder is away");
            ++made_;
            const QString fileName = QStringLiteral("baseband_131550000Hz_12-%1-%2_15-03-2024.wav")
                                         .arg(made_ / 60 % 60, 2, 10, QChar(u'0'))
                                         .arg(made_ % 60, 2, 10, QChar(u'0'));
            const QString path = currentReal() + '/' + fileName;
            const OddWav w = oddWav(int(op.a % 5), 16384 * (2 + int(op.b % 3)));
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(w.bytes) != w.bytes.size()) return name + QStringLiteral(" (failed)");
            out.close();
            otherNotice();
            const int id = addFile(path, true, w.bytes.size(), w.bytes.size());
            files_[size_t(id)].sampleEnd = w.sampleEnd;
            files_[size_t(id)].pastStatedEnd = w.pastStatedEnd;
            files_[size_t(id)].lifeSeen = noticed(path);
            touched(path);
            arrived(id);
            return name + ' ' + fileName + QStringLiteral(" (%1)").arg(QLatin1String(w.what));
        }
        case Kind::Kill:
            return killAndStart(op);
        case Kind::DataFolderFull:
            return toggleDataFolder(true, 2 + int(op.a % 5));
        case Kind::DataFolderReadOnly:
            return toggleDataFolder(false, 2 + int(op.a % 5));
        case Kind::LongPause: {
            for (const int j : activeJobs([](const Job& j) { return j.mode == Mode::Reopening; })) finishJob(j);
            driver_->monitor.timerPeriodMs = kLongPauseLookMs;
            for (int i = 0; i < kLongPauseLooks; ++i) advance();
            checkWaitsEnded();
            driver_->monitor.timerPeriodMs = 1000;
            return name + QStringLiteral(": %1 minutes pass in which nothing happens")
                              .arg(kLongPauseLooks * kLongPauseLookMs / 60000);
        }
        case Kind::OpenByHand: {
            const QString path = opened_ + QStringLiteral("/rec_%1.wav").arg(++made_);
            const qint64 total = 44 + kBlock * (3 + op.a % 4);
            writeWhole(path, true, total);
            const int id = addFile(path, true, total, total);
            QStringList said;
            if (!driver_->addChosenFile(path, said)) return name + ' ' + nameOf(path) + QStringLiteral(" (failed)");
            driver_->SortIqFiles();
            File& f = files_[size_t(id)];
            f.handedStep = step_;
            f.writtenWhenHanded = f.written;
            settled_.insert(path, step_);
            ++outcome_.queued;
            return name + ' ' + nameOf(path) + QStringLiteral(" (from a folder not watched)");
        }
        case Kind::Tick:
            return name;
        }
        return name;
    }

    // The switch-on reads the folder's names on the monitor's thread after it
    // has answered: the look that follows comes after them, before the world
    // goes on (as a user's next move comes after that).
    // `waitForList`: a switch-off's list of what is left is waited for (the
    // user's next move comes after it), unless a look under way holds it up.
    void switchOnOff(bool waitForList = true) {
        const bool was = watching();
        const qsizetype linesBefore = view_.fates.size();
        driver_->StartMonitoring();
        if (was && waitForList && !lookCameBack()) fail(kNamedIsLeft, QStringLiteral("the switch-off's list did not come"));
        if (was) {
            const std::vector<int> left = leftUntaken();
            const QSet<QString> handed = handedInSession();
            endSession();
            namedAtSwitchOff(linesBefore, left, handed);
        }
        if (!watching()) return;
        forgetNotices();
        startSession();
        look();
    }
    // The recordings that arrived while watched and are not queued: what the
    // switch-off must name.
    std::vector<int> leftUntaken() const {
        std::vector<int> out;
        if (!session_) return out;
        for (const int id : filesIn(session_->folder, [this](const File& f) {
                 return f.recording && f.arrivedSession == session_->id && session_->handed.value(f.path) == 0;
             }))
            out.push_back(id);
        return out;
    }
    QSet<QString> handedInSession() const {
        QSet<QString> out;
        if (session_)
            for (auto it = session_->handed.constBegin(); it != session_->handed.constEnd(); ++it) out.insert(it.key());
        return out;
    }
    // What the switch-off named (the lines from `linesFrom` on) is what is
    // left, of `left`: checked once the look under way, if any, has come back.
    // (A switch-off that comes while a look is under way names what is left
    // once that look is back: its lines are taken in then.)
    void namedAtSwitchOff(qsizetype linesFrom, const std::vector<int>& left, const QSet<QString>& handed) {
        pendingNamed_ = PendingNamed{{}, linesFrom, {}, step_, handed};
        for (const int id : left) pendingNamed_->left.push_back({id, files_[size_t(id)].path});
        takeInNamed();
        if (driver_->monitor.idle()) checkNamedLeft();
    }
    // The files the switch-off's lines have named so far: each is there.
    void takeInNamed() {
        PendingNamed& p = *pendingNamed_;
        static const QString kNotTaken = QStringLiteral("Not decoded (arrived in the watched folder, not taken yet): ");
        for (qsizetype i = p.linesFrom; i < view_.fates.size(); ++i) {
            if (!view_.fates[i].startsWith(kNotTaken)) continue;
            const QString path = real(view_.fates[i].mid(kNotTaken.size()));
            if (p.named.contains(path)) continue;
            p.named.insert(path);
            namedAtOff_.insert(path);
            const std::optional<int> id = fileAt(path);
            if (!id)
                fail(kNamedIsLeft, path + QStringLiteral(" is named as arrived and not taken, but no file is there"));
            else if (p.handed.contains(path) || files_[size_t(*id)].handedStep >= p.step)
                fail(kNamedIsLeft, path + QStringLiteral(" is named as arrived and not taken, but it was queued"));
        }
        p.linesFrom = view_.fates.size();
    }
    void checkNamedLeft() {
        if (!pendingNamed_) return;
        takeInNamed();
        const PendingNamed p = std::exchange(pendingNamed_, std::nullopt).value();
        for (const auto& [id, path] : p.left) {
            const File& f = files_[size_t(id)];
            if (!f.present || p.named.contains(path) || f.handedStep >= p.step) continue;
            fail(kNamedIsLeft, f.path + QStringLiteral(" arrived while watched (step %1) and was not taken, but the "
                                                       "switch-off does not name it")
                                         .arg(f.arrivedStep));
        }
    }
    void startSession() {
        namedAtOff_.clear();
        overflowed_ = false;  // (a new watch)
        Session s;
        s.id = ++sessions_;
        s.folder = currentReal();
        for (const QString& n : QDir(s.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            s.presentAtOn.insert(n);
        s.seen = s.presentAtOn;
        for (const QString& n : s.presentAtOn) {
            // A recording taken earlier that grew while the folder was not
            // watched (its writer went on) is told of: something happened to it.
            const std::optional<int> id = fileAt(s.folder + '/' + n);
            if (id && files_[size_t(*id)].handedStep >= 0 && files_[size_t(*id)].written != files_[size_t(*id)].writtenWhenHanded)
                continue;
            settled_.insert(s.folder + '/' + n, step_);
        }
        for (File& f : files_)
            if (f.arrivedSession >= 0) f.arrivedSession = -1;  // arrived under an earlier watch
        session_ = s;
    }
    // What monitoring owed the files that came while it watched.
    void endSession() {
        const Session& s = *session_;
        for (size_t i = 0; i < files_.size(); ++i) {
            File& f = files_[i];
            if (!f.present || !f.recording || f.arrivedSession != s.id || folderOf(f.path) != s.folder) continue;
            if (s.handed.value(f.path) > 0) continue;
            if (f.quietLooks >= kSettleLooks && !waitsItsBound(f))
                fail(kQueuedOnce, f.path + QStringLiteral(" arrived whole while watched and stayed %1 looks, not queued")
                                      .arg(f.quietLooks));
            owed_.push_back({int(i), f.path, f.arrivedStep});
        }
        session_.reset();
    }

    // ---- the program's side ----
    void advance() {
        look();
        advanceDriver();
        advanceDriver();
    }
    // A second of the watched folder: the monitor's look, when it watches.
    void look() {
        if (watching()) {
            ++looks_;
            driver_->monitorTick();
            if (!lookCameBack()) fail(kQueuedOnce, QStringLiteral("a look did not come back"));
            otherNotice();  // (the look read the notices)
            overflowed_ = false;
            lastLookStep_ = step_;
            // (FOLDERWORLD_TRACE: what each file waits for, after each look, among the steps)
            if (qEnvironmentVariableIsSet("FOLDERWORLD_TRACE"))
                for (const watchedfolder::Waiting& w : driver_->monitor.waiting())
                    log(QStringLiteral("   [look %1, t=%2] %3: %4").arg(looks_).arg(nowMs_).arg(nameOf(w.path), w.why));
            afterLook();
        }
    }
    void afterLook() {
        if (!away_) comingBack_ = false;
        takeLines();
        checkNamedLeft();
        if (!session_ || away_) return;
        // (the names from what the world knows: a listing would put notices of
        // the folder's own opening among the files' notices)
        for (const int id : filesIn(session_->folder)) {
            File& f = files_[size_t(id)];
            session_->seen.insert(nameOf(f.path));
            if (f.whole() && !opened(id))
                ++f.quietLooks;
            else
                f.quietLooks = 0;
            // Whole, closed by everyone, and still not queued a few looks later.
            if (f.recording && f.arrivedSession == session_->id && f.quietLooks >= kSettleLooks && !f.stalled &&
                session_->handed.value(f.path) == 0 && driver_->monitor.timerPeriodMs == 1000 && !waitsItsBound(f)) {
                f.stalled = true;
                fail(kQueuedOnce, f.path + QStringLiteral(" has been whole with nobody holding it for %1 looks, and is "
                                                          "not queued")
                                               .arg(f.quietLooks));
            }
        }
    }
    // A whole, closed file whose last close (or change) the notices cannot show
    // (File::unseenEnd) is waited for up to the bound of a hold the notices
    // alone show, not the few looks of a file seen closed: listed once. Once
    // the quiet at the end has passed that bound, it is owed like any other.
    bool waitsItsBound(File& f) {
        if (f.unseenEnd == File::UnseenEnd::None || quietDone_) return false;
        if (!std::exchange(f.unseenEndSaid, true))
            outcome_.exempted << QStringLiteral("step %1: %2 is not queued within %3 looks of being whole and closed: %4; "
                                                "it may wait %5 seconds after it last changed")
                                     .arg(step_)
                                     .arg(f.path)
                                     .arg(kSettleLooks)
                                     .arg(f.unseenEnd == File::UnseenEnd::LostClose
                                              ? QStringLiteral("the last close of another user's file was lost with "
                                                               "the notices after an overflow of the kernel's queue")
                                              : QStringLiteral("another user changed it by path (truncate), which no "
                                                               "close follows, as a writer that has not closed shows"))
                                     .arg(kNoticesAloneBoundSeconds);
        return true;
    }
    // How long a file has not changed as the program counts it: its looks
    // since, each the period of the looks now.
    int64_t quietMs(const File& f) const { return (looks_ - f.changedAtLook) * driver_->monitor.timerPeriodMs; }
    // Why a file may be taken though short of its stated length, or while
    // another user's writer holds it: it has not changed for the bound of a
    // hold only the notices show, which is also that of a WAV shorter than its
    // header states (minutes in which nothing happened). Empty: it may not.
    QString takenAtItsBound(const File& f) const {
        if (quietMs(f) + driver_->monitor.timerPeriodMs < kNoticesAloneBoundSeconds * 1000) return {};
        return QStringLiteral("it had not changed for %1 seconds (looks of %2 seconds), the bound of a hold only the "
                              "notices show and of a WAV shorter than its header states")
            .arg(quietMs(f) / 1000)
            .arg(driver_->monitor.timerPeriodMs / 1000);
    }
    // After minutes in which nothing happened, in looks a minute apart: a file
    // whose last close (or change) the notices cannot show, whole, held by
    // nobody and unchanged all that while, is past the bound of its wait.
    void checkWaitsEnded() {
        if (!session_ || away_ || !watching()) return;
        for (const int id : filesIn(session_->folder)) {
            const File& f = files_[size_t(id)];
            if (!f.recording || f.arrivedSession != session_->id || session_->handed.value(f.path) > 0 ||
                f.unseenEnd == File::UnseenEnd::None || !f.whole() || opened(id) ||
                quietMs(f) < kNoticesAloneBoundSeconds * 1000 + kLongPauseLookMs)
                continue;
            fail(kBoundedWait, f.path + QStringLiteral(" has not changed for %1 seconds, past the bound of %2 seconds "
                                                       "of a hold only the notices show, and is not queued")
                                            .arg(quietMs(f) / 1000)
                                            .arg(kNoticesAloneBoundSeconds));
        }
    }
    // Waits for the look's result to reach the main thread, woken by it rather
    // than polling; false after 30 seconds. With `orHeld`, also stops (true)
    // once the look is held up in a slow test open.
    bool lookCameBack(bool orHeld = false) {
        QDeadlineTimer deadline(30000);
        QTimer wake;  // the monitor's thread may go idle just after its answer came
        wake.start(2);
        for (;;) {
            if (driver_->monitor.idle() || (orHeld && slowOpen_->held())) return true;
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }
    void decodeTheQueue() {
        for (int i = 0; i < 200 && (!driver_->queue.empty() || decoding_); ++i) advanceDriver();
        advanceDriver();
        takeLines();
    }
    // Half a second of the program's: a tick of its driver. Returns at once,
    // its deletion not waited for, when the deletion is held for a kill.
    void advanceDriver() {
        nowMs_ += driver_->monitor.timerPeriodMs / 2;
        if (decoding_ && --decoding_->ticksLeft <= 0) {
            if (decoding_->file >= 0) {
                File& f = files_[size_t(decoding_->file)];
                f.decodedWhole = decoding_->wholeAtStart && f.written == decoding_->writtenAtStart && f.present &&
                                 decoding_->readEnd >= (f.sampleEnd > 0 ? f.sampleEnd : f.written);
                if (f.decodedWhole) f.decodedStep = step_;
                f.decodeEndedStep = step_;
                f.readEnd = decoding_->readEnd;
            }
            const int ended = decoding_->file;
            decoding_.reset();
            lib_->closeFile();
            if (ended >= 0) closedBy(ended, kLibrary);
            // Its owner's writer opens it now, before the tick that ends its
            // decoding has its deletion look at it.
            if (openAtDeletion_ && ended >= 0) openAsDeletionStarts(ended);
            lib_->feedStatus = 1;
        }
        startedInTick_.reset();
        driver_->tick();
        if (!waitForDeletions()) {
            takeLines();
            return;
        }
        // (a deletion reads the notices, and renames its file)
        if (!startedInTick_) otherNotice();
        takeLines();
        if (startedInTick_ && files_[size_t(startedInTick_->file)].pastStatedEnd && !startedInTick_->lineSaid)
            fail(kFatesSaid, files_[size_t(startedInTick_->file)].path +
                                 QStringLiteral(" holds bytes past the end its \"data\" chunk states, and its decoding "
                                                "began without a line saying what becomes of them"));
        startedInTick_.reset();
        checkDeletions();
    }
    // Waits for the deletions asked for, and takes their lines; false when one
    // is held at the gate, its lines not to be taken (a kill comes there).
    bool waitForDeletions() {
        if (!gate_->armed()) {
            driver_->finishDeletions(std::chrono::seconds(30));
            return true;
        }
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (gate_->reached()) return false;
            if (driver_->finishDeletions(std::chrono::milliseconds(2))) return true;
        }
        return true;
    }
    void decodingStarted(const QString& spelled, int64_t start, int64_t dataEnd) {
        const QString path = real(spelled);
        Decoding d;
        d.ticksLeft = 1 + int(decodings_++ % 2);
        if (const auto id = fileAt(path)) {
            File& f = files_[size_t(*id)];
            d.file = *id;
            // (a writer the program cannot see is judged at the deletion)
            d.wholeAtStart = f.whole() && !(f.job >= 0 && jobs_[size_t(f.job)].open && !unseenWriter(f) &&
                                            hiddenWriter(f, false).isEmpty());
            d.writtenAtStart = f.written;
            d.readEnd = dataEnd > 0 ? dataEnd : f.written;
            if (start > (f.sampleEnd > 0 ? f.sampleEnd : f.written)) d.readEnd = 0;
            if (f.decodedWhole)
                fail(kDecodedOnce, path + QStringLiteral(" is decoded again, unchanged since its decoding ended at step %1")
                                          .arg(f.decodedStep));
            f.decodedWhole = false;
            startedInTick_ = StartedDecoding{*id, d.readEnd, app().prefs.prefsDeleteAfterProcessing, false};
            openedBy(*id, kLibrary);
        }
        decoding_ = d;
    }
    void handedOver(const QString& spelled) {
        const QString path = real(spelled);
        takeLines();  // what the same look said before it handed the file over
        ++outcome_.queued;
        if (namedAtOff_.contains(path))
            fail(kNamedIsLeft, path + QStringLiteral(" was named at the switch-off as arrived and not taken, and is "
                                                     "queued afterwards"));
        const std::optional<int> id = fileAt(path);
        settled_.insert(path, step_);
        if (id) {
            files_[size_t(*id)].handedStep = step_;
            files_[size_t(*id)].writtenWhenHanded = files_[size_t(*id)].written;
        }
        if (!session_ || !id) return;
        Session& s = *session_;
        const File& f = files_[size_t(*id)];
        const QString name = nameOf(path);
        if (folderOf(path) == s.folder && s.presentAtOn.contains(name) && f.arrivedSession != s.id)
            fail(kNotAtSwitchOn, path + QStringLiteral(" was there at the switch-on and was queued"));
        if (++s.handed[path] > 1) fail(kQueuedOnce, path + QStringLiteral(" was queued again"));
        const QString atItsBound = takenAtItsBound(f);
        if (unseenWriter(f)) {
            // See unseenWriter(): its deletion is what must not happen. But a
            // file whose header states its length is not queued short.
            if (!f.whole() && f.wav && atItsBound.isEmpty())
                fail(kQueuedOnce, path + QStringLiteral(" was queued at %1 of the %2 bytes its header states, while "
                                                        "another user's writer held it")
                                             .arg(f.written)
                                             .arg(f.finalBytes));
            else
                outcome_.exempted << QStringLiteral("step %1: %2 queued at %3 of %4 bytes while a writer this user "
                                                    "cannot see held it")
                                         .arg(step_)
                                         .arg(path)
                                         .arg(f.written)
                                         .arg(f.finalBytes);
            return;
        }
        // Another user's writer holds it (this user's the program sees, and waits for).
        const bool othersHold = f.job >= 0 && jobs_[size_t(f.job)].open && jobs_[size_t(f.job)].otherUser;
        const bool held = f.job >= 0 && jobs_[size_t(f.job)].open;
        if ((!f.whole() || held) && !atItsBound.isEmpty() && (!held || othersHold)) {
            outcome_.exempted << QStringLiteral("step %1: %2 queued at %3 of %4 bytes%5: %6")
                                     .arg(step_)
                                     .arg(path)
                                     .arg(f.written)
                                     .arg(f.finalBytes)
                                     .arg(held ? QStringLiteral(" while another user's writer held it") : QString(),
                                          atItsBound);
        } else if (!f.whole()) {
            fail(kQueuedOnce, path + QStringLiteral(" was queued at %1 of %2 bytes").arg(f.written).arg(f.finalBytes));
        } else if (held) {
            if (const QString why = hiddenWriter(f, false); !why.isEmpty())
                outcome_.exempted << QStringLiteral("step %1: %2 queued while another user's writer held it without "
                                                    "writing since its open: %3")
                                         .arg(step_)
                                         .arg(path, why);
            else
                fail(kQueuedOnce, path + QStringLiteral(" was queued while %1 writer held it").arg(who(jobs_[size_t(f.job)])));
        }
    }
    // A file the world did not remove has gone: the program deleted it.
    void checkDeletions() {
        for (size_t i = 0; i < files_.size(); ++i) {
            File& f = files_[i];
            if (!f.present || isAway(f.path)) continue;
            struct stat st {};
            if (::lstat(QFile::encodeName(f.path).constData(), &st) == 0) {
                f.privatePath.clear();  // (put back, if it was under its private name)
                continue;
            }
            if (!f.privatePath.isEmpty() && ::lstat(QFile::encodeName(f.privatePath).constData(), &st) == 0) continue;
            f.present = false;
            byPath_.remove(f.path);
            ++outcome_.deleted;
            const bool held = f.job >= 0 && jobs_[size_t(f.job)].open;
            const QString hidden = held ? hiddenWriter(f, true) : QString();
            if (held && hidden.isEmpty())
                fail(kSafeDeletion, f.path + QStringLiteral(" was deleted while %1 writer held it").arg(who(jobs_[size_t(f.job)])));
            else if (!f.decodedWhole && f.sampleEnd > 0 && f.readEnd > 0 && f.readEnd < f.sampleEnd)
                fail(kSafeDeletion, f.path + QStringLiteral(" was deleted though its decoding read its samples to byte %1 "
                                                            "only, of %2")
                                                 .arg(f.readEnd)
                                                 .arg(f.sampleEnd));
            else if (!f.decodedWhole)
                fail(kSafeDeletion, f.path + QStringLiteral(" was deleted though it was not decoded whole to its end (%1 of %2 bytes)")
                                        .arg(f.written)
                                        .arg(f.finalBytes));
            else if (held)
                outcome_.exempted << QStringLiteral("step %1: %2 deleted while another user's writer held it without "
                                                    "writing since its open: %3")
                                         .arg(step_)
                                         .arg(f.path, hidden);
            if (f.job >= 0) endJob(f.job);  // what it writes from now on is lost anyway
        }
    }

    // ---- a kill, and the next start ----
    // What the world knew when the program was killed, for what the next start must say.
    struct KillFacts {
        int step = 0;
        QString where;
        std::map<int, QString> owed;  // file -> why it is owed a line (waited, queued, being decoded)
        std::map<int, int> decodedWhole;  // file -> the step its whole decoding ended
        int underPrivate = -1;        // the file a kill between rename and unlink left under its private name
        int deletedUnsaid = -1;       // the file a kill after the unlink left deleted, its line not said
        std::vector<RunJournal::Entry> onDisk;  // the journal as the killed program left it
        bool outageSaid = false;      // the data folder could not be written, and the program had said so
        QString outage;               // how the data folder could not be written, and since when; empty: it could
    };
    // Where the lists left by the killed program name `path` (for what a failure says).
    QString inLists(const KillFacts& k, const QString& path) const {
        QStringList states;
        for (const RunJournal::Entry& e : k.onDisk) {
            if (real(QDir::fromNativeSeparators(e.path)) != path) continue;
            switch (e.state) {
            case RunJournal::State::Arrived: states << QStringLiteral("waiting"); break;
            case RunJournal::State::Queued: states << QStringLiteral("queued"); break;
            case RunJournal::State::Deleting: states << QStringLiteral("being deleted"); break;
            case RunJournal::State::Ended: states << QStringLiteral("deleted, its lines not said"); break;
            }
        }
        return QStringLiteral(" (the killed program's journal on disk: %1%2)")
            .arg(states.isEmpty() ? QStringLiteral("it is not listed") : QStringLiteral("listed as ") + states.join(", "),
                 k.outage.isEmpty() ? QString() : QStringLiteral("; ") + k.outage);
    }
    bool decodingUnderWay() const { return decoding_ && decoding_->file >= 0; }
    // The program's event loop runs until it has read what the kernel told of
    // its folder (at most `ms`), and then until it has done what it asked for.
    void runEventLoop(int ms) {
        const auto unread = [this] {
            for (const int fd : descriptorsTo("anon_inode:inotify")) {
                int bytes = 0;
                if (std::find(inotifyBefore_.begin(), inotifyBefore_.end(), fd) == inotifyBefore_.end() &&
                    ::ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0)
                    return true;
            }
            return false;
        };
        QElapsedTimer clock;
        clock.start();
        QTimer wake;
        wake.start(2);
        while (clock.elapsed() < ms && unread())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // (a look held for a kill never ends)
        if (!lookCameBack(/*orHeld=*/true))
            fail(kQueuedOnce, QStringLiteral("the program's thread did not end what it was asked"));
    }
    // Once the data folder can be written again: the journal is written (it is
    // tried again soon), and what the program then says is taken in.
    void journalWrittenAgain() {
        const QDeadlineTimer deadline(5000);
        const std::shared_ptr<RunJournal> journal = driver_->monitor.journal();
        while (!journal->waitWritten(WorkerThread::Clock::now()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        lookCameBack();
        takeLines();
    }
    // Advances the program, at most a few seconds, until `reached` holds after
    // one of its steps (a look, a tick); whether it came. The world goes on
    // meanwhile, as at a tick: writers write their next parts.
    bool advanceUntil(const std::function<bool()>& reached) {
        for (int i = 0; i < kSettleLooks; ++i) {
            if (reached()) return true;
            if (i > 0) pending();
            look();
            if (reached()) return true;
            advanceDriver();
            if (reached()) return true;
            advanceDriver();
        }
        return reached();
    }
    // A look held up in its test open, for a kill (the look never goes on); whether one came.
    bool holdALook() {
        if (!watching()) return false;
        for (int i = 0; i < kSettleLooks; ++i) {
            slowOpen_->arm(/*forKill=*/true);
            ++looks_;
            driver_->monitorTick();
            if (!lookCameBack(true)) fail(kQueuedOnce, QStringLiteral("a look did not come back"));
            if (slowOpen_->held()) return true;
            slowOpen_->disarm();
            lastLookStep_ = step_;
            afterLook();
            advanceDriver();
            advanceDriver();
            pending();
        }
        return false;
    }

    QString killAndStart(const Op& op) {
        const QString name = kindName(Kind::Kill);
        if (away_) return name + QStringLiteral(": the folder is away");
        static const char* const points[] = {
            "between-seconds", "after-a-look",         "after-a-look-and-a-tick", "in-a-look",
            "in-a-decoding",   "between-rename-and-unlink", "after-unlink"};
        static const char* const lacking[] = {"", "", "", "no look came to a test open", "no decoding came",
                                              "no deletion came", "no deletion came"};
        const int point = int(op.a % std::size(points));
        bool reached = true;
        switch (point) {
        case 1:
            look();
            break;
        case 2:
            look();
            advanceDriver();
            break;
        case 3:
            reached = holdALook();
            break;
        case 4:
            reached = advanceUntil([this] { return decodingUnderWay(); });
            break;
        case 5:
        case 6:
            gate_->arm(point == 5 ? DeletionGate::Mode::LeaveRenamed : DeletionGate::Mode::AfterUnlink);
            reached = advanceUntil([this] { return gate_->reached(); });
            if (!reached) gate_->disarm();
            break;
        default:
            break;
        }
        const bool watched = (watching() || switchOnIn_ > 0) && !away_;
        const bool startWatching = watched && op.b % 3 != 0;
        KillFacts k = killProgram(QString::fromLatin1(points[point]));
        restartProgram(k, startWatching);
        switchOnIn_ = watched && !startWatching ? 1 + int(op.b / 3 % 3) : 0;
        QString what = name + ' ' + points[point];
        if (!reached) what += QStringLiteral(": ") + lacking[point] + QStringLiteral(" within %1 seconds, killed then").arg(kSettleLooks);
        return what + (startWatching ? QStringLiteral(", started again watching")
                       : watched     ? QStringLiteral(", started again, watching %1 steps later").arg(switchOnIn_)
                                     : QStringLiteral(", started again"));
    }

    // The program killed: its threads stop where they are (one held in a test
    // open stays there), nothing of it runs or writes afterwards, its
    // descriptors are closed. What it left is what the next start has.
    KillFacts killProgram(const QString& where) {
        runEventLoop(kEventLoopBeforeKillMs);
        takeLines();
        KillFacts k;
        k.step = step_;
        k.where = where;
        if (session_ && !away_)
            for (const int id : leftUntaken()) {
                const File& f = files_[size_t(id)];
                if (nameOf(f.path).startsWith(u'.')) continue;
                k.owed[id] = QStringLiteral("it arrived at step %1 and waited%2")
                                 .arg(f.arrivedStep)
                                 .arg(f.arrivedAtLook == looks_ ? QStringLiteral(", no look having come since")
                                                                : QString());
            }
        for (const QString& spelled : driver_->queue.iqFilesToOpen)
            if (const std::optional<int> id = fileAt(real(QDir::fromNativeSeparators(spelled))))
                k.owed[*id] = QStringLiteral("it was queued at step %1").arg(files_[size_t(*id)].handedStep);
        if (decodingUnderWay() && files_[size_t(decoding_->file)].present)
            k.owed[decoding_->file] = QStringLiteral("it was being decoded");
        for (size_t i = 0; i < files_.size(); ++i)
            if (files_[i].present && files_[i].decodedWhole && !k.owed.count(int(i))) k.decodedWhole[int(i)] = files_[i].decodedStep;
        if (gate_->reached()) {
            // ".<name>.vkq-deleting-<letters>": the file the deletion was at
            const QString privatePath = gate_->privatePath();
            const QString privateName = nameOf(privatePath);
            const QString original = folderOf(privatePath) + '/' + privateName.mid(1, privateName.indexOf(QLatin1String(".vkq-deleting-")) - 1);
            if (const std::optional<int> id = fileAt(original)) {
                if (gate_->reachedIn() == DeletionGate::Mode::LeaveRenamed) {
                    k.underPrivate = *id;
                    files_[size_t(*id)].privatePath = privatePath;
                } else {
                    k.deletedUnsaid = *id;
                }
            }
        }
        if (outage_) {
            updateOutage();
            k.outage = QStringLiteral("the data folder %1 since step %2").arg(outage_->what).arg(outage_->step);
            k.outageSaid = endOutage();
            k.outage += k.outageSaid ? QStringLiteral(", said") : QStringLiteral(", not said");
        } else if (!pastOutage_.isEmpty()) {
            k.outage = pastOutage_;
        }

        // The journal as the kill finds it: what was changed is written (where it
        // can be); its thread ends, and nothing the killed program does from here
        // on reaches it.
        const std::shared_ptr<RunJournal> journal = driver_->monitor.journal();
        journal->waitWritten(WorkerThread::Clock::now() + std::chrono::seconds(5));
        journal->stop(WorkerThread::Clock::now() + std::chrono::seconds(5));
        k.onDisk = RunJournal::read(data_ + '/' + kJournal, nullptr);
        const bool deletionHeld = gate_->reached();
        if (deletionHeld) gate_->go();  // it ends in the killed program: its line is never handed on
        lib_->closeFile();
        if (decoding_) {
            if (decoding_->file >= 0) closedBy(decoding_->file, kLibrary);
            decoding_.reset();
        }
        // Nothing is waited for but the end of a deletion let go just now (memory only).
        driver_->setQuitDeadline(WorkerThread::Clock::now() +
                                 (deletionHeld ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(100)));
        if (session_) endSession();
        pendingNamed_.reset();
        namedAtOff_.clear();
        const bool lookHeld = slowOpen_->held();
        driver_.reset();
        lib_ = nullptr;
        programGone(/*lookHeld=*/lookHeld);
        for (const int fd : descriptorsTo(QFile::encodeName(root_ + '/'))) ::close(fd);
        startedInTick_.reset();
        openAtDeletion_.reset();
        overflowed_ = false;
        comingBack_ = false;
        otherNotice();
        forgetNotices();
        checkDeletions();  // what a deletion let go removed
        ++outcome_.kills;
        return k;
    }

    // The next start on the same data folder, watching or not; then what it
    // said is checked against what the kill left.
    void restartProgram(const KillFacts& k, bool watch) {
        const qsizetype linesFrom = view_.fates.size();
        restarting_ = true;
        if (outageNow()) startOutage();
        startProgram();
        if (watch) switchOnOff();
        if (!lookCameBack()) fail(kAfterKill, QStringLiteral("the next start's lines did not come"));
        QCoreApplication::processEvents();  // (lines handed back just before the thread went idle)
        takeLines();
        restarting_ = false;
        checkAfterKill(k, linesFrom);
    }

    void checkAfterKill(const KillFacts& k, qsizetype linesFrom) {
        static const QString kNotDecoded = QStringLiteral("Not decoded");
        QMap<QString, QStringList> named, said;  // "Not decoded" lines naming a path, and the others
        for (qsizetype i = linesFrom; i < view_.fates.size(); ++i) {
            const QString& line = view_.fates[i];
            for (const QString& p : pathsIn(line)) (line.startsWith(kNotDecoded) ? named : said)[p] << line;
        }
        const QString killed = QStringLiteral("killed %1 at step %2: ").arg(k.where).arg(k.step);
        const auto excused = [&](const QString& what, int id = -1) {
            if (!k.outageSaid) return false;
            // (nor is a line owed it at the end)
            owed_.erase(std::remove_if(owed_.begin(), owed_.end(), [id](const Owed& o) { return o.file == id; }),
                        owed_.end());
            outcome_.exempted << QStringLiteral("step %1: %2 (the data folder could not be written, and the program "
                                                "said so)")
                                     .arg(step_)
                                     .arg(what);
            return true;
        };
        for (const auto& [id, why] : k.owed) {
            const QString& path = files_[size_t(id)].path;
            const qsizetype n = named.value(path).size();
            if (n == 1) continue;
            const QString what =
                path + (n == 0 ? QStringLiteral(" is not named at the next start")
                               : QStringLiteral(" is named %1 times at the next start").arg(n)) +
                QStringLiteral(", though %1 and was not decoded whole").arg(why) + inLists(k, path);
            if (!excused(what, id)) fail(kAfterKill, killed + what);
        }
        for (auto it = named.constBegin(); it != named.constEnd(); ++it) {
            const std::optional<int> id = fileAt(it.key());
            if (id && k.owed.count(*id)) continue;
            const auto whole = id ? k.decodedWhole.find(*id) : k.decodedWhole.end();
            const auto earlier = namedAtStart_.constFind(it.key());
            const QString what =
                earlier != namedAtStart_.constEnd()
                    ? it.key() + QStringLiteral(" was named already at the start after the kill at step %1, and is "
                                                "named again")
                                     .arg(earlier.value())
                : whole != k.decodedWhole.end()
                    ? it.key() + QStringLiteral(" was decoded whole (step %1) and is named at the next start as not "
                                                "decoded")
                                     .arg(whole->second)
                : id && files_[size_t(*id)].decodeEndedStep >= files_[size_t(*id)].handedStep &&
                          files_[size_t(*id)].handedStep >= 0
                    ? it.key() + QStringLiteral(" was decoded (step %1; not whole, as the program chose, and kept) and "
                                                "is named at the next start as not decoded")
                                     .arg(files_[size_t(*id)].decodeEndedStep)
                : id && !files_[size_t(*id)].recording
                    ? it.key() + QStringLiteral(" is no recording (its reader refuses it) and is named at the next "
                                                "start as not decoded")
                    : it.key() + QStringLiteral(" is named at the next start as not decoded, though it neither "
                                                "waited nor was queued");
            if (!excused(what)) fail(kAfterKill, killed + what + inLists(k, it.key()) + QStringLiteral(": ") + it.value().first());
        }
        for (auto it = named.constBegin(); it != named.constEnd(); ++it) namedAtStart_.insert(it.key(), k.step);
        if (k.deletedUnsaid >= 0) {
            const QString& path = files_[size_t(k.deletedUnsaid)].path;
            if (said.value(path).isEmpty())
                fail(kAfterKill, killed + path + QStringLiteral(" was deleted just before the kill, its line not yet "
                                                                "said, and the next start says nothing of it") +
                                     inLists(k, path));
        }
        if (k.underPrivate >= 0) {
            const File& f = files_[size_t(k.underPrivate)];
            struct stat st {};
            if (!f.privatePath.isEmpty() && ::lstat(QFile::encodeName(f.path).constData(), &st) != 0)
                fail(kAfterKill, killed + f.path + QStringLiteral(" was left under its private name %1 by the kill, "
                                                                  "and the next start does not put it back")
                                                       .arg(nameOf(f.privatePath)));
        }
    }

    // ---- the data folder full or read-only ----
    // While it cannot be written: what the program's lists would hold at its
    // start, whether they changed since (a write came that failed), and the
    // lines that said so.
    struct Outage {
        int step = 0;
        QString what;  // "was full", "was read-only", "was full and read-only"
        bool due = false;  // a write of the journal failed
        QStringList lines;
        QHash<QString, int> byList;
    };
    bool outageNow() const { return dataFull_ || dataReadOnly_; }
    QString outageText() const {
        return dataFull_ && dataReadOnly_ ? QStringLiteral("was full and read-only")
               : dataFull_                ? QStringLiteral("was full")
                                          : QStringLiteral("was read-only");
    }
    void startOutage() {
        Outage o;
        o.step = step_;
        o.what = outageText();
        outage_ = o;
    }
    // At the end of each step (the program's threads done with what it
    // asked): a write of the journal came and failed.
    void updateOutage() {
        if (!outage_ || !driver_) return;
        lookCameBack(/*orHeld=*/true);  // (the journal's thread has tried what it was given)
        takeLines();
        if (!driver_->monitor.journal()->waitWritten(WorkerThread::Clock::now())) outage_->due = true;
    }
    void listLine(const QString& line) {
        if (!outage_) {
            if (step_ - outageEndedStep_ > 2)
                fail(kListsKept, QStringLiteral("said while the data folder could be written: ") + line);
            return;
        }
        outage_->lines << line;
        if (++outage_->byList[line.contains(kJournal) ? kJournal : data_] == 3)
            fail(kListsKept, QStringLiteral("said a third time while the data folder %1: ").arg(outage_->what) + line);
    }
    // The outage ends (or the program that met it): was it said when it had to be?
    bool endOutage() {
        const Outage o = *std::exchange(outage_, std::nullopt);
        outageEndedStep_ = step_;
        pastOutage_ = QStringLiteral("the data folder %1 from step %2 to %3").arg(o.what).arg(o.step).arg(step_);
        if (o.due && o.lines.isEmpty())
            fail(kListsKept, QStringLiteral("the data folder %1 from step %2 on, the list of files waiting or queued "
                                            "could not be written, and nothing said so")
                                 .arg(o.what)
                                 .arg(o.step));
        return !o.lines.isEmpty();
    }
    // `steps` > 0: it comes back by itself after as many steps.
    QString toggleDataFolder(bool full, int steps = 0) {
        const QString name = kindName(full ? Kind::DataFolderFull : Kind::DataFolderReadOnly);
        const bool was = outageNow();
        // What the program was writing is written first (or has failed).
        if (!lookCameBack(/*orHeld=*/true)) fail(kListsKept, QStringLiteral("the program's threads did not end their work"));
        takeLines();
        if (full) {
            if (!dataMounted_) return name + QStringLiteral(": no file system of its own to fill");
            if (!dataFull_) {
                QFile filler(dataFileSystem_ + QStringLiteral("/filler"));
                if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return name + QStringLiteral(" (failed)");
                const QByteArray block(4096, 'f');
                while (filler.write(block) == block.size()) {}
                while (filler.write("f", 1) == 1) {}
            } else {
                QFile::remove(dataFileSystem_ + QStringLiteral("/filler"));
            }
            dataFull_ = !dataFull_;
        } else {
            dataReadOnly_ = !dataReadOnly_;
            ::chmod(QFile::encodeName(data_).constData(), dataReadOnly_ ? 0555 : 0755);
        }
        if (!was && outageNow()) startOutage();
        if (was && !outageNow()) {
            updateOutage();
            journalWrittenAgain();
            endOutage();
        }
        if (outage_ && !outage_->what.contains(QLatin1String(" and "))) outage_->what = outageText();
        const bool now = full ? dataFull_ : dataReadOnly_;
        (full ? dataFullFor_ : dataReadOnlyFor_) = now ? steps : 0;
        return name + (full ? (dataFull_ ? QStringLiteral(": full") : QStringLiteral(": room again"))
                            : (dataReadOnly_ ? QStringLiteral(": read-only") : QStringLiteral(": writable"))) +
               (now && steps > 0 ? QStringLiteral(" for %1 steps").arg(steps) : QString());
    }

    // ---- the lines ----
    // The paths a line names.
    QStringList pathsIn(const QString& line) const {
        static const QRegularExpression kName(QStringLiteral("[^\\s:;,()]+"));
        QStringList out;
        qsizetype at = 0;
        while ((at = line.indexOf(root_ + '/', at)) >= 0) {
            const QRegularExpressionMatch m = kName.match(line, at);
            if (!m.hasMatch()) break;
            QString p = m.captured(0);
            while (p.endsWith(u'.') && !QFileInfo::exists(p)) p.chop(1);
            out << real(p);
            at = m.capturedEnd(0);
        }
        return out;
    }
    static bool aboutDecoding(const QString& line) {
        for (const char* start :
             {"Deleted file", "Kept file", "Could not delete", "Did not delete", "The other file stays", "Not decoded",
              "Put back file"})
            if (line.startsWith(QLatin1String(start))) return true;
        return line.contains(QLatin1String("cannot be decoded")) || line.contains(QLatin1String(" is not decoded in ")) || line.contains(QLatin1String("no longer there. Skipping")) ||
               line.contains(QLatin1String("Decoding what it holds"));
    }
    // The lines written since the last call, whatever wrote them (a look, a
    // tick, a switch-off), as of the step under way.
    void takeLines(bool quit = false) {
        for (; linesTaken_ < view_.fates.size(); ++linesTaken_) {
            const QString line = view_.fates[linesTaken_];
            lines_.push_back({step_, line});
            outcome_.lines << QString::number(step_) + QStringLiteral(": ") + line;
            checkTrue(line);
            if (line.contains(data_)) listLine(line);
            // (a start after a kill: what it names is checked as what the kill left)
            if (quit || restarting_) continue;
            if (line.contains(kPastStatedEnd)) {
                checkSamplesEndLine(line);
                continue;
            }
            if (aboutDecoding(line)) continue;
            for (const QString& p : pathsIn(line)) {
                if (renamedWithin_.contains(p) && line.contains(QLatin1String("no longer there")))
                    fail(kNoIdleLine, QStringLiteral("a line about a temporary name whose file was only renamed: ") + line);
                // A file there at the switch-on, or taken, says nothing until something happens to it.
                const auto since = settled_.constFind(p);
                if (since != settled_.constEnd())
                    fail(kNoIdleLine, QStringLiteral("nothing happened to it since step %1: ").arg(since.value()) + line);
            }
        }
    }
    // What becomes of the bytes past the end a WAV's "data" chunk states is
    // said once, as its decoding begins, and says where the decoding reads to.
    static inline const QString kPastStatedEnd = QStringLiteral("past the end its \"data\" chunk states (byte ");
    void checkSamplesEndLine(const QString& line) {
        const QString path = pathsIn(line).value(0);
        if (!startedInTick_ || files_[size_t(startedInTick_->file)].path != path) {
            fail(kNoIdleLine, QStringLiteral("said other than as its decoding begins: ") + line);
            return;
        }
        if (std::exchange(startedInTick_->lineSaid, true)) {
            fail(kNoIdleLine, QStringLiteral("said again as its decoding begins: ") + line);
            return;
        }
        const File& f = files_[size_t(startedInTick_->file)];
        const qint64 stated = line.mid(line.indexOf(kPastStatedEnd) + kPastStatedEnd.size()).section(u')', 0, 0).toLongLong();
        static const QRegularExpression kRunOn(
            QStringLiteral("they begin no chunk: they are decoded as samples, to the file's end \\(byte (\\d+)\\)\\.$"));
        const QRegularExpressionMatch runOn = kRunOn.match(line);
        if (runOn.hasMatch()) {
            const qint64 end = runOn.captured(1).toLongLong();
            if (end != f.written || startedInTick_->readEnd != end)
                fail(kTrueLines, QStringLiteral("its decoding reads to byte %1 of %2: ").arg(startedInTick_->readEnd).arg(f.written) +
                                     line);
        } else if (line.contains(QLatin1String(": only the samples up to that end are decoded"))) {
            const bool saysKept = line.endsWith(QLatin1String("; the file is kept."));
            if (startedInTick_->readEnd != stated || saysKept != startedInTick_->deleteAfter)
                fail(kTrueLines, QStringLiteral("its decoding reads to byte %1, deletion after decoding %2: ")
                                         .arg(startedInTick_->readEnd)
                                         .arg(startedInTick_->deleteAfter ? "on" : "off") +
                                     line);
        } else {
            fail(kTrueLines, QStringLiteral("says neither that the bytes are decoded nor that they are not: ") + line);
        }
    }
    // A line that says a file is open, or being written, is said while it is.
    void checkTrue(const QString& line) {
        static const QRegularExpression kWriting(QStringLiteral(
            "^(?:Kept file )?(\\S+?):? (?:is still being written by|it is still open for writing by)"));
        static const QRegularExpression kOpen(QStringLiteral(
            "^(?:Kept file )?(\\S+?):? (?:is open in a process|is still open by a process|it is still open, perhaps)"));
        const QRegularExpressionMatch writing = kWriting.match(line), open = kOpen.match(line);
        const QRegularExpressionMatch& m = writing.hasMatch() ? writing : open;
        if (!m.hasMatch()) return;
        const QString path = real(m.captured(1));
        const std::optional<int> id = fileAt(path);
        if (!id) return;  // said of a file gone: nothing to compare
        const File& f = files_[size_t(*id)];
        if (writing.hasMatch() ? !writerAtWork(f) : !opened(*id))
            fail(kTrueLines, QStringLiteral("said while %1: ")
                                 .arg(writing.hasMatch() ? QStringLiteral("no writer is at work on it")
                                                         : QStringLiteral("no process has it open")) +
                                 line);
    }
    void finalChecks() {
        for (const Owed& o : owed_) {
            bool said = false;
            for (const auto& [step, line] : lines_)
                if (step >= o.since && pathsIn(line).contains(o.path)) said = true;
            if (!said && files_[size_t(o.file)].handedStep < o.since)
                fail(kFatesSaid, o.path + QStringLiteral(" arrived while watched (step %1), was not taken, and no line names it")
                                     .arg(o.since));
        }
        for (const QString& line : view_.debug)
            if (line.contains(root_) && !view_.fates.contains(line))
                fail(kFatesSaid, QStringLiteral("not on standard error: ") + line);
        for (const QString& d : {a_, b_, aside_, opened_})
            for (const QString& n : QDir(d).entryList(QDir::Files | QDir::Hidden))
                if (n.contains(QLatin1String(".vkq-deleting-")))
                    fail(kSafeDeletion, d + '/' + n + QStringLiteral(" is left under a private name"));
    }

    void fail(const QString& invariant, const QString& what) { outcome_.failures.push_back({invariant, step_, what}); }
    void log(const QString& line) { outcome_.steps << line; }

    struct Owed {
        int file;
        QString path;
        int since;
    };

    struct PendingNamed {
        QSet<QString> named;
        qsizetype linesFrom = 0;  // (of view_.fates) not yet taken in
        std::vector<std::pair<int, QString>> left;  // (and where each was)
        int step = 0;
        QSet<QString> handed;  // queued while that watch was on
    };
    // A writer (of the file's owner) to open the next recording whose decoding ends.
    struct OpenAtDeletion {
        int stepsLeft = 0;
        int holdSteps = 2;
    };

    QString root_, a_, b_, aside_, linkA_, linkB_;
    std::function<RecordingHeader(const QString&)> realReader_;
    std::shared_ptr<SlowOpen> slowOpen_;
    std::optional<PendingNamed> pendingNamed_;
    std::optional<Outage> outage_;
    int outageEndedStep_ = -100;
    QString pastOutage_;  // the last outage the program running now met, once it has ended
    QSet<QString> namedAtOff_;  // named at the last switch-off, until the next switch-on
    QHash<QString, int> namedAtStart_;  // named at a start after a kill: the step of the kill
    std::optional<OpenAtDeletion> openAtDeletion_;
    int otherUid_ = -1, otherGid_ = -1;
    QStringList notes_;
    std::optional<KeptAppState> keptApp_;
    FakeView view_;
    FakeSink sink_;
    WorldLibrary* lib_ = nullptr;
    std::unique_ptr<ProcessingDriver> driver_;
    std::shared_ptr<DeletionGate> gate_;
    QString dataFileSystem_, data_, opened_;  // (the data folder's file system: where it is filled)
    bool dataMounted_ = false;  // the data folder is a file system of its own
    bool dataFull_ = false, dataReadOnly_ = false;
    int dataFullFor_ = 0, dataReadOnlyFor_ = 0;  // steps until it comes back by itself
    std::vector<int> inotifyBefore_;  // the watches open before the program started
    int64_t nowMs_ = 0;         // the program's clock, moved on with its looks and ticks
    int lastLookStep_ = -1;     // the step of the last look that came back
    int64_t looks_ = 0;         // the program's looks so far
    bool restarting_ = false;   // the lines taken are those of a start after a kill

    std::vector<File> files_;
    QHash<QString, int> byPath_;
    std::vector<Job> jobs_;
    std::optional<Session> session_;
    int sessions_ = 0;
    std::optional<QString> away_;
    bool comingBack_ = false;
    int switchOnIn_ = 0;  // steps until monitoring is switched on again
    std::vector<std::pair<int, QString>> renames_;
    std::optional<Decoding> decoding_;
    uint64_t decodings_ = 0;
    // The decoding begun in the driver's tick under way, and whether the line
    // about what follows its samples' stated end was said.
    struct StartedDecoding {
        int file = -1;
        qint64 readEnd = 0;
        bool deleteAfter = false;
        bool lineSaid = false;
    };
    std::optional<StartedDecoding> startedInTick_;
    LastNotice lastNotice_;
    bool overflowed_ = false;  // the kernel's queue of notices overflowed since the program last read it
    bool quietDone_ = false;   // the quiet at the end has passed
    int made_ = 0;
    int step_ = 0;
    // Files present at a switch-on, or taken, and untouched since: the step they settled.
    QHash<QString, int> settled_;
    QSet<QString> renamedWithin_;
    std::vector<Owed> owed_;
    std::vector<std::pair<int, QString>> lines_;
    qsizetype linesTaken_ = 0;  // of view_.fates
    Outcome outcome_;
};

}  // namespace

QString kindName(Kind kind) {
    static const char* const names[] = {"create",         "write",       "pause",          "close-reopen",
                                        "finish",         "hidden-then-rename", "rename-out", "rename-in",
                                        "delete",         "hold",        "overflow",       "move-away-and-back",
                                        "choose-other",   "switch",      "delete-after",   "fail-deletions",
                                        "second-opener",  "reader-holds", "link-in",     "close-in-overflow",
                                        "truncate",       "open-at-deletion", "slow-look-switch-off", "odd-wav",
                                        "choose-spelling", "kill",        "data-folder-full", "data-folder-read-only",
                                        "long-pause",     "open-by-hand", "tick"};
    static_assert(std::size(names) == size_t(Kind::Tick) + 1);
    return QString::fromLatin1(names[int(kind)]);
}

QStringList invariants() {
    return {kQueuedOnce, kNotAtSwitchOn, kNoIdleLine, kSafeDeletion, kFatesSaid, kDecodedOnce,
            kBoundedWait, kTrueLines, kNamedIsLeft, kAfterKill, kListsKept, kLeftOpen};
}

std::vector<Op> generate(uint64_t seed, int count) {
    std::mt19937_64 rng(seed);
    // How often each kind comes, in the order of Kind.
    static const int weights[] = {16, 12, 5, 4, 8, 6, 5, 5, 4, 5, 2, 3, 3, 4, 3, 2, 4, 4, 3, 3,
                                  3, 3, 2, 4, 2, 6, 2, 2, 2, 3, 6};
    static_assert(std::size(weights) == size_t(Kind::Tick) + 1);
    std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i) {
        Op op;
        op.kind = Kind(pick(rng));
        op.a = uint32_t(rng());
        op.b = uint32_t(rng());
        // one in four comes in the same second as the one before
        op.quick = i > 0 && rng() % 4 == 0;
        ops.push_back(op);
    }
    return ops;
}

Outcome run(const std::vector<Op>& ops, const QString& scratch, bool deleteAfterAtStart) {
    QTemporaryDir dir(scratch + QStringLiteral("/folder-world-XXXXXX"));
    if (!dir.isValid()) {
        Outcome o;
        o.failures.push_back({QStringLiteral("setup"), -1, QStringLiteral("no folder could be made in ") + scratch});
        return o;
    }
    Outcome o;
    {
        // As root, the program (every thread it starts here) meets the other
        // user's writers as an ordinary user does: no lease on their files, no
        // look into their descriptors.
        std::optional<otheruser::WithoutRootPowers> ordinary;
        if (::geteuid() == 0) ordinary.emplace();
        World world(dir.path(), deleteAfterAtStart);
        o = world.run(ops);
        if (ordinary && !ordinary->ok()) o.notes << QStringLiteral("root's powers could not be set aside");
    }
    // Files of another user in a folder of root's: removed as root does.
    dir.remove();
    return o;
}

QString signature(const Failure& failure) {
    static const QRegularExpression kPath(QStringLiteral("/\\S*folder-world-[^/]*/[^\\s:;,()]*"));
    static const QRegularExpression kNumber(QStringLiteral("\\d+"));
    QString what = failure.what;
    what.replace(kPath, QStringLiteral("<file>")).replace(kNumber, QStringLiteral("#"));
    return failure.invariant + QStringLiteral(": ") + what;
}

std::vector<Op> minimise(const std::vector<Op>& ops, const QString& scratch, bool deleteAfterAtStart,
                         const QString& failureSignature) {
    const auto breaks = [&](const std::vector<Op>& candidate) {
        const Outcome o = run(candidate, scratch, deleteAfterAtStart);
        return std::any_of(o.failures.begin(), o.failures.end(),
                           [&](const Failure& f) { return signature(f) == failureSignature; });
    };
    std::vector<Op> kept = ops;
    for (size_t i = kept.size(); i-- > 0;) {
        std::vector<Op> without = kept;
        without.erase(without.begin() + ptrdiff_t(i));
        if (breaks(without)) kept = std::move(without);
    }
    return kept;
}

}  // namespace folderworld
