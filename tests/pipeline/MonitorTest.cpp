#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <cstdio>

#include "PipelineFakes.h"
#include "core/RegularFile.h"
#include "pipeline/PrivateNames.h"
#include "pipeline/RunJournal.h"
#include "../support/OtherUser.h"
#include "../support/TestFifo.h"

#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void append(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
}

struct Monitor : PipelineFixture {
    QString watched;
    void SetUp() override {
        PipelineFixture::SetUp();
        watched = dir.filePath("watch");
        QDir().mkpath(watched);
        app().prefs.prefsIqMonitorDirectory = watched;
        app().prefs.prefsFileWaitTime = 3;
    }
    QString put(const QString& name, qint64 bytes, bool isRecording = true) {
        const QString path = QDir(watched).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(bytes, 'x'));
        f.close();
        if (isRecording) reader.headers[path] = goodHeader();
        return path;
    }
    // A fresh watched folder and driver, for one case of a table.
    void freshFolder(int n) {
        watched = dir.filePath(QStringLiteral("watch-%1").arg(n));
        QDir().mkpath(watched);
        app().prefs.prefsIqMonitorDirectory = watched;
        view.debug.clear();
        driver = std::make_unique<ProcessingDriver>(app().prefs, app().stats, app().services, app().wavType, view, sink);
        driver->setRecordingReader([this](const QString& p, bool q) { return reader(p, q); });
    }
    // Ticks once and returns the labels that tick's look set.
    QStringList tick() {
        const qsizetype before = view.monitorLabels.size();
        monitorLook(*driver);
        return view.monitorLabels.mid(before);
    }
    // Switches monitoring off; what the monitor's worker names comes back (on a
    // slow machine, after the switch-off's own wait).
    void switchOff() {
        EXPECT_FALSE(driver->StartMonitoring());
        EXPECT_TRUE(QTest::qWaitFor([&] { return driver->monitor.idle(); }, 30000));
        QCoreApplication::processEvents();
    }
    // Ticks until `done` holds, at most `limit` times; the ticks it took.
    int tickUntil(const std::function<bool()>& done, int limit = 400) {
        int ticks = 0;
        while (!done() && ticks < limit) {
            tick();
            ++ticks;
        }
        return ticks;
    }
    QString native(const QString& name) const { return QDir::toNativeSeparators(QDir(watched).filePath(name)); }
    // Until everything the monitor and the journal have to do is done: said,
    // handed back and written.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver->monitor.idle(); }, 30000));
        QCoreApplication::processEvents();
    }
    // A new run, keeping its journal at `list`: what the last one left there is said.
    void restart(const QString& list) {
        driver = std::make_unique<ProcessingDriver>(app().prefs, app().stats, app().services, app().wavType, view, sink);
        driver->setRecordingReader([this](const QString& p, bool q) { return reader(p, q); });
        driver->setClock([this] { return now; });
        driver->monitor.keepJournal(list);
        settle();
    }
};

TEST_F(Monitor, FileIsQueuedOnceAfterItStopsGrowing) {
    put("old.wav", 10);
    ASSERT_TRUE(driver->StartMonitoring());
    const QString where = "Checking for new I/Q files in " + QDir::toNativeSeparators(watched);
    EXPECT_EQ(tick(), QStringList{where});

    const QString path = put("new.wav", 1000);
    EXPECT_EQ(tick(), (QStringList{where, "Found new file: new.wav"}));
    put("new.wav", 3 * 1024 * 1024);  // still being written
    EXPECT_EQ(tick(), QStringList{"Watching new file: new.wav 3 MB"});
    EXPECT_EQ(tick(), QStringList{"Verifying new file is finished: new.wav 0 seconds"});
    put("new.wav", 1024 * 1024);  // grows again: the count starts over
    EXPECT_EQ(tick(), QStringList{"Watching new file: new.wav 4 MB"});
    EXPECT_EQ(tick(), QStringList{"Verifying new file is finished: new.wav 0 seconds"});
    EXPECT_EQ(tick(), QStringList{"Verifying new file is finished: new.wav 1 seconds"});
    EXPECT_EQ(tick(), QStringList{"Verifying new file is finished: new.wav 2 seconds"});
    EXPECT_EQ(tick(), QStringList{"Verifying new file is finished: new.wav 3 seconds"});
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_EQ(tick(), (QStringList{"Checking if open", "Ready to process new file: new.wav"}));
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_EQ(driver->queue.iqFilesToOpen[0], path);
    EXPECT_TRUE(driver->monitor.waitingRows().isEmpty());
    // the queue window follows the file from its arrival to the queue
    EXPECT_GT(view.queueRefreshes, 0);
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(driver->queue.size(), 1u);  // exactly once
    EXPECT_TRUE(view.debug.isEmpty());
    EXPECT_TRUE(prompt->messages.isEmpty());
}

TEST_F(Monitor, NamesTakenInOrderAndNeverAgain) {
    put("old.wav", 10);
    ASSERT_TRUE(driver->StartMonitoring());
    put("b.wav", 10);
    put("a.wav", 10);
    put("OLD.WAV", 10);  // known under another case
    EXPECT_EQ(tick().mid(1), (QStringList{"Found new file: a.wav", "Found new file: b.wav"}));
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_TRUE(driver->queue.empty());
    tick();  // both ready at the same look: queued in name order
    ASSERT_EQ(driver->queue.size(), 2u);
    EXPECT_TRUE(driver->queue.iqFilesToOpen[0].endsWith("a.wav"));
    EXPECT_TRUE(driver->queue.iqFilesToOpen[1].endsWith("b.wav"));
    // processed, deleted and replaced under the same name: not taken again
    QFile::remove(QDir(watched).filePath("a.wav"));
    put("a.wav", 10);
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_EQ(driver->queue.size(), 2u);
}

