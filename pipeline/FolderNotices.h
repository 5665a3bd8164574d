#pragma once
// What the kernel tells of the watched folder (inotify): the names that come,
// change and go, the folder itself moved away or removed, notices lost (the
// queue overflowed), and every open, write and close of a file in it, whoever
// makes them. From those it keeps what they tell of each file (NoticeFacts):
// of another user's process, neither a lease nor /proc tells anything.
//
// Thread-safe: the monitor's worker takes the notices at each look; the
// deleter's thread asks of a file before it deletes it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace watchedfolder {

// What the kernel's notices have told of one file in the folder. They come for
// every open, write and close, whoever makes them, but a notice does not say
// who made it nor what an open is for, and the kernel merges a notice with a
// like one just before it that is not yet read (the program's own opens among
// them). So what they tell is of two kinds. Some facts no merging can turn:
// that the file was written to and no descriptor that could write it was
// closed since, or that the last notice of an open or close was an open (a
// close after it would have come as a notice of its own). The count of opens
// less closes is only a hint: merged notices make it too low or too high.
struct NoticeFacts {
    bool made = false;              // made in the folder while watched (not moved in, not come
                                    // while notices were lost)
    bool writtenSinceMade = false;  // written to in the folder since (a file linked in with content is not)
    bool otherNames = false;        // seen with a name outside the folder, whose writes it is not told of
    bool lost = false;              // notices were lost since it came: what they told before is not known
    bool heldBeforeLoss = false;    // written to and not closed, or opened last, when they were lost (and
                                    // no close told of since)
    bool writtenUnclosed = false;   // written to, and no descriptor that could write it closed since
    bool openLast = false;          // the last notice of an open or a close was an open
    int opens = 0;                  // opens less closes (a hint), never below 0
};

// The facts of every file the notices told of, kept as they come. Not thread-safe.
class NoticeLedger {
public:
    // One notice of the name (the inotify mask, and the cookie that pairs the
    // two ends of a rename).
    void take(uint32_t mask, uint32_t cookie, const QByteArray& name);
    // Notices were lost (the queue overflowed): what they told is not known.
    void lost();
    // The notices read so far are all in: a rename whose other end has not
    // come went out of the folder.
    void endOfRead();
    // A look saw the file with a name outside the folder too.
    void sawOtherNames(const QByteArray& name);
    void clear();
    NoticeFacts facts(const QByteArray& name) const { return files_.value(name); }

private:
    QHash<QByteArray, NoticeFacts> files_;
    QHash<uint32_t, NoticeFacts> movedAway_;        // by cookie, until the other end comes
    QHash<uint32_t, NoticeFacts> movedAwayBefore_;  // the same, from the read before
};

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
    // The names that came (made, or moved in) since the last take or the last
    // call, in order; the notices themselves stay for the next take.
    std::vector<QByteArray> cameSinceNoted();
    // The kernel's descriptor the notices are read from (-1 before the first
    // watch): readable when notices wait. It stays the same from then on.
    int descriptor() const;
    // What the notices tell of the file at `path`; none where it is not in the
    // folder watched (its folder told by identity, whatever the path's spelling).
    std::optional<NoticeFacts> factsOf(const QString& path);
    // A look saw the file `name` with a name outside the folder too.
    void sawOtherNames(const QByteArray& name);

private:
    void drainLocked();

    mutable std::mutex m_;
    int fd_ = -1;
    int wd_ = -1;
    QString directory_;  // cleaned
    uint64_t device_ = 0, inode_ = 0;  // the folder watched
    QString unavailable_;
    Notices pending_;
    size_t noted_ = 0;  // of pending_.events, those cameSinceNoted() has given
    NoticeLedger ledger_;
};

}  // namespace watchedfolder
