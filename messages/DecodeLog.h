#pragma once
// The decode log: every logged message copied into a text file while logging is
// on, either one file the user chose or rolling files named after the UTC hour
// in which each was opened.
//
// Each record is flushed as it is written, the file is closed when logging stops
// and when the logger goes (quit, main window closed), and a failure to open,
// write or roll is reported once through the report callback, with the system's
// reason; a line says when writing resumes. The count of records written counts
// whole records in the file: one cut off by a full disk is taken out again.
//
// Records that cannot be written (a full disk, a file-size limit, a folder
// that is gone, a pipe that takes nothing) are held in memory, in order, each
// for the file it was meant for (a rolling log rolls by the clock as if it were
// written), and written in order once the file takes them again: at the next
// message, at the next status tick, and when the log closes. At most
// kHeldMessages records or kHeldBytes bytes are held; what comes past that
// bound is counted, and the count is said in the Debug tab, on standard error
// and on the status line.
//
// A log file deleted or moved away while it is open (its folder removed, say)
// is noticed before the next record and opened again at its path. Until that
// can be done, records go on into a file that was moved, and are held for one
// that was deleted, each trying again.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <deque>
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

    // The most held while the log cannot be written: a busy station logs a few
    // thousand messages an hour, so this holds a night's traffic. 50,000
    // messages of 300 bytes take about 19 MB of memory; the byte bound keeps
    // longer ones within about 36 MB.
    static constexpr int64_t kHeldMessages = 50000;
    static constexpr int64_t kHeldBytes = 32 * 1024 * 1024;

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
    // Writes one record: the text's UTF-8 bytes, nothing added, after those
    // still held. A record that cannot be written is held.
    void WriteToLogFile(const QString& text);

    // The log for one message: rolls when due, opens the file again when it is
    // gone or could not be opened, then writes. Does nothing while no log is on.
    void logMessage(const QString& text);
    // Writes what is held, when anything is (the status tick).
    void writeHeld();

    // The status line ("Logging to ...", or "Logging paused: ..." while the log
    // cannot be written), or none while no log is on.
    std::optional<QString> statusLine() const;

    // Closes the log (quit, "Stop Logging"), after a last try at what is held;
    // what still cannot be written is said.
    void close();

    // True from a successful start until "Stop Logging", also while the log
    // waits for a file it could not open (a rolling log's at its start or at a
    // roll, or one deleted while logging). Drives the menus.
    bool outputLoggingStreamSet() const { return streamSet_; }
    // True while a file is actually open for writing.
    bool fileOpen() const { return file_ && file_->isOpen(); }
    // Records waiting for their file, and records not written because the
    // bound was reached (since logging started).
    int64_t heldCount() const { return int64_t(held_.size()); }
    int64_t notWrittenCount() const { return notWritten_; }
    // Test hook: a smaller bound.
    void setHeldBound(int64_t messages, int64_t bytes) {
        heldMessagesBound_ = messages;
        heldBytesBound_ = bytes;
    }

    bool logTypeRolling = false;
    QString loggingFile;                  // path of the file last opened
    double rollingLogCreationTime = 0;    // seconds since 1904: start of the UTC hour of the rolling file
    int64_t numMsgWrittenToLogFile = 0;

    // "YYYY-MM-DDTHH-00-00.txt" of the UTC hour of `utc`.
    static QString rollingFileName(const Date1904& utc);
    // "###,###" of a number (a half rounded away from zero; empty for 0).
    static QString formatThousands(double value);

private:
    struct Held {
        QByteArray bytes;
        QString target;  // the file it is meant for (see targetOf_)
    };
    // Why the log is paused: the Debug tab's line, and for the status line the
    // reason and the file (or folder) it concerns.
    struct Pause {
        QString line;
        QString why;
        QString where;
    };

    // Opens the log file at `path`; a failure is told unless `tell` is false.
    bool openFile(const QString& path, bool tell = true);
    // Opens the file of a target: the plain log's path, or a rolling file's
    // name in the rolling-log folder as the settings name it now.
    bool openTarget(const QString& target);
    // The file the next record is meant for, as a path for messages.
    QString targetFile() const;
    void closeFile();
    void fail(const Pause& pause, bool tell = true);
    // Writes one record to the open file; false (and told) when it did not go
    // out whole. What went out of a record that cannot be taken back stays
    // out: `bytes` is cut to what is left of it.
    bool writeRecord(QByteArray& bytes);
    // Said in the Debug tab and on standard error.
    void sayLoss(const QString& line);
    // Where the open file is: still at its path, deleted, or moved away.
    enum class Whereabouts { AtItsPath, Deleted, MovedAway };
    Whereabouts whereaboutsOfOpenFile() const;
    // Opens the log again at its path when the open file is no longer there.
    void followOpenFile();
    bool rollDue() const;
    // A new log (a start): nothing held, nothing counted.
    void startAfresh();
    // What is held and was not written is said once more and let go (a stop).
    void letGoOfHeld();

    const Preferences& prefs_;
    AppServices& services_;
    Report report_;
    Clock nowUtc_;
    std::unique_ptr<QFile> file_;
    QString filePath_;  // of the open file
    QByteArray fileNative_;  // the same, as the system takes it
    // The file the next record is meant for: the plain log's path, or the
    // rolling file's name (its folder is looked up when it is opened, so that
    // records held for a folder that was missing follow the folder the user
    // sets instead).
    QString target_;
    QString openTarget_;     // the target the open file was opened for
    bool streamSet_ = false;
    bool failureReported_ = false;
    bool movedAwayTold_ = false;  // the open file was found moved away, and that was said
    std::optional<Pause> paused_;  // set while records cannot be written
    std::deque<Held> held_;
    int64_t heldBytes_ = 0;
    int64_t waited_ = 0;       // the first records held, that have met a failure
    int64_t heldWritten_ = 0;  // of those, written since the pause began
    int64_t notWritten_ = 0;   // not held, past the bound, since logging started
    int64_t notWrittenSaid_ = 0;
    bool boundSaid_ = false;
    int64_t heldMessagesBound_ = kHeldMessages;
    int64_t heldBytesBound_ = kHeldBytes;
};
