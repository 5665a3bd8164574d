// Deleting a decoded recording on the real file system, with other processes
// and files coming and going between the steps: only the file decoded goes, and
// every other file is still there afterwards, under its own name or, where that
// was taken meanwhile, under the name the lines give.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/OtherUser.h"
#include "pipeline/PrivateNames.h"
#include "pipeline/RecordingDeleter.h"

namespace {

using Step = RecordingDeleter::Step;

QString write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile f(path);
    EXPECT_TRUE(f.open(mode)) << path.toStdString();
    f.write(bytes);
    return path;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file in the folder, hidden ones too, with what it holds.
QMap<QString, QByteArray> folder(const QString& dir) {
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) out[name] = contents(QDir(dir).filePath(name));
    return out;
}

// Whether some process waits to open the file with this inode for writing while
// a lease is held on it ("1: LEASE  BREAKING  READ  4711 08:01:1234 0 EOF").
bool leaseBeingBroken(uint64_t inode) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("BREAKING") && line.contains(":" + QByteArray::number(qulonglong(inode)) + " ")) return true;
    return false;
}

struct Deletion : ::testing::Test {
    QTemporaryDir dir;
    QString path;
    FileIdentity decoded;
    QString native;

    void SetUp() override {
        path = write(dir.filePath(QStringLiteral("gqrx_20240315_124500_131600000_2000000_fc.raw")), "decoded");
        decoded = *FileIdentity::of(path);
        native = QDir::toNativeSeparators(path);
    }
    QStringList remove(const RecordingDeleter::StepHook& hook) {
        return RecordingDeleter::deleteDecoded(path, decoded, QStringLiteral("while it was decoded"), &::unlink, hook);
    }
};

// The deletions that start processes, on the calling thread: outside the
// tests run under ThreadSanitizer (Qt starts a process by a clone that shares
// the parent's memory, which the sanitizer does not follow; what the child
// does in it spoils its view of the tests that come after in that process).
struct DeletionBesideAProcess : Deletion {};