// A name once known is never taken again, but each new file under it (another
// file, or new content in the one known) is told of, once it has stayed as it is
// for the file-watch delay; the file known says nothing.
TEST_F(Monitor, EachNewFileUnderAKnownNameIsToldOf) {
    const QString newFile = " is a new file under a name already seen since monitoring was switched on; it is not "
                            "queued again (give it another name to have it queued).";
    const QString newContent = " has new content under a name already seen since monitoring was switched on; it is "
                               "not queued again (give it another name to have it queued).";
    struct Case {
        const char* what;
        void (*arrive)(Monitor& m);  // under the name "a.wav", known from the switch-on
        const char* name;            // the name told of; empty: nothing told
        bool content;                // told as new content in the same file
    };
    const Case cases[] = {
        {"untouched", [](Monitor&) {}, "", false},
        {"deleted, then copied in again",
         [](Monitor& m) {
             QFile::remove(QDir(m.watched).filePath("a.wav"));
             m.tick();  // the folder is looked at while the name is missing
             m.put("a.wav", 10);
         },
         "a.wav", false},
        {"another moved over it",
         [](Monitor& m) {
             m.put("other", 10, false);
             ASSERT_EQ(::rename(QFile::encodeName(QDir(m.watched).filePath("other")).constData(),
                                QFile::encodeName(QDir(m.watched).filePath("a.wav")).constData()),
                       0);
         },
         "a.wav", false},
        {"the same name in other letters", [](Monitor& m) { m.put("A.WAV", 10); }, "A.WAV", false},
        {"the same file, grown", [](Monitor& m) { m.put("a.wav", 10); }, "a.wav", true},
        {"copied in place over it",
         [](Monitor& m) {
             QFile f(QDir(m.watched).filePath("a.wav"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(12, 'y'));
         },
         "a.wav", true},
        {"still being written for a while, then done",
         [](Monitor& m) {
             for (int i = 0; i < 6; ++i) {
                 m.put("a.wav", 10);
                 m.tick();
             }
         },
         "a.wav", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolder(++n);
        put("a.wav", 10);
        ASSERT_TRUE(driver->StartMonitoring());
        tick();
        c.arrive(*this);
        for (int i = 0; i < 8; ++i) tick();
        QStringList expected;
        if (*c.name)
            expected << QDir::toNativeSeparators(QDir(watched).filePath(c.name)) + (c.content ? newContent : newFile);
        EXPECT_EQ(view.debug, expected);
        // a further new file under the name: told of too
        QFile::remove(QDir(watched).filePath("a.wav"));
        tick();
        put("a.wav", 10);
        for (int i = 0; i < 8; ++i) tick();
        EXPECT_TRUE(driver->queue.empty());
        expected << QDir::toNativeSeparators(QDir(watched).filePath("a.wav")) + newFile;
        EXPECT_EQ(view.debug, expected);
    }
}

// With deletion after processing, a recording is found, queued and deleted, and
// another copied in under its name is told of; without it, the decoded file
// copied over in place is told of. The same file growing on (its writer's next
// parts) is not told of again; a third file under the name is. Each line says
// what it most likely is: the rest of a recording whose writer paused for
// longer than the file-watch delay, decoded in part, and how to decode it.
TEST_F(Monitor, RecordingCopiedInUnderTheNameOfOneDecodedIsToldOf) {
    for (const bool deleteAfter : {true, false}) {
        SCOPED_TRACE(deleteAfter ? "deleted after processing" : "kept after processing");
        freshFolder(deleteAfter ? 1 : 2);
        app().prefs.prefsDeleteAfterProcessing = deleteAfter;
        ASSERT_TRUE(driver->StartMonitoring());
        const QString path = put("rec.wav", 10);
        for (int i = 0; i < 6; ++i) tick();
        ASSERT_EQ(driver->queue.size(), 1u);
        driver->tick();  // started
        lib->feedStatus = 1;
        driver->tick();  // decoded (and deleted)
        finishDeletions();
        ASSERT_EQ(QFileInfo::exists(path), !deleteAfter);
        tick();
        {
            QFile f(path);  // copied in, or over the decoded file in place
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(20, 'y'));
        }
        for (int i = 0; i < 8; ++i) tick();
        const QString native = QDir::toNativeSeparators(path);
        const QString restOf = ": if it is the rest of that recording (its writer paused for longer than the file-watch "
                               "delay, 3 seconds), the recording was decoded only in part. It is not queued again; to "
                               "have it decoded, open it with File > Open I/Q File... once it is whole.";
        const QString newContent = native + " has new content since it was taken for decoding" + restOf;
        EXPECT_EQ(view.debug.filter("taken for decoding"),
                  QStringList{deleteAfter ? native + " is a new file under the name of a recording taken for decoding" +
                                                restOf
                                          : newContent});
        for (int part = 0; part < 3; ++part) {  // a writer appending in parts, pausing longer than the delay
            put("rec.wav", 10);
            for (int i = 0; i < 6; ++i) tick();
        }
        EXPECT_EQ(view.debug.filter("taken for decoding").size(), 1) << view.debug.join("\n").toStdString();
        QFile::remove(path);
        put("rec.wav", 10);  // and a third file
        for (int i = 0; i < 8; ++i) tick();
        EXPECT_EQ(view.debug.filter("taken for decoding").size(), 2);
        EXPECT_EQ(view.debug.last(), native + " is a new file under the name of a recording taken for decoding" + restOf);
        EXPECT_TRUE(driver->queue.empty());
    }
}

// A WAV file copied into the folder whose copy stalls longer than the
// file-watch delay is shorter than its header states: it is waited for until
// the rest arrives, or, when it never does, queued as it is after the limit.
TEST_F(Monitor, RecordingStillBeingCopiedIsWaitedFor) {
    ASSERT_TRUE(driver->StartMonitoring());
    const uint32_t total = 3 * 1048576;
    const QString path = QDir(watched).filePath("copy.wav");
    reader.headers[path] = goodHeader();
    append(path, wavHead(total) + QByteArray(1048576 - 44, 'x'));  // the first part
    for (int i = 0; i < 12; ++i) tick();  // the copy stalls
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_EQ(view.monitorLabels.last(), "Waiting for the rest of new file: copy.wav 1 of 3 MB");
    append(path, QByteArray(total - 1048576, 'x'));  // the rest
    for (int i = 0; i < 6; ++i) tick();
    ASSERT_EQ(driver->queue.size(), 1u);
    const QString waits = " bytes); it waits for the rest, up to 300 seconds after it last grew.";
    EXPECT_EQ(view.debug, QStringList{native("copy.wav") + " is shorter than its header states (1048576 of " +
                                      QString::number(total) + waits});  // said once
    view.debug.clear();

    // A copy that never completes is queued once it has not grown for the limit
    // (ticks of a minute here).
    driver->monitor.timerPeriodMs = 60000;
    const QString cut = QDir(watched).filePath("cut.wav");
    reader.headers[cut] = goodHeader();
    append(cut, wavHead(total) + QByteArray(1000, 'x'));
    int ticks = 0;
    while (driver->queue.size() < 2 && ++ticks < 20) tick();
    EXPECT_GE(double(ticks - 1) * 60, DirectoryMonitor::kIncompleteGiveUpSeconds);
    ASSERT_EQ(driver->queue.size(), 2u);
    EXPECT_EQ(view.debug, (QStringList{native("cut.wav") + " is shorter than its header states (1044 of " +
                                           QString::number(total) + waits,
                                       native("cut.wav") + " is shorter than its header states (1044 of " +
                                           QString::number(total) +
                                           " bytes) and has not grown for 300 seconds; it is queued as it is."}));
}

// A watched file replaced before it was queued is the one queued: nothing to tell.
TEST_F(Monitor, FileReplacedWhileWatchedIsQueuedWithoutALine) {
    ASSERT_TRUE(driver->StartMonitoring());
    put("a.wav", 10);
    EXPECT_EQ(tick().last(), "Found new file: a.wav");
    put("b", 10, false);
    ASSERT_EQ(::rename(QFile::encodeName(QDir(watched).filePath("b")).constData(),
                       QFile::encodeName(QDir(watched).filePath("a.wav")).constData()),
              0);
    for (int i = 0; i < 12; ++i) tick();
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_TRUE(view.debug.isEmpty()) << view.debug.join("\n").toStdString();
}

TEST_F(Monitor, StrayFolderAndVanishedFileDoNotBlock) {
    ASSERT_TRUE(driver->StartMonitoring());
    QDir(watched).mkdir("a_folder");
    put("b_notes.txt", 10, false);  // no recording
    const QString gone = put("c_gone.wav", 10);
    put("d_good.wav", 10);
    tick();  // the folder is passed over at once
    EXPECT_EQ(view.debug, QStringList{native("a_folder") + " is a folder, not a recording. Skipping."});
    QFile::remove(gone);
    tick();  // dropped at once
    EXPECT_EQ(view.debug.last(), native("c_gone.wav") + " is no longer there, no longer watching it.");
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_TRUE(prompt->messages.isEmpty());
    ASSERT_EQ(view.debug.size(), 3);
    EXPECT_EQ(view.debug[2], native("b_notes.txt") + " is not a recording this program can read (No RIFF Field). Skipping.");
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_TRUE(driver->queue.iqFilesToOpen[0].endsWith("d_good.wav"));
    EXPECT_EQ(view.fates, view.debug);  // each also on standard error
}

TEST_F(Monitor, UnreadableHeaderLeavesTwoLines) {
    ASSERT_TRUE(driver->StartMonitoring());
    const QString path = put("locked.wav", 10);
    reader.failing.insert(path);
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_EQ(view.debug, (QStringList{QDir::toNativeSeparators(path) +
                                           " cannot be opened, perhaps it is still in use? Skipping.",
                                       "Error: 5 Permission denied"}));
}

TEST_F(Monitor, OffMissingDirectoryAndSwitchOnErrors) {
    EXPECT_EQ(tick(), QStringList{""});  // off: empty label

    struct Case { QString pref; QString message; };
    const QString file = put("plain.txt", 1, false);
    const QString missing = dir.filePath("nowhere");
    const Case cases[] = {
        {"", "Cannot check for new I/Q files, directory not set "},
        {missing, "Cannot check for new I/Q files, specified location does not exist " + missing},
        {file, "Cannot check for new I/Q files, specified location is not a directory " + file},
    };
    for (const Case& c : cases) {
        prompt->messages.clear();
        app().prefs.prefsIqMonitorDirectory = c.pref;
        EXPECT_FALSE(driver->StartMonitoring());
        EXPECT_EQ(prompt->messages, QStringList{c.message});
    }

    app().prefs.prefsIqMonitorDirectory = watched;
    ASSERT_TRUE(driver->StartMonitoring());
    put("x.wav", 10);
    tick();
    QDir(watched).removeRecursively();
    EXPECT_EQ(tick(), QStringList{"Cannot check for new I/Q files, specified location is not a directory watch"});
    // Back, with files in it: the monitor goes on where it stopped, with the
    // file it was waiting on, and takes a new name.
    ASSERT_TRUE(QDir().mkpath(watched));
    put("x.wav", 10);
    put("y.wav", 10);
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_EQ(driver->queue.iqFilesToOpen, (std::vector<QString>{QDir(watched).filePath("x.wav"), QDir(watched).filePath("y.wav")}));
    // the folder's fate, once each way, on standard error too
    const QString folder = QDir::toNativeSeparators(watched);
    EXPECT_EQ(view.debug, (QStringList{"The watched folder " + folder +
                                           " was removed; it is looked for at its path every second, and what comes "
                                           "into a folder there is taken as new.",
                                       "The watched folder " + folder +
                                           " is there again: it is watched, and the files in it not seen before are "
                                           "taken as new."}));
    EXPECT_EQ(view.fates, view.debug);
    app().prefs.prefsIqMonitorDirectory.clear();
    EXPECT_EQ(tick(), QStringList{"Cannot check for new I/Q files, directory not set "});
    EXPECT_FALSE(driver->StartMonitoring());  // switches off
    EXPECT_EQ(tick(), QStringList{""});
}

TEST_F(Monitor, SpecialFilesAreSkippedWithoutWaitingOnThem) {
    ASSERT_TRUE(driver->StartMonitoring());
    const QString fifoPath = QDir(watched).filePath("a_pipe.wav");
    TestFifo fifo(fifoPath);
    ASSERT_TRUE(fifo.made());
    QFile::link(QDir(watched).filePath("nowhere"), QDir(watched).filePath("b_dangling.wav"));
    put("c_good.wav", 10);
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_FALSE(fifo.rescued()) << "the monitor waited on the FIFO";
    EXPECT_EQ(view.debug, (QStringList{QDir::toNativeSeparators(fifoPath) + " is not a regular file, not a recording. Skipping.",
                                       QDir::toNativeSeparators(QDir(watched).filePath("b_dangling.wav")) +
                                           " is not a regular file, not a recording. Skipping."}));
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_TRUE(driver->queue.iqFilesToOpen[0].endsWith("c_good.wav"));
}

TEST_F(Monitor, WatchedFileReplacedByAFifoIsLetGo) {
    ASSERT_TRUE(driver->StartMonitoring());
    const QString path = put("a.wav", 10);
    put("b.wav", 10);
    EXPECT_EQ(tick().last(), "Found new file: b.wav");
    QFile::remove(path);
    TestFifo fifo(path);
    ASSERT_TRUE(fifo.made());
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_FALSE(fifo.rescued());
    EXPECT_EQ(view.debug, QStringList{QDir::toNativeSeparators(path) + " cannot be opened (Not a regular file). Skipping."});
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_TRUE(driver->queue.iqFilesToOpen[0].endsWith("b.wav"));
}

// Test opens that fail as the file system would, by file name: how many of the
// first opens fail, and with which error.
struct FailingOpens {
    std::map<QString, std::pair<int, int>> plan;  // name -> (failures left, errno)
    QStringList opened;
    int operator()(const QString& path) {
        const QString name = QFileInfo(path).fileName();
        opened << name;
        auto it = plan.find(name);
        if (it == plan.end() || it->second.first == 0) return 0;
        --it->second.first;
        return it->second.second;
    }
};

TEST_F(Monitor, AFileThatCannotOpenNeverStopsTheMonitor) {
    struct Case {
        const char* what;
        int failures, error;
        int ticksUntilSkipped;  // after the tick that found it; 0: queued in the end
        QString line;
    };
    const int due = 5;  // the test open comes 5 ticks after the file was found (delay 3)
    const Case cases[] = {
        {"permission denied: skipped at the first test open", 1000, EACCES, due,
         " cannot be opened (Permission denied). Skipping."},
        {"a failure that lasts: skipped after a bounded time", 1000, EMFILE, due + 60,
         " cannot be opened (Too many open files, still after 60 seconds). Skipping."},
        {"a failure that clears: the wait goes on and the file is queued", 3, EMFILE, 0, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolder(++n);
        FailingOpens opens;
        ASSERT_TRUE(driver->StartMonitoring());
        const QString path = put("a.wav", 10);
        put("b.wav", 10);
        opens.plan["a.wav"] = {c.failures, c.error};
        driver->monitor.testOpen = std::ref(opens);
        EXPECT_EQ(tick().last(), "Found new file: b.wav");
        // The other file is queued when it is ready, whatever becomes of this one.
        EXPECT_EQ(tickUntil([&] { return !driver->queue.empty(); }), due);
        EXPECT_TRUE(driver->queue.iqFilesToOpen.front().endsWith("b.wav"));
        const auto aDone = [&] { return !view.debug.isEmpty() || driver->queue.size() == 2; };
        const int ticks = due + tickUntil(aDone);
        if (c.ticksUntilSkipped) {
            EXPECT_EQ(ticks, c.ticksUntilSkipped);
            EXPECT_EQ(view.debug, QStringList{QDir::toNativeSeparators(path) + c.line});
            EXPECT_EQ(driver->queue.size(), 1u);
        } else {
            EXPECT_TRUE(view.debug.isEmpty());
            ASSERT_EQ(driver->queue.size(), 2u);
            EXPECT_TRUE(driver->queue.iqFilesToOpen.back().endsWith("a.wav"));
        }
    }
}

TEST_F(Monitor, NameThatIsNotUtf8IsReportedNotPassedOver) {
    const QByteArray folder = QFile::encodeName(watched);
    auto make = [&](const QByteArray& name) {
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    };
    make("old_\xff.wav");  // there at switch-on: known, like any other name
    ASSERT_TRUE(driver->StartMonitoring());
    make("a_caf\xe9.wav");  // Latin-1, not UTF-8
    put("b.wav", 10);
    for (int i = 0; i < 12; ++i) tick();
    ::unlink((folder + "/a_caf\xe9.wav").constData());  // Qt cannot name them to remove them
    ::unlink((folder + "/old_\xff.wav").constData());
    EXPECT_EQ(view.debug, QStringList{QDir::toNativeSeparators(watched) + QStringLiteral("/a_caf\uFFFD.wav") +
                                      " has a name that is not valid UTF-8 and cannot be opened; rename it to have "
                                      "it processed. Skipping."});
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_TRUE(driver->queue.iqFilesToOpen[0].endsWith("b.wav"));
}

// Each new file waits on its own: a complete recording is queued when it is
// complete, beside a copy that stalled short of its stated length, and a file
// whose header is refused is refused when it stops growing, not waited for.
// The queue window shows what still waits, and for what.
TEST_F(Monitor, EachArrivalWaitsOnItsOwn) {
    ASSERT_TRUE(driver->StartMonitoring());
    const uint32_t total = 3 * 1048576;
    const QString stalled = QDir(watched).filePath("a_stalled.wav");
    reader.headers[stalled] = goodHeader();
    append(stalled, wavHead(total) + QByteArray(1048576 - 44, 'x'));
    // stated longer than it is, and refused: its header says what it is
    const QString refused = QDir(watched).filePath("b_refused.ddc");
    append(refused, wavHead(total) + QByteArray(8000, 'x'));
    const QString c = put("c_complete.wav", 10);
    const QString d = put("d_complete.wav", 10);
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_EQ(driver->queue.iqFilesToOpen, (std::vector<QString>{c, d}));
    EXPECT_EQ(view.debug, (QStringList{native("a_stalled.wav") + " is shorter than its header states (1048576 of " +
                                           QString::number(total) +
                                           " bytes); it waits for the rest, up to 300 seconds after it last grew.",
                                       native("b_refused.ddc") +
                                           " is not a recording this program can read (No RIFF Field). Skipping."}));
    EXPECT_EQ(driver->monitor.waitingRows(),
              QStringList{"a_stalled.wav  waiting in the watched folder: waiting for the rest: 1 of 3 MB"});
    // a later arrival is not held up either
    const QString e = put("e_later.wav", 10);
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_EQ(driver->queue.iqFilesToOpen.back(), e);
    append(stalled, QByteArray(total - 1048576, 'x'));  // the rest comes
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_EQ(driver->queue.iqFilesToOpen.back(), stalled);
    EXPECT_TRUE(driver->monitor.waitingRows().isEmpty());
    EXPECT_EQ(view.debug.size(), 2);
}

// A name no reader ever accepts is refused once the file stops growing, however
// short of its stated length and of the bytes a header is judged by.
TEST_F(Monitor, ShortFileUnderANameAlwaysRefusedIsNotWaitedFor) {
    ASSERT_TRUE(driver->StartMonitoring());
    const QString refused = QDir(watched).filePath("rec_110003.ddc");
    append(refused, wavHead(3 * 1048576) + QByteArray(2000 - 44, 'x'));
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_EQ(view.debug, QStringList{native("rec_110003.ddc") +
                                      " is not a recording this program can read (No RIFF Field). Skipping."});
    EXPECT_TRUE(driver->monitor.waitingRows().isEmpty());
    EXPECT_TRUE(driver->queue.empty());
}

// A file a process on this machine holds open for writing is not complete,
// however long its writer pauses: it is queued once the writer has closed it,
// whole. A writer here holds one descriptor, writes part of a recording whose
// header states no length, pauses until told, then writes the rest.
struct MonitorAndWriter : Monitor {  // starts a process: see CMakeLists.txt
    // The writer that paused writes the rest and ends: the file is queued, whole.
    void letWriterFinish(QProcess& writer, const QString& path) {
        writer.write("go\n");
        writer.closeWriteChannel();
        ASSERT_TRUE(writer.waitForFinished(10000));
        for (int i = 0; i < 6; ++i) tick();
        ASSERT_EQ(driver->queue.size(), 1u);
        EXPECT_EQ(QFileInfo(path).size(), 10000);
    }
    // A recording's path in a shared capture folder (02777) that writers of user
    // nobody write into, watched by a monitor whose thread has none of root's
    // powers over that user's files. Only where otheruser::unavailable() is empty.
    std::optional<otheruser::WithoutRootPowers> ordinary;
    // A whole file of 10,000 bytes made at `path` by the other user.
    static void copiedInByTheOtherUser(const QString& path) {
        QProcess copy;
        copy.start("setpriv", otheruser::shAsNobody("head -c 10000 /dev/zero >\"$1\"", {path}));
        ASSERT_TRUE(copy.waitForFinished(10000));
    }
    // Starts `script` as the other user, on `args`, and waits until it says
    // "ready" (it then waits on its standard input).
    static void startAsTheOtherUser(QProcess& p, const QString& script, const QStringList& args) {
        p.start("setpriv", otheruser::shAsNobody(script, args));
        ASSERT_TRUE(p.waitForReadyRead(10000));
    }
    QString watchSharedFolder() {
        EXPECT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(watched).constData(), 02777), 0);
        const QString path = QDir(watched).filePath("gqrx_20240315_124500_131600000_2000000_fc.raw");
        reader.headers[path] = goodHeader();
        ordinary.emplace();  // for the monitor's thread, started below
        EXPECT_TRUE(ordinary->ok());
        EXPECT_TRUE(driver->StartMonitoring());
        return path;
    }
};

