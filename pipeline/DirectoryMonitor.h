#pragma once
// Watches one directory for recordings that arrive while monitoring is on and
// queues each once it has stopped growing for the file-watch delay and can be
// opened. A WAV file shorter than its header states is still being copied in:
// it is waited for until it has its length, or has not grown for
// kIncompleteGiveUpSeconds. One file is watched at a time; the names present at
// switch-on, and every name taken since, are never taken again until the next
// switch-on.
// What is not a regular file, a file that cannot be opened for a reason that
// waiting does not cure, and one that still fails after kGiveUpAfterSeconds
// are skipped with a line in the debug tab, so later files are still taken.
// A new file (another file, or new content in the same one) that comes under a
// name already known is not taken either, but each is told of in the debug tab
// once it has stayed as it is for the file-watch delay.
// Advanced one step per second by the main window's monitor timer.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/FileIdentity.h"
#include "pipeline/RecordingHeader.h"

class AppServices;
struct Preferences;

class IPipelineView;

class DirectoryMonitor {
public:
    // `prefs` give the directory and the file-watch delay when they are used;
    // `services` the prompt of the switch-on's messages.
    DirectoryMonitor(const Preferences& prefs, AppServices& services, IPipelineView& view)
        : prefs_(prefs), services_(services), view_(view) {}

    // Queues a ready file (the queue's append, without message boxes).
    std::function<AddOutcome(const QString& path)> handOver;
    // The test open of a ready file: 0, or why it failed (see core/RegularFile.h).
    // It never waits; tests substitute failures the file system cannot show them.
    std::function<int(const QString& path)> testOpen;

    // A watched file whose test open keeps failing is let go after this long:
    // waiting cures a file held by its writer, not one that never opens.
    static constexpr double kGiveUpAfterSeconds = 60;
    // A watched file shorter than its header states waits for the rest of it
    // (a copy may stall for a while), but not for ever: once it has not grown
    // for this long it is queued as it is (and then decoded short and kept).
    static constexpr double kIncompleteGiveUpSeconds = 300;

    bool checkingForNewFiles = false;
    QStringList existingCheckFiles;  // names, letter case ignored (read only outside)
    QString currentNewFile;          // native path; empty when none is watched
    uint64_t currentNewFileLength = 0;
    int64_t newFileFinishedCounter = 0;
    int64_t timerPeriodMs = 1000;

    // Snapshot of the directory at switch-on; false (after a message box saying
    // why) when the directory is not set, missing or not a directory.
    bool BuildInitialCheckFilesArray();
    // One step of the monitor.
    void CheckForNewFIleTimer_Action();
    // Test-opens a ready file and queues it; failures leave debug lines.
    void AddFoundIqFile(const QString& path);
    // While monitoring is on: the watched file and the other files that arrived
    // and were not taken yet, in name order (native paths).
    QStringList arrivedNotTaken() const;

private:
    bool isKnown(const QString& name) const { return known_.contains(name.toCaseFolded()); }
    void remember(const QString& name);
    void clearWatch();
    void scan(const QString& directory);
    // The due file's test open: queues it, waits again, or lets it go.
    void testOpenDueFile(const QString& name);
    void skipWatched(const QString& why);
    // Tells of each new file, or new content, met under a known name.
    void tellOfNewFilesUnderKnownNames(const QString& directory, const QHash<QString, uint64_t>& listing);
    // The due file is shorter than its header states and may still grow: true
    // while it is waited for (with the label saying so).
    bool waitForStatedLength(const QString& name, uint64_t length, double waited);

    const Preferences& prefs_;
    AppServices& services_;
    IPipelineView& view_;
    QSet<QString> known_;  // existingCheckFiles, case-folded
    QSet<QByteArray> knownRaw_;  // names that are not UTF-8, already known or told of
    // Each known name present at the last look (switch-on or scan) with the
    // file it named then, as accepted (found at switch-on, taken, or told of);
    // none when that file could not be identified. A name missing then has no
    // entry: whatever comes under it later is a new file.
    QHash<QString, std::optional<FileIdentity>> knownFiles_;
    // A file under a known name that is not the one accepted, and the tick it
    // was first seen as it is: told of once it has stayed so for the delay.
    struct Changed {
        FileIdentity file;
        int64_t since = 0;
    };
    QHash<QString, Changed> changed_;
    int64_t ticks_ = 0;  // ticks while monitoring is on
    bool incompleteGivenUp_ = false;  // the watched file is taken short of its stated length
    // Names whose file was queued or skipped since the last look: whatever file
    // they name then is the one dealt with, even when it replaced the one found.
    QSet<QString> handledSinceListed_;
    int64_t failingTicks_ = -1;  // ticks since the watched file's first failed test open; -1: none failed
};
