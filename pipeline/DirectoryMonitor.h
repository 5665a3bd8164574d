#pragma once
// Watches one directory for recordings that arrive while monitoring is on and
// queues each once it has stopped growing for the file-watch delay and can be
// opened. One file is watched at a time; the names present at switch-on, and
// every name taken since, are never taken again until the next switch-on.
// What is not a regular file, a file that cannot be opened for a reason that
// waiting does not cure, and one that still fails after kGiveUpAfterSeconds
// are skipped with a line in the debug tab, so later files are still taken.
// A new file that comes under a name already known is not taken either, but
// the first one under each such name is told of in the debug tab.
// Advanced one step per second by the main window's monitor timer.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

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

private:
    bool isKnown(const QString& name) const { return known_.contains(name.toCaseFolded()); }
    void remember(const QString& name);
    void clearWatch();
    void scan(const QString& directory);
    // The due file's test open: queues it, waits again, or lets it go.
    void testOpenDueFile(const QString& name);
    void skipWatched(const QString& why);
    // Tells of each new file met under a known name, once per name.
    void tellOfNewFilesUnderKnownNames(const QString& directory, const QHash<QString, uint64_t>& listing);

    const Preferences& prefs_;
    AppServices& services_;
    IPipelineView& view_;
    QSet<QString> known_;  // existingCheckFiles, case-folded
    QSet<QByteArray> knownRaw_;  // names that are not UTF-8, already known or told of
    // The folder's names at the last look (switch-on or scan), each with its
    // file's inode: a known name that was missing then, or whose inode has
    // changed, now names a new file.
    QHash<QString, uint64_t> lastListing_;
    QSet<QString> toldOfNewFile_;  // case-folded known names a new file was told of under
    // Names whose file was queued or skipped since the last look: whatever file
    // they name then is the one dealt with, even when it replaced the one found.
    QSet<QString> handledSinceListed_;
    int64_t failingTicks_ = -1;  // ticks since the watched file's first failed test open; -1: none failed
};
