#pragma once
// The watched folder as the directory monitor's worker thread sees it: one look
// at a time at what changed, and what the folder itself went through.
//
// The kernel says what changed (FolderNotices): a look reads those names and
// looks only at them and at the new files still waiting, so its work does not
// grow with the old files in the folder. Where the kernel cannot see every
// change (a network file system written from another machine, notices not to
// be had) or lost some (its queue overflowed, the folder watched anew), the
// folder's names are read again and compared (FolderListing), without looking
// at any file. The names seen and what was said of them are NamesSeen's; each
// new file waits on its own (Arrival).
//
// Not thread-safe: one thread (the monitor's worker) owns an instance. Every
// call may wait on the file system. notices() may be used from any thread.
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "pipeline/ArrivalWait.h"
#include "pipeline/FolderLook.h"
#include "pipeline/FolderNotices.h"
#include "pipeline/NamesSeen.h"
#include "pipeline/RunJournal.h"

namespace watchedfolder {

class WatchedFolder {
public:
    static constexpr double kGiveUpAfterSeconds = Arrival::kGiveUpAfterSeconds;
    static constexpr double kIncompleteGiveUpSeconds = Arrival::kIncompleteGiveUpSeconds;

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
    // A recording taken from it earlier in this run that has grown since (its
    // writer went on while the folder was not watched) is told of as such.
    void recordNames();
    // Stops watching and forgets the files waiting.
    void switchOff();

    // One look: what changed since the last one, and a step for each new file
    // waiting.
    LookResult look(const Settings& settings);

    // The new files not handed over, taken in as a look takes them (the
    // names that came since the last look, those gone left out): in `waiting`,
    // in name order; `lines` says what the step found on the way.
    LookResult notTaken(const Settings& settings);

    // The run's journal, where the files waiting are listed as they change, so
    // that a run that ends without a word (killed, a power cut) has them named
    // at the next start; none: nowhere. A file handed over changes to queued
    // there (Ready::listed), in the same step. What notTaken() gives back keeps
    // its entries (Waiting::listed) for the caller to remove once it has named them.
    void setJournal(std::shared_ptr<RunJournal> journal) { journal_ = std::move(journal); }
    // Lists at once, between two looks, the files that came into the folder
    // since and will be taken in as new by the next look (which goes on as ever),
    // so that a run ending before that look leaves them named too. Looks only at
    // the new names the kernel told of.
    void noteComing();

    // The kernel's notices of the folder watched, for the deleter's question of
    // a file's writers.
    const std::shared_ptr<FolderNotices>& notices() const { return notices_; }

    // Files looked at one by one (stat) and reads of the whole folder, since
    // construction: what a look costs.
    uint64_t filesLookedAt() const { return filesLookedAt_.load(); }
    uint64_t folderReads() const { return folderReads_.load(); }

private:
    struct FileStat {
        bool exists = false;
        bool isDir = false;
        bool isRegular = false;
        uint64_t inode = 0;
        uint64_t size = 0;
        uint64_t links = 0;
    };
    // A recording handed over from a folder, as it was then.
    struct Taken {
        uint64_t inode = 0;
        uint64_t size = 0;
    };
    // What the folder itself is, as the looks saw it.
    enum class FolderState { Watched, Gone };

    FileStat statFile(const QString& path);
    void watch(const QString& directory, uint64_t device, uint64_t inode);
    bool folderIsThere(const Settings& s, const Notices& notices, LookResult& r);
    bool absorb(const Settings& s, QStringList& newNames, LookResult& r);
    void takeEvents(const std::vector<Event>& events, QSet<QString>& newNames, LookResult& r);
    void takeNewName(const QString& name, LookResult& r);
    bool goneAway(const QString& name, const FileStat& f, LookResult& r);
    void stepArrivals(const Settings& s, LookResult& r);
    void listArrivals(LookResult& r);
    uint64_t handOver(const QString& name, uint64_t inode);
    QString folderKey() const;
    QString pathOf(const QString& name) const;
    QString nativeFolder() const;

    QString directory_;  // as the preference gave it
    uint64_t dirDevice_ = 0, dirInode_ = 0;
    std::shared_ptr<FolderNotices> notices_;
    bool remote_ = false;       // the kernel does not see every change there
    bool needListing_ = false;  // events were lost, or the folder is watched anew
    FolderState state_ = FolderState::Watched;
    bool toldUnavailable_ = false;  // the line for notices not to be had was written
    int64_t looks_ = 0;

    NamesSeen names_;
    std::map<QString, Arrival> arrivals_;  // name order
    Notices carried_;  // read while the names were recorded, for the first look
    // The recordings handed over in this run, by folder (its device and inode)
    // and name, as they were then, or when their new content was last told of.
    QHash<QString, QHash<QString, Taken>> taken_;
    // The files waiting (or seen coming) as the journal lists them, by name.
    struct Listed {
        uint64_t id = 0;
        uint64_t inode = 0;
    };
    std::shared_ptr<RunJournal> journal_;
    std::map<QString, Listed> listed_;

    std::atomic<uint64_t> filesLookedAt_{0};
    std::atomic<uint64_t> folderReads_{0};
};

}  // namespace watchedfolder