TEST_F(MonitorAndWriter, FileHeldOpenForWritingWaitsForItsWriter) {
    const QString path = QDir(watched).filePath("gqrx_20240315_124500_131600000_2000000_fc.raw");
    reader.headers[path] = goodHeader();
    ASSERT_TRUE(driver->StartMonitoring());
    QProcess writer;
    writer.start("sh", {"-c", "exec 3>>\"$1\"; head -c 4000 /dev/zero >&3; read x; head -c 6000 /dev/zero >&3", "sh", path});
    ASSERT_TRUE(writer.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() == 4000; }, 10000));
    const QString who = QStringLiteral("sh (process %1)").arg(writer.processId());
    for (int i = 0; i < 30; ++i) tick();  // far past the file-watch delay
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_EQ(view.monitorLabels.last(), "New file still being written by " + who + ": " + QFileInfo(path).fileName());
    EXPECT_EQ(driver->monitor.waitingRows(), QStringList{QFileInfo(path).fileName() +
                                                         "  waiting in the watched folder: still being written by " + who});
    letWriterFinish(writer, path);
    // one line, on standard error too
    EXPECT_EQ(view.fates, QStringList{QDir::toNativeSeparators(path) + " is still being written by " + who +
                                      "; it is queued once it is closed."});
    EXPECT_EQ(view.debug, view.fates);
}

// A writer of another user, whose file no lease can be taken on and whose
// process this user cannot look into, writes part of a recording and pauses
// holding its descriptor: the folder's notices of its writes hold the file until
// it is closed, whole. (Before, it was taken at the pause, 40 % of it.)
TEST_F(MonitorAndWriter, AnotherUsersWriterIsWaitedFor) {
    if (const QString why = otheruser::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString path = watchSharedFolder();
    QProcess writer;
    writer.start("setpriv", otheruser::shAsNobody("exec 3>>\"$1\"; head -c 4000 /dev/zero >&3; read x; "
                                                  "head -c 6000 /dev/zero >&3",
                                                  {path}));
    ASSERT_TRUE(writer.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() == 4000; }, 10000));
    for (int i = 0; i < 12; ++i) tick();  // three times the file-watch delay
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_EQ(view.monitorLabels.last(), "New file still being written by a process this user cannot see: " +
                                             QFileInfo(path).fileName());
    letWriterFinish(writer, path);
}

