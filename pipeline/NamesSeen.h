#pragma once
// The names the watched folder has seen since monitoring was switched on, and
// what has been said of them. A name once seen is never taken again; a new file
// that comes under one later (or new content in a file taken) is told of once
// it has stayed as it is for the file-watch delay, and a file that is no
// recording once. A name that goes keeps its file's inode while it went by a
// rename (it may come back: a deletion put back, a file moved out and in), and
// loses it when the file was deleted: whatever comes then is a new file.
//
// Not thread-safe: the monitor's worker owns it (through WatchedFolder).
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "pipeline/FolderLook.h"

namespace watchedfolder {

class NamesSeen {
public:
    void clear();

    // Known under any spelling of its letters' case.
    bool isKnown(const QString& name) const { return known_.contains(name.toCaseFolded()); }
    void know(const QString& name) { known_.insert(name.toCaseFolded()); }
    void knowSpelling(const QString& caseFolded) { known_.insert(caseFolded); }
    // The file the name had when it was found, taken or told of; 0: none known.
    uint64_t inodeOf(const QString& name) const { return inode_.value(name, 0); }
    bool hasInode(const QString& name) const { return inode_.contains(name); }
    void setInode(const QString& name, uint64_t inode) { inode_.insert(name, inode); }
    void forgetInode(const QString& name) { inode_.remove(name); }
    const QHash<QString, uint64_t>& inodes() const { return inode_; }

    // Names that are not UTF-8, known or told of already.
    bool knowsRaw(const QByteArray& raw) const { return raw_.contains(raw); }
    void knowRaw(const QByteArray& raw) { raw_.insert(raw); }
    void forgetRaw(const QByteArray& raw) { raw_.remove(raw); }

    // A file under the name was handed over for decoding.
    void taken(const QString& name, uint64_t inode);
    // The file under the name (this inode) is no recording: said.
    void toldNoRecording(const QString& name, uint64_t inode) { noRecording_.insert(name, inode); }
    // The recording taken under the name was deleted once decoded (under the
    // deleter's private name: another file may have come under its name since).
    void deletedOnceDecoded(const QString& name);

    // The kernel told of a known name: it came (made or moved in), went (deleted
    // or renamed away) or its file was written to, at look `look`.
    void cameOrChanged(const QString& name, bool wasWritten, int64_t look);
    void went(const QString& name, bool deleted);

    // The names told of whose file has stayed as it is for the file-watch delay,
    // with a line for each where something happened to it. `stat` looks at a file
    // (exists, regular, inode).
    struct FileSeen {
        bool exists = false;
        bool isRegular = false;
        uint64_t inode = 0;
        uint64_t size = 0;
    };
    // `told`, when given, gets each name told of as a new file or new content.
    void settle(const Settings& s, int64_t look, const std::function<FileSeen(const QString& name)>& stat,
                const std::function<QString(const QString& name)>& pathOf, LookResult& r,
                QStringList* told = nullptr);

private:
    struct Change {
        int64_t lastLook = 0;  // the look that last saw it change
        bool written = false;  // its file was written to, not only a name that came
    };

    QSet<QString> known_;            // every name known, case-folded
    QHash<QString, uint64_t> inode_;  // see inodeOf()
    QSet<QByteArray> raw_;
    QHash<QString, uint64_t> noRecording_;  // names told of as no recording, with that file's inode
    QSet<QString> taken_;                   // names whose file was handed over
    QSet<QString> deletedOnceDecoded_;      // names whose file taken was deleted once decoded
    QHash<QString, Change> changes_;
    struct Told {
        uint64_t inode = 0;
        uint64_t size = 0;
    };
    QHash<QString, Told> toldOf_;  // the file under a name told of last, as it was then
};

}  // namespace watchedfolder
