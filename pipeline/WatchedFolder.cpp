#include "pipeline/WatchedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <utility>

#include "pipeline/FolderListing.h"
#include "pipeline/PrivateNames.h"

namespace watchedfolder {

namespace {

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

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

WatchedFolder::WatchedFolder() : notices_(std::make_shared<FolderNotices>()) {}

WatchedFolder::~WatchedFolder() = default;

QString WatchedFolder::pathOf(const QString& name) const { return QDir(directory_).filePath(name); }

QString WatchedFolder::nativeFolder() const { return native(directory_); }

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
    f.links = uint64_t(st.st_nlink);
    return f;
}

QString WatchedFolder::folderKey() const {
    return QString::number(dirDevice_) + u':' + QString::number(dirInode_);
}

void WatchedFolder::watch(const QString& directory, uint64_t device, uint64_t inode) {
    directory_ = directory;
    dirDevice_ = device;
    dirInode_ = inode;
    const bool watched = notices_->watch(directory);
    struct statfs fs {};
    remote_ = ::statfs(QFile::encodeName(directory).constData(), &fs) == 0 && isNetworkFileSystem(long(fs.f_type));
    // Without a watch (no inotify, too many watches) the names are compared at every look.
    if (!watched) remote_ = true;
    // Whatever came before the watch began is found by comparing the names.
    needListing_ = true;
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
    if (journal_)
        for (const auto& [name, l] : std::exchange(listed_, {})) journal_->remove(l.id);
    names_.clear();
    arrivals_.clear();
    carried_ = {};
    state_ = FolderState::Watched;
    toldUnavailable_ = false;
    struct stat st {};
    const bool found = ::stat(QFile::encodeName(directory).constData(), &st) == 0;
    // gone meanwhile: watched anew, and read, as it comes back
    watch(directory, found ? uint64_t(st.st_dev) : 0, found ? uint64_t(st.st_ino) : 0);
}

void WatchedFolder::switchOff() {
    notices_->unwatch();
    arrivals_.clear();
    carried_ = {};
    // (Their entries went back with notTaken()'s answer: they go once named.)
    listed_.clear();
}

void WatchedFolder::recordNames() {
    ++folderReads_;
    QHash<QString, int> spellings;  // names listed, by their case-folded form
    const Listing listing = readListing(directory_);
    for (const QByteArray& raw : listing.raw) names_.knowRaw(raw);
    for (auto it = listing.names.constBegin(); it != listing.names.constEnd(); ++it) {
        ++spellings[it.key().toCaseFolded()];
        names_.setInode(it.key(), it.value());
    }
    // The folder was watched before it was read: a name the kernel says came
    // into it since came after the switch-on, though the listing shows it too;
    // one it says went away before it came was there at the switch-on, though
    // the listing may miss it.
    Notices notices = notices_->take();
    QSet<QByteArray> came;
    for (const Event& e : notices.events) {
        const bool utf8 = QByteArrayView(e.name).isValidUtf8();
        const QString name = utf8 ? QString::fromUtf8(e.name) : QString();
        if (e.came) {
            came.insert(e.name);
            if (!utf8) {
                names_.forgetRaw(e.name);
            } else if (names_.hasInode(name)) {
                names_.forgetInode(name);
                --spellings[name.toCaseFolded()];  // (another spelling of it listed stays known)
            }
        } else if (e.gone && !came.contains(e.name)) {
            if (!utf8)
                names_.knowRaw(e.name);
            else
                ++spellings[name.toCaseFolded()];
        }
    }
    for (auto it = spellings.constBegin(); it != spellings.constEnd(); ++it)
        if (it.value() > 0) names_.knowSpelling(it.key());
    // A recording taken from this folder earlier in the run, still there, that
    // its writer went on with while the folder was not watched: told of as new
    // content since it was taken, once it stands still.
    const QHash<QString, Taken> taken = taken_.value(folderKey());
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it) {
        if (!listing.names.contains(it.key()) || listing.names.value(it.key()) != it->inode) continue;
        const FileStat f = statFile(pathOf(it.key()));
        if (!f.exists || f.inode != it->inode || f.size == it->size) continue;
        names_.taken(it.key(), f.inode);
        names_.cameOrChanged(it.key(), true, looks_);
    }
    carried_ = std::move(notices);  // for the first look
    needListing_ = false;
}