// A whole file of another user that a process of that user opens for writing
// and holds without writing: only the folder's notices of the open show it, so
// the file waits while it is open, but not for ever (the open may be a reader's,
// and the kernel merges notices alike): after 300 seconds unchanged it is queued
// as it is, with a line.
TEST_F(MonitorAndWriter, AnotherUsersFileOpenedAndNotWrittenIsWaitedFor) {
    if (const QString why = otheruser::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString path = watchSharedFolder();
    ASSERT_NO_FATAL_FAILURE(copiedInByTheOtherUser(path));
    tick();
    tick();
    QProcess holder;
    ASSERT_NO_FATAL_FAILURE(startAsTheOtherUser(holder, "exec 3>>\"$1\"; echo ready; read x", {path}));
    for (int i = 0; i < 12; ++i) tick();  // three times the file-watch delay
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_EQ(view.monitorLabels.last(),
              "New file still open in a process this user cannot see: " + QFileInfo(path).fileName());
    EXPECT_EQ(view.fates, QStringList{QDir::toNativeSeparators(path) +
                                      " is open in a process this user cannot see, perhaps for writing; it is queued "
                                      "once it is closed, or once it has not changed for 300 seconds."});
    driver->monitor.timerPeriodMs = 60000;  // ticks of a minute
    tickUntil([&] { return !driver->queue.empty(); }, 10);
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_TRUE(view.fates.contains(QDir::toNativeSeparators(path) +
                                    " is still open by a process this user cannot see, but has not changed for 300 "
                                    "seconds; it is queued as it is."))
        << view.fates.join("\n").toStdString();
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
}

// A process of another user elsewhere on the machine, whose descriptors this
// user cannot read: /proc then cannot tell every process on the machine.
struct UnseenProcess {
    QProcess process;
    UnseenProcess() {
        process.start("setpriv", otheruser::shAsNobody("echo ready; read x", {}));
        process.waitForReadyRead(10000);
    }
    ~UnseenProcess() {
        process.closeWriteChannel();
        process.waitForFinished(10000);
    }
};

// A reader of another user (a backup, an indexer) holding a finished recording
// when it is looked at is waited for while it reads, and delays nothing once it
// has closed, also when its close comes just after the program's own (the
// kernel then gives one notice for both); the file is then decoded and deleted.
// (Before, it waited 300 seconds, and the deletion kept it as "still open".)
TEST_F(MonitorAndWriter, AReaderThatHasClosedDelaysNothing) {
    if (const QString why = otheruser::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString path = watchSharedFolder();
    ASSERT_NO_FATAL_FAILURE(copiedInByTheOtherUser(path));
    tick();
    QProcess backup;
    ASSERT_NO_FATAL_FAILURE(startAsTheOtherUser(backup, "exec 3<\"$1\"; echo ready; read x", {path}));
    for (int i = 0; i < 8; ++i) tick();  // twice the file-watch delay
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_EQ(view.monitorLabels.last(),
              "New file still open in a process this user cannot see: " + QFileInfo(path).fileName());
    backup.closeWriteChannel();  // just after a look
    ASSERT_TRUE(backup.waitForFinished(10000));
    tickUntil([&] { return !driver->queue.empty(); }, 6);
    ASSERT_EQ(driver->queue.size(), 1u);
    app().prefs.prefsDeleteAfterProcessing = true;
    decodeToItsEnd(driver->queue.iqFilesToOpen[0]);
    EXPECT_EQ(view.debug.last(), "Deleted file " + QDir::toNativeSeparators(path)) << view.debug.join("\n").toStdString();
}

// A reader of this user holding another user's file is seen in /proc: it is
// not "a process this user cannot see", and holds nothing up. (Root's reader
// here is started without the powers the monitor's thread gave up, as an
// ordinary user's would be: its descriptors can be read.) (Root's reader
// here is started without the powers the monitor's thread gave up, as an
// ordinary user's would be: its descriptors can be read.)
TEST_F(MonitorAndWriter, ThisUsersReaderIsSeen) {
    if (const QString why = otheruser::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString path = watchSharedFolder();
    const UnseenProcess elsewhere;
    ASSERT_NO_FATAL_FAILURE(copiedInByTheOtherUser(path));
    tick();
    QProcess ownReader;
    ownReader.start("setpriv", {"--bounding-set", "-lease,-sys_ptrace,-dac_read_search,-dac_override,-fowner", "sh",
                                "-c", "exec 3<\"$1\"; echo ready; read x", "sh", path});
    ASSERT_TRUE(ownReader.waitForReadyRead(10000));
    tickUntil([&] { return !driver->queue.empty(); }, 8);
    EXPECT_EQ(driver->queue.size(), 1u);
    EXPECT_TRUE(view.monitorLabels.filter("cannot see").isEmpty()) << view.monitorLabels.join("\n").toStdString();
    EXPECT_TRUE(view.fates.filter("cannot see").isEmpty()) << view.fates.join("\n").toStdString();
    ownReader.closeWriteChannel();
    ASSERT_TRUE(ownReader.waitForFinished(10000));
}

// A file of another user written to and changed by path after its close
// (truncate(2), which no close follows): the notices alone show it written and
// not closed, so it is waited for, within the bound, then queued as it is.
// (Before, it waited for ever.)
TEST_F(MonitorAndWriter, AWaitOnTheNoticesAloneIsBounded) {
    if (const QString why = otheruser::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString path = watchSharedFolder();
    QProcess copy;
    copy.start("setpriv", otheruser::shAsNobody("head -c 10000 /dev/zero >\"$1\"; perl -e 'truncate($ARGV[0], 8000) "
                                                "or die' \"$1\"",
                                                {path}));
    ASSERT_TRUE(copy.waitForFinished(10000));
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_EQ(view.monitorLabels.last(),
              "New file still being written by a process this user cannot see: " + QFileInfo(path).fileName());
    EXPECT_EQ(view.fates, QStringList{QDir::toNativeSeparators(path) +
                                      " was written to by a process this user cannot see and has not been closed "
                                      "since; it is queued once it is closed, or once it has not changed for 300 "
                                      "seconds."});
    driver->monitor.timerPeriodMs = 60000;  // ticks of a minute
    tickUntil([&] { return !driver->queue.empty(); }, 10);
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_EQ(view.fates.last(), QDir::toNativeSeparators(path) +
                                     " was written to by a process this user cannot see and no close of it has been "
                                     "seen since, but has not changed for 300 seconds; it is queued as it is.");
}

// Another user's recorder that opens its finished file again to append (and
// pauses before writing) holds it: the decoded file is kept, not deleted under
// it. (Before, the deleter's own open merged with the recorder's and the file
// was deleted.)
TEST_F(MonitorAndWriter, ADecodedFileIsNotDeletedUnderAWriterThatOpenedItAgain) {
    if (const QString why = otheruser::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString path = watchSharedFolder();
    ASSERT_NO_FATAL_FAILURE(copiedInByTheOtherUser(path));
    tickUntil([&] { return !driver->queue.empty(); }, 8);
    ASSERT_EQ(driver->queue.size(), 1u);
    app().prefs.prefsDeleteAfterProcessing = true;
    QProcess recorder;
    decodeToItsEnd(path, [&] {
        ASSERT_NO_FATAL_FAILURE(
            startAsTheOtherUser(recorder, "exec 3>>\"$1\"; echo ready; read x; head -c 100 /dev/zero >&3", {path}));
    });
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(view.debug.last(), "Kept file " + QDir::toNativeSeparators(path) +
                                     ": it is still open, perhaps for writing, in a process this user cannot see");
    recorder.closeWriteChannel();
    ASSERT_TRUE(recorder.waitForFinished(10000));
    EXPECT_EQ(QFileInfo(path).size(), 10100);
}

// A file another user writes elsewhere and links into the folder has a name
// whose writes the folder's notices never see: it is not deleted while that
// user's writer may still write it. (Before, it was deleted.)
TEST_F(MonitorAndWriter, AFileLinkedInIsNotDeletedUnderItsWriter) {
    if (const QString why = otheruser::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString path = watchSharedFolder();
    const QString elsewhere = dir.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0777), 0);
    QProcess writer;
    ASSERT_NO_FATAL_FAILURE(startAsTheOtherUser(writer,
                                                "exec 3>>\"$1\"; head -c 4000 /dev/zero >&3; ln \"$1\" \"$2\"; "
                                                "echo ready; read x; head -c 6000 /dev/zero >&3",
                                                {QDir(elsewhere).filePath("rec.part"), path}));
    tickUntil([&] { return !driver->queue.empty(); }, 12);
    app().prefs.prefsDeleteAfterProcessing = true;
    if (!driver->queue.empty()) decodeToItsEnd(driver->queue.iqFilesToOpen[0]);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(view.debug.filter("Deleted file").isEmpty()) << view.debug.join("\n").toStdString();
    writer.write("go\n");
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(10000));
    EXPECT_EQ(QFileInfo(path).size(), 10000);
}

// The kernel's notices of the folder cannot be had once this user's inotify
// instances, or its watches, are used up. The test uses them up for real, but
// in a user namespace of its own (this user as its root), whose limits it sets
// low for itself alone: this user's other processes, other tests among them,
// keep theirs. It runs again in a process of its own for that (see
// runInOwnUserNamespace), which starts a process: see CMakeLists.txt.
struct MonitorWithoutNotices : Monitor {
    // Set, in the test run again, to the user namespace it was run from.
    static constexpr char kRunFromUserNamespace[] = "VK_TEST_RUN_FROM_USER_NAMESPACE";

    static std::string userNamespace() {
        char target[64] = {};
        const ssize_t n = ::readlink("/proc/self/ns/user", target, sizeof target - 1);
        return n > 0 ? std::string(target, size_t(n)) : std::string();
    }

    // What became of the test run again in a namespace of its own.
    struct RunAgain {
        bool skipped = false;  // it could not run there, or skipped: `output` says why
        bool passed = false;
        QString output;
    };
    static RunAgain runInOwnUserNamespace() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kRunFromUserNamespace, QString::fromStdString(userNamespace()));
        env.remove("GTEST_OUTPUT");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("unshare", {"--user", "--map-root-user", QCoreApplication::applicationFilePath(),
                                QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name()),
                                "--gtest_repeat=1", "--gtest_shuffle=0"});
        RunAgain r;
        if (!child.waitForStarted()) {
            r.skipped = true;
            r.output = "unshare cannot be started: " + child.errorString();
            return r;
        }
        child.waitForFinished(-1);
        r.output = QString::fromLocal8Bit(child.readAll());
        // unshare refused (no user namespace can be made here), or the test skipped there
        r.skipped = r.output.startsWith("unshare: ") || r.output.contains("[  SKIPPED ]");
        r.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        return r;
    }

    // One of this namespace's own limits (/proc/sys/user/<name>) set to
    // `value`, and set back when it goes.
    class Limit {
    public:
        Limit(const char* name, int value) : path_(QStringLiteral("/proc/sys/user/") + name) {
            QFile f(path_);
            if (!f.open(QIODevice::ReadOnly)) return;
            before_ = f.readAll().trimmed();
            f.close();
            ok_ = write(QByteArray::number(value));
        }
        ~Limit() {
            if (ok_) write(before_);
        }
        Limit(const Limit&) = delete;
        Limit& operator=(const Limit&) = delete;
        bool ok() const { return ok_; }
        QString why() const { return path_ + " cannot be set here"; }

    private:
        bool write(const QByteArray& value) {
            QFile f(path_);
            return f.open(QIODevice::WriteOnly) && f.write(value + '\n') == value.size() + 1 && f.flush();
        }
        QString path_;
        QByteArray before_;
        bool ok_ = false;
    };

    // Inotify descriptors held to use a limit up; given back when it goes.
    struct Held {
        std::vector<int> fds;
        ~Held() { giveBack(); }
        void giveBack() {
            for (const int fd : fds) ::close(fd);
            fds.clear();
        }
    };
    // Takes instances until none more can be had: the error that ended it.
    static int useUpInstances(Held& held, const QString&) {
        for (int i = 0; i < 64; ++i) {
            const int fd = ::inotify_init1(IN_CLOEXEC);
            if (fd < 0) return errno;
            held.fds.push_back(fd);
        }
        return 0;
    }
    // Watches folders of its own under `under` until no more watches can be had.
    static int useUpWatches(Held& held, const QString& under) {
        const int fd = ::inotify_init1(IN_CLOEXEC);
        if (fd < 0) return errno;
        held.fds.push_back(fd);
        for (int i = 0; i < 64; ++i) {
            const QString folder = QDir(under).filePath(QStringLiteral("held-%1").arg(i));
            if (!QDir().mkpath(folder)) return -1;
            if (::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CREATE) < 0) return errno;
        }
        return 0;
    }
};

