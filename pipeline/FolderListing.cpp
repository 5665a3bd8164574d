/*
 * Reads the watched folder directly and turns its difference from the names seen into Event
 * notices, sorted by name, for when the kernel's notices missed changes.
 */
#include "pipeline/FolderListing.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>

namespace watchedfolder {

Listing readListing(const QString& directory) {
    Listing l;
    DIR* d = ::opendir(QFile::encodeName(directory).constData());
    // read stays false, so compareWithNamesSeen() gives no events instead of reporting every known
    // name as gone.
    if (!d) return l;
    l.read = true;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..") continue;
        if (!QByteArrayView(raw).isValidUtf8())
            l.raw << raw;
        else
            l.names.insert(QString::fromUtf8(raw), uint64_t(e->d_ino));
    }
    ::closedir(d);
    return l;
}

std::vector<Event> compareWithNamesSeen(const Listing& listing, const NamesSeen& names,
                                        const std::function<bool(const QString& name)>& skip) {
    std::vector<Event> events;
    if (!listing.read) return events;
    for (const QByteArray& raw : listing.raw)
        if (!names.knowsRaw(raw)) events.push_back(Event{raw, false, true, false, 0});
    for (auto it = listing.names.constBegin(); it != listing.names.constEnd(); ++it) {
        if (skip(it.key())) continue;
        // A name counts as come when it is unknown, known without an inode, or now has another
        // inode, so a file replaced under its name shows. Example: known as inode 7, now listed as
        // 9.
        if (!names.isKnown(it.key()) || !names.hasInode(it.key()) || names.inodeOf(it.key()) != it.value())
            events.push_back(Event{it.key().toUtf8(), false, true, false, 0});
    }
    // Only names with a recorded inode can be reported gone.
    for (auto it = names.inodes().constBegin(); it != names.inodes().constEnd(); ++it)
        if (!listing.names.contains(it.key()) && !skip(it.key()))
            events.push_back(Event{it.key().toUtf8(), true, false, true, 0});
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.name < b.name; });
    return events;
}

}  // namespace watchedfolder
