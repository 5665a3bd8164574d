#pragma once
// A list of files kept in the data folder as it changes, "<inode> <path>" a
// line, so that a run that ends without a word (killed, a power cut) has the
// files it names told of at the next start. Run off the main thread: both
// touch the file system.
#include <QString>
#include <QStringList>

namespace filelist {

// Writes `lines` over the list at `list`, beside it and renamed over it, so a
// run killed meanwhile leaves the list whole; no lines: the list is removed.
void write(const QString& list, const QStringList& lines);
// The line for a file: its inode, so a file put in its place is not taken for it.
QString line(unsigned long long inode, const QString& nativePath);
// The files of `list` still there as they were (native paths); the list is removed.
QStringList leftOver(const QString& list);

}  // namespace filelist
