#include "messages/DecodeLog.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/AppServices.h"
#include "core/Preferences.h"
#include "core/Prompt.h"
#include "core/RegularFile.h"
#include "core/StandardError.h"
#include "core/TextUtil.h"

namespace {
// "1 message", "2 messages".
QString messages(int64_t n) {
    return n == 1 ? QStringLiteral("1 message") : QStringLiteral("%1 messages").arg(n);
}
}  // namespace

DecodeLogger::DecodeLogger(const Preferences& prefs, AppServices& services, Report report, Clock nowUtc)
    : prefs_(prefs),
      services_(services),
      report_(std::move(report)),
      nowUtc_(nowUtc ? std::move(nowUtc) : Clock(&Date1904::nowUtc)) {}

DecodeLogger::~DecodeLogger() { close(); }

void DecodeLogger::fail(const Pause& pause, bool tell) {
    paused_ = pause;
    if (!tell || failureReported_) return;
    failureReported_ = true;
    if (report_) report_(pause.line);
}

void DecodeLogger::sayLoss(const QString& line) {
    writeStandardError(line);
    if (report_) report_(line);
}

bool DecodeLogger::openFile(const QString& path, bool tell) {
    // Append keeps what an existing file holds; a missing file is created.
    // Opened without blocking: a named pipe that no program reads would
    // otherwise hold the window up for good. A pipe or device stays so, and a
    // record it cannot take at once fails like one a full disk refuses.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int error = errno;
        const QString why = error == ENXIO ? QStringLiteral("no program is reading it") : regularfile::reason(error);
        const QFileInfo info(path);
        // A missing folder is named on the status line, as a rolling log's is;
        // any other failure names the file.
        const bool noFolder = error == ENOENT && !QFileInfo(info.absolutePath()).isDir();
        fail({QStringLiteral("Could not open the decode log %1: %2").arg(path, why),
              noFolder ? QStringLiteral("the folder does not exist") : why,
              noFolder ? QDir::toNativeSeparators(info.absolutePath()) : info.fileName()},
             tell);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: a record that fails to go out must not linger in a buffer and
    // slip into the file with a later one, behind the count's back. (The
    // system appends, by the descriptor's own flag: Qt's would seek, which a
    // pipe refuses.)
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        const QString why = file->errorString();
        fail({QStringLiteral("Could not open the decode log %1: %2").arg(path, why), why, QFileInfo(path).fileName()},
             tell);
        return false;
    }
    file_ = std::move(file);
    filePath_ = path;
    fileNative_ = native;
    return true;
}

QString DecodeLogger::targetFile() const {
    return logTypeRolling ? QDir(prefs_.prefsRollingLogDirectory).filePath(target_) : target_;
}

bool DecodeLogger::openTarget(const QString& target) {
    closeFile();
    QString path = target;
    if (logTypeRolling) {
        const QString directory = prefs_.prefsRollingLogDirectory;
        const QFileInfo dirInfo(directory);
        if (directory.isEmpty() || !dirInfo.isDir()) {
            fail({QStringLiteral("Could not open the rolling log folder %1: it does not exist").arg(directory),
                  QStringLiteral("the folder does not exist"), directory});
            return false;
        }
        path = QDir(dirInfo.canonicalFilePath()).filePath(target);
        const QFileInfo fileInfo(path);
        if (fileInfo.isSymLink() && !fileInfo.canonicalFilePath().isEmpty()) path = fileInfo.canonicalFilePath();
    }
    if (!openFile(path)) return false;
    openTarget_ = target;
    if (target == target_) loggingFile = path;
    return true;
}

