#include "pipeline/WatchedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <exception>
#include <utility>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "core/FileWriters.h"
#include "core/RegularFile.h"
#include "pipeline/RecordingDeleter.h"
#include "recordings/RecordingFileClass.h"

namespace watchedfolder {

namespace {

// What the folder's watch is told of: a name that comes (made, or moved in), a
// file written to (or cut short), a name that goes, and the folder itself going.
constexpr uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// File systems whose files other machines write: the kernel here hears nothing of those writes.
bool isNetworkFileSystem(long type) {
    switch (static_cast<unsigned long>(type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE (sshfs and the like)
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
    case 0x0BD00BD0UL:  // Lustre
        return true;
    default:
        return false;
    }
}

QString megabytes(uint64_t bytes) { return QString::number(int64_t(std::floor(0.5 + double(bytes) / 1048576.0))); }

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

WatchedFolder::WatchedFolder() = default;

WatchedFolder::~WatchedFolder() {
    if (inotify_ >= 0) ::close(inotify_);
}

QString WatchedFolder::pathOf(const QString& name) const { return QDir(directory_).filePath(name); }

WatchedFolder::FileStat WatchedFolder::statFile(const QString& path) {
    ++filesLookedAt_;
    FileStat f;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return f;
    f.exists = true;
    f.isDir = S_ISDIR(st.st_mode);
    f.isRegular = S_ISREG(st.st_mode);
    f.inode = uint64_t(st.st_ino);
    f.size = uint64_t(st.st_size);
    return f;
}

void WatchedFolder::unwatch() {
    if (inotify_ >= 0 && watch_ >= 0) ::inotify_rm_watch(inotify_, watch_);
    watch_ = -1;
}

bool WatchedFolder::watch(const QString& directory, uint64_t device, uint64_t inode) {
    unwatch();
    directory_ = directory;
    dirDevice_ = device;
    dirInode_ = inode;
    if (inotify_ < 0) inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const QByteArray encoded = QFile::encodeName(directory);
    if (inotify_ >= 0) watch_ = ::inotify_add_watch(inotify_, encoded.constData(), kWatchMask);
    struct statfs fs {};
    remote_ = ::statfs(encoded.constData(), &fs) == 0 && isNetworkFileSystem(long(fs.f_type));
    // Without a watch (no inotify, too many watches) the names are compared at every look.
    if (watch_ < 0) remote_ = true;
    // Whatever came before the watch began is found by comparing the names.
    needListing_ = true;
    return watch_ >= 0;
}

QString WatchedFolder::refusal(const QString& directory) const {
    const QFileInfo info(directory);
    if (!info.exists())
        return QStringLiteral("Cannot check for new I/Q files, specified location does not exist ") + directory;
    if (!info.isDir())
        return QStringLiteral("Cannot check for new I/Q files, specified location is not a directory ") + directory;
    return {};
}

void WatchedFolder::switchOn(const QString& directory) {
    known_.clear();
    knownInode_.clear();
    knownRaw_.clear();
    noRecording_.clear();
    arrivals_.clear();
    changes_.clear();
    carried_.clear();
    listed_.clear();
    struct stat st {};
    const bool found = ::stat(QFile::encodeName(directory).constData(), &st) == 0;
    // gone meanwhile: watched anew, and read, as it comes back
    watch(directory, found ? uint64_t(st.st_dev) : 0, found ? uint64_t(st.st_ino) : 0);
}

void WatchedFolder::recordNames() {
    ++folderReads_;
    QHash<QString, int> spellings;  // names listed, by their case-folded form
    DIR* d = ::opendir(QFile::encodeName(directory_).constData());
    if (d) {
        while (const dirent* e = ::readdir(d)) {
            const QByteArray raw(e->d_name);
            if (raw == "." || raw == "..") continue;
            if (!QByteArrayView(raw).isValidUtf8()) {
                knownRaw_.insert(raw);
                continue;
            }
            const QString name = QString::fromUtf8(raw);
            ++spellings[name.toCaseFolded()];
            knownInode_.insert(name, uint64_t(e->d_ino));
            listed_.insert(name, uint64_t(e->d_ino));
        }
        ::closedir(d);
    }
    // The folder was watched before it was read: a name the kernel says came
    // into it since came after the switch-on, though the listing shows it too;
    // one it says went away before it came was there at the switch-on, though
    // the listing may miss it.
    std::vector<Event> events = readEvents();
    QSet<QByteArray> came;
    for (const Event& e : events) {
        const bool utf8 = QByteArrayView(e.name).isValidUtf8();
        const QString name = utf8 ? QString::fromUtf8(e.name) : QString();
        if (e.came) {
            came.insert(e.name);
            if (!utf8)
                knownRaw_.remove(e.name);
            else if (knownInode_.remove(name) > 0)
                --spellings[name.toCaseFolded()];  // (another spelling of it listed stays known)
        } else if (e.gone && !came.contains(e.name)) {
            if (!utf8)
                knownRaw_.insert(e.name);
            else
                ++spellings[name.toCaseFolded()];
        }
    }
    for (auto it = spellings.constBegin(); it != spellings.constEnd(); ++it)
        if (it.value() > 0) known_.insert(it.key());
    carried_ = std::move(events);  // for the first look
    needListing_ = false;
}

std::vector<WatchedFolder::Event> WatchedFolder::readEvents() {
    std::vector<Event> events;
    if (inotify_ < 0) return events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: all read
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) needListing_ = true;
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (e->wd == watch_) watch_ = -1;  // watched anew once the folder is back
                continue;
            }
            if (e->wd != watch_ || e->len == 0) continue;
            events.push_back(Event{QByteArray(e->name), (e->mask & (IN_DELETE | IN_MOVED_FROM)) != 0,
                                   (e->mask & (IN_CREATE | IN_MOVED_TO)) != 0});
        }
    }
    return events;
}

