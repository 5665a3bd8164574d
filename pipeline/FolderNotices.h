#pragma once
// What the kernel tells of the watched folder (inotify): the names that come,
// change and go, the folder itself moved away or removed, notices lost (the
// queue overflowed), and every write to a file in it and every close after
// writing, whoever makes them. From those it keeps, for each file, whether it
// was written to and not closed since: a writer of any user holds its file,
// which neither a lease nor /proc shows of another user's process.
//
// Thread-safe: the monitor's worker takes the notices at each look; the
// deleter's thread asks of a file's writers before it deletes it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/FileWriters.h"

namespace watchedfolder {

// One notice about a name in the folder.
struct Event {
    QByteArray name;
    bool gone = false;     // deleted or moved away
    bool came = false;     // made, or moved in
    bool renamed = false;  // a move (gone or came), not a deletion or creation
    uint32_t cookie = 0;   // pairs the two ends of a rename within the folder
};

// What became of the folder itself since the last take.
enum class FolderFate { None, MovedAway, Removed };

struct Notices {
    std::vector<Event> events;  // in the order the kernel gave them
    bool lost = false;          // the queue overflowed: some were lost
    FolderFate fate = FolderFate::None;
};

class FolderNotices {
public:
    FolderNotices();
    ~FolderNotices();
    FolderNotices(const FolderNotices&) = delete;
    FolderNotices& operator=(const FolderNotices&) = delete;

    // Watches `directory` from now on (an earlier watch ends): false when the
    // kernel's notices cannot be had, and unavailable() then says why.
    bool watch(const QString& directory);
    void unwatch();
    bool watching() const;
    QString unavailable() const;

    // The notices since the last take.
    Notices take();
    // What the notices tell of the writes to the file at `path` (not known: a
    // file that was there, or came by a rename from outside, before its writes
    // could all be seen).
    filewriters::SeenWrites seenWrites(const QString& path);

private:
    void drainLocked();
    void countLocked(uint32_t mask, uint32_t cookie, const QByteArray& name);

    mutable std::mutex m_;
    int fd_ = -1;
    int wd_ = -1;
    QString directory_;  // cleaned
    QString unavailable_;
    Notices pending_;
    QHash<QByteArray, filewriters::SeenWrites> opens_;
    QHash<uint32_t, filewriters::SeenWrites> movedAway_;  // by cookie, until the other end comes
};

}  // namespace watchedfolder