DecodeLogger::Whereabouts DecodeLogger::whereaboutsOfOpenFile() const {
    struct stat open {};
    if (::fstat(file_->handle(), &open) != 0) return Whereabouts::AtItsPath;
    if (open.st_nlink == 0) return Whereabouts::Deleted;
    if (!S_ISREG(open.st_mode)) return Whereabouts::AtItsPath;  // a pipe or a device: its name is left alone
    struct stat there {};
    if (::stat(fileNative_.constData(), &there) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Whereabouts::MovedAway : Whereabouts::AtItsPath;
    return there.st_dev != open.st_dev || there.st_ino != open.st_ino ? Whereabouts::MovedAway
                                                                      : Whereabouts::AtItsPath;
}

void DecodeLogger::followOpenFile() {
    // Written into a file that is no longer in its folder, the records would be
    // lost when it closes, and the count would go on counting them.
    const Whereabouts where = whereaboutsOfOpenFile();
    if (where == Whereabouts::AtItsPath) return;
    const QString path = filePath_;
    // Told once: a file moved away is looked for at its path again before each
    // record until it can be opened there.
    const bool firstLook = where == Whereabouts::Deleted || !movedAwayTold_;
    if (firstLook) {
        if (report_)
            report_(where == Whereabouts::Deleted
                        ? QStringLiteral("The decode log %1 was deleted; opening it again").arg(path)
                        : QStringLiteral("The decode log %1 was moved away; opening it again at its path (until "
                                         "then records go on into the moved file)")
                              .arg(path));
        failureReported_ = false;  // a failure to open it again is told
    }
    const bool wasMovedAway = movedAwayTold_;
    std::unique_ptr<QFile> old = std::move(file_);
    if (openFile(path, firstLook)) {
        old->close();
        loggingFile = path;
        numMsgWrittenToLogFile = 0;  // a new file: the count is of what it holds
        movedAwayTold_ = false;
        failureReported_ = false;
        if (wasMovedAway && report_) report_(QStringLiteral("Records go to the decode log %1 at its path again").arg(path));
        return;
    }
    movedAwayTold_ = where == Whereabouts::MovedAway;
    if (where == Whereabouts::MovedAway) {
        file_ = std::move(old);  // nothing is lost meanwhile; the next record tries again
        paused_.reset();         // records are written, into the moved file
        return;
    }
    // Deleted and not to be made again now: records are held until it can be,
    // and the file made then holds only what comes from here.
    old->close();
    numMsgWrittenToLogFile = 0;
}

bool DecodeLogger::rollDue() const {
    const int64_t hours = prefs_.prefsRollingLogHours;
    return hours >= 1 && nowUtc_().totalSeconds() >= rollingLogCreationTime + double(hours) * 3600.0;
}

void DecodeLogger::closeFile() {
    if (file_) {
        file_->close();
        file_.reset();
    }
    openTarget_.clear();
    movedAwayTold_ = false;
}

void DecodeLogger::startAfresh() {
    letGoOfHeld();
    offLine_.reset();
    closeFile();
    failureReported_ = false;  // a failure of a start the user asked for is always told
    paused_.reset();
    notWritten_ = 0;
    notWrittenSaid_ = 0;
    boundSaid_ = false;
    heldWritten_ = 0;
}

bool DecodeLogger::_FileStartLogging_Action() {
    const QString path = services_.prompt().saveFileOfType(QStringLiteral("Select save decodes file"), QString(),
                                                      QStringLiteral("Untitled.txt"),
                                                      QStringLiteral("Text File (*.txt)"));
    if (path.isEmpty()) return true;
    // The menu offers this command only while no log is open; should one be open
    // all the same, it is closed rather than left behind.
    startAfresh();
    logTypeRolling = false;
    target_ = path;
    streamSet_ = openTarget(path);
    numMsgWrittenToLogFile = 0;
    loggingFile = path;
    // The line that the status line showed before is no longer true: this log
    // is not on, and says why.
    if (!streamSet_ && paused_)
        offLine_ = QStringLiteral("Not logging: %1 (%2)").arg(paused_->why, text::oneLine(paused_->where));
    return true;
}

bool DecodeLogger::_FileStopLogging_Action() {
    close();
    return true;
}

bool DecodeLogger::_FileStartRollingLog_Action() {
    startAfresh();
    logTypeRolling = true;
    CreateNewRollingLog();
    return true;
}

int64_t DecodeLogger::letGoOfHeld() {
    if (streamSet_) writeHeld();
    const int64_t notWritten = int64_t(held_.size()) + notWritten_;
    const int64_t lost = notWritten - notWrittenSaid_;
    if (lost > 0)
        sayLoss(QStringLiteral("Messages not written to the decode log %1, which could not be written: %2")
                    .arg(targetFile(), QString::number(lost)));
    held_.clear();
    heldBytes_ = 0;
    waited_ = 0;
    notWrittenSaid_ = notWritten_;
    return notWritten;
}

void DecodeLogger::close() {
    const bool wasOn = streamSet_;
    const int64_t notWritten = letGoOfHeld();
    // The file the log was writing to, or the one it waited for (the last file
    // opened may be another log's).
    const QString file = fileOpen() && openTarget_ == target_ ? loggingFile : targetFile();
    closeFile();
    streamSet_ = false;
    paused_.reset();
    // From the moment it stops, the status line says so, with what the log holds.
    if (wasOn) offLine_ = QStringLiteral("Logging stopped: ") + countsLine(file, notWritten);
}

QString DecodeLogger::rollingFileName(const Date1904& utc) {
    return QStringLiteral("%1-%2-%3T%4-00-00.txt")
        .arg(qlonglong(utc.year()), 4, 10, QLatin1Char('0'))
        .arg(utc.month(), 2, 10, QLatin1Char('0'))
        .arg(utc.day(), 2, 10, QLatin1Char('0'))
        .arg(utc.hour(), 2, 10, QLatin1Char('0'));
}

void DecodeLogger::CreateNewRollingLog() {
    if (prefs_.prefsRollingLogDirectory.isEmpty()) return;

    // The log is on from here, with its file or without: when the file cannot be
    // opened (at the start too), its records are held and the next message
    // tries again. The log rolls by the clock all the same, so that each record
    // held is meant for the file it would have gone to.
    closeFile();
    streamSet_ = true;

    Date1904 now = nowUtc_();
    now.setGmtOffset(0);
    const Date1904 hourStart = Date1904::fromFields(now.year(), now.month(), now.day(), now.hour(), 0, 0, 0);
    target_ = rollingFileName(hourStart);
    rollingLogCreationTime = hourStart.totalSeconds();
    numMsgWrittenToLogFile = 0;
    // Records still held for an earlier file go first.
    if (held_.empty()) openTarget(target_);
}

void DecodeLogger::CreateNewRollingLogIfNeeded() {
    if (rollDue()) CreateNewRollingLog();
}

bool DecodeLogger::writeRecord(QByteArray& bytes) {
    const qint64 before = file_->size();
    errno = 0;
    const qint64 written = file_->write(bytes);
    if (written == bytes.size()) return true;
    // The system's own reason ("No space left on device"); Qt's text can be
    // "Unknown error" once the failure has passed through its buffers.
    const int error = errno;
    const QString why = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file_->errorString();
    // A record cut off part way comes out again, so that the file holds whole
    // records only, as many as the count says. From a pipe nothing comes back:
    // the rest of the record follows what went out.
    if (written > 0 && !(before >= 0 && file_->resize(before))) bytes.remove(0, written);
    fail({QStringLiteral("Could not write to the decode log %1: %2").arg(filePath_, why), why,
          QFileInfo(filePath_).fileName()});
    return false;
}

void DecodeLogger::writeHeld() {
    // With nothing held, a paused log still looks for its file, so that the
    // status line does not go on saying it is missing once it is back.
    if (held_.empty() && paused_ && streamSet_ && !fileOpen() && !openTarget(target_)) return;
    while (!held_.empty()) {
        Held& record = held_.front();
        if (!fileOpen() || openTarget_ != record.target) {
            if (!openTarget(record.target)) break;
        }
        const qint64 size = record.bytes.size();
        if (!writeRecord(record.bytes)) {
            heldBytes_ -= size - record.bytes.size();
            break;
        }
        if (record.target == target_) ++numMsgWrittenToLogFile;
        if (waited_ > 0) {
            --waited_;
            ++heldWritten_;
        }
        heldBytes_ -= size;
        held_.pop_front();
    }
    if (!held_.empty()) {
        waited_ = int64_t(held_.size());  // all of them have met a failure now
        return;
    }
    if (!paused_ || !fileOpen()) return;
    // Everything held is written: the log is written again.
    QString line = QStringLiteral("Writing to the decode log %1 resumed").arg(filePath_);
    if (heldWritten_ > 0)
        line += heldWritten_ == 1 ? QStringLiteral("; the message held meanwhile was written")
                                  : QStringLiteral("; the %1 messages held meanwhile were written").arg(heldWritten_);
    const int64_t lost = notWritten_ - notWrittenSaid_;
    if (lost > 0) {
        line += QStringLiteral("; messages not written, more than could be held: %1").arg(lost);
        notWrittenSaid_ = notWritten_;
        sayLoss(line);
    } else if (failureReported_ && report_) {
        report_(line);
    }
    paused_.reset();
    failureReported_ = false;
    boundSaid_ = false;
    heldWritten_ = 0;
}

void DecodeLogger::WriteToLogFile(const QString& text) {
    QByteArray bytes = text.toUtf8();
    auto fits = [&] {
        return held_.empty() ||
               (int64_t(held_.size()) < heldMessagesBound_ && heldBytes_ + bytes.size() <= heldBytesBound_);
    };
    if (!fits()) writeHeld();  // room may have come back
    if (!fits()) {
        ++notWritten_;
        if (!boundSaid_) {
            boundSaid_ = true;
            sayLoss(QStringLiteral("The decode log %1 still cannot be written, and no more messages are held for it "
                                   "(%2, %3 bytes): messages decoded from now on are not written to it until it can be "
                                   "written again")
                        .arg(targetFile(), messages(int64_t(held_.size())), QString::number(heldBytes_)));
        }
        return;
    }
    // Behind others it will wait too: it keeps only the memory its bytes need
    // (a conversion leaves room for three bytes a character).
    if (!held_.empty()) bytes.squeeze();
    heldBytes_ += bytes.size();
    held_.push_back({std::move(bytes), target_});
    writeHeld();
}

void DecodeLogger::logMessage(const QString& text) {
    if (!streamSet_) return;
    if (logTypeRolling) CreateNewRollingLogIfNeeded();
    if (fileOpen() && openTarget_ == target_) followOpenFile();
    WriteToLogFile(text);
}

QString DecodeLogger::formatThousands(double value) {
    if (!std::isfinite(value)) return QString();
    const long long n = std::llround(value);
    if (n == 0) return QString();
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString DecodeLogger::countsLine(const QString& file, int64_t notWritten) const {
    const QFileInfo info(file);
    return QStringLiteral("%1 %2 messages, %3 kB")
               .arg(text::oneLine(info.fileName()), QString::number(numMsgWrittenToLogFile),
                    formatThousands(double(info.size()) / 1000.0)) +
           (notWritten > 0 ? QStringLiteral(", %1 not written").arg(notWritten) : QString());
}

std::optional<QString> DecodeLogger::statusLine() const {
    if (!streamSet_) return offLine_;
    const QString notWritten =
        notWritten_ > 0 ? QStringLiteral(", %1 not written").arg(notWritten_) : QString();
    // A file that is open but refuses records (a full disk, a file-size limit)
    // pauses the log as much as one that cannot be opened. The reason comes
    // first, so that a narrow status line still shows it.
    if (paused_) {
        const QString held = held_.empty() ? QString() : QStringLiteral(", %1 held").arg(messages(int64_t(held_.size())));
        return QStringLiteral("Logging paused: %1%2%3 (%4)")
            .arg(paused_->why, held, notWritten, text::oneLine(paused_->where));
    }
    return QStringLiteral("Logging to ") + countsLine(loggingFile, notWritten_);
}
