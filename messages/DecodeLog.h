#pragma once
// The decode log: every logged message copied into a text file while logging is
// on, either one file the user chose or rolling files named after the UTC hour
// in which each was opened.
//
// Each record is flushed as it is written, the file is closed when logging stops
// and when the logger goes (quit, main window closed), and a failure to open,
// write or roll is reported once through the report callback, with the system's
// reason; writing resumes with the next record that goes out (a line says so) or
// the next roll that succeeds. The count of records written counts whole records
// in the file: one cut off by a full disk is taken out again.
//
// A log file deleted or moved away while it is open (its folder removed, say)
// is noticed before the next record and opened again at its path. Until that
// can be done, records go on into a file that was moved, and are skipped for
// one that was deleted, each trying again; so are they while a rolling log's
// file cannot be opened (at its start too).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/Date1904.h"

class AppServices;
struct Preferences;

class DecodeLogger {
public:
    using Clock = std::function<Date1904()>;             // the current time in UTC
    using Report = std::function<void(const QString&)>;  // one line for the debug tab

    // Reads the rolling-log settings from `prefs` and asks for the plain log's
    // file through the services' prompt, as they stand at each use.
    DecodeLogger(const Preferences& prefs, AppServices& services, Report report, Clock nowUtc = &Date1904::nowUtc);
    ~DecodeLogger();
    DecodeLogger(const DecodeLogger&) = delete;
    DecodeLogger& operator=(const DecodeLogger&) = delete;

    // Menu commands. Each returns true (handled).
    bool _FileStartLogging_Action();
    bool _FileStopLogging_Action();
    bool _FileStartRollingLog_Action();

    // Opens the rolling file of the current UTC hour, closing any open log first.
    void CreateNewRollingLog();
    // Rolls to a new file once the set number of hours has passed since the
    // start of the hour in which the current file was opened.
    void CreateNewRollingLogIfNeeded();
    // Writes one record: the text's UTF-8 bytes, nothing added. A record that
    // meets a closed file is skipped.
    void WriteToLogFile(const QString& text);

    // The log for one message: rolls when due, opens the file again when it is
    // gone or could not be opened, then writes. Does nothing while no log is on.
    void logMessage(const QString& text);

    // The status line ("Logging to ...", or "Logging paused: ..." while the log
    // has no file to write to), or none while no log is on.
    std::optional<QString> statusLine() const;

    // Closes the log (quit).
    void close();

    // True from a successful start until "Stop Logging", also while the log
    // waits for a file it could not open (a rolling log's at its start or at a
    // roll, or one deleted while logging). Drives the menus.
    bool outputLoggingStreamSet() const { return streamSet_; }
    // True while a file is actually open for writing.
    bool fileOpen() const { return file_ && file_->isOpen(); }

    bool logTypeRolling = false;
    QString loggingFile;                  // path of the file last opened
    double rollingLogCreationTime = 0;    // seconds since 1904: start of the UTC hour of the rolling file
    int64_t numMsgWrittenToLogFile = 0;

    // "YYYY-MM-DDTHH-00-00.txt" of the UTC hour of `utc`.
    static QString rollingFileName(const Date1904& utc);
    // "###,###" of a number (a half rounded away from zero; empty for 0).
    static QString formatThousands(double value);

private:
    // Opens the log file at `path`; a failure is told unless `tell` is false.
    bool openFile(const QString& path, bool tell = true);
    void closeFile();
    void fail(const QString& line);
    // Where the open file is: still at its path, deleted, or moved away.
    enum class Whereabouts { AtItsPath, Deleted, MovedAway };
    Whereabouts whereaboutsOfOpenFile() const;
    // Opens the log again at its path when the open file is no longer there.
    void followOpenFile();
    // A log that is on but has no open file tries to get one.
    void openAgain();
    bool rollDue() const;

    const Preferences& prefs_;
    AppServices& services_;
    Report report_;
    Clock nowUtc_;
    std::unique_ptr<QFile> file_;
    QString filePath_;  // of the open file
    QByteArray fileNative_;  // the same, as the system takes it
    bool streamSet_ = false;
    bool failureReported_ = false;
    bool writeFailed_ = false;  // the last record failed: the next one that goes out says so
    QString reopenPath_;        // the file to open again after it was found deleted
    bool movedAwayTold_ = false;  // the open file was found moved away, and that was said
    QString pausedBecause_;     // the last failure, shown while no file is open
};
