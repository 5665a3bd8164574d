#pragma once
// The names the deleter gives a decoded recording on its way out of its folder:
// "." + its name + ".vkq-deleting-" + six letters or digits (the mark and the
// letters alone where the whole would be too long for the file system). The
// letters are worked out from the file's inode number, so a name of that form
// the program did not give (a file of the user's) is told from one it did,
// and left alone. Here are the giving of such names, their recognition, the
// ones this process's deletions are using now, and the put-back of files an
// earlier run left under them.
//
// Thread-safe.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace privatenames {

// How many names a deletion tries before it gives up (each taken already).
constexpr int kAttempts = 100;

// The private name for the file `fileName` with this inode, at attempt `attempt`.
QString nameFor(const QString& fileName, uint64_t inode, int attempt);
// A name of the private form, whoever gave it: the watched folder passes such names over.
bool hasPrivateForm(const QString& fileName);
// Whether the private name `fileName` was given by this program to the file with this inode.
bool givenTo(const QString& fileName, uint64_t inode);
// The name a file had before it was given the private name `fileName`; empty
// where the private name does not hold it (the mark alone).
QString nameBefore(const QString& fileName);

// A private name in use by a deletion of this process from construction to
// destruction, known by its folder's identity and its name in it, so that no
// spelling of the folder's path (a link to it) makes it look free.
class InUse {
public:
    InUse() = default;
    ~InUse();
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    // Marks `privatePath` in use (the earlier one this held is let go). False
    // where its folder cannot be looked at.
    bool use(const QByteArray& privatePath);

private:
    uint64_t device_ = 0, folder_ = 0;
    QByteArray name_;
    bool held_ = false;
};

// Renames `from` to `to` unless something is already there (errno EEXIST then).
// A file system that cannot refuse atomically (network ones) gets a plain
// rename after a look that finds nothing there.
int renameNoReplace(const QByteArray& from, const QByteArray& to);

// Puts back, under the names they had, the files a deletion of this program
// left under its private name in `folder` when the program ended between the
// rename and the unlink (killed, a power cut), and says so, one line each. A
// file there is not known to be the one decoded (another file may have taken
// its name just before the rename, and the checks after it never ran), so it is
// never deleted: it goes back under its name when that is free, and otherwise
// stays where it is, said with why. Names this process's deletions are using,
// and names of the private form the program did not give, are passed over.
// The native paths of the files put back are added to `putBack`.
QStringList putBackUnfinished(const QString& folder, QStringList* putBack = nullptr);

}  // namespace privatenames
