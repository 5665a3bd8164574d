#pragma once
// The watched folder's names read from the folder itself, and compared with
// the names seen: where the kernel's notices cannot see every change (a network
// file system written from another machine, notices unavailable) or lost some
// (the queue overflowed, the folder watched anew). Looks at no file.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "pipeline/FolderNotices.h"
#include "pipeline/NamesSeen.h"

namespace watchedfolder {

struct Listing {
    bool read = false;                // the folder could be read
    QHash<QString, uint64_t> names;   // UTF-8 names, with their inodes
    QList<QByteArray> raw;            // names that are not UTF-8
};

Listing readListing(const QString& directory);

// Notices of what the listing shows has changed since the names were seen: a
// name not known or now naming another file came; a name seen with its file
// and missing now went (by a rename, as far as anyone can tell). Names
// `skip` says yes to (new files waiting on their own) are left out. In name order.
std::vector<Event> compareWithNamesSeen(const Listing& listing, const NamesSeen& names,
                                        const std::function<bool(const QString& name)>& skip);

}  // namespace watchedfolder
