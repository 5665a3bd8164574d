#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/InChild.h"
#include "../support/SmallFileSystem.h"
#include "Fakes.h"
#include "core/App.h"
#include "core/Prompt.h"
#include "core/SignalQuit.h"
#include "messages/DecodeLog.h"
#include "messages/MessageProcessor.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class Logs : public ::testing::Test {
protected:
    Logs() {
        a.prefs.prefsRollingLogDirectory = dir.path();
        a.prefs.prefsRollingLogHours = 1;
    }
    void at(int day, int hour, int minute, int second = 0) { now = Date1904::fromFields(2024, 5, day, hour, minute, second); }
    QString rolled(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    App a;
    QTemporaryDir dir;
    SavePrompt* scripted = [this] {
        auto prompt = std::make_unique<SavePrompt>();
        SavePrompt* p = prompt.get();
        a.services.setPrompt(std::move(prompt));
        return p;
    }();
    QString& chosen = scripted->savePath;
    Date1904 now = Date1904::fromFields(2024, 5, 1, 10, 37, 0);
    QStringList reports;
    DecodeLogger log{a.prefs, a.services, [this](const QString& l) { reports << l; }, [this] { return now; }};
};

TEST_F(Logs, PlainLogAppendsExactRecordsToExistingFile) {
    chosen = dir.filePath(QStringLiteral("decodes.txt"));
    {
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\n");
    }
    EXPECT_TRUE(log._FileStartLogging_Action());
    EXPECT_EQ(scripted->lastTitle, QStringLiteral("Select save decodes file"));
    EXPECT_EQ(scripted->lastSuggested, QStringLiteral("Untitled.txt"));
    EXPECT_EQ(scripted->lastType, QStringLiteral("Text File (*.txt)"));
    EXPECT_TRUE(log.outputLoggingStreamSet());
    EXPECT_FALSE(log.logTypeRolling);

    log.logMessage(QStringLiteral("A  H1 [x] (131.550)\rline \u00e9\r"));
    log.logMessage(QStringLiteral("no line end"));
    // Each record is on disk as soon as it is written.
    EXPECT_EQ(readAll(chosen), QByteArray("earlier\nA  H1 [x] (131.550)\rline \xc3\xa9\rno line end"));
    EXPECT_EQ(log.numMsgWrittenToLogFile, 2);
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging to decodes.txt 2 messages,  kB"));

    log._FileStopLogging_Action();
    EXPECT_FALSE(log.outputLoggingStreamSet());
    log.logMessage(QStringLiteral("after stop"));
    EXPECT_FALSE(readAll(chosen).contains("after stop"));
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging stopped: decodes.txt 2 messages,  kB"));
}

