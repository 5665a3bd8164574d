#pragma once
// One new file's wait in the watched folder, a look at a time: it is queued once
// it has stopped growing for the file-watch delay, no process holds it open
// for writing (FileHolders: a hold only the folder's notices show is waited
// for a bounded time), it is as long as its header states (or has not grown
// for kIncompleteGiveUpSeconds), its test open succeeds and its header is read.
// Each new file waits on its own: one not complete holds up no other.
//
// Runs on the monitor's worker thread; every step may wait on the file system.
#include <QString>
#include <cstdint>
#include <optional>

#include "pipeline/FolderLook.h"
#include "pipeline/FolderNotices.h"
#include "pipeline/ReaderWouldTake.h"

namespace watchedfolder {

struct Arrival {
    // A file whose test open keeps failing is let go after this long: waiting
    // cures a file held by its writer, not one that never opens.
    static constexpr double kGiveUpAfterSeconds = 60;
    // A file shorter than its header states waits for the rest of it (a copy
    // may stall for a while), but not for ever: once it has not grown for this
    // long it is queued as it is (and then decoded short and kept).
    static constexpr double kIncompleteGiveUpSeconds = 300;

    uint64_t inode = 0;
    uint64_t length = 0;
    int64_t unchangedLooks = 0;      // since it was found or last seen growing
    int64_t failingLooks = -1;       // since its first failed test open; -1: none failed
    bool headerJudged = false;       // its header was read while it was short
    bool incompleteGivenUp = false;  // taken short of its stated length
    bool toldWriter = false;         // its line for waiting on a writer was written
    bool unseenGivenUp = false;      // taken though the notices still show it held
    bool toldShort = false;          // its line for waiting for the rest was written
    QString why = QStringLiteral("just arrived");
    // Whether a reader would take it, as last judged, and its length then: it is
    // judged again only while its bytes cannot tell and it grows.
    ReaderTake take = ReaderTake::NotKnownYet;
    std::optional<uint64_t> takeJudgedAt;

    enum class Outcome {
        Waits,        // still waiting
        Ready,        // `header` read: to be queued
        Skipped,      // let go with a line
        NoRecording,  // its name or header refused, with a line
    };
    struct Step {
        Outcome outcome = Outcome::Waits;
        RecordingHeader header;
    };

    // One look's step, for the file at `path` (found there with `size` bytes),
    // of which the folder's notices tell `notices`.
    Step step(const QString& name, const QString& path, uint64_t size,
              const std::optional<NoticeFacts>& notices, const Settings& s, LookResult& r);
    // Judges whether a reader would take the file at `path` (again only while
    // its bytes could not tell and it has grown since). Unless `anyOwner`, a
    // file of another user is left unjudged: opened while it is watched, it
    // would be among the notices that are all there is of that user's writers.
    void judgeTake(const QString& path, const Settings& s, bool anyOwner);
    // A reader would take it, or its bytes could not tell: it is named if it is left.
    bool mayBeRecording() const { return take != ReaderTake::NoRecording; }

private:
    double waited(const Settings& s) const { return double(s.timerPeriodMs) * double(unchangedLooks) / 1000.0; }
    bool grew(const QString& name, uint64_t size, LookResult& r);
    bool waitsForWriter(const QString& name, const QString& path, const std::optional<NoticeFacts>& notices,
                        const Settings& s, LookResult& r);
    bool waitsForTheRest(const QString& name, const QString& path, const Settings& s, LookResult& r, Step& step);
    bool failsTestOpen(const QString& path, const Settings& s, LookResult& r, Step& step);
};

}  // namespace watchedfolder
