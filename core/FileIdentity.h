#pragma once
// Which file a path names, and whether it is still the same one: the device and
// inode tell one file from another, the size and modification time whether its
// content was changed. A file moved away and another put under its name has a
// new inode; a file rewritten in place keeps its inode but not its size or time.
#include <QString>
#include <cstdint>
#include <optional>

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;  // modification time, nanoseconds since 1970

    // The same file, whatever became of its content.
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;

    // What `path` names now (links followed); none when nothing can be found there.
    static std::optional<FileIdentity> of(const QString& path);
};