// With the instances, or the watches, used up, monitoring says so once, with
// the reason, also on standard error, and reads the folder's names at every
// look: recordings copied in are still found, waited for and queued, once each,
// and what was there at the switch-on is not. Once they are given back, the
// next look watches the folder with notices again (its names are no longer
// read), without a line.
TEST_F(MonitorWithoutNotices, TheLineIsSaidOnceAndNothingIsLost) {
    const std::string runFrom = qgetenv(kRunFromUserNamespace).toStdString();
    if (runFrom.empty()) {
        const RunAgain run = runInOwnUserNamespace();
        if (run.skipped) GTEST_SKIP() << run.output.toStdString();
        EXPECT_TRUE(run.passed) << run.output.toStdString();
        return;
    }
    // Never the limits of the namespace the other processes share.
    ASSERT_FALSE(userNamespace().empty());
    ASSERT_NE(userNamespace(), runFrom);
    struct Case {
        const char* limit;
        int (*useUp)(Held& held, const QString& under);
        int error;
        QString reason;
    };
    const auto because = [](int error) {
        return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" (error %1)").arg(error);
    };
    const Case cases[] = {
        {"max_inotify_instances", useUpInstances, EMFILE, "no inotify instance could be had: " + because(EMFILE)},
        {"max_inotify_watches", useUpWatches, ENOSPC, "no inotify watch could be had: " + because(ENOSPC)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        freshFolder(++n);
        view.fates.clear();
        put("there.wav", 10);
        const Limit limit(c.limit, 4);
        if (!limit.ok()) GTEST_SKIP() << limit.why().toStdString();
        Held held;
        ASSERT_EQ(c.useUp(held, dir.filePath(QStringLiteral("held-%1").arg(n))), c.error);

        ASSERT_TRUE(driver->StartMonitoring());
        tick();
        const QStringList line{"The kernel's notices of changes in the watched folder " +
                               QDir::toNativeSeparators(watched) + " cannot be had (" + c.reason +
                               "); its names are read every second instead."};
        EXPECT_EQ(view.fates, line);
        // One copied in at once, one written over a few seconds.
        const uint64_t reads = driver->monitor.folderReads();
        const QString a = put("a.wav", 10);
        int ticks = 0;
        for (; ticks < 3; ++ticks) {
            put("b.wav", 10);
            tick();
        }
        const int waited = tickUntil([&] { return driver->queue.size() >= 2; });
        EXPECT_GE(waited, 3);  // the one written until it stood still for the file-watch delay
        ticks += waited;
        EXPECT_EQ(driver->queue.iqFilesToOpen, (std::vector<QString>{a, QDir(watched).filePath("b.wav")}));
        EXPECT_EQ(driver->monitor.folderReads() - reads, uint64_t(ticks));  // at every look
        EXPECT_EQ(view.debug, line);
        EXPECT_EQ(view.fates, line);

        held.giveBack();
        tick();
        const uint64_t watchedAgain = driver->monitor.folderReads();
        const QString later = put("c.wav", 10);
        tickUntil([&] { return driver->queue.size() >= 3; });
        for (int i = 0; i < 3; ++i) tick();
        EXPECT_EQ(driver->queue.iqFilesToOpen, (std::vector<QString>{a, QDir(watched).filePath("b.wav"), later}));
        EXPECT_EQ(driver->monitor.folderReads(), watchedAgain);  // found from the notices
        EXPECT_EQ(view.debug, line);
        EXPECT_FALSE(driver->StartMonitoring());
    }
}

// Switching monitoring off, or choosing another folder while it is on, while a
// file waits: its row leaves the queue window and the file is named as at quit.
// The files already in another folder chosen are left alone, whatever their
// names; a file that comes into it afterwards is taken, under a name known only
// in the old folder too.
TEST_F(Monitor, SwitchingOffOrToAnotherFolderNamesTheFilesWaiting) {
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another folder chosen" : "switched off");
        freshFolder(another ? 2 : 1);
        view.fates.clear();
        const QString other = dir.filePath(QStringLiteral("other-%1").arg(another));
        QDir().mkpath(other);
        for (const char* name : {"there.wav", "w.wav"}) {
            QFile f(QDir(other).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            reader.headers[f.fileName()] = goodHeader();
        }
        put("old.wav", 10);  // known only in the first folder
        ASSERT_TRUE(driver->StartMonitoring());
        tick();
        put("w.wav", 10);
        tick();
        ASSERT_EQ(driver->monitor.waitingRows().size(), 1);
        if (another) {
            app().prefs.prefsIqMonitorDirectory = other;
            tick();
            EXPECT_TRUE(driver->monitor.checkingForNewFiles);
        } else {
            switchOff();
        }
        EXPECT_TRUE(driver->monitor.waitingRows().isEmpty());
        const QStringList named{"Not decoded (arrived in the watched folder, not taken yet): " + native("w.wav"),
                                DirectoryMonitor::keptAdvice()};
        EXPECT_EQ(view.fates, named) << view.fates.join("\n").toStdString();
        for (int i = 0; i < 8; ++i) tick();
        EXPECT_TRUE(driver->queue.empty());  // nothing taken, in either folder
        EXPECT_EQ(view.fates, named) << view.fates.join("\n").toStdString();  // and nothing more said
        if (!another) continue;
        for (const char* name : {"old.wav", "new.wav"}) {
            QFile f(QDir(other).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("y");
            reader.headers[f.fileName()] = goodHeader();
        }
        for (int i = 0; i < 6; ++i) tick();
        EXPECT_EQ(driver->queue.iqFilesToOpen,
                  (std::vector<QString>{QDir(other).filePath("new.wav"), QDir(other).filePath("old.wav")}))
            << view.debug.join("\n").toStdString();
        EXPECT_EQ(view.fates, named);
    }
}

// Fills the kernel's queue of notices of the watched folder until it overflows
// (by writes to two files there, alternately: like notices that follow each
// other merge). Nothing reads the queue meanwhile: the monitor reads it at a look.
void overflowTheNotices(const QString& folder) {
    QFile limit("/proc/sys/fs/inotify/max_queued_events");
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int events = limit.readAll().trimmed().toInt() + 100;
    ASSERT_GT(events, 100);
    const QByteArray at = QFile::encodeName(folder);
    const int a = ::open((at + "/scratch_a").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int b = ::open((at + "/scratch_b").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    for (int i = 0; i < events / 2; ++i) ASSERT_TRUE(::write(a, "x", 1) == 1 && ::write(b, "x", 1) == 1);
    ::close(a);
    ::close(b);
}

// A file of this user written, its close lost in an overflow of the kernel's
// queue: the lease shows nobody writes it, so it is queued as any file once it
// stands still. (Before, it was "still being written" for ever.)
TEST_F(Monitor, ACloseLostInAnOverflowHoldsNothing) {
    ASSERT_TRUE(driver->StartMonitoring());
    tick();
    const QString path = QDir(watched).filePath("rec.wav");
    reader.headers[path] = goodHeader();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "recording", 9), 9);
    tick();  // found, written and not closed
    ASSERT_NO_FATAL_FAILURE(overflowTheNotices(watched));
    ::close(fd);  // its notice lost: the queue is full
    tickUntil([&] { return !driver->queue.empty(); }, 10);
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_TRUE(view.monitorLabels.filter("still being written").isEmpty()) << view.monitorLabels.join("\n").toStdString();
}

// Switched off while a look that takes long (a slow file system) is under way:
// what the switch-off names is what is left once that look is done. A file the
// look takes is queued and not named; none is both. (Before, the file was
// named as kept, then queued, decoded and deleted.)
TEST_F(Monitor, SwitchOffDuringASlowLookNamesWhatIsLeft) {
    app().prefs.prefsDeleteAfterProcessing = true;
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    std::atomic<bool> opening{false};
    driver->monitor.testOpen = [&](const QString& path) {
        opening = true;
        const std::lock_guard<std::mutex> wait(gate);  // the slow file system
        return regularfile::probe(path);
    };
    ASSERT_TRUE(driver->StartMonitoring());
    const QString path = put("rec.wav", 10);
    for (int i = 0; i < 10 && !opening; ++i) {
        driver->monitorTick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver->monitor.idle() || opening; }, 30000));
    }
    ASSERT_TRUE(opening);  // the look is at its test open, held up
    EXPECT_FALSE(driver->StartMonitoring());  // off, while the look is under way
    held.unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver->monitor.idle(); }, 30000));
    QCoreApplication::processEvents();
    const bool queued = !driver->queue.empty();
    const bool named = !view.fates.filter("Not decoded (arrived in the watched folder, not taken yet): " +
                                          QDir::toNativeSeparators(path)).isEmpty();
    EXPECT_NE(queued, named) << view.fates.join("\n").toStdString();
    if (queued) {
        EXPECT_TRUE(view.fates.filter("These recordings are kept").isEmpty());
    }
}