// What another process does between the steps. Before the change a file put
// under the name after the check was the one deleted.
TEST_F(Deletion, OnlyTheFileDecodedGoesWhateverHappensBetweenTheSteps) {
    struct Case {
        const char* what;
        std::function<void(Step, const QString& privatePath, const QString& path)> meanwhile;
        QStringList lines;                 // %1: the path, %2: the private name
        QMap<QString, QByteArray> after;   // the folder: %1 the file's name, %2 the private name
    };
    const auto otherOverIt = [](const QString& name) {
        // the decoded file moved away, another put in its place
        ASSERT_TRUE(QFile::rename(name, name + ".moved"));
        write(name + ".new", "other");
        ASSERT_EQ(::rename(QFile::encodeName(name + ".new").constData(), QFile::encodeName(name).constData()), 0);
    };
    const Case cases[] = {
        {"nothing", [](Step, const QString&, const QString&) {}, {"Deleted file %1"}, {}},
        {"another file put under its name after the check",
         [&](Step step, const QString&, const QString& name) {
             if (step == Step::Checked) otherOverIt(name);
         },
         {"Kept file %1: another file took its name as it was being deleted"},
         {{"%1", "other"}, {"%1.moved", "decoded"}}},
        {"that, and a third file under its name before the other can go back",
         [&](Step step, const QString&, const QString& name) {
             if (step == Step::Checked) otherOverIt(name);
             if (step == Step::Renamed) write(name, "third");
         },
         {"Kept file %1: another file took its name as it was being deleted",
          "The other file stays under the name %2: another file has taken its own name meanwhile"},
         {{"%1", "third"}, {"%1.moved", "decoded"}, {"%2", "other"}}},
        {"a new file under its name once it has its private name",
         [](Step step, const QString&, const QString& name) {
             if (step == Step::Renamed) write(name, "new");
         },
         {"Deleted file %1"},
         {{"%1", "new"}}},
        {"deleted by someone else once it has its private name",
         [](Step step, const QString& privatePath, const QString&) {
             if (step == Step::Renamed) {
                 ASSERT_TRUE(QFile::remove(privatePath));
             }
         },
         {"Did not delete file %1: it was moved away or deleted as it was being deleted"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) QFile::remove(dir.filePath(name));
        SetUp();
        QString privatePath;
        const QStringList lines = remove([&](Step step, const QString& p) {
            if (step == Step::Renamed) privatePath = p;
            c.meanwhile(step, p, path);
        });
        ASSERT_FALSE(privatePath.isEmpty());
        const QString privateName = QFileInfo(privatePath).fileName();
        EXPECT_TRUE(privateName.startsWith("." + QFileInfo(path).fileName() + ".vkq-deleting-")) << privateName.toStdString();
        QStringList expected;
        for (const QString& line : c.lines) expected << QString(line).replace("%1", native).replace("%2", privatePath);
        EXPECT_EQ(lines, expected);
        QMap<QString, QByteArray> after;
        for (auto it = c.after.begin(); it != c.after.end(); ++it)
            after[QString(it.key()).replace("%1", QFileInfo(path).fileName()).replace("%2", privateName)] = it.value();
        EXPECT_EQ(folder(dir.path()), after);
    }
}

// A process holding the file open for writing has not finished it: the file is
// kept and the process named. One that asks to open it for writing while it is
// being deleted waits, and then finds it back under its name.
TEST_F(DeletionBesideAProcess, AFileAProcessWritesIsKept) {
    {
        QProcess writer;
        writer.start("sh", {"-c", "exec 3>>\"$1\"; echo ready; read x", "sh", path});
        ASSERT_TRUE(writer.waitForReadyRead(30000));
        const QStringList lines = remove({});
        EXPECT_EQ(lines, QStringList{"Kept file " + native + ": it is still open for writing by sh (process " +
                                     QString::number(writer.processId()) + ")"});
        writer.closeWriteChannel();
        ASSERT_TRUE(writer.waitForFinished(30000));
    }
    EXPECT_EQ(folder(dir.path()), (QMap<QString, QByteArray>{{QFileInfo(path).fileName(), "decoded"}}));

    decoded = *FileIdentity::of(path);
    QProcess late;
    const QStringList lines = remove([&](Step step, const QString& privatePath) {
        if (step != Step::Renamed) return;
        // It opens the file by the name it has now; the open waits for the lease.
        late.start("sh", {"-c", "exec 3>>\"$1\"; printf ' and more' >&3", "sh", privatePath});
        ASSERT_TRUE(late.waitForStarted(30000));
        while (!leaseBeingBroken(decoded.inode) && late.state() == QProcess::Running) QThread::msleep(5);
    });
    ASSERT_TRUE(late.waitForFinished(60000));
    EXPECT_EQ(lines, QStringList{"Kept file " + native + ": a process opened it for writing as it was being deleted"});
    EXPECT_EQ(folder(dir.path()), (QMap<QString, QByteArray>{{QFileInfo(path).fileName(), "decoded and more"}}));
}

// A recording of another user, held open for writing by that user's process,
// where no lease can be taken on it and that process cannot be looked into:
// whether it is still written cannot be known, so it is kept, and the line says
// so. (Before, "nothing seen" was taken for "no writer" and it was deleted.)
TEST_F(DeletionBesideAProcess, AFileWhoseWritersCannotBeSeenIsKept) {
    if (const QString why = otheruser::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    path = dir.filePath(QStringLiteral("SDRSharp_20240315_123000Z_131500000Hz_IQ.wav"));
    native = QDir::toNativeSeparators(path);
    QProcess writer;
    writer.start("setpriv", otheruser::shAsNobody("exec 3>>\"$1\"; printf decoded >&3; echo ready; read x", {path}));
    ASSERT_TRUE(writer.waitForReadyRead(30000));
    decoded = *FileIdentity::of(path);
    QStringList lines, whenSeenOpen;
    {
        const otheruser::WithoutRootPowers ordinary;
        ASSERT_TRUE(ordinary.ok());
        lines = remove({});
        // The folder's notices saw it made, and opened last.
        const auto openSeen = [](const QString&) {
            watchedfolder::NoticeFacts seen;
            seen.made = seen.writtenSinceMade = seen.openLast = true;
            seen.opens = 1;
            return std::optional<watchedfolder::NoticeFacts>(seen);
        };
        whenSeenOpen = RecordingDeleter::deleteDecoded(path, decoded, QStringLiteral("while it was decoded"), &::unlink,
                                                       {}, openSeen);
    }
    EXPECT_EQ(lines, QStringList{"Kept file " + native +
                                 ": whether a process still writes it cannot be known (no lease can be taken on it "
                                 "and the processes of other users cannot be looked into, and it is not in the "
                                 "watched folder); delete it yourself once it is whole"});
    EXPECT_EQ(whenSeenOpen,
              QStringList{"Kept file " + native + ": it is still open, perhaps for writing, in a process this user "
                                                  "cannot see"});
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(30000));
    EXPECT_EQ(contents(path), "decoded");
}

// Of another user's recording, a hold a reader may make too, which only the
// folder's notices show (an open, opens counted beyond closes), is waited for
// within its bound, the file looked at again each second: ended, the file is
// deleted, and the line says what was seen; still there at the bound, or when
// the program quits, the file is kept; changed meanwhile, it is kept too.
// (Before, such a file was kept at once, for good.)
TEST_F(DeletionBesideAProcess, AHoldAReaderMayMakeIsWaitedForAndLookedAtAgain) {
    if (const QString why = otheruser::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    using Facts = watchedfolder::NoticeFacts;
    const auto openSeen = [](Facts& f) { f.openLast = true, f.opens = 1; };
    const auto countedOpen = [](Facts& f) { f.opens = 2; };  // a hint: more opens than closes
    struct Case {
        const char* what;
        void (*held)(Facts&);
        int endsAtLook;       // the look (1, 2, ...) that no longer sees it; 0: none
        int quitsAtLook;      // the wait that is ended (the program quits); 0: none
        bool changesMeanwhile;
        QString line;         // %1: the path
        int looks;            // the waits that passed
    };
    const Case cases[] = {
        {"an open closed by the second look", openSeen, 2, 0, false,
         "Deleted file %1: a process this user cannot see had it open as its deletion began, and closed it within 2 "
         "seconds",
         2},
        {"opens counted beyond closes, as often closed by the first look", countedOpen, 1, 0, false,
         "Deleted file %1: the watched folder's notices showed it opened more often than closed as its deletion "
         "began, and as often closed within 1 second",
         1},
        {"an open never closed", openSeen, 0, 0, false,
         "Kept file %1: it is still open, perhaps for writing, in a process this user cannot see, 30 seconds after "
         "its deletion began",
         30},
        {"the program quits during the third wait", openSeen, 0, 3, false,
         "Kept file %1: it is still open, perhaps for writing, in a process this user cannot see, 2 seconds after its "
         "deletion began",
         2},
        {"written to while waited for", openSeen, 2, 0, true,
         "Kept file %1: it changed as its deletion waited for it to be closed", 1},
    };
    // A process of the other user elsewhere: /proc cannot tell every process.
    QProcess elsewhere;
    elsewhere.start("setpriv", otheruser::shAsNobody("echo ready; read x", {}));
    ASSERT_TRUE(elsewhere.waitForReadyRead(30000));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        path = dir.filePath(QStringLiteral("SDRSharp_20240315_12300%1Z_131500000Hz_IQ.wav").arg(++n));
        native = QDir::toNativeSeparators(path);
        QProcess copy;  // the other user's, closed: no lease can be taken on it
        copy.start("setpriv", otheruser::shAsNobody("printf decoded >\"$1\"; chmod 666 \"$1\"", {path}));
        ASSERT_TRUE(copy.waitForFinished(30000));
        decoded = *FileIdentity::of(path);
        int looks = 0, waits = 0;
        const auto noticesOf = [&](const QString&) {
            Facts f;
            f.made = f.writtenSinceMade = true;
            if (c.endsAtLook == 0 || looks < c.endsAtLook) c.held(f);
            ++looks;  // (the first is the check before any wait)
            return std::optional<Facts>(f);
        };
        const auto pause = [&](std::chrono::milliseconds d) {
            EXPECT_EQ(d, RecordingDeleter::kHolderLookEvery);
            if (++waits == c.quitsAtLook) return false;
            if (c.changesMeanwhile) write(path, " and more", QIODevice::Append);
            return true;
        };
        QStringList lines;
        {
            const otheruser::WithoutRootPowers ordinary;
            ASSERT_TRUE(ordinary.ok());
            lines = RecordingDeleter::deleteDecoded(path, decoded, QStringLiteral("while it was decoded"), &::unlink,
                                                    {}, noticesOf, pause);
        }
        EXPECT_EQ(lines, QStringList{c.line.arg(native)});
        EXPECT_EQ(waits - (c.quitsAtLook ? 1 : 0), c.looks);
        EXPECT_EQ(QFileInfo::exists(path), c.line.startsWith("Kept"));
    }
    elsewhere.closeWriteChannel();
    ASSERT_TRUE(elsewhere.waitForFinished(30000));
}

// The deleter's own thread: the deletion is asked for and its line taken later;
// one that has not ended says where its file is.
TEST_F(Deletion, RunsOnItsOwnThreadAndSaysWhereAFileIsWhileItRuns) {
    RecordingDeleter deleter;
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    std::thread::id ranOn;
    deleter.setStepHook([&](Step step, const QString&) {
        ranOn = std::this_thread::get_id();
        if (step == Step::Renamed) std::lock_guard<std::mutex> wait(gate);
    });
    deleter.request(path, decoded, QStringLiteral("while it was decoded"));
    while (deleter.unfinished().isEmpty() || !deleter.unfinished().first().contains(".vkq-deleting-"))
        QThread::msleep(1);
    EXPECT_TRUE(deleter.busy());
    EXPECT_FALSE(deleter.waitUntilDone(std::chrono::milliseconds(1)));
    const QStringList unfinished = deleter.unfinished();
    ASSERT_EQ(unfinished.size(), 1);
    EXPECT_TRUE(unfinished[0].startsWith("The deletion of " + native + " has not ended; the file is under the name " +
                                         QDir::toNativeSeparators(dir.filePath("." + QFileInfo(path).fileName() +
                                                                               ".vkq-deleting-"))))
        << unfinished[0].toStdString();
    EXPECT_TRUE(deleter.takeLines().isEmpty());
    held.unlock();
    ASSERT_TRUE(deleter.waitUntilDone(std::chrono::seconds(60)));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(deleter.takeLines(), QStringList{"Deleted file " + native});
    EXPECT_FALSE(deleter.busy());
    EXPECT_TRUE(deleter.unfinished().isEmpty());
    EXPECT_TRUE(folder(dir.path()).isEmpty());
}

uint64_t inodeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return uint64_t(st.st_ino);
}

