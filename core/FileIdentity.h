#pragma once
// Which file a path names, and whether it is still the same one: the device and
// inode tell one file from another, the size and modification time whether its
// content was changed. A file moved away and another put under its name has a
// new inode; a file rewritten in place keeps its inode but not its size or time.
#include <QString>
#include <cstdint>
#include <optional>

struct stat;

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;  // modification time, nanoseconds since 1970
    // Status change time: it moves whenever the inode changes, also on a write
    // whose writer set the modification time back, but equally on a rename or a
    // change of permissions. So == leaves it out; untouchedSince() compares it.
    int64_t changedNs = 0;

    // The same file, whatever became of its content.
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    // The same file with the same size and modification time.
    bool operator==(const FileIdentity& other) const {
        return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
    }
    // Nothing at all has happened to the file since `before` was taken.
    bool untouchedSince(const FileIdentity& before) const { return *this == before && changedNs == before.changedNs; }

    // What `path` names now (links followed); none when nothing can be found there.
    static std::optional<FileIdentity> of(const QString& path);
    // What a stat() or fstat() found.
    static FileIdentity of(const struct stat& st);
};
