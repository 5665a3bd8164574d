#pragma once
// The watched folder as the directory monitor's worker thread sees it: which
// names it knows, which new files are waiting and for what, and one look at a
// time at what changed.
//
// The kernel says what changed (inotify on the folder): a look reads those
// names and looks only at them and at the new files still waiting, so its work
// does not grow with the old files in the folder. Where the kernel cannot see
// every change (a network file system written from another machine) or lost
// some (its queue overflowed), the folder's names are read again and compared,
// without looking at any file.
//
// Each new file waits on its own: one still being written, one a process on
// this machine still holds open for writing, one shorter than its header
// states, or one that cannot be opened yet holds up no other.
//
// Not thread-safe: one thread (the monitor's worker) owns an instance. Every
// call may wait on the file system.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "pipeline/RecordingHeader.h"

namespace watchedfolder {

// Reads a recording's header quietly; may throw (RecordingIoError). Called on the worker thread.
using HeaderReader = std::function<RecordingHeader(const QString& path)>;
// The test open of a ready file: 0, or why it failed (see core/RegularFile.h).
using TestOpen = std::function<int(const QString& path)>;

// What one look goes by, read on the main thread when the look is asked for.
struct Settings {
    QString directory;             // the preference, as typed
    int64_t fileWaitSeconds = 3;   // the file-watch delay
    int64_t timerPeriodMs = 1000;  // the time between two looks
    HeaderReader readHeader;
    TestOpen testOpen;  // empty: the real test open
};

// A file ready to be queued, with its header as read.
struct Ready {
    QString path;  // native
    RecordingHeader header;
};

// A new file still waiting in the folder, and for what.
struct Waiting {
    QString path;  // native
    QString why;   // "waiting for the rest: 1 of 3 MB"
    uint64_t bytes = 0;
};

struct LookResult {
    QStringList labels;  // the monitor's label, each text it took in this look, in order
    QStringList lines;   // lines about what became of a file, in order
    std::vector<Ready> ready;      // in name order
    std::vector<Waiting> waiting;  // in name order
};

class WatchedFolder {
public:
    // A watched file whose test open keeps failing is let go after this long:
    // waiting cures a file held by its writer, not one that never opens.
    static constexpr double kGiveUpAfterSeconds = 60;
    // A new file shorter than its header states waits for the rest of it (a copy
    // may stall for a while), but not for ever: once it has not grown for this
    // long it is queued as it is (and then decoded short and kept).
    static constexpr double kIncompleteGiveUpSeconds = 300;

    WatchedFolder();
    ~WatchedFolder();
    WatchedFolder(const WatchedFolder&) = delete;
    WatchedFolder& operator=(const WatchedFolder&) = delete;

    // Why `directory` cannot be watched (the switch-on's message); empty when it can.
    QString refusal(const QString& directory) const;
    // Forgets everything and watches `directory`: from here on, what comes into
    // it is new.
    void switchOn(const QString& directory);
    // Then knows every name that was in it: none of those files is ever taken.
    void recordNames();

    // One look: what changed since the last one, and a step for each new file
    // waiting.
    LookResult look(const Settings& settings);

    // The new files not handed over: those waiting and the names that arrived
    // since the last look (native paths, in name order). Looks at no file.
    QStringList notTaken(const QString& directory);

    // Files looked at one by one (stat) and reads of the whole folder, since
    // construction: what a look costs.
    uint64_t filesLookedAt() const { return filesLookedAt_.load(); }
    uint64_t folderReads() const { return folderReads_.load(); }

private:
    struct Arrival {
        uint64_t inode = 0;
        uint64_t length = 0;
        int64_t unchangedLooks = 0;   // since it was found or last seen growing
        int64_t failingLooks = -1;    // since its first failed test open; -1: none failed
        bool headerJudged = false;    // its header was read while it was short
        bool incompleteGivenUp = false;  // taken short of its stated length
        bool toldWriter = false;         // its line for waiting on a writer was written
        bool toldShort = false;          // its line for waiting for the rest was written
        QString why;
    };
    // A change met under a name known already, told once it has settled.
    struct Change {
        int64_t lastLook = 0;  // the look that last saw it change
    };
    struct Event {
        QByteArray name;
        bool gone = false;  // deleted or moved away
        bool came = false;  // made, or moved in
    };
    struct FileStat {
        bool exists = false;
        bool isDir = false;
        bool isRegular = false;
        uint64_t inode = 0;
        uint64_t size = 0;
    };

    FileStat statFile(const QString& path);
    bool watch(const QString& directory, uint64_t device, uint64_t inode);
    void unwatch();
    std::vector<Event> readEvents();
    std::vector<Event> compareWithListing();
    void takeEvents(const std::vector<Event>& events, QSet<QString>& newNames, LookResult& r);
    void stepArrival(const QString& name, Arrival& a, const Settings& s, LookResult& r, bool& done);
    // The due file's last steps: its writers, its stated length, the test open, its header.
    void dueArrival(const QString& name, Arrival& a, uint64_t length, double waited, const Settings& s,
                    LookResult& r, bool& done);
    void takeNewName(const QString& name, LookResult& r);
    void settleChanges(const Settings& s, LookResult& r);
    bool isKnown(const QString& name) const { return known_.contains(name.toCaseFolded()); }
    QString pathOf(const QString& name) const;

    QString directory_;  // as the preference gave it
    uint64_t dirDevice_ = 0, dirInode_ = 0;
    int inotify_ = -1;
    int watch_ = -1;
    bool remote_ = false;      // the kernel does not see every change there
    bool needListing_ = false;  // events were lost, or the folder is watched anew
    int64_t looks_ = 0;

    QSet<QString> known_;  // every name known, case-folded
    // The inode of the file each known name had when it was found, taken, or
    // told of; no entry when the name was missing since.
    QHash<QString, uint64_t> knownInode_;
    QSet<QByteArray> knownRaw_;     // names that are not UTF-8, already known or told of
    QSet<QString> noRecording_;     // names told once as no recording
    std::map<QString, Arrival> arrivals_;  // name order
    std::vector<Event> carried_;  // read while the names were recorded, for the first look
    // The names and inodes of the folder's last reading, where it is read at
    // every look (a network file system) or again (events lost, another folder).
    QHash<QString, uint64_t> listed_;
    QHash<QString, Change> changes_;

    std::atomic<uint64_t> filesLookedAt_{0};
    std::atomic<uint64_t> folderReads_{0};
};

}  // namespace watchedfolder