// A deletion cut off (the program killed) between its rename and its unlink
// leaves the file under its private name: it is put back under its name where
// that is free, and otherwise stays where it is, each said. A name a deletion of
// this run is using is left to it, whatever spelling of the folder's path the
// put-back goes by; so is a name of that form the program did not give (the
// user's own files: not renamed, not named).
TEST_F(Deletion, FilesLeftUnderAPrivateNameArePutBack) {
    const QString name = QFileInfo(path).fileName();
    const QString cut = privatenames::nameFor(name, inodeOf(path), 0);
    ASSERT_TRUE(QFile::rename(path, dir.filePath(cut)));
    const QString left = write(dir.filePath("left"), "left");
    const QString taken = privatenames::nameFor("taken.raw", inodeOf(left), 3);
    ASSERT_TRUE(QFile::rename(left, dir.filePath(taken)));
    write(dir.filePath("taken.raw"), "newer");
    const QString longOne = write(dir.filePath("long"), "long name");
    const QString tooLong = privatenames::nameFor(QString(250, u'n') + ".wav", inodeOf(longOne), 0);
    ASSERT_TRUE(tooLong.startsWith(".vkq-deleting-"));
    ASSERT_TRUE(QFile::rename(longOne, dir.filePath(tooLong)));
    // the user's own files
    const QStringList mine = {".notes.vkq-deleting-lengthy", ".notes.txt.vkq-deleting-stuvwx",
                              "notes.txt.vkq-deleting-stuvwx", ".vkq-deleting-Ab12Cd"};
    for (const QString& n : mine) write(dir.filePath(n), "mine");
    const auto at = [&](const QString& n) { return QDir::toNativeSeparators(dir.filePath(n)); };

    QStringList lines = privatenames::putBackUnfinished(dir.path());
    lines.sort();
    QStringList expected = {
        "Put back file " + native + ": the program ended as it was deleting it, before it was gone; it is kept",
        "Kept file " + at(taken) + ": the program ended as it was deleting " + at("taken.raw") +
            ", and another file has that name now; rename it yourself",
        "Kept file " + at(tooLong) +
            ": the program ended as it was deleting a file whose name was too long to keep in this one; give it its "
            "name back"};
    expected.sort();
    EXPECT_EQ(lines, expected);
    QMap<QString, QByteArray> after{{name, "decoded"}, {taken, "left"}, {"taken.raw", "newer"}, {tooLong, "long name"}};
    for (const QString& n : mine) after[n] = "mine";
    EXPECT_EQ(folder(dir.path()), after);

    // A deletion of this run, between its rename and its unlink, the put-back
    // going by the folder's path and by a link to it.
    const QString link = dir.path() + ".link";
    ASSERT_TRUE(QFile::link(dir.path(), link));
    decoded = *FileIdentity::of(path);  // the renames changed its status time
    QStringList during;
    const QStringList deleted = remove([&](Step step, const QString&) {
        if (step != Step::Renamed) return;
        during = privatenames::putBackUnfinished(dir.path());
        during += privatenames::putBackUnfinished(link);
    });
    QFile::remove(link);
    EXPECT_EQ(deleted, QStringList{"Deleted file " + native});
    EXPECT_EQ(during.filter(name), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
