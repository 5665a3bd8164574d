#include "pipeline/ArrivalWait.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <exception>
#include <sys/stat.h>

#include "core/FileWriters.h"
#include "core/RegularFile.h"
#include "pipeline/FileHolders.h"
#include "recordings/RecordingFileClass.h"

namespace watchedfolder {

namespace {

QString megabytes(uint64_t bytes) { return QString::number(int64_t(std::floor(0.5 + double(bytes) / 1048576.0))); }

// The header, or false with why it could not be read (`failure`, when given).
bool readHeader(const Settings& s, const QString& path, RecordingHeader& header, QString* failure) {
    try {
        header = s.readHeader ? s.readHeader(path) : RecordingHeader{};
        return true;
    } catch (const RecordingIoError& e) {
        if (failure)
            *failure = QStringLiteral("Error: ") + QString::number(e.code()) + u' ' + QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        if (failure) *failure = QStringLiteral("Error: 0 ") + QString::fromStdString(e.what());
    }
    return false;
}

QString refusedLine(const QString& path, const RecordingHeader& header) {
    return notRecognisedLine(path, AddOutcome{AddOutcome::NotRecognised, 0,
                                              header.readerMessages.join(QStringLiteral("; ")), header.readerMessages});
}

}  // namespace

bool Arrival::grew(const QString& name, uint64_t size, LookResult& r) {
    if (size <= length) return false;
    length = size;
    failingLooks = -1;  // a writer is at work: its file gets the whole wait again
    incompleteGivenUp = false;
    unseenGivenUp = false;
    headerJudged = false;
    r.labels << QStringLiteral("Watching new file: ") + name + u' ' + megabytes(size) + QStringLiteral(" MB");
    why = QStringLiteral("growing: ") + megabytes(size) + QStringLiteral(" MB");
    unchangedLooks = 0;
    return true;
}

// A file a process holds open for writing is not complete, however long its
// size has stood still: a copy may pause. A hold of this user's processes is
// waited for as long as it lasts; one only the folder's notices show, up to
// its bound after the file last changed.
bool Arrival::waitsForWriter(const QString& name, const QString& path, const std::optional<NoticeFacts>& notices,
                             const Settings& s, LookResult& r) {
    if (unseenGivenUp) return false;
    const holders::Verdict v = holders::judge(holders::gather(path, notices), holders::Use::PickUp);
    if (!v.holds()) return false;
    const QString native = QDir::toNativeSeparators(path);
    if (v.boundSeconds > 0 && waited(s) >= v.boundSeconds) {
        unseenGivenUp = true;
        r.lines << holders::pickUpGivenUpLine(v, native);
        return false;
    }
    r.labels << holders::pickUpLabel(v, name);
    why = holders::pickUpWhy(v);
    if (!toldWriter) r.lines << holders::pickUpLine(v, native);
    toldWriter = true;
    unchangedLooks += 1;
    return true;
}

// A file shorter than its header states is still being copied in: it waits for
// the rest, on its own, unless its name or header is refused whatever comes
// after its first bytes (a header is judged once the readers have all the bytes
// they look at; a name refused whatever the file holds, at once).
bool Arrival::waitsForTheRest(const QString& name, const QString& path, const Settings& s, LookResult& r, Step& step) {
    if (incompleteGivenUp) return false;
    const uint64_t stated = statedRecordingLength(path);
    if (length >= stated) return false;
    if (!headerJudged) {
        headerJudged = true;
        RecordingHeader header;
        if (readHeader(s, path, header, nullptr) && !header.recognised() &&
            (length >= uint64_t(RecordingFileClass::kRf64BlockSize) || RecordingFileClass::refusedByName(name))) {
            r.lines << refusedLine(path, header);
            step.outcome = Outcome::NoRecording;
            return true;
        }
    }
    const QString of = QString::number(length) + QStringLiteral(" of ") + QString::number(stated);
    if (waited(s) < kIncompleteGiveUpSeconds) {
        if (!toldShort)
            r.lines << QDir::toNativeSeparators(path) + QStringLiteral(" is shorter than its header states (") + of +
                           QStringLiteral(" bytes); it waits for the rest, up to ") +
                           QString::number(int64_t(kIncompleteGiveUpSeconds)) +
                           QStringLiteral(" seconds after it last grew.");
        toldShort = true;
        const QString mb = megabytes(length) + QStringLiteral(" of ") + megabytes(stated) + QStringLiteral(" MB");
        r.labels << QStringLiteral("Waiting for the rest of new file: ") + name + u' ' + mb;
        why = QStringLiteral("waiting for the rest: ") + mb;
        unchangedLooks += 1;
        return true;
    }
    incompleteGivenUp = true;
    r.lines << QDir::toNativeSeparators(path) + QStringLiteral(" is shorter than its header states (") + of +
                   QStringLiteral(" bytes) and has not grown for ") + QString::number(int64_t(kIncompleteGiveUpSeconds)) +
                   QStringLiteral(" seconds; it is queued as it is.");
    return false;
}

// The test open: a failure waiting may cure is waited on, up to kGiveUpAfterSeconds.
bool Arrival::failsTestOpen(const QString& path, const Settings& s, LookResult& r, Step& step) {
    r.labels << QStringLiteral("Checking if open");
    const int error = s.testOpen ? s.testOpen(path) : regularfile::probe(path);
    if (error == 0) return false;
    const bool permanent = regularfile::isPermanent(error);
    if (failingLooks < 0) failingLooks = 0;
    const bool givenUp = double(s.timerPeriodMs) * double(failingLooks) / 1000.0 >= kGiveUpAfterSeconds;
    if (permanent || givenUp) {
        r.lines << QDir::toNativeSeparators(path) + QStringLiteral(" cannot be opened (") + regularfile::reason(error) +
                       (permanent ? QString()
                                  : QStringLiteral(", still after ") + QString::number(int64_t(kGiveUpAfterSeconds)) +
                                        QStringLiteral(" seconds")) +
                       QStringLiteral("). Skipping.");
        step.outcome = Outcome::Skipped;
        return true;
    }
    why = QStringLiteral("cannot be opened yet (") + regularfile::reason(error) + u')';
    unchangedLooks = 0;  // perhaps still in use: wait again
    return true;
}

void Arrival::judgeTake(const QString& path, const Settings& s, bool anyOwner) {
    if (take != ReaderTake::NotKnownYet || takeJudgedAt == length) return;
    struct stat st {};
    if (!anyOwner && (::stat(QFile::encodeName(path).constData(), &st) != 0 || !filewriters::leaseCanBeTaken(st)))
        return;
    take = readerWouldTake(path, length, s.readHeader);
    takeJudgedAt = length;
}

Arrival::Step Arrival::step(const QString& name, const QString& path, uint64_t size,
                            const std::optional<NoticeFacts>& notices, const Settings& s, LookResult& r) {
    Step step;
    if (failingLooks >= 0) ++failingLooks;
    if (grew(name, size, r)) return step;
    if (waited(s) < double(s.fileWaitSeconds) + 1.0) {
        r.labels << QStringLiteral("Verifying new file is finished: ") + name + u' ' +
                        QString::number(int64_t(std::floor(waited(s)))) + QStringLiteral(" seconds");
        why = QStringLiteral("waiting until it has not grown for ") + QString::number(s.fileWaitSeconds + 1) +
              QStringLiteral(" seconds");
        unchangedLooks += 1;
        return step;
    }
    if (waitsForWriter(name, path, notices, s, r)) return step;
    if (waitsForTheRest(name, path, s, r, step)) return step;
    if (failsTestOpen(path, s, r, step)) return step;

    QString failure;
    if (!readHeader(s, path, step.header, &failure)) {
        r.lines << QDir::toNativeSeparators(path) + QStringLiteral(" cannot be opened, perhaps it is still in use? Skipping.")
                << failure;
        step.outcome = Outcome::Skipped;
        return step;
    }
    if (!step.header.recognised()) {
        r.lines << refusedLine(path, step.header);
        step.outcome = Outcome::NoRecording;
        return step;
    }
    r.labels << QStringLiteral("Ready to process new file: ") + name;
    step.outcome = Outcome::Ready;
    return step;
}

}  // namespace watchedfolder