// The list named at switch-off is taken in as a look takes in what came: a
// file that came while notices were lost is named; one made under a hidden
// name and renamed since the last look is named under its own name alone; one
// that came and went is not named.
TEST_F(Monitor, TheListAtSwitchOffIsWhatALookWouldTakeIn) {
    struct Case {
        const char* what;
        void (*arrive)(Monitor& m);
        QStringList named;
    };
    const Case cases[] = {
        {"came while notices were lost",
         [](Monitor& m) {
             ASSERT_NO_FATAL_FAILURE(overflowTheNotices(m.watched));
             m.put("rec.wav", 10);
         },
         {"rec.wav"}},
        {"renamed from a hidden name",
         [](Monitor& m) {
             const QString hidden = m.put(".rec.wav.part", 10);
             ASSERT_TRUE(QFile::rename(hidden, QDir(m.watched).filePath("rec.wav")));
         },
         {"rec.wav"}},
        {"came and went",
         [](Monitor& m) {
             QFile::remove(m.put(".burst", 10));
             m.put("rec.wav", 10);
         },
         {"rec.wav"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolder(30 + ++n);
        view.fates.clear();
        put("scratch_a", 1);
        put("scratch_b", 1);
        ASSERT_TRUE(driver->StartMonitoring());
        tick();
        c.arrive(*this);
        switchOff();  // before any look at it
        QStringList expected;
        for (const QString& name : c.named)
            expected << "Not decoded (arrived in the watched folder, not taken yet): " + native(name);
        EXPECT_EQ(view.fates.filter("Not decoded"), expected);
    }
}

// A recording taken in part whose writer appends the rest while the folder is
// not watched (watching off, or another folder chosen) is told of when the
// folder is watched again, once: as while it is watched throughout.
TEST_F(Monitor, ARecordingTakenInPartThatGrewWhileNotWatchedIsToldOf) {
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another folder chosen" : "switched off");
        freshFolder(another ? 42 : 41);
        const QString folder = watched;
        const QString other = dir.filePath(QStringLiteral("elsewhere-%1").arg(another));
        QDir().mkpath(other);
        ASSERT_TRUE(driver->StartMonitoring());
        const QString path = put("rec.wav", 10);
        for (int i = 0; i < 6; ++i) tick();
        ASSERT_EQ(driver->queue.size(), 1u);
        if (another) {
            app().prefs.prefsIqMonitorDirectory = other;
            tick();
        } else {
            switchOff();
        }
        put("rec.wav", 20);  // the rest
        if (another) {
            app().prefs.prefsIqMonitorDirectory = folder;
            tick();
        } else {
            ASSERT_TRUE(driver->StartMonitoring());
        }
        for (int i = 0; i < 6; ++i) tick();
        const QStringList told = view.fates.filter(QDir::toNativeSeparators(path) +
                                                   " has new content since it was taken for decoding");
        EXPECT_EQ(told.size(), 1) << view.fates.join("\n").toStdString();
        switchOff();  // and once only
        ASSERT_TRUE(driver->StartMonitoring());
        for (int i = 0; i < 6; ++i) tick();
        EXPECT_EQ(view.fates.filter(QDir::toNativeSeparators(path) + " has new content").size(), 1)
            << view.fates.join("\n").toStdString();
        EXPECT_EQ(driver->queue.size(), 1u);
    }
}

// A run that ends without a word (killed, a power cut) cannot name the files
// that waited in the watched folder; the journal the monitor keeps of them
// names those still there at the next start, once. A switch-off names them
// itself and leaves nothing listed.
TEST_F(Monitor, ArrivalsOfARunThatEndedWithoutAWordAreNamedAtTheNextStart) {
    const QString list = dir.filePath("under way");
    driver->monitor.keepJournal(list);
    ASSERT_TRUE(driver->StartMonitoring());
    put("left.wav", 10);
    const QString gone = put("gone.wav", 10);
    tick();  // both arrived
    settle();
    EXPECT_TRUE(QFileInfo::exists(list));
    QFile::remove(gone);
    driver.reset();  // ended without a word
    view.fates.clear();
    restart(list);
    EXPECT_EQ(view.fates, (QStringList{"Not decoded (arrived in the watched folder, not taken yet, when the program "
                                       "last ended): " + native("left.wav"),
                                       DirectoryMonitor::keptAdvice()}));
    EXPECT_FALSE(QFileInfo::exists(list));
    view.fates.clear();
    restart(list);
    EXPECT_TRUE(view.fates.isEmpty());

    ASSERT_TRUE(driver->StartMonitoring());
    put("next.wav", 10);
    tick();
    switchOff();  // named here
    settle();
    EXPECT_FALSE(QFileInfo::exists(list));
}

// The recordings queued or being decoded when a run ended without a word are
// named at the next start, whatever their names (one replaced since by another
// file is not); what a decoding ended, or an abort or a quit named, is not
// named again.
TEST_F(Monitor, RecordingsQueuedWhenARunEndedWithoutAWordAreNamedAtTheNextStart) {
    const QString list = dir.filePath("under way");
    driver->monitor.keepJournal(list);
    const QString decoding = recording("decoding.wav");
    const QString queued = recording("two\nlines and a \\.wav");
    const QString replaced = recording("replaced.wav");
    for (const QString& path : {decoding, queued, replaced}) ASSERT_TRUE(driver->AddIqFile(path, true));
    driver->tick();
    ASSERT_TRUE(driver->haveStartedProcessingFile);
    settle();
    EXPECT_TRUE(QFileInfo::exists(list));
    const QString other = makeFile("other.wav");  // made before the old one goes: another inode
    ASSERT_TRUE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(replaced).constData()) == 0);
    driver.reset();  // ended without a word
    view.fates.clear();
    restart(list);
    const QString line = QStringLiteral("Not decoded (queued, or being decoded, when the program last ended): ");
    EXPECT_EQ(view.fates, (QStringList{line + QDir::toNativeSeparators(decoding),
                                       line + QDir::toNativeSeparators(queued), DirectoryMonitor::keptAdvice()}));
    EXPECT_FALSE(QFileInfo::exists(list));
    view.fates.clear();
    restart(list);
    EXPECT_TRUE(view.fates.isEmpty());

    // Decoded to its end: off the list at once, the clock standing still.
    lib->feedStatus = 1;  // the library idle in this run
    ASSERT_TRUE(driver->AddIqFile(queued, true));
    driver->tick();
    ASSERT_TRUE(driver->haveStartedProcessingFile);
    settle();
    EXPECT_TRUE(QFileInfo::exists(list));
    lib->feedStatus = 1;  // decoded to its end, nothing queued
    driver->tick();
    settle();
    EXPECT_FALSE(QFileInfo::exists(list));

    ASSERT_TRUE(driver->AddIqFile(queued, true));
    driver->AbortAnyProcessing();  // which names it
    settle();
    EXPECT_FALSE(QFileInfo::exists(list));

    ASSERT_TRUE(driver->AddIqFile(queued, true));
    EXPECT_FALSE(driver->reportLeftUndecoded().isEmpty());  // the quit names it
    settle();
    EXPECT_FALSE(QFileInfo::exists(list));
    driver.reset();
    view.fates.clear();
    restart(list);
    EXPECT_TRUE(view.fates.isEmpty());
}

// What a run that ended at this moment leaves in its journal for the next
// start: the states the file `path` is listed in there ("a" waiting, "q"
// queued or being decoded, "d" being deleted, "e" deleted and not said).
QString listedOnDisk(const QString& list, const QString& path) {
    QStringList damaged;
    QString states;
    for (const RunJournal::Entry& e : RunJournal::read(list, &damaged))
        if (e.path == QDir::toNativeSeparators(path)) states += QChar::fromLatin1(char(e.state));
    EXPECT_TRUE(damaged.isEmpty()) << damaged.join("\n").toStdString();
    return states;
}

// From the moment a file comes into the watched folder until it is decoded to
// its end (and, under deletion, until that is said), the journal lists it, as
// waiting and then as queued: the look that hands it over changes the one into
// the other. Decoded to its end, it leaves the journal then, the clock standing still.
TEST_F(Monitor, ARecordingIsListedAtEveryStepUntilItIsDecodedWhole) {
    for (const bool deleteAfter : {false, true}) {
        SCOPED_TRACE(deleteAfter ? "deletion after decoding on" : "deletion after decoding off");
        freshFolder(deleteAfter ? 2 : 1);
        driver->setClock([this] { return now; });
        app().prefs.prefsDeleteAfterProcessing = deleteAfter;
        const QString list = dir.filePath(QStringLiteral("under way %1").arg(int(deleteAfter)));
        driver->monitor.keepJournal(list);
        ASSERT_TRUE(driver->StartMonitoring());
        tick();
        const QString path = put("a.wav", 10);
        const auto listed = [&] {
            settle();
            return listedOnDisk(list, path);
        };
        tick();
        EXPECT_EQ(listed(), "a");
        for (int i = 0; i < 10 && driver->queue.empty(); ++i) {
            tick();
            EXPECT_EQ(listed(), driver->queue.empty() ? "a" : "q");
        }
        ASSERT_EQ(driver->queue.size(), 1u);
        driver->tick();
        ASSERT_TRUE(driver->haveStartedProcessingFile);
        EXPECT_EQ(listed(), "q");
        lib->feedStatus = 1;
        driver->tick();  // decoded to its end
        if (deleteAfter) {
            const QString deleting = listed();
            EXPECT_TRUE(deleting == "d" || deleting == "e") << deleting.toStdString();
            finishDeletions();
            EXPECT_FALSE(QFileInfo::exists(path));
        }
        EXPECT_EQ(listed(), "");
        switchOff();
    }
}

