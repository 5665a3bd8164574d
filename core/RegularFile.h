#pragma once
// Opening files that arrive from outside (the watched folder, the preferences
// path, a chosen recording) without ever waiting: the open of a FIFO waits for
// a writer and a read from a device may never end, so only regular files are
// taken, and the open itself is made non-blocking.
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

namespace regularfile {

// The outcome of an open: 0, an errno value, or kNotRegular for a path that
// names something other than a regular file (after following links).
inline constexpr int kNotRegular = -1;

// Opens `path` for reading; null on failure, with the reason in `*error`.
std::unique_ptr<QFile> openForReading(const QString& path, int* error = nullptr);

// Opens and closes at once: the reason a read would fail, or 0.
int probe(const QString& path);

// True when something is at `path` and it is not a regular file (a FIFO, a
// socket, a device, a folder, or a link to one of these).
bool existsButNotRegular(const QString& path);

// Puts `bytes` at `path` in one step: they are written to a new file beside it,
// every write checked, flushed to the disk and only then renamed over `path`.
// On any failure (a full disk, a file-size limit, a read-only folder) the file
// at `path` stays as it was and no new file is left behind. A link at `path` is
// followed: its target is replaced. An existing file's permissions are kept.
// Returns 0 or the errno value of the step that failed.
int replaceWhole(const QString& path, const QByteArray& bytes);

// Adds `bytes` at the end of the file at `path`, which must exist, all or
// nothing: every write checked and flushed to the disk; on any failure the file
// is cut back to the length it had. Returns 0 or the errno value of the step
// that failed (ENOENT when there is no file to add to).
int appendWhole(const QString& path, const QByteArray& bytes);

// Removes the file at `path` and makes that lasting (its folder synced), so a
// power cut cannot bring it back. Nothing there counts as removed. Returns 0 or
// the errno value of the step that failed.
int removeLasting(const QString& path);

// Removes the new files replaceWhole(`path`) leaves beside `path` when the
// process is ended (SIGKILL, a power cut) before it renames one: regular files
// of this user named exactly `path` + ".vkq-new-" + the base-36 digits of a
// 32-bit number, as replaceWhole names them; nothing else. Earlier versions
// named them `path` + "." + such digits, a form a user's own copies share
// (".bak123", ".save01"): those of it that mix 6 or 7 digits and letters are
// never removed, only listed in `*leftAlone` for the caller to name. Only for a
// file no other process may be replacing at the same time (the caller holds the
// lock that says so). Returns what it removed; a file it could not remove is
// named, with the reason, in `*failures`.
QStringList removeLeftoversOfReplace(const QString& path, QStringList* failures = nullptr,
                                     QStringList* leftAlone = nullptr);

// The system's text for an outcome ("Permission denied", "No space left on device").
QString reason(int error);
// The same with its number: "Permission denied (error 13)".
QString reasonAndNumber(int error);

// A failure that waiting cannot cure: the file's permissions or its kind.
bool isPermanent(int error);

}  // namespace regularfile
