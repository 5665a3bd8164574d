#include "pipeline/ReaderWouldTake.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <exception>
#include <memory>

#include "core/RegularFile.h"
#include "recordings/RecordingFileClass.h"

namespace watchedfolder {

QString nameOnceCopied(const QString& fileName) {
    // rsync writes "." + the name + "." + six letters or digits, and renames it when done.
    static const QRegularExpression kRsync(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch rsync = kRsync.match(fileName);
    if (rsync.hasMatch()) return rsync.captured(1);
    if (fileName.size() > 5 && fileName.endsWith(QLatin1String(".part"), Qt::CaseInsensitive))
        return fileName.chopped(5);
    return {};
}

ReaderTake readerWouldTake(const QString& path, uint64_t size, const HeaderReader& readHeader) {
    const QString name = QFileInfo(path).fileName();
    const QString once = nameOnceCopied(name);
    const QString judged = once.isEmpty() ? name : once;
    if (RecordingFileClass::refusedByName(judged)) return ReaderTake::NoRecording;
    try {
        if (readHeader && readHeader(path).recognised()) return ReaderTake::Recording;
    } catch (const std::exception&) {
        return ReaderTake::NotKnownYet;  // it cannot be read now: what it is is not known
    }
    // Refused now: for good once the readers have every byte they look at,
    // unless it is a copy still under its temporary name (refused for that
    // name, perhaps), or still holds nothing but zero bytes where a header goes.
    const std::unique_ptr<QFile> file = regularfile::openForReading(path);
    const QByteArray first = file ? file->read(16) : QByteArray();
    const bool zeros = !first.isEmpty() && first.count('\0') == first.size();
    if (size >= uint64_t(RecordingFileClass::kRf64BlockSize) && once.isEmpty() && !zeros)
        return ReaderTake::NoRecording;
    if (RecordingFileClass::nameChoosesReader(judged) || RecordingFileClass::mayBeginRecording(first))
        return ReaderTake::NotKnownYet;
    return ReaderTake::NoRecording;
}

}  // namespace watchedfolder