// A file that comes into the watched folder is listed as soon as the kernel
// tells of it, not at the next look (a run killed in between would leave it
// unnamed); the look takes it in as ever, under the same entry. A folder that
// comes is not listed.
TEST_F(Monitor, AFileIsListedAsSoonAsItComesNotAtTheNextLook) {
    const QString list = dir.filePath("under way");
    driver->monitor.keepJournal(list);
    ASSERT_TRUE(driver->StartMonitoring());
    tick();
    ASSERT_TRUE(QDir(watched).mkdir("a folder"));
    const QString path = put("came.wav", 10);
    const auto entries = [&] {
        QStringList damaged;
        return RunJournal::read(list, &damaged);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !entries().empty(); }, 30000)) << "not listed without a look";
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].path, QDir::toNativeSeparators(path));
    EXPECT_EQ(entries()[0].state, RunJournal::State::Arrived);
    const uint64_t id = entries()[0].id;
    EXPECT_TRUE(tick().contains("Found new file: came.wav"));
    settle();
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].id, id);
}

// A deletion of a recording opened by hand (in a folder never watched), its
// run ended at each step of it: the next start says what became of the file,
// once, and puts it back where a private name holds it; it never names it as
// not decoded.
TEST_F(Monitor, ADeletionCutShortIsToldOfAtTheNextStartWhereverItsFileWas) {
    enum class Cut { BeforeTheRename, BetweenRenameAndUnlink, AfterTheUnlink, EndedNotSaid, EndedAndSaid };
    struct Case {
        Cut cut;
        const char* what;
        QString said;  // %1: the file
        bool watchedNext = false;  // its folder watched from the next start on, before the journal is read
    };
    const Case cases[] = {
        {Cut::BeforeTheRename, "before the rename",
         "Kept file %1: the program ended before it could delete it (it was decoded to its end)"},
        {Cut::BetweenRenameAndUnlink, "between the rename and the unlink",
         "Put back file %1: the program ended as it was deleting it, before it was gone; it is kept"},
        {Cut::BetweenRenameAndUnlink, "between the rename and the unlink, its folder watched from the next start on",
         "Put back file %1: the program ended as it was deleting it, before it was gone; it is kept", true},
        {Cut::AfterTheUnlink, "after the unlink",
         "File %1 is no longer there: the program ended as it was deleting it (it was decoded to its end)"},
        {Cut::EndedNotSaid, "once it ended, before its line was said",
         "Deleted file %1 (the program last ended before saying so)"},
        {Cut::EndedAndSaid, "once its line was said", ""},
    };
    app().prefs.prefsDeleteAfterProcessing = true;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const QString folder = dir.filePath(QStringLiteral("opened-%1").arg(n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath("SDRSharp_20240315_123000Z_131500000Hz_IQ.wav");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
        f.close();
        reader.headers[path] = goodHeader();
        const QString side = path + ".side";
        const QString list = dir.filePath(QStringLiteral("under way %1").arg(n));
        const QString atTheEnd = list + " as the run ended";
        restart(list);
        // What the journal held when the run ended (nothing left: no file).
        std::atomic<bool> ended{false};
        const auto keep = [list, atTheEnd, &ended] {
            QFile::remove(atTheEnd);
            if (QFileInfo::exists(list)) {
                EXPECT_TRUE(QFile::copy(list, atTheEnd));
            }
            ended = true;
        };
        if (c.cut == Cut::BeforeTheRename) {
            driver->setDeletionStepHook([&, keep](RecordingDeleter::Step step, const QString&) {
                if (step != RecordingDeleter::Step::Checked) return;
                keep();
                // the file as it stood: the deletion goes on, this name keeps it
                EXPECT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(side).constData()), 0);
            });
        } else if (c.cut == Cut::BetweenRenameAndUnlink) {
            driver->setFileRemover([keep](const char*) {  // left under its private name
                keep();
                return 0;
            });
        } else if (c.cut == Cut::AfterTheUnlink) {
            driver->setFileRemover([keep](const char* p) {
                const int unlinked = ::unlink(p);
                keep();
                return unlinked;
            });
        }
        ASSERT_TRUE(driver->AddIqFile(path, true));  // File > Open
        driver->tick();
        ASSERT_TRUE(driver->haveStartedProcessingFile);
        lib->feedStatus = 1;
        driver->tick();  // decoded to its end: deleted
        if (c.cut == Cut::EndedAndSaid) {
            finishDeletions();
            settle();
            keep();
        } else if (c.cut == Cut::EndedNotSaid) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return listedOnDisk(list, path) == "e"; }, 30000));
            keep();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 30000));
        }
        driver.reset();
        if (c.cut == Cut::BeforeTheRename) {
            ASSERT_TRUE(QFile::rename(side, path));
        }
        view.fates.clear();
        const QString next = list + " next";
        if (QFileInfo::exists(atTheEnd)) {
            ASSERT_TRUE(QFile::copy(atTheEnd, next));
        }
        if (c.watchedNext) {  // the switch-on puts it back before the journal is read
            freshFolder(100 + n);
            app().prefs.prefsIqMonitorDirectory = folder;
            ASSERT_TRUE(driver->StartMonitoring());
            driver->monitor.keepJournal(next);
            settle();
            ASSERT_FALSE(driver->StartMonitoring());
            settle();
        } else {
            restart(next);
        }
        const QString native = QDir::toNativeSeparators(path);
        EXPECT_EQ(view.fates, c.said.isEmpty() ? QStringList() : QStringList{c.said.arg(native)});
        if (c.cut == Cut::BetweenRenameAndUnlink) {
            EXPECT_TRUE(QFileInfo::exists(path));
        }
        view.fates.clear();
        restart(next);
        EXPECT_TRUE(view.fates.isEmpty()) << view.fates.join("\n").toStdString();
        driver.reset();
    }
}

// At quit, what the quit named leaves the journal, written by the journal's
// own thread, though the watched folder's worker hangs (on a file's test
// open here): the next start names none of it again.
TEST_F(Monitor, WhatTheQuitNamedLeavesTheJournalThoughTheWatchedFolderHangs) {
    const QString list = dir.filePath("under way");
    std::atomic<bool> held{false}, release{false};
    driver->monitor.testOpen = [&](const QString&) {
        held = true;
        while (!release) QThread::msleep(5);
        return 0;
    };
    driver->monitor.keepJournal(list);
    const QString opened = recording("opened.wav");
    ASSERT_TRUE(driver->AddIqFile(opened, true));
    ASSERT_TRUE(driver->StartMonitoring());
    tick();
    put("hangs.wav", 10);
    for (int i = 0; i < 20 && !held; ++i) {
        driver->monitorTick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return held || driver->monitor.idle(); }, 30000));
    }
    ASSERT_TRUE(held);
    driver->setQuitDeadline(WorkerThread::Clock::now() + std::chrono::milliseconds(300));
    const QStringList lines = driver->reportLeftUndecoded();
    EXPECT_EQ(lines.filter(QRegularExpression("^Not decoded \\((still queued|arrived in the watched folder, not taken "
                                              "yet)\\): .*(opened|hangs)\\.wav$"))
                  .size(),
              2)
        << lines.join("\n").toStdString();
    EXPECT_TRUE(driver->monitor.journal()->waitWritten(WorkerThread::Clock::now() + std::chrono::seconds(30)));
    QStringList damaged;
    EXPECT_TRUE(RunJournal::read(list, &damaged).empty());
    release = true;
    driver.reset();
    view.fates.clear();
    restart(list);
    EXPECT_TRUE(view.fates.isEmpty()) << view.fates.join("\n").toStdString();
}

// A copy renamed from its hidden name just before the folder was moved away,
// and switched off once the folder is back, before any look at it: the copy is
// named under its own name.
TEST_F(Monitor, ACopyRenamedAsTheFolderWentIsNamedAtSwitchOff) {
    ASSERT_TRUE(driver->StartMonitoring());
    const QString hidden = put(".copy.wav.Xy12Zq", 10);
    tick();
    ASSERT_TRUE(QDir().rename(hidden, QDir(watched).filePath("copy.wav")));
    const QString away = watched + ".away";
    ASSERT_TRUE(QDir().rename(watched, away));
    tick();
    ASSERT_TRUE(QDir().rename(away, watched));
    switchOff();
    EXPECT_EQ(view.fates.filter("Not decoded"),
              QStringList{"Not decoded (arrived in the watched folder, not taken yet): " + native("copy.wav")});
    EXPECT_TRUE(view.fates.filter("no longer there, no longer watching").isEmpty());
}

