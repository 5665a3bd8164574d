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

DecodeLogger::DecodeLogger(const Preferences& prefs, AppServices& services, Report report, Clock nowUtc)
    : prefs_(prefs),
      services_(services),
      report_(std::move(report)),
      nowUtc_(nowUtc ? std::move(nowUtc) : Clock(&Date1904::nowUtc)) {}

DecodeLogger::~DecodeLogger() { close(); }

void DecodeLogger::fail(const QString& line) {
    pausedBecause_ = line;
    if (failureReported_) return;
    failureReported_ = true;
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
        const QString line = QStringLiteral("Could not open the decode log %1: %2").arg(path, why);
        if (tell)
            fail(line);
        else
            pausedBecause_ = line;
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
        fail(QStringLiteral("Could not open the decode log %1: %2").arg(path, file->errorString()));
        return false;
    }
    file_ = std::move(file);
    filePath_ = path;
    fileNative_ = native;
    if (failureReported_) {
        // an open after a failure that was told: records reach a file again
        writeFailed_ = false;
        if (report_) report_(QStringLiteral("Writing to the decode log %1 resumed").arg(path));
    }
    failureReported_ = false;
    pausedBecause_.clear();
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
        if (wasMovedAway && report_) report_(QStringLiteral("Records go to the decode log %1 at its path again").arg(path));
        return;
    }
    movedAwayTold_ = where == Whereabouts::MovedAway;
    if (where == Whereabouts::MovedAway) {
        file_ = std::move(old);  // nothing is lost meanwhile; the next record tries again
        return;
    }
    old->close();
    reopenPath_ = path;
}

bool DecodeLogger::rollDue() const {
    const int64_t hours = prefs_.prefsRollingLogHours;
    return hours >= 1 && nowUtc_().totalSeconds() >= rollingLogCreationTime + double(hours) * 3600.0;
}

void DecodeLogger::openAgain() {
    if (logTypeRolling && (reopenPath_.isEmpty() || rollDue())) {
        CreateNewRollingLog();
        return;
    }
    if (reopenPath_.isEmpty()) return;
    if (openFile(reopenPath_)) {
        loggingFile = reopenPath_;
        numMsgWrittenToLogFile = 0;  // a new file: the count is of what it holds
        reopenPath_.clear();
    }
}

void DecodeLogger::closeFile() {
    if (file_) {
        file_->close();
        file_.reset();
    }
    movedAwayTold_ = false;
}

bool DecodeLogger::_FileStartLogging_Action() {
    const QString path = services_.prompt().saveFileOfType(QStringLiteral("Select save decodes file"), QString(),
                                                      QStringLiteral("Untitled.txt"),
                                                      QStringLiteral("Text File (*.txt)"));
    if (path.isEmpty()) return true;
    failureReported_ = false;  // a failure of a start the user asked for is always told
    // The menu offers this command only while no log is open; should one be open
    // all the same, it is closed rather than left behind.
    closeFile();
    streamSet_ = openFile(path);
    logTypeRolling = false;
    numMsgWrittenToLogFile = 0;
    loggingFile = path;
    return true;
}

bool DecodeLogger::_FileStopLogging_Action() {
    close();
    return true;
}

bool DecodeLogger::_FileStartRollingLog_Action() {
    failureReported_ = false;
    logTypeRolling = true;
    CreateNewRollingLog();
    return true;
}

void DecodeLogger::close() {
    closeFile();
    streamSet_ = false;
    reopenPath_.clear();
    pausedBecause_.clear();
}

QString DecodeLogger::rollingFileName(const Date1904& utc) {
    return QStringLiteral("%1-%2-%3T%4-00-00.txt")
        .arg(qlonglong(utc.year()), 4, 10, QLatin1Char('0'))
        .arg(utc.month(), 2, 10, QLatin1Char('0'))
        .arg(utc.day(), 2, 10, QLatin1Char('0'))
        .arg(utc.hour(), 2, 10, QLatin1Char('0'));
}

void DecodeLogger::CreateNewRollingLog() {
    const QString directory = prefs_.prefsRollingLogDirectory;
    if (directory.isEmpty()) return;

    // The log is on from here, with its file or without: when the file cannot be
    // opened (at the start too), the next message tries again.
    closeFile();
    streamSet_ = true;
    reopenPath_.clear();

    Date1904 now = nowUtc_();
    now.setGmtOffset(0);
    const Date1904 hourStart = Date1904::fromFields(now.year(), now.month(), now.day(), now.hour(), 0, 0, 0);
    const QString name = rollingFileName(hourStart);

    const QFileInfo dirInfo(directory);
    if (!dirInfo.exists() || !dirInfo.isDir()) {
        fail(QStringLiteral("Could not open the rolling log folder %1: it does not exist").arg(directory));
    } else {
        const QString resolvedDir = dirInfo.canonicalFilePath();
        QString path = QDir(resolvedDir).filePath(name);
        const QFileInfo fileInfo(path);
        if (fileInfo.isSymLink() && !fileInfo.canonicalFilePath().isEmpty()) path = fileInfo.canonicalFilePath();
        if (openFile(path)) {
            loggingFile = path;
            rollingLogCreationTime = hourStart.totalSeconds();
        }
    }
    numMsgWrittenToLogFile = 0;
}

void DecodeLogger::CreateNewRollingLogIfNeeded() {
    if (rollDue()) CreateNewRollingLog();
}

void DecodeLogger::WriteToLogFile(const QString& text) {
    if (!fileOpen()) return;  // a rolling log between a failed roll and the next one
    const QByteArray bytes = text.toUtf8();
    const qint64 before = file_->size();
    errno = 0;
    const qint64 written = file_->write(bytes);
    if (written != bytes.size()) {
        // The system's own reason ("No space left on device"); Qt's text can be
        // "Unknown error" once the failure has passed through its buffers.
        const int error = errno;
        const QString why = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file_->errorString();
        // A record cut off part way comes out again, so that the file holds
        // whole records only, as many as the count says.
        if (written > 0 && before >= 0) file_->resize(before);
        writeFailed_ = true;
        fail(QStringLiteral("Could not write to the decode log %1: %2").arg(filePath_, why));
        return;
    }
    if (writeFailed_) {
        writeFailed_ = false;
        if (report_) report_(QStringLiteral("Writing to the decode log %1 resumed").arg(filePath_));
    }
    failureReported_ = false;
    ++numMsgWrittenToLogFile;
}

void DecodeLogger::logMessage(const QString& text) {
    if (!streamSet_) return;
    if (logTypeRolling && fileOpen()) CreateNewRollingLogIfNeeded();
    if (fileOpen()) followOpenFile();
    if (!fileOpen()) openAgain();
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

std::optional<QString> DecodeLogger::statusLine() const {
    if (!streamSet_) return std::nullopt;
    // A file that is open but refuses records (a full disk, a file-size limit)
    // pauses the log as much as one that cannot be opened.
    if (!fileOpen() || writeFailed_) return QStringLiteral("Logging paused: %1").arg(pausedBecause_);
    const QFileInfo info(loggingFile);
    return QStringLiteral("Logging to %1 %2 messages, %3 kB")
        .arg(info.fileName(), QString::number(numMsgWrittenToLogFile),
             formatThousands(double(info.size()) / 1000.0));
}
