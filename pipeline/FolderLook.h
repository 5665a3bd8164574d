#pragma once
// What one look at the watched folder goes by, and what it gives back to the
// main thread.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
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
    uint64_t listed = 0;  // its entry in the run's journal (0: none)
};

// A new file still waiting in the folder, and for what.
struct Waiting {
    QString path;  // native
    QString why;   // "waiting for the rest: 1 of 3 MB"
    uint64_t bytes = 0;
    uint64_t listed = 0;  // its entry in the run's journal (0: none)
};

struct LookResult {
    QStringList labels;  // the monitor's label, each text it took in this look, in order
    QStringList lines;   // lines about what became of a file, in order
    std::vector<Ready> ready;      // in name order
    std::vector<Waiting> waiting;  // in name order
};

}  // namespace watchedfolder