std::vector<WatchedFolder::Event> WatchedFolder::compareWithListing() {
    std::vector<Event> events;
    ++folderReads_;
    DIR* d = ::opendir(QFile::encodeName(directory_).constData());
    if (!d) return events;
    QHash<QString, uint64_t> listed;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..") continue;
        if (!QByteArrayView(raw).isValidUtf8()) {
            if (!knownRaw_.contains(raw)) events.push_back(Event{raw, false, true});
            continue;
        }
        const QString name = QString::fromUtf8(raw);
        listed.insert(name, uint64_t(e->d_ino));
        if (arrivals_.count(name)) continue;
        // A name new to the monitor, or one that names another file than at the last reading.
        const auto before = listed_.constFind(name);
        if (!isKnown(name) || before == listed_.constEnd() || before.value() != uint64_t(e->d_ino))
            events.push_back(Event{raw, false, true});
    }
    ::closedir(d);
    for (auto it = listed_.constBegin(); it != listed_.constEnd(); ++it)
        if (!listed.contains(it.key())) events.push_back(Event{it.key().toUtf8(), true, false});
    listed_ = std::move(listed);
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.name < b.name; });
    return events;
}

void WatchedFolder::takeEvents(const std::vector<Event>& events, QSet<QString>& newNames, LookResult& r) {
    for (const Event& e : events) {
        if (!QByteArrayView(e.name).isValidUtf8()) {
            // No path can reach such a name: each new one is at least told of, once.
            if (e.gone || knownRaw_.contains(e.name)) continue;
            knownRaw_.insert(e.name);
            r.lines << native(pathOf(QString::fromUtf8(e.name))) +
                           QStringLiteral(" has a name that is not valid UTF-8 and cannot be opened; rename it to "
                                          "have it processed. Skipping.");
            continue;
        }
        const QString name = QString::fromUtf8(e.name);
        // A decoded recording on its way out, under the deleter's private name.
        if (RecordingDeleter::isPrivateName(name)) continue;
        if (arrivals_.count(name)) continue;  // looked at in its own step
        if (!isKnown(name)) {
            if (!e.gone) newNames.insert(name);
            continue;
        }
        if (e.gone) {
            // Whatever comes under the name later is a new file.
            knownInode_.remove(name);
            changes_.remove(name);
        } else {
            changes_[name].lastLook = looks_;
        }
    }
}

