/*
 * Builds the plane block the decoding library reads: a zero-filled run of fixed-size records, each
 * with a registration at its start and a description at a fixed offset, both cut to byte limits as
 * UTF-8. ReadPlanes clears the block and appends the rows of the user's text file first. It then
 * lets the aircraft table load and, only when that fails, appends rows from the built-in
 * comma-separated text. Every write goes through writeRecord, which counts records and stops at
 * capacity; the read-back accessors rely on the zero bytes left between fields.
 */
#include "aircraft/PlaneList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <mutex>

#include "aircraft/AircraftTable.h"
#include "aircraft/TextLines.h"
#include "core/TextUtil.h"

namespace {

// The first n characters of s (a surrogate pair counts as one character).
QString leftChars(const QString& s, qsizetype n) {
    // i counts UTF-16 units while c counts characters: a high surrogate followed by a low one
    // moves i by 2, so leftChars(s, 7) never splits a pair and may return more than 7 units.
    qsizetype i = 0;
    for (qsizetype c = 0; c < n && i < s.size(); ++c)
        i += (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
    return s.left(i);
}

// s from its character n on (0-based).
QString midChars(const QString& s, qsizetype n) {
    // Cutting at the unit length of the first n characters keeps the same pair rule as leftChars;
    // an n past the end gives an empty string.
    return s.mid(leftChars(s, n).size());
}

// Counts every unit except low surrogates, so a surrogate pair counts once and a lone low
// surrogate not at all.
qsizetype charCount(const QString& s) {
    qsizetype n = 0;
    for (QChar c : s)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

void putText(char* at, const QString& text, int maxBytes) {
    // The bytes are copied as text::truncateUtf8 returns them, with no terminator: the zero after
    // each field comes from ReadPlanes filling the block with zeros.
    const QByteArray bytes = text::truncateUtf8(text.toUtf8(), maxBytes);
    std::memcpy(at, bytes.constData(), size_t(bytes.size()));
}

}  // namespace

// By default the built-in text comes from AIRCRAFT(); setBuiltInText can replace the source, and
// an empty function gives no built-in records.
PlaneList::PlaneList() : builtInText_([] { return AIRCRAFT(); }) {}

bool PlaneList::writeRecord(const QString& registration, const QString& description) {
    // Keeps writes inside the block of kMaxRecords records; both readers stop reading their input
    // at the first false. The block must already have been allocated by ReadPlanes.
    if (numberPlanes_ >= kMaxRecords) return false;
    // Record n starts at n * kRecordSize, so record 2 starts at byte 144 when a record is 72
    // bytes.
    char* rec = planeListMB_.data() + qsizetype(numberPlanes_) * kRecordSize;
    putText(rec, registration, kRegistrationBytes);
    putText(rec + kDescriptionOffset, description, kDescriptionBytes);
    ++numberPlanes_;
    return true;
}

QByteArray PlaneList::registrationAt(int n) const {
    if (n < 0 || n >= numberPlanes_) return {};
    // A QByteArray built from a char pointer stops at the first zero, which the zero-filled byte
    // after the 7-byte registration field supplies; an out-of-range n gives an empty array.
    return QByteArray(planeListMB_.constData() + qsizetype(n) * kRecordSize);
}

QByteArray PlaneList::descriptionAt(int n) const {
    if (n < 0 || n >= numberPlanes_) return {};
    return QByteArray(planeListMB_.constData() + qsizetype(n) * kRecordSize + kDescriptionOffset);
}

int PlaneList::readRegistrationList(const AircraftFolders& folders) {
    const QString name = QStringLiteral("ACARS.TXT");
    QString path;
    for (const QString& folder : {folders.applicationFolder, folders.documentsFolder}) {
        if (folder.isEmpty()) continue;
        const QString candidate = QDir(folder).filePath(name);
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    TextLines lines(file);
    QByteArray raw;
    int written = 0;
    while (lines.next(raw)) {
        // Lines come from TextLines, so CR, LF and CR LF all end one. For "N12345A Boeing 737",
        // the registration is "N12345A" and the description "Boeing 737". A line of 8 characters
        // or fewer gives an empty description.
        const QString line = QString::fromUtf8(raw);
        // characters 1-7: registration; the 8th is skipped; from the 9th: description
        if (!writeRecord(leftChars(line, 7), leftChars(midChars(line, 8), kDescriptionBytes))) break;
        ++written;
    }
    return written;
}

int PlaneList::readBuiltInList() {
    // With no source set the text is empty, split gives a single piece, and the loop below writes
    // nothing.
    const QString all = builtInText_ ? builtInText_() : QString();
    const QStringList pieces = all.split(u'\n');
    int written = 0;
    // the piece after the last line feed is not a line
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QStringList f = pieces[i].split(u',');
        // Fields after the fourth are ignored.
        if (f.size() < 4) continue;  // not a whole line
        QString registration = f[0];
        // pad with dots in front to 7 characters; a longer registration stays whole
        const qsizetype chars = charCount(registration);
        // "N123" becomes "...N123"; "N1234567" stays as it is, and putText then keeps only its
        // first 7 bytes.
        if (chars < 7) registration = QString(7 - chars, u'.') + registration;
        // For "N123,A,B,C" the description is "A B C", cut to kDescriptionBytes characters before
        // putText applies the byte limit.
        const QString description = leftChars(f[1] + u' ' + f[2] + u' ' + f[3], kDescriptionBytes);
        if (!writeRecord(registration, description)) break;
        ++written;
    }
    return written;
}

void PlaneList::ReadPlanes(AircraftTable& table, const DebugLine& debugLine) {
    // A fresh allocation zeroes every byte. This drops the records of any earlier call and
    // supplies the terminators the fields rely on.
    planeListMB_ = QByteArray(qsizetype(kMaxRecords) * kRecordSize, '\0');
    numberPlanes_ = 0;

    const int fromList = readRegistrationList(table.folders());
    if (debugLine) debugLine(QString::number(fromList) + QStringLiteral(" loaded from ACARS.TXT"));

    // When the table loads, the block holds only the ACARS.TXT records and the second count line
    // is not written.
    if (table.ReadFileAircraftDatabase(debugLine)) return;

    const int fromBuiltIn = readBuiltInList();
    if (debugLine) debugLine(QString::number(fromBuiltIn) + QStringLiteral(" loaded from AIRCRAFT database"));
}

QString AIRCRAFT() {
    // The file is read at most once per run, even when several threads call; a failed read leaves
    // the text empty and is never retried.
    static std::once_flag once;
    static QString text;
    std::call_once(once, [] {
        const QString folder = AircraftFolders::standard().resourcesFolder;
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
        QFile file(QDir(folder).filePath(QStringLiteral("AIRCRAFT.CSV")));
        if (!file.open(QIODevice::ReadOnly)) return;
        text = QString::fromUtf8(file.readAll());
    });
    return text;
}
