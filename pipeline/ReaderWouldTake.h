#pragma once
// Whether a file that came into the watched folder is one a recording reader
// would take: what is named, when the folder stops being watched, as a
// recording left undecoded, and what the list of arrivals kept for the next
// start holds. A notes file or a log is no recording and is not named; a file
// whose first bytes do not tell yet (still being written) is.
//
// The name decides where it can (a WinRadio ".ddc" is refused, a recorder's own
// name chooses its reader); otherwise the header does, read by the program's
// readers. A copying tool's temporary (rsync's ".NAME.XXXXXX", a "NAME.part")
// is judged by the name it will have, and named by it.
//
// Reads the file: run it off the main thread.
#include <QString>
#include <cstdint>

#include "pipeline/FolderLook.h"

namespace watchedfolder {

// The name a copying tool gives its temporary `fileName` once the copy is
// done: rsync's ".NAME.XXXXXX" and "NAME.part" become NAME; empty for any
// other name.
QString nameOnceCopied(const QString& fileName);

enum class ReaderTake {
    Recording,     // a reader takes it
    NoRecording,   // none does, nor will
    NotKnownYet,   // its bytes cannot tell yet (or it cannot be read now): taken for one
};

// The judgement for the file at `path`, `size` bytes long, its header read by `readHeader`.
ReaderTake readerWouldTake(const QString& path, uint64_t size, const HeaderReader& readHeader);

}  // namespace watchedfolder