void WatchedFolder::takeNewName(const QString& name, LookResult& r) {
    const QString path = pathOf(name);
    const FileStat f = statFile(path);
    if (!f.exists && !QFileInfo(path).isSymLink()) return;  // came and went between two looks
    known_.insert(name.toCaseFolded());
    knownInode_.insert(name, f.inode);
    if (f.isDir) {
        r.lines << native(path) + QStringLiteral(" is a folder, not a recording. Skipping.");
        return;
    }
    if (!f.isRegular) {
        // a FIFO would hold up the test open, a device might never end
        r.lines << native(path) + QStringLiteral(" is not a regular file, not a recording. Skipping.");
        return;
    }
    r.labels << QStringLiteral("Found new file: ") + name;
    Arrival a;
    a.inode = f.inode;
    a.length = f.size;
    a.why = QStringLiteral("just arrived");
    arrivals_.emplace(name, a);
}

LookResult WatchedFolder::look(const Settings& s) {
    LookResult r;
    ++looks_;
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(s.directory);
    if (::stat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Everything waits as it is until the folder is back.
        r.labels << QStringLiteral("Cannot check for new I/Q files, specified location is not a directory ") +
                        QFileInfo(QDir::cleanPath(s.directory)).fileName();
        for (const auto& [name, a] : arrivals_) r.waiting.push_back(Waiting{native(pathOf(name)), a.why, a.length});
        return r;
    }
    std::vector<Event> events = std::exchange(carried_, {});
    for (Event& e : readEvents()) events.push_back(std::move(e));
    // Another folder (the preference changed, or the folder was moved away or
    // removed and made again, perhaps with the same inode, which the end of the
    // watch read just now tells): every name in it that is not known counts as new.
    if (s.directory != directory_ || uint64_t(st.st_dev) != dirDevice_ || uint64_t(st.st_ino) != dirInode_ ||
        watch_ < 0)
        watch(s.directory, uint64_t(st.st_dev), uint64_t(st.st_ino));

    QSet<QString> newNames;
    takeEvents(events, newNames, r);
    if (needListing_ || remote_) {
        needListing_ = false;
        takeEvents(compareWithListing(), newNames, r);
    }

    if (arrivals_.empty())
        r.labels << QStringLiteral("Checking for new I/Q files in ") + QDir::toNativeSeparators(s.directory);
    for (auto it = arrivals_.begin(); it != arrivals_.end();) {
        bool done = false;
        stepArrival(it->first, it->second, s, r, done);
        it = done ? arrivals_.erase(it) : std::next(it);
    }
    QStringList inOrder(newNames.begin(), newNames.end());
    std::sort(inOrder.begin(), inOrder.end());
    for (const QString& name : inOrder) takeNewName(name, r);
    settleChanges(s, r);
    for (const auto& [name, a] : arrivals_) r.waiting.push_back(Waiting{native(pathOf(name)), a.why, a.length});
    return r;
}

void WatchedFolder::stepArrival(const QString& name, Arrival& a, const Settings& s, LookResult& r, bool& done) {
    const QString path = pathOf(name);
    const FileStat f = statFile(path);
    if (!f.exists || f.isDir) {
        // gone (or replaced by a folder) before it was queued: nothing to wait for
        r.lines << native(path) + QStringLiteral(" is no longer there, no longer watching it.");
        knownInode_.remove(name);
        done = true;
        return;
    }
    const double waited = double(s.timerPeriodMs) * double(a.unchangedLooks) / 1000.0;
    a.inode = f.inode;
    if (a.failingLooks >= 0) ++a.failingLooks;
    if (f.size > a.length) {
        a.length = f.size;
        a.failingLooks = -1;  // a writer is at work: its file gets the whole wait again
        a.incompleteGivenUp = false;
        a.headerJudged = false;
        r.labels << QStringLiteral("Watching new file: ") + name + u' ' + megabytes(f.size) + QStringLiteral(" MB");
        a.why = QStringLiteral("growing: ") + megabytes(f.size) + QStringLiteral(" MB");
        a.unchangedLooks = 0;
        return;
    }
    if (waited >= double(s.fileWaitSeconds) + 1.0) {
        dueArrival(name, a, f.size, waited, s, r, done);
        return;
    }
    const QString seconds = QString::number(int64_t(std::floor(waited)));
    r.labels << QStringLiteral("Verifying new file is finished: ") + name + u' ' + seconds + QStringLiteral(" seconds");
    a.why = QStringLiteral("waiting until it has not grown for ") + QString::number(s.fileWaitSeconds + 1) +
            QStringLiteral(" seconds");
    a.unchangedLooks += 1;
}