// The folder's own fate, said once each time it changes: moved away or
// removed, and back; and the kernel's notices not to be had. False while there
// is no folder at its path.
bool WatchedFolder::folderIsThere(const Settings& s, const Notices& notices, LookResult& r) {
    struct stat st {};
    const bool there = ::stat(QFile::encodeName(s.directory).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    const QString folder = native(s.directory);
    if (notices.fate != FolderFate::None || !there) {
        if (state_ == FolderState::Watched) {
            const QString what = notices.fate == FolderFate::MovedAway ? QStringLiteral(" was moved away")
                                 : notices.fate == FolderFate::Removed ? QStringLiteral(" was removed")
                                                                       : QStringLiteral(" is no longer there");
            r.lines << QStringLiteral("The watched folder ") + folder + what +
                           QStringLiteral("; it is looked for at its path every second, and what comes into a folder "
                                          "there is taken as new.");
            state_ = FolderState::Gone;
        }
        if (notices.fate != FolderFate::None) notices_->unwatch();
    }
    if (!there) return false;
    if (uint64_t(st.st_dev) != dirDevice_ || uint64_t(st.st_ino) != dirInode_ || !notices_->watching() ||
        state_ == FolderState::Gone) {
        // Another folder at the path (the folder was moved away or removed and
        // made again, perhaps with the same inode, which the end of the watch
        // told): every name in it that is not known counts as new.
        watch(s.directory, uint64_t(st.st_dev), uint64_t(st.st_ino));
        if (state_ == FolderState::Gone)
            r.lines << QStringLiteral("The watched folder ") + folder +
                           QStringLiteral(" is there again: it is watched, and the files in it not seen before are "
                                          "taken as new.");
        state_ = FolderState::Watched;
    }
    const QString unavailable = notices_->unavailable();
    if (!unavailable.isEmpty() && !toldUnavailable_)
        r.lines << QStringLiteral("The kernel's notices of changes in the watched folder ") + folder +
                       QStringLiteral(" cannot be had (") + unavailable +
                       QStringLiteral("); its names are read every second instead.");
    toldUnavailable_ = !unavailable.isEmpty();
    return true;
}

void WatchedFolder::takeEvents(const std::vector<Event>& events, QSet<QString>& newNames, LookResult& r) {
    QHash<uint32_t, QString> arrivalsRenamed;  // by the rename's cookie
    for (const Event& e : events) {
        if (!QByteArrayView(e.name).isValidUtf8()) {
            // No path can reach such a name: each new one is at least told of, once.
            if (e.gone || names_.knowsRaw(e.name)) continue;
            names_.knowRaw(e.name);
            r.lines << native(pathOf(QString::fromUtf8(e.name))) +
                           QStringLiteral(" has a name that is not valid UTF-8 and cannot be opened; rename it to "
                                          "have it processed. Skipping.");
            continue;
        }
        const QString name = QString::fromUtf8(e.name);
        // A decoded recording on its way out, under the deleter's private name:
        // once it is deleted, what comes under its own name is a new file.
        if (privatenames::hasPrivateForm(name)) {
            const QString before = privatenames::nameBefore(name);
            if (e.gone && !e.renamed && !before.isEmpty() && names_.isKnown(before)) {
                names_.went(before, true);
                taken_[folderKey()].remove(before);
            }
            continue;
        }
        // A new file renamed within the folder before it was taken (a copy made
        // under a hidden name, then given its own): it waits under its new name.
        if (e.came && e.renamed && arrivalsRenamed.contains(e.cookie)) {
            const QString from = arrivalsRenamed.take(e.cookie);
            arrivals_.erase(from);
            names_.forgetInode(from);
        }
        if (arrivals_.count(name)) {
            if (e.gone && e.renamed) arrivalsRenamed.insert(e.cookie, name);
            continue;  // looked at in its own step
        }
        if (!names_.isKnown(name)) {
            if (!e.gone) newNames.insert(name);
            continue;
        }
        if (e.gone) {
            names_.went(name, !e.renamed);
            if (!e.renamed) taken_[folderKey()].remove(name);
        } else {
            names_.cameOrChanged(name, !e.came, looks_);
        }
    }
}

void WatchedFolder::takeNewName(const QString& name, LookResult& r) {
    const QString path = pathOf(name);
    const FileStat f = statFile(path);
    if (!f.exists && !QFileInfo(path).isSymLink()) return;  // came and went between two looks
    names_.know(name);
    names_.setInode(name, f.inode);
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
    arrivals_.emplace(name, a);
}

// An arrival gone (or replaced by a folder) before it was queued: nothing to wait for.
bool WatchedFolder::goneAway(const QString& name, const FileStat& f, LookResult& r) {
    if (f.exists && !f.isDir) return false;
    r.lines << native(pathOf(name)) + QStringLiteral(" is no longer there, no longer watching it.");
    names_.forgetInode(name);
    return true;
}

void WatchedFolder::stepArrivals(const Settings& s, LookResult& r) {
    for (auto it = arrivals_.begin(); it != arrivals_.end();) {
        const QString& name = it->first;
        Arrival& a = it->second;
        const QString path = pathOf(name);
        const FileStat f = statFile(path);
        if (goneAway(name, f, r)) {
            it = arrivals_.erase(it);
            continue;
        }
        a.inode = f.inode;
        // Writes through a name outside the folder are not among its notices.
        if (f.links > 1) notices_->sawOtherNames(QFile::encodeName(name));
        Arrival::Step step = a.step(name, path, f.size, notices_->factsOf(path), s, r);
        switch (step.outcome) {
        case Arrival::Outcome::Waits:
            ++it;
            continue;
        case Arrival::Outcome::Ready:
            r.ready.push_back(Ready{native(path), std::move(step.header), handOver(name, a.inode)});
            names_.taken(name, a.inode);
            taken_[folderKey()].insert(name, Taken{a.inode, f.size});
            break;
        case Arrival::Outcome::NoRecording:
            names_.toldNoRecording(name);
            names_.setInode(name, a.inode);
            break;
        case Arrival::Outcome::Skipped:
            names_.setInode(name, a.inode);
            break;
        }
        it = arrivals_.erase(it);
    }
}

// What happened since the last look, taken in: the folder's own fate, the
// names the kernel told of (or that a reading of the folder shows changed), and
// the new names among them, in name order. The one step both a look and the
// list of files not taken go by. False while there is no folder at its path.
bool WatchedFolder::absorb(const Settings& s, QStringList& newNames, LookResult& r) {
    Notices notices = std::exchange(carried_, {});
    Notices now = notices_->take();
    for (Event& e : now.events) notices.events.push_back(std::move(e));
    notices.lost = notices.lost || now.lost;
    if (now.fate != FolderFate::None) notices.fate = now.fate;
    if (!folderIsThere(s, notices, r)) {
        // Everything waits as it is until the folder is back, the notices read
        // with it (a copy renamed from its hidden name just before the folder went).
        carried_.events = std::move(notices.events);
        carried_.lost = notices.lost;
        return false;
    }
    QSet<QString> names;
    takeEvents(notices.events, names, r);
    if (needListing_ || remote_ || notices.lost) {
        needListing_ = false;
        ++folderReads_;
        takeEvents(compareWithNamesSeen(readListing(directory_), names_,
                                        [this](const QString& name) { return arrivals_.count(name) > 0; }),
                   names, r);
    }
    newNames = QStringList(names.begin(), names.end());
    std::sort(newNames.begin(), newNames.end());
    return true;
}

LookResult WatchedFolder::look(const Settings& s) {
    LookResult r;
    ++looks_;
    QStringList newNames;
    if (!absorb(s, newNames, r)) {
        r.labels << QStringLiteral("Cannot check for new I/Q files, specified location is not a directory ") +
                        QFileInfo(QDir::cleanPath(s.directory)).fileName();
        listArrivals(r);
        return r;
    }
    if (arrivals_.empty())
        r.labels << QStringLiteral("Checking for new I/Q files in ") + QDir::toNativeSeparators(s.directory);
    // The files found before wait on; those new in this look begin at the next.
    stepArrivals(s, r);
    for (const QString& name : newNames) takeNewName(name, r);
    QStringList told;
    names_.settle(
        s, looks_,
        [this](const QString& name) {
            const FileStat f = statFile(pathOf(name));
            return NamesSeen::FileSeen{f.exists, f.isRegular, f.inode, f.size};
        },
        [this](const QString& name) { return pathOf(name); }, r, &told);
    // A recording taken whose new content was told of: told again only if it grows on.
    QHash<QString, Taken>& taken = taken_[folderKey()];
    for (const QString& name : told) {
        if (!taken.contains(name)) continue;
        const FileStat f = statFile(pathOf(name));
        taken.insert(name, Taken{f.inode, f.size});
    }
    listArrivals(r);
    return r;
}

LookResult WatchedFolder::notTaken(const Settings& s) {
    LookResult r;
    QStringList newNames;
    if (absorb(s, newNames, r)) {
        for (const QString& name : newNames) takeNewName(name, r);
        for (auto it = arrivals_.begin(); it != arrivals_.end();)
            it = goneAway(it->first, statFile(pathOf(it->first)), r) ? arrivals_.erase(it) : std::next(it);
    }
    r.labels.clear();
    listArrivals(r);
    return r;
}

// The files waiting, listed in the journal as they change (those gone, or
// another file under their name, taken off), and given back in `r`.
void WatchedFolder::listArrivals(LookResult& r) {
    if (journal_) {
        // (What comes is listed before what went is taken off.)
        std::vector<uint64_t> went;
        for (auto it = listed_.begin(); it != listed_.end();) {
            const auto a = arrivals_.find(it->first);
            if (a != arrivals_.end() && a->second.inode == it->second.inode) {
                ++it;
                continue;
            }
            went.push_back(it->second.id);
            it = listed_.erase(it);
        }
        for (const auto& [name, a] : arrivals_)
            if (!listed_.count(name))
                listed_[name] = Listed{journal_->add(RunJournal::State::Arrived, native(pathOf(name)), a.inode), a.inode};
        journal_->remove(went);
    }
    for (const auto& [name, a] : arrivals_) {
        const auto l = listed_.find(name);
        r.waiting.push_back(Waiting{native(pathOf(name)), a.why, a.length, l == listed_.end() ? 0 : l->second.id});
    }
}

// A file found ready leaves the files waiting for the queue: in the journal its
// entry turns from waiting to queued in one change. Its entry, for the queue.
uint64_t WatchedFolder::handOver(const QString& name, uint64_t inode) {
    if (!journal_) return 0;
    const auto l = listed_.find(name);
    if (l == listed_.end() || l->second.inode != inode) {
        // Listed as queued before what was listed under its name goes.
        const uint64_t id = journal_->add(RunJournal::State::Queued, native(pathOf(name)), inode);
        if (l != listed_.end()) {
            journal_->remove(l->second.id);
            listed_.erase(l);
        }
        return id;
    }
    const uint64_t id = l->second.id;
    listed_.erase(l);
    journal_->change(id, RunJournal::State::Queued);
    return id;
}

void WatchedFolder::noteComing() {
    if (!journal_ || !notices_->watching()) return;
    for (const QByteArray& raw : notices_->cameSinceNoted()) {
        if (!QByteArrayView(raw).isValidUtf8()) continue;
        const QString name = QString::fromUtf8(raw);
        // What the next look will not take as new is not listed.
        if (privatenames::hasPrivateForm(name) || names_.isKnown(name) || arrivals_.count(name) || listed_.count(name))
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(pathOf(name)).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const uint64_t inode = uint64_t(st.st_ino);
        listed_[name] = Listed{journal_->add(RunJournal::State::Arrived, native(pathOf(name)), inode), inode};
    }
}

}  // namespace watchedfolder
