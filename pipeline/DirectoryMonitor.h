#pragma once
// Watches one directory for recordings that arrive while monitoring is on and
// queues each once it has stopped growing for the file-watch delay and can be
// opened. One file is watched at a time; the names present at switch-on, and
// every name taken since, are never taken again until the next switch-on.
// Advanced one step per second by the main window's monitor timer.
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "pipeline/RecordingHeader.h"

class IPipelineView;

class DirectoryMonitor {
public:
    explicit DirectoryMonitor(IPipelineView& view) : view_(view) {}

    // Queues a ready file (the queue's append, without message boxes).
    std::function<AddOutcome(const QString& path)> handOver;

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

    IPipelineView& view_;
    QSet<QString> known_;  // existingCheckFiles, case-folded
};