void WatchedFolder::dueArrival(const QString& name, Arrival& a, uint64_t length, double waited, const Settings& s,
                               LookResult& r, bool& done) {
    const QString path = pathOf(name);
    // A file a process on this machine holds open for writing is not complete,
    // however long its size has stood still: a copy may pause.
    const filewriters::Answer writers = filewriters::openForWriting(path);
    if (writers.writing == filewriters::Writing::Yes) {
        r.labels << QStringLiteral("New file still being written by ") + writers.who + QStringLiteral(": ") + name;
        a.why = QStringLiteral("still being written by ") + writers.who;
        if (!a.toldWriter)
            r.lines << native(path) + QStringLiteral(" is still being written by ") + writers.who +
                           QStringLiteral("; it is queued once it is closed.");
        a.toldWriter = true;
        a.unchangedLooks += 1;
        return;
    }
    auto readHeader = [&](RecordingHeader& header, QString* failure) {
        try {
            header = s.readHeader ? s.readHeader(path) : RecordingHeader{};
            return true;
        } catch (const RecordingIoError& e) {
            if (failure)
                *failure = QStringLiteral("Error: ") + QString::number(e.code()) + u' ' + QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            if (failure) *failure = QStringLiteral("Error: 0 ") + QString::fromStdString(e.what());
        }
        return false;
    };
    auto refuse = [&](const RecordingHeader& header) {
        AddOutcome outcome{AddOutcome::NotRecognised, 0, header.readerMessages.join(QStringLiteral("; ")),
                           header.readerMessages};
        r.lines << notRecognisedLine(path, outcome);
        noRecording_.insert(name);
        knownInode_.insert(name, a.inode);
        done = true;
    };

    // A file shorter than its header states is still being copied in: it waits
    // for the rest, on its own, unless its name or header is refused whatever
    // comes after its first bytes (a header is judged once the readers have
    // all the bytes they look at; a name refused whatever the file holds, at once).
    if (!a.incompleteGivenUp) {
        const uint64_t stated = statedRecordingLength(path);
        if (length < stated) {
            if (!a.headerJudged) {
                a.headerJudged = true;
                RecordingHeader header;
                if (readHeader(header, nullptr) && !header.recognised() &&
                    (length >= uint64_t(RecordingFileClass::kRf64BlockSize) ||
                     RecordingFileClass::refusedByName(name))) {
                    refuse(header);
                    return;
                }
            }
            if (waited < kIncompleteGiveUpSeconds) {
                if (!a.toldShort)
                    r.lines << native(path) + QStringLiteral(" is shorter than its header states (") +
                                   QString::number(length) + QStringLiteral(" of ") + QString::number(stated) +
                                   QStringLiteral(" bytes); it waits for the rest, up to ") +
                                   QString::number(int64_t(kIncompleteGiveUpSeconds)) +
                                   QStringLiteral(" seconds after it last grew.");
                a.toldShort = true;
                r.labels << QStringLiteral("Waiting for the rest of new file: ") + name + u' ' + megabytes(length) +
                                QStringLiteral(" of ") + megabytes(stated) + QStringLiteral(" MB");
                a.why = QStringLiteral("waiting for the rest: ") + megabytes(length) + QStringLiteral(" of ") +
                        megabytes(stated) + QStringLiteral(" MB");
                a.unchangedLooks += 1;
                return;
            }
            a.incompleteGivenUp = true;
            r.lines << native(path) + QStringLiteral(" is shorter than its header states (") + QString::number(length) +
                           QStringLiteral(" of ") + QString::number(stated) + QStringLiteral(" bytes) and has not grown for ") +
                           QString::number(int64_t(kIncompleteGiveUpSeconds)) +
                           QStringLiteral(" seconds; it is queued as it is.");
        }
    }

    r.labels << QStringLiteral("Checking if open");
    const int error = s.testOpen ? s.testOpen(path) : regularfile::probe(path);
    if (error != 0) {
        const bool permanent = regularfile::isPermanent(error);
        if (a.failingLooks < 0) a.failingLooks = 0;
        const bool givenUp = double(s.timerPeriodMs) * double(a.failingLooks) / 1000.0 >= kGiveUpAfterSeconds;
        if (permanent || givenUp) {
            r.lines << native(path) + QStringLiteral(" cannot be opened (") + regularfile::reason(error) +
                           (permanent ? QString()
                                      : QStringLiteral(", still after ") +
                                            QString::number(int64_t(kGiveUpAfterSeconds)) + QStringLiteral(" seconds")) +
                           QStringLiteral("). Skipping.");
            knownInode_.insert(name, a.inode);
            done = true;
            return;
        }
        a.why = QStringLiteral("cannot be opened yet (") + regularfile::reason(error) + u')';
        a.unchangedLooks = 0;  // perhaps still in use: wait again
        return;
    }

    RecordingHeader header;
    QString failure;
    if (!readHeader(header, &failure)) {
        r.lines << native(path) + QStringLiteral(" cannot be opened, perhaps it is still in use? Skipping.") << failure;
        knownInode_.insert(name, a.inode);
        done = true;
        return;
    }
    if (!header.recognised()) {
        refuse(header);
        return;
    }
    r.labels << QStringLiteral("Ready to process new file: ") + name;
    r.ready.push_back(Ready{native(path), header});
    knownInode_.insert(name, a.inode);
    noRecording_.remove(name);
    done = true;
}