// A line only where something happened to the file it names: a recording taken
// and left as it is gets none when the kernel's notices overflow, when the
// folder is moved away and back (the folder's own fate is said, once each way,
// and nothing written into it while away is taken), or when its deletion fails
// and the deleter puts it back; a copy made under a hidden name and renamed
// before it was taken is taken under its name with no line about the hidden one.
TEST_F(Monitor, NoLineAboutAFileNothingHappenedTo) {
    struct Case {
        const char* what;
        std::function<void(Monitor& m)> happen;
        std::function<QStringList(Monitor& m)> lines;  // the lines expected
        const char* queued = nullptr;                  // a file queued afterwards
    };
    const auto none = [](Monitor&) { return QStringList{}; };
    const auto movedAndBack = [](Monitor& m) {
        const QString folder = QDir::toNativeSeparators(m.watched);
        return QStringList{"The watched folder " + folder +
                               " was moved away; it is looked for at its path every second, and what comes into "
                               "a folder there is taken as new.",
                           "The watched folder " + folder +
                               " is there again: it is watched, and the files in it not seen before are taken "
                               "as new."};
    };
    const auto copyUnderAHiddenName = [](Monitor& m) {
        const QString hidden = m.put(".copy.wav.Xy12Zq", 10);
        m.tick();  // seen under its hidden name
        ASSERT_TRUE(QDir().rename(hidden, QDir(m.watched).filePath("copy.wav")));
        m.reader.headers[QDir(m.watched).filePath("copy.wav")] = goodHeader();
    };
    const Case cases[] = {
        {"the kernel's queue overflows",
         [](Monitor& m) {
             QFile limit("/proc/sys/fs/inotify/max_queued_events");
             ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
             const int events = limit.readAll().trimmed().toInt() + 100;
             ASSERT_GT(events, 100);
             const QByteArray folder = QFile::encodeName(m.watched);
             const int a = ::open((folder + "/scratch_a").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             const int b = ::open((folder + "/scratch_b").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ASSERT_GE(a, 0);
             ASSERT_GE(b, 0);
             for (int i = 0; i < events / 2; ++i)  // alternately: like notices that follow each other merge
                 ASSERT_TRUE(::write(a, "x", 1) == 1 && ::write(b, "x", 1) == 1);
             ::close(a);
             ::close(b);
         },
         none},
        {"the folder is moved away and back",
         [](Monitor& m) {
             const QString away = m.watched + ".away";
             ASSERT_TRUE(QDir().rename(m.watched, away));
             m.tick();
             QFile f(QDir(away).filePath("while_away.wav"));  // into the folder where it is now
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("x");
             f.close();
             m.tick();
             QFile::remove(f.fileName());
             ASSERT_TRUE(QDir().rename(away, m.watched));
         },
         movedAndBack},
        {"its deletion fails and it is put back",
         [](Monitor& m) {
             app().prefs.prefsDeleteAfterProcessing = true;
             m.driver->setFileRemover([](const char*) {
                 errno = EBUSY;
                 return -1;
             });
             m.driver->tick();  // started
             m.lib->feedStatus = 1;
             m.driver->tick();  // decoded, and its deletion asked for
             m.finishDeletions();
         },
         [](Monitor& m) {
             return QStringList{"Could not delete file " + m.native("rec.wav") + ": " +
                                QString::fromLocal8Bit(std::strerror(EBUSY)) + " (error " + QString::number(EBUSY) +
                                "); it is kept"};
         }},
        {"a copy made under a hidden name", copyUnderAHiddenName, none, "copy.wav"},
        {"the same, the folder moved away and back just after the rename",
         [&](Monitor& m) {
             copyUnderAHiddenName(m);
             const QString away = m.watched + ".away";
             ASSERT_TRUE(QDir().rename(m.watched, away));
             m.tick();
             ASSERT_TRUE(QDir().rename(away, m.watched));
         },
         movedAndBack, "copy.wav"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolder(10 + ++n);
        view.fates.clear();
        app().prefs.prefsDeleteAfterProcessing = false;
        put("scratch_a", 1);  // there at the switch-on
        put("scratch_b", 1);
        ASSERT_TRUE(driver->StartMonitoring());
        put("rec.wav", 10);
        for (int i = 0; i < 6; ++i) tick();
        ASSERT_EQ(driver->queue.size(), 1u);
        c.happen(*this);
        for (int i = 0; i < 8; ++i) tick();
        // (the scratch files written to are told of: something happened to them)
        const QRegularExpression others("^(?!.*scratch_|Starting file|Ending file)");
        EXPECT_EQ(view.fates.filter(others), c.lines(*this)) << view.debug.join("\n").toStdString();
        EXPECT_EQ(view.fates.filter(others), view.debug.filter(others)) << view.debug.join("\n").toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(watched).filePath("rec.wav")));
        if (c.queued) {
            ASSERT_FALSE(driver->queue.empty());
            EXPECT_EQ(driver->queue.iqFilesToOpen.back(), QDir(watched).filePath(c.queued));
        } else {
            EXPECT_LE(driver->queue.size(), 1u);  // nothing more taken
        }
        app().prefs.prefsDeleteAfterProcessing = false;
    }
}

// The work of a look does not grow with the old files in the folder: with
// 20,000 of them, a look looks at no file, and reads the folder no more, while
// nothing arrives, and at the new file alone when one does.
TEST_F(Monitor, OldFilesCostALookNothing) {
    const QByteArray folder = QFile::encodeName(watched);
    for (int i = 0; i < 20000; ++i) {
        const int fd = ::open((folder + "/old_" + QByteArray::number(i) + ".wav").constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(driver->StartMonitoring());
    tick();
    const uint64_t looked = driver->monitor.filesLookedAt(), reads = driver->monitor.folderReads();
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(driver->monitor.filesLookedAt(), looked);
    put("new.wav", 10);
    for (int i = 0; i < 6; ++i) tick();
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_LE(driver->monitor.filesLookedAt() - looked, 6u);  // the new file, once a look
    EXPECT_EQ(driver->monitor.folderReads(), reads);
}

// A file that is no recording gets one line, however often it grows: a notes
// file there at switch-on, and the program's own decode log written into the
// folder afterwards. Each line also goes to standard error.
TEST_F(Monitor, AFileThatIsNoRecordingIsToldOfOnce) {
    const QString notes = put("notes.txt", 10, false);
    ASSERT_TRUE(driver->StartMonitoring());
    tick();
    const QString log = put("decodes.txt", 100, false);
    for (int burst = 0; burst < 10; ++burst) {
        append(notes, "a note\n");
        append(log, QByteArray(300, 'm'));
        for (int i = 0; i < 6; ++i) tick();
    }
    const QString line = " is not a recording this program can read (No RIFF Field). Skipping.";
    EXPECT_EQ(view.debug, (QStringList{native("notes.txt") + line, native("decodes.txt") + line}))
        << view.debug.join("\n").toStdString();
    EXPECT_EQ(view.fates, view.debug);
    // a recording put under such a name is told of as such
    QFile::remove(notes);
    put("notes.txt", 10);
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_EQ(view.debug.last(), native("notes.txt") + " is a new file under a name already seen since monitoring was "
                                 "switched on; it is not queued again (give it another name to have it queued).");
    EXPECT_TRUE(driver->queue.empty());
}

// A decoded recording being deleted passes through a private name in its own
// folder: the watched folder neither takes nor tells of it.
TEST_F(Monitor, TheDeletersPrivateNamesArePassedOver) {
    ASSERT_TRUE(driver->StartMonitoring());
    tick();
    for (const char* name : {".SDRSharp_20240315_123000Z_131500000Hz_IQ.wav.vkq-deleting-Ab12Cd",
                             ".vkq-deleting-x9Y8z7"})
        put(name, 10);
    put(".notes.vkq-deleting-lengthy", 10, false);  // not a name the deleter gives
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_EQ(view.debug, QStringList{native(".notes.vkq-deleting-lengthy") +
                                      " is not a recording this program can read (No RIFF Field). Skipping."})
        << view.debug.join("\n").toStdString();
    EXPECT_TRUE(driver->queue.empty());
}

// A file an earlier run left under a private name, killed as it deleted it, is
// put back under its name at the switch-on and said; being there at the
// switch-on, it is not taken. The user's own files under names of that form
// are left as they are.
TEST_F(Monitor, AFileLeftHalfDeletedIsPutBackAtSwitchOn) {
    const QString name = QStringLiteral("SDRSharp_20240315_123000Z_131500000Hz_IQ.wav");
    const QString back = put(name, 10);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(back).constData(), &st), 0);
    ASSERT_TRUE(QFile::rename(back, QDir(watched).filePath(privatenames::nameFor(name, uint64_t(st.st_ino), 0))));
    // the user's own files under names of that form: left as they are
    const QStringList mine = {".notes.txt.vkq-deleting-stuvwx", "notes.txt.vkq-deleting-stuvwx"};
    for (const QString& n : mine) put(n, 10, false);
    ASSERT_TRUE(driver->StartMonitoring());
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_EQ(view.debug, QStringList{"Put back file " + native(name) +
                                      ": the program ended as it was deleting it, before it was gone; it is kept"})
        << view.debug.join("\n").toStdString();
    EXPECT_EQ(view.fates, view.debug);
    EXPECT_TRUE(QFileInfo::exists(back));
    for (const QString& n : mine) EXPECT_TRUE(QFileInfo::exists(QDir(watched).filePath(n))) << n.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(watched).filePath("notes.txt")));
    EXPECT_TRUE(driver->queue.empty());
}

// The advice given at quit for recordings left in the watched folder works as
// it reads: moved out of the folder then, and back in once monitoring is on
// again, they are queued. Moved out and back in while it is watched, they are
// not; moved out, watching switched off and on, and back in, they are.
TEST_F(Monitor, AdviceAtQuitWorksWhenFollowed) {
    ASSERT_TRUE(driver->StartMonitoring());
    const QString left = put("left.wav", 10);
    tick();  // arrived, not taken yet
    const QStringList lines = driver->reportLeftUndecoded();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Not decoded (arrived in the watched folder, not taken yet): " + native("left.wav"));
    EXPECT_TRUE(lines[1].contains("move them out of the watched folder now and back into it once monitoring is on again"))
        << lines[1].toStdString();

    // The next start: the file is moved out before monitoring is on, and back in after.
    const QString aside = dir.filePath("left.wav");
    freshFolder(2);
    ASSERT_TRUE(QDir().rename(QDir(dir.filePath("watch")).filePath("left.wav"), aside));
    app().prefs.prefsIqMonitorDirectory = dir.filePath("watch");
    watched = dir.filePath("watch");
    reader.headers[left] = goodHeader();
    ASSERT_TRUE(driver->StartMonitoring());
    tick();
    ASSERT_TRUE(QDir().rename(aside, left));
    for (int i = 0; i < 6; ++i) tick();
    ASSERT_EQ(driver->queue.size(), 1u);
    EXPECT_EQ(driver->queue.iqFilesToOpen[0], left);

    // Out and back in while watched: a name seen already.
    const QString other = put("other.wav", 10);
    (void)driver->StartMonitoring();  // off
    ASSERT_TRUE(driver->StartMonitoring());  // on again: other.wav is there at switch-on
    ASSERT_TRUE(QDir().rename(other, aside));
    tick();
    ASSERT_TRUE(QDir().rename(aside, other));
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_EQ(driver->queue.size(), 1u);
    // Out, watching switched off and on, back in: taken.
    ASSERT_TRUE(QDir().rename(other, aside));
    (void)driver->StartMonitoring();
    ASSERT_TRUE(driver->StartMonitoring());
    tick();
    ASSERT_TRUE(QDir().rename(aside, other));
    for (int i = 0; i < 6; ++i) tick();
    ASSERT_EQ(driver->queue.size(), 2u);
    EXPECT_EQ(driver->queue.iqFilesToOpen[1], other);
}

}  // namespace