// Once logging is off the status line says so, and what the log came to, from
// the moment it stops; a start that opened nothing says why; a new start shows
// the new log.
TEST_F(Logs, StatusLineSaysWhenNoLogIsOn) {
    EXPECT_FALSE(log.statusLine()) << "before the first start the window keeps its own text";

    chosen = dir.filePath(QStringLiteral("kept.txt"));
    log._FileStartLogging_Action();
    log.logMessage(QString(1500, QLatin1Char('x')));
    log._FileStopLogging_Action();
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging stopped: kept.txt 1 messages, 2 kB"));

    // A file in a folder that is not there: the line names the folder.
    chosen = dir.filePath(QStringLiteral("missing/x.txt"));
    log._FileStartLogging_Action();
    ASSERT_FALSE(log.outputLoggingStreamSet());
    EXPECT_EQ(*log.statusLine(),
              QStringLiteral("Not logging: the folder does not exist (%1)").arg(dir.filePath(QStringLiteral("missing"))));
    // A file that cannot be made for another reason: the line names the file.
    const QString dangling = dir.filePath(QStringLiteral("dangling.txt"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere/y.txt")), dangling));
    chosen = dangling;
    log._FileStartLogging_Action();
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Not logging: No such file or directory (dangling.txt)"));

    if (QFile::exists(QStringLiteral("/dev/full"))) {
        // Stopped while its messages cannot be written: they are counted as not written.
        chosen = QStringLiteral("/dev/full");
        log._FileStartLogging_Action();
        EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging to full 0 messages,  kB"));
        log.logMessage(QStringLiteral("a"));
        log.logMessage(QStringLiteral("b"));
        log._FileStopLogging_Action();
        EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging stopped: full 0 messages,  kB, 2 not written"));
    }

    // A rolling log stopped before it could open its folder's file.
    a.prefs.prefsRollingLogDirectory = dir.filePath(QStringLiteral("gone"));
    log._FileStartRollingLog_Action();
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging paused: the folder does not exist (%1)")
                                     .arg(a.prefs.prefsRollingLogDirectory));
    log.logMessage(QStringLiteral("held"));
    log._FileStopLogging_Action();
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging stopped: 2024-05-01T10-00-00.txt 0 messages,  kB, 1 not written"));
}

TEST_F(Logs, CancelledDialogChangesNothing) {
    chosen.clear();
    log._FileStartLogging_Action();
    EXPECT_FALSE(log.outputLoggingStreamSet());
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(Logs, StatusLineCountsAndKilobytes) {
    struct Case { double value; const char* text; };
    const Case cases[] = {{0.4, ""}, {3.456, "3"}, {999.5, "1,000"}, {1234.567, "1,235"}, {1234567.0, "1,234,567"}};
    for (const Case& c : cases) EXPECT_EQ(DecodeLogger::formatThousands(c.value), QString::fromLatin1(c.text)) << c.value;

    chosen = dir.filePath(QStringLiteral("s.txt"));
    log._FileStartLogging_Action();
    for (int i = 0; i < 12; ++i) log.logMessage(QString(288, QLatin1Char('x')));  // 3,456 bytes
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging to s.txt 12 messages, 3 kB"));
    // A name holding a line end keeps the status on one line.
    log._FileStopLogging_Action();
    chosen = dir.filePath(QStringLiteral("two\nlines.txt"));
    log._FileStartLogging_Action();
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging to two\\nlines.txt 0 messages,  kB"));

    FakeDisplay display;
    FakeState state;
    FakeAircraft aircraft;
    a.prefs.prefsAutoScrollMessagesWindows = true;
    MessageProcessor p(a.prefs, a.stats, a.services, a.KioskWindowIsOpen, display, state, aircraft);
    p.Timer2_Action();
    EXPECT_EQ(display.scrolls, (std::vector<QString>{"debug"}));
    EXPECT_EQ(display.loggingStatus, QStringLiteral("-"));  // its own log is not open
}

TEST_F(Logs, RollingNamesAndRollTimes) {
    at(1, 10, 37);
    log._FileStartRollingLog_Action();
    EXPECT_TRUE(log.logTypeRolling);
    EXPECT_EQ(log.loggingFile, rolled("2024-05-01T10-00-00.txt"));
    EXPECT_EQ(log.rollingLogCreationTime, Date1904::fromFields(2024, 5, 1, 10, 0, 0).totalSeconds());

    log.logMessage(QStringLiteral("a"));
    at(1, 10, 59, 59);
    log.logMessage(QStringLiteral("b"));
    at(1, 11, 0, 0);
    log.logMessage(QStringLiteral("c"));
    EXPECT_EQ(log.numMsgWrittenToLogFile, 1);  // counted from the new file's opening
    at(1, 13, 20);
    log.logMessage(QStringLiteral("d"));
    EXPECT_EQ(files(), (QStringList{"2024-05-01T10-00-00.txt", "2024-05-01T11-00-00.txt", "2024-05-01T13-00-00.txt"}));
    EXPECT_EQ(readAll(rolled("2024-05-01T10-00-00.txt")), QByteArray("ab"));
    EXPECT_EQ(readAll(rolled("2024-05-01T13-00-00.txt")), QByteArray("d"));

    // Started again within the same hour: appended to that hour's file.
    log._FileStopLogging_Action();
    at(1, 13, 50);
    log._FileStartRollingLog_Action();
    log.logMessage(QStringLiteral("e"));
    EXPECT_EQ(readAll(rolled("2024-05-01T13-00-00.txt")), QByteArray("de"));
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(Logs, RollPeriodTable) {
    struct Case { int64_t hours; int day, hour, minute; bool rolls; };
    const Case cases[] = {
        {3, 1, 12, 59, false}, {3, 1, 13, 0, true}, {0, 9, 3, 0, false}, {-2, 9, 3, 0, false}, {1, 1, 11, 0, true},
    };
    for (const Case& c : cases) {
        log._FileStopLogging_Action();
        for (const QString& f : files()) QFile::remove(dir.filePath(f));
        a.prefs.prefsRollingLogHours = c.hours;
        at(1, 10, 37);
        log._FileStartRollingLog_Action();
        log.logMessage(QStringLiteral("x"));
        log.logMessage(QStringLiteral("y"));  // never a roll per message
        at(c.day, c.hour, c.minute);
        log.logMessage(QStringLiteral("z"));
        EXPECT_EQ(files().size(), c.rolls ? 2 : 1) << c.hours << " h at " << c.day << " " << c.hour << ":" << c.minute;
    }
}

TEST_F(Logs, NameUsesTheUtcHour) {
    // 00:30 in a zone one hour ahead of UTC is 23:30 UTC of the day before.
    now = Date1904::fromFields(2024, 3, 10, 0, 30, 0, 1.0);
    EXPECT_EQ(DecodeLogger::rollingFileName(Date1904::fromFields(2024, 3, 9, 23, 30, 0)), QStringLiteral("2024-03-09T23-00-00.txt"));
    log._FileStartRollingLog_Action();
    EXPECT_EQ(files(), QStringList{QStringLiteral("2024-03-09T23-00-00.txt")});
}

TEST_F(Logs, FailedRollReportedOnceAndWritingResumes) {
    at(1, 10, 0);
    log._FileStartRollingLog_Action();
    log.logMessage(QStringLiteral("1"));

    const QString good = a.prefs.prefsRollingLogDirectory;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    a.prefs.prefsRollingLogDirectory = missing;
    at(1, 11, 5);
    log.logMessage(QStringLiteral("2"));  // the roll fails: held
    log.logMessage(QStringLiteral("3"));  // tries again, fails again, not reported again
    EXPECT_EQ(reports, QStringList{QStringLiteral("Could not open the rolling log folder %1: it does not exist").arg(missing)});
    EXPECT_TRUE(log.outputLoggingStreamSet());  // still logging, waiting for a file
    EXPECT_FALSE(log.fileOpen());
    EXPECT_EQ(*log.statusLine(),
              QStringLiteral("Logging paused: the folder does not exist, 2 messages held (%1)").arg(missing));

    // The folder set again: what was held goes to the hour's file there, first.
    a.prefs.prefsRollingLogDirectory = good;
    log.logMessage(QStringLiteral("4"));
    EXPECT_EQ(readAll(rolled("2024-05-01T10-00-00.txt")), QByteArray("1"));
    EXPECT_EQ(readAll(rolled("2024-05-01T11-00-00.txt")), QByteArray("234"));
    EXPECT_EQ(log.numMsgWrittenToLogFile, 3);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1], QStringLiteral("Writing to the decode log %1 resumed; the 2 messages held meanwhile were written")
                              .arg(rolled("2024-05-01T11-00-00.txt")));

    // A later failure is reported again.
    a.prefs.prefsRollingLogDirectory = dir.filePath(QStringLiteral("missing"));
    at(1, 12, 0);
    log.logMessage(QStringLiteral("5"));
    EXPECT_EQ(reports.size(), 3);
}

TEST_F(Logs, StartFailures) {
    a.prefs.prefsRollingLogDirectory.clear();  // no directory: nothing happens
    log._FileStartRollingLog_Action();
    EXPECT_FALSE(log.outputLoggingStreamSet());
    EXPECT_TRUE(reports.isEmpty());

    chosen = dir.filePath(QStringLiteral("missing/x.txt"));
    log._FileStartLogging_Action();
    EXPECT_FALSE(log.outputLoggingStreamSet());
    EXPECT_EQ(log.loggingFile, chosen);
    EXPECT_EQ(reports.size(), 1);  // a failed start the user asked for is told
}

// A rolling log whose file cannot be opened at its start (from the menu or at
// launch) waits for it: its messages are held, every message tries again, and
// once the file opens what was held goes in first and a line says so.
TEST_F(Logs, RollingLogThatCannotOpenAtItsStartIsTriedAgain) {
    struct Case {
        const char* what;
        void (*block)(const QString& folder);
        void (*unblock)(const QString& folder);
        const char* failure;  // %1 the folder, %2 the hour's file
        const char* status;   // after "Logging paused: "
    };
    const Case cases[] = {
        {"its folder is missing", [](const QString& folder) { QDir(folder).removeRecursively(); },
         [](const QString& folder) { QDir().mkpath(folder); },
         "Could not open the rolling log folder %1: it does not exist", "the folder does not exist (%1)"},
        {"its file's name is taken by a folder",
         [](const QString& folder) { QDir(folder).mkpath(QStringLiteral("2024-05-01T10-00-00.txt")); },
         [](const QString& folder) { QDir(folder).rmdir(QStringLiteral("2024-05-01T10-00-00.txt")); },
         "Could not open the decode log %2: Is a directory", "Is a directory (2024-05-01T10-00-00.txt)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        const QString folder = dir.filePath(QStringLiteral("logs%1").arg(++n));
        QDir().mkpath(folder);
        a.prefs.prefsRollingLogDirectory = folder;
        const QString hourFile = QDir(folder).filePath(QStringLiteral("2024-05-01T10-00-00.txt"));
        c.block(folder);
        at(1, 10, 37);
        DecodeLogger launched{a.prefs, a.services, [this](const QString& l) { reports << l; }, [this] { return now; }};
        launched.logTypeRolling = true;  // as the main window's opening starts it
        launched.CreateNewRollingLog();
        EXPECT_TRUE(launched.outputLoggingStreamSet());
        EXPECT_FALSE(launched.fileOpen());
        const QString failure =
            QString::fromLatin1(c.failure).replace(QStringLiteral("%1"), folder).replace(QStringLiteral("%2"), hourFile);
        const QString status = QString::fromLatin1(c.status).replace(QStringLiteral("%1"), folder);
        EXPECT_EQ(*launched.statusLine(), "Logging paused: " + status);
        for (int i = 0; i < 3; ++i) launched.logMessage(QStringLiteral("held%1").arg(i));
        EXPECT_EQ(reports, QStringList{failure});  // told once
        EXPECT_EQ(launched.numMsgWrittenToLogFile, 0);
        EXPECT_EQ(launched.heldCount(), 3);

        c.unblock(folder);
        launched.logMessage(QStringLiteral("first"));
        launched.logMessage(QStringLiteral("second"));
        EXPECT_EQ(readAll(hourFile), QByteArray("held0held1held2firstsecond"));
        EXPECT_EQ(launched.numMsgWrittenToLogFile, 5);
        EXPECT_EQ(*launched.statusLine(), QStringLiteral("Logging to 2024-05-01T10-00-00.txt 5 messages,  kB"));
        EXPECT_EQ(reports, (QStringList{failure, QStringLiteral("Writing to the decode log %1 resumed; the 3 messages "
                                                                "held meanwhile were written")
                                                     .arg(hourFile)}));
    }
}

// A rolling log waiting for its folder, with no message to write, resumes at
// the next status tick once the folder is there.
TEST_F(Logs, AStatusTickResumesALogWhoseFolderCameBack) {
    const QString folder = dir.filePath(QStringLiteral("later"));
    a.prefs.prefsRollingLogDirectory = folder;
    at(1, 10, 37);
    log._FileStartRollingLog_Action();
    log.writeHeld();
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging paused: the folder does not exist (%1)").arg(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    log.writeHeld();
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging to 2024-05-01T10-00-00.txt 0 messages,  kB"));
    EXPECT_EQ(reports, (QStringList{QStringLiteral("Could not open the rolling log folder %1: it does not exist").arg(folder),
                                    QStringLiteral("Writing to the decode log %1/2024-05-01T10-00-00.txt resumed").arg(folder)}));
}

// A log file deleted or moved away while it is open is opened again at its
// path before the next record. While that cannot be done, records are held
// for a deleted file (each tries again) and go on into a moved one; the count
// is always of what the file at the log's path holds.
TEST_F(Logs, LogFileGoneWhileLoggingIsOpenedAgain) {
    enum Until { AtOnce, FolderBackForDeleted, FolderBackForMoved };
    struct Case {
        const char* what;
        bool rolling;
        QString (*remove)(const QString& file);  // where the old file went, if anywhere
        Until until;
    };
    static const auto folderOfFile = [](const QString& f) { return QFileInfo(f).absolutePath(); };
    const Case cases[] = {
        {"plain log deleted", false, [](const QString& f) { QFile::remove(f); return QString(); }, AtOnce},
        {"plain log moved away", false,
         [](const QString& f) {
             QFile::rename(f, f + ".old");
             return f + ".old";
         },
         AtOnce},
        {"rolling log's folder deleted and made again", true,
         [](const QString& f) {
             QDir(folderOfFile(f)).removeRecursively();
             QDir().mkpath(folderOfFile(f));
             return QString();
         },
         AtOnce},
        {"rolling log's folder deleted", true,
         [](const QString& f) {
             QDir(folderOfFile(f)).removeRecursively();
             return QString();
         },
         FolderBackForDeleted},
        {"plain log's folder deleted", false,
         [](const QString& f) {
             QDir(folderOfFile(f)).removeRecursively();
             return QString();
         },
         FolderBackForDeleted},
        {"plain log's folder moved away", false,
         [](const QString& f) {
             QDir().rename(folderOfFile(f), folderOfFile(f) + ".old");
             return folderOfFile(f) + ".old/" + QFileInfo(f).fileName();
         },
         FolderBackForMoved},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log._FileStopLogging_Action();
        reports.clear();
        const QString folder = dir.filePath(QStringLiteral("gone%1").arg(++n));
        QDir().mkpath(folder);
        at(1, 10, 37);
        if (c.rolling) {
            a.prefs.prefsRollingLogDirectory = folder;
            log._FileStartRollingLog_Action();
        } else {
            chosen = QDir(folder).filePath(QStringLiteral("decodes.txt"));
            log._FileStartLogging_Action();
        }
        const QString file = log.loggingFile;
        ASSERT_TRUE(log.fileOpen());
        log.logMessage(QStringLiteral("before"));

        const QString moved = c.remove(file);
        const bool wasMoved = !moved.isEmpty();
        log.logMessage(QStringLiteral("next"));
        QStringList said{
            wasMoved ? QStringLiteral("The decode log %1 was moved away; opening it again at its path (until then "
                                      "records go on into the moved file)")
                           .arg(file)
                     : QStringLiteral("The decode log %1 was deleted; opening it again").arg(file)};
        QByteArray atPath = "next after";
        if (c.until != AtOnce) {
            const QString failure = QStringLiteral("Could not open the decode log %1: No such file or directory").arg(file);
            said << failure;
            EXPECT_EQ(reports, said);
            if (c.until == FolderBackForDeleted) {
                // held, and the reason shown first
                EXPECT_EQ(*log.statusLine(),
                          c.rolling ? QStringLiteral("Logging paused: the folder does not exist, 1 message "
                                                     "held (%1)")
                                          .arg(folder)
                                    : QStringLiteral("Logging paused: the folder does not exist, 1 message "
                                                     "held (%1)")
                                          .arg(folder));
            }
            log.logMessage(QStringLiteral("meanwhile"));
            EXPECT_EQ(reports, said);  // told once
            QDir().mkpath(folder);
            said << (c.until == FolderBackForDeleted
                         ? QStringLiteral("Writing to the decode log %1 resumed; the 2 messages held meanwhile were "
                                          "written")
                               .arg(file)
                         : QStringLiteral("Records go to the decode log %1 at its path again").arg(file));
            atPath = c.until == FolderBackForDeleted ? "nextmeanwhile after" : " after";
        }
        log.logMessage(QStringLiteral(" after"));
        EXPECT_EQ(reports, said);
        EXPECT_EQ(readAll(file), atPath);
        EXPECT_EQ(log.loggingFile, file);
        EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging to %1 %2 messages,  kB")
                                         .arg(QFileInfo(file).fileName())
                                         .arg(c.until == AtOnce ? 2 : c.until == FolderBackForDeleted ? 3 : 1));
        if (wasMoved) {
            // nothing went missing: what could not go to the log's path is in the moved file
            EXPECT_EQ(readAll(moved), c.until == AtOnce ? QByteArray("before") : QByteArray("beforenextmeanwhile"));
        }
    }
}

TEST_F(Logs, WriteFailureReportedOnce) {
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    chosen = QStringLiteral("/dev/full");
    log._FileStartLogging_Action();
    ASSERT_TRUE(log.fileOpen());
    log.logMessage(QStringLiteral("lost"));
    log.logMessage(QStringLiteral("lost again"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], QStringLiteral("Could not write to the decode log /dev/full: No space left on device"));
    EXPECT_EQ(log.numMsgWrittenToLogFile, 0);
}

// The file-size limit stands in for a disk that fills up part way through a
// record and is freed later: the same short write, then the same failure.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of the process
    }
    ~FileSizeLimit() {
        lift();
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool limitTo(rlim_t bytes) {
        rlimit r = old_;
        r.rlim_cur = bytes;
        return ::setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    void lift() { ::setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

TEST_F(Logs, RecordCutOffByAFullDiskIsNotCountedAndWritingResumes) {
    chosen = dir.filePath(QStringLiteral("decodes.txt"));
    log._FileStartLogging_Action();
    ASSERT_TRUE(log.fileOpen());
    log.logMessage(QStringLiteral("first\n"));
    FileSizeLimit limit;
    ASSERT_TRUE(limit.limitTo(10));  // room for 4 more bytes
    log.logMessage(QStringLiteral("second record\n"));
    log.logMessage(QStringLiteral("third record\n"));
    EXPECT_EQ(log.numMsgWrittenToLogFile, 1);
    EXPECT_EQ(readAll(chosen), QByteArray("first\n")) << "no piece of a failed record stays";
    limit.lift();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], QStringLiteral("Could not write to the decode log %1: File too large").arg(chosen));
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging paused: File too large, 2 messages held (decodes.txt)"));

    // The held records go first, whole and in order.
    log.logMessage(QStringLiteral("fourth\n"));
    log.logMessage(QStringLiteral("fifth\n"));
    EXPECT_EQ(readAll(chosen), QByteArray("first\nsecond record\nthird record\nfourth\nfifth\n"));
    EXPECT_EQ(log.numMsgWrittenToLogFile, 5);
    EXPECT_EQ(reports, (QStringList{reports[0], QStringLiteral("Writing to the decode log %1 resumed; the 2 messages "
                                                               "held meanwhile were written")
                                                    .arg(chosen)}));
    EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging to decodes.txt 5 messages,  kB"));
}

// Under a file-size limit, with the signals set as the program sets them, a
// log that reaches the limit pauses and says so, the process goes on, and a
// log that can be written again resumes. Run in a child: the limit and the
// signal stay there.
TEST_F(Logs, AFileSizeLimitPausesTheLogAndNothingElse) {
    const std::string found = inChild([this]() -> std::string {
        SignalQuit::ignoreWriteSignals();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 10;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no file-size limit";
        const QString full = dir.filePath(QStringLiteral("full.txt"));
        chosen = full;
        log._FileStartLogging_Action();
        log.logMessage(QStringLiteral("first\n"));
        log.logMessage(QStringLiteral("second record\n"));
        std::string wrong;
        const QString said = QStringLiteral("Could not write to the decode log %1: File too large").arg(full);
        if (reports != QStringList{said}) wrong += "reports: " + reports.join(" | ").toStdString() + "; ";
        if (log.statusLine() != QStringLiteral("Logging paused: File too large, 1 message held (full.txt)"))
            wrong += "status: " + log.statusLine().value_or("none").toStdString() + "; ";
        if (readAll(full) != "first\n") wrong += "file: " + readAll(full).toStdString() + "; ";
        // Another log, with room in it: writing resumes there, and what the
        // first could not take is said.
        const QString next = dir.filePath(QStringLiteral("next.txt"));
        chosen = next;
        log._FileStartLogging_Action();
        log.logMessage(QStringLiteral("third\n"));
        if (readAll(next) != "third\n") wrong += "next file: " + readAll(next).toStdString() + "; ";
        if (reports.size() != 2 ||
            reports[1] != QStringLiteral("Messages not written to the decode log %1, which could not be written: 1").arg(full))
            wrong += "reports after: " + reports.join(" | ").toStdString() + "; ";
        if (log.statusLine() != QStringLiteral("Logging to next.txt 1 messages,  kB"))
            wrong += "status after: " + log.statusLine().value_or("none").toStdString();
        return wrong;
    });
    EXPECT_EQ(found, "");
}

// Messages decoded while the log cannot be written are held and reach the
// file each was meant for, in order, once there is room again: a rolling log
// on a file system that fills up, with a roll while it is full, and a log under
// a file-size limit. Each case runs in a child: the mount and the limit stay there.
TEST_F(Logs, MessagesDecodedWhileTheLogCannotBeWrittenReachItOnceItCan) {
    struct Case {
        const char* what;
        bool fullDisk;      // else a 16 KiB file-size limit from the start
        int count, spoilAt, rollAt;  // messages; the first one that meets the spoilt disk; the first of hour 11
        const char* reason;
    };
    const Case cases[] = {
        {"a full disk, rolled while full", true, 60, 20, 30, "No space left on device"},
        {"a file-size limit", false, 180, 0, 180, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QStringLiteral("small%1").arg(c.count));
        QDir().mkpath(folder);
        const std::string found = inChild([&]() -> std::string {
            SignalQuit::ignoreWriteSignals();
            if (c.fullDisk) {
                const std::string mounted = mountSmallFileSystem(folder);
                if (!mounted.empty()) return mounted;
            }
            rlimit old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            if (!c.fullDisk) {
                rlimit limit = old;
                limit.rlim_cur = 16 * 1024;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "skip: no file-size limit";
            }
            a.prefs.prefsRollingLogDirectory = folder;
            at(1, 10, 50);
            log._FileStartRollingLog_Action();
            // 600 bytes a record: a full page holds no room for another.
            auto record = [](int i) { return QStringLiteral("message %1 ").arg(i, 3, 10, QLatin1Char('0')).leftJustified(599, u'x') + u'\r'; };
            QByteArray hour10, hour11;
            for (int i = 0; i < c.count; ++i) {
                if (c.fullDisk && i == c.spoilAt) fillFileSystem(folder);
                if (i == c.rollAt) at(1, 11, 5);
                log.logMessage(record(i));
                (i < c.rollAt ? hour10 : hour11) += record(i).toUtf8();
            }
            std::string wrong;
            const int64_t held = log.heldCount();
            if (held < (c.fullDisk ? c.count - c.spoilAt : c.count / 2))
                wrong += "held only " + std::to_string(held) + "; ";
            const QString file10 = QDir(folder).filePath(QStringLiteral("2024-05-01T10-00-00.txt"));
            const QString said = QStringLiteral("Could not write to the decode log %1: %2").arg(file10, QLatin1String(c.reason));
            if (reports != QStringList{said}) wrong += "reports: " + reports.join(" | ").toStdString() + "; ";
            const QString paused = QStringLiteral("Logging paused: %1, %2 messages held (2024-05-01T10-00-00.txt)")
                                       .arg(QLatin1String(c.reason))
                                       .arg(held);
            if (log.statusLine() != paused) wrong += "status: " + log.statusLine().value_or("none").toStdString() + "; ";

            // Room again: the next status tick writes what was held.
            if (c.fullDisk) QFile::remove(folder + "/filler");
            else ::setrlimit(RLIMIT_FSIZE, &old);
            log.writeHeld();
            if (readAll(file10) != hour10) wrong += "hour 10 holds " + std::to_string(readAll(file10).size()) + " bytes; ";
            const QString file11 = QDir(folder).filePath(QStringLiteral("2024-05-01T11-00-00.txt"));
            if (!hour11.isEmpty() && readAll(file11) != hour11)
                wrong += "hour 11 holds " + std::to_string(readAll(file11).size()) + " bytes; ";
            const QString resumed = QStringLiteral("Writing to the decode log %1 resumed; the %2 messages held meanwhile were written")
                                        .arg(hour11.isEmpty() ? file10 : file11)
                                        .arg(held);
            if (reports.value(1) != resumed) wrong += "reports after: " + reports.join(" | ").toStdString() + "; ";
            if (log.heldCount() != 0) wrong += "still held: " + std::to_string(log.heldCount());
            return wrong;
        });
        if (found.rfind("skip:", 0) == 0) {
            std::printf("%s: %s\n", c.what, found.c_str());
            continue;
        }
        EXPECT_EQ(found, "");
    }
}

// Standard error caught in a pipe, which a file-size limit does not touch.
class StandardErrorPipe {
public:
    StandardErrorPipe() {
        std::fflush(stderr);
        if (::pipe(ends_) != 0) return;
        saved_ = ::dup(2);
        ::dup2(ends_[1], 2);
    }
    ~StandardErrorPipe() { take(); }
    std::string take() {
        if (saved_ < 0) return {};
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
        ::close(ends_[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
        ::close(ends_[0]);
        return text;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
};

// Past the bound of what is held (in messages or in bytes), messages are not
// written but counted, and the count is said in the Debug tab, on standard
// error and on the status line; what was held still goes in first.
TEST_F(Logs, PastTheBoundWhatIsNotWrittenIsCountedAndSaid) {
    struct Case {
        const char* what;
        int64_t messages, bytes;
    };
    const Case cases[] = {{"five messages", 5, 1 << 20}, {"35 bytes", 1000, 35}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log._FileStopLogging_Action();
        reports.clear();
        log.setHeldBound(c.messages, c.bytes);
        chosen = dir.filePath(QStringLiteral("bound%1.txt").arg(++n));
        const QString name = QFileInfo(chosen).fileName();
        log._FileStartLogging_Action();
        log.logMessage(QStringLiteral("first\n"));
        FileSizeLimit limit;
        ASSERT_TRUE(limit.limitTo(6));  // no room after "first\n"
        StandardErrorPipe errWhileFull;
        for (int i = 0; i < 12; ++i) log.logMessage(QStringLiteral("rec %1\n").arg(i, 2, 10, QLatin1Char('0')));  // 7 bytes
        EXPECT_EQ(log.heldCount(), 5);
        EXPECT_EQ(log.notWrittenCount(), 7);
        const QString bound = QStringLiteral("The decode log %1 still cannot be written, and no more messages are held "
                                             "for it (5 messages, 35 bytes): messages decoded from now on are not "
                                             "written to it until it can be written again")
                                  .arg(chosen);
        ASSERT_EQ(reports.size(), 2);
        EXPECT_EQ(reports[1], bound);
        EXPECT_EQ(errWhileFull.take(), bound.toStdString() + "\n");
        EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging paused: File too large, 5 messages held, 7 not written (%1)").arg(name));

        limit.lift();
        StandardErrorPipe errAfter;
        log.logMessage(QStringLiteral("last\n"));
        EXPECT_EQ(readAll(chosen), QByteArray("first\nrec 00\nrec 01\nrec 02\nrec 03\nrec 04\nlast\n"));
        const QString resumed = QStringLiteral("Writing to the decode log %1 resumed; the 5 messages held meanwhile were "
                                               "written; messages not written, more than could be held: 7")
                                    .arg(chosen);
        ASSERT_EQ(reports.size(), 3);
        EXPECT_EQ(reports[2], resumed);
        EXPECT_EQ(errAfter.take(), resumed.toStdString() + "\n");
        EXPECT_EQ(*log.statusLine(), QStringLiteral("Logging to %1 7 messages,  kB, 7 not written").arg(name));
    }
}

TEST_F(Logs, ClosedWhenTheLoggerGoes) {
    const QString path = dir.filePath(QStringLiteral("end.txt"));
    chosen = path;
    {
        DecodeLogger other(a.prefs, a.services, {}, [this] { return now; });
        other._FileStartLogging_Action();
        other.logMessage(QStringLiteral("last words"));
    }
    EXPECT_EQ(readAll(path), QByteArray("last words"));
}

// A named pipe as the log: refused at once while no program reads it (the
// window is not held up), fed while one does, and a reader that leaves is a
// write failure like any other.
TEST_F(Logs, NamedPipeNeverHoldsTheWindowUp) {
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    chosen = fifo;
    log._FileStartLogging_Action();
    EXPECT_FALSE(log.outputLoggingStreamSet());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], QStringLiteral("Could not open the decode log %1: no program is reading it").arg(fifo));

    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    log._FileStartLogging_Action();
    ASSERT_TRUE(log.fileOpen()) << reports.join(" | ").toStdString();
    log.logMessage(QStringLiteral("one\r"));
    log.logMessage(QStringLiteral("two\r"));
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 8);
    EXPECT_EQ(QByteArray(got, 8), QByteArray("one\rtwo\r"));
    EXPECT_EQ(log.numMsgWrittenToLogFile, 2);

    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);  // as the program sets it
    ::close(reader);
    log.logMessage(QStringLiteral("nobody listens"));
    EXPECT_EQ(log.numMsgWrittenToLogFile, 2);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1], QStringLiteral("Could not write to the decode log %1: Broken pipe").arg(fifo));
    EXPECT_EQ(log.heldCount(), 1);
    log._FileStopLogging_Action();  // tries once more, and says what was not written
    std::signal(SIGPIPE, oldPipe);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[2], QStringLiteral("Messages not written to the decode log %1, which could not be written: 1").arg(fifo));
}

}  // namespace