void WatchedFolder::settleChanges(const Settings& s, LookResult& r) {
    // A name once known is never taken again, but a new file under it is told
    // of, once it has stayed as it is for the file-watch delay: a file still
    // being written is one new file, not one for every look. A file that is no
    // recording (notes, a log written into the folder) is told of once.
    const double settle = double(s.fileWaitSeconds) + 1.0;
    QStringList newFiles, newContent;
    for (auto it = changes_.begin(); it != changes_.end();) {
        if (double(s.timerPeriodMs) * double(looks_ - it->lastLook) / 1000.0 < settle) {
            ++it;
            continue;
        }
        const QString name = it.key();
        it = changes_.erase(it);
        const FileStat f = statFile(pathOf(name));
        if (!f.exists) {
            knownInode_.remove(name);
            continue;
        }
        const auto known = knownInode_.constFind(name);
        const bool sameFile = known != knownInode_.constEnd() && known.value() == f.inode;
        knownInode_.insert(name, f.inode);
        if (!f.isRegular) continue;  // not a file: no recording, nothing to tell
        RecordingHeader header;
        bool recording = true;  // one whose header cannot be read is told of as before
        try {
            if (s.readHeader) {
                header = s.readHeader(pathOf(name));
                recording = header.recognised();
            }
        } catch (const std::exception&) {
        }
        if (!recording) {
            if (noRecording_.contains(name)) continue;
            noRecording_.insert(name);
            r.lines << notRecognisedLine(pathOf(name), AddOutcome{AddOutcome::NotRecognised, 0,
                                                                   header.readerMessages.join(QStringLiteral("; ")),
                                                                   header.readerMessages});
            continue;
        }
        noRecording_.remove(name);
        (sameFile ? newContent : newFiles).append(name);
    }
    const QString notQueued =
        QStringLiteral(" since monitoring was switched on; it is not queued again (give it another name to have it "
                       "queued).");
    std::sort(newFiles.begin(), newFiles.end());
    for (const QString& name : newFiles)
        r.lines << native(pathOf(name)) + QStringLiteral(" is a new file under a name already seen") + notQueued;
    std::sort(newContent.begin(), newContent.end());
    for (const QString& name : newContent)
        r.lines << native(pathOf(name)) + QStringLiteral(" has new content under a name already seen") + notQueued;
}

QStringList WatchedFolder::notTaken(const QString& directory) {
    QSet<QString> names;
    if (directory == directory_) {
        LookResult ignored;
        takeEvents(readEvents(), names, ignored);
    }
    for (const auto& [name, a] : arrivals_) names.insert(name);
    QStringList inOrder(names.begin(), names.end());
    std::sort(inOrder.begin(), inOrder.end());
    QStringList paths;
    for (const QString& name : inOrder) paths << native(pathOf(name));
    return paths;
}

}  // namespace watchedfolder
