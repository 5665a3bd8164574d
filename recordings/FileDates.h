#pragma once
// Where a recording's creation date comes from. The SDR# baseband recorder's
// file names hold no date, so the reader takes it from the file system; tests
// replace the source to pin the date.
#include <QString>
#include <memory>
#include <optional>

#include "core/Date1904.h"

class IFileDates {
public:
    virtual ~IFileDates() = default;
    // The file's creation date and time in the machine's local time (with the
    // local zone's offset), or nothing when the file system reports none.
    virtual std::optional<Date1904> creationDate(const QString& path) = 0;
};

// The birth time where the file system keeps one, else the modification time.
class SystemFileDates final : public IFileDates {
public:
    std::optional<Date1904> creationDate(const QString& path) override;
};

// The source in use (SystemFileDates until another is installed).
IFileDates& fileDates();
// Installs a source; nullptr restores the system's. Returns the one it replaced.
std::unique_ptr<IFileDates> setFileDates(std::unique_ptr<IFileDates> source);
