// The program as a process: ended by SIGTERM while recordings from the watched
// folder are being decoded or wait their turn, it names on standard error every
// recording it leaves undecoded; killed, it names them at its next start.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <dirent.h>
#include <sys/stat.h>

#include "core/AppPaths.h"
#include "core/Preferences.h"
#include "core/PrefsFile.h"
#include "tests/support/KiwiRecording.h"

namespace {

// True when the process has the file open (the decoding library reads it).
bool holdsOpen(qint64 pid, const QString& path) {
    const QByteArray fds = QByteArray("/proc/") + QByteArray::number(pid) + "/fd/";
    DIR* d = ::opendir(fds.constData());
    if (!d) return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        char target[4096];
        const ssize_t n = ::readlink((fds + e->d_name).constData(), target, sizeof target);
        if (n > 0 && QFile::decodeName(QByteArray(target, int(n))) == path) found = true;
    }
    ::closedir(d);
    return found;
}

// True when the process watches a folder through the kernel's notices (its
// watched folder, once monitoring is on).
bool watchesAFolder(qint64 pid) {
    const QString fdinfo = QStringLiteral("/proc/%1/fdinfo").arg(pid);
    for (const QString& fd : QDir(fdinfo).entryList(QDir::Files)) {
        QFile f(QDir(fdinfo).filePath(fd));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("\ninotify wd:")) return true;
    }
    return false;
}

// True when some name in `folder` (hidden ones too) holds the file with this inode.
bool named(const QString& folder, ino_t inode) {
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d) return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) found = found || e->d_ino == inode;
    ::closedir(d);
    return found;
}

// The program as a process, with watching on at launch, one decoder on the
// recordings' channel and deletion on: what is left in the folder at the end was
// not decoded.
struct Quit : testing::Test {
    QTemporaryDir home;
    QString folder = home.filePath(QStringLiteral(".local/share/") + apppaths::kVendorFolderName);
    QString watched = home.filePath("watched");
    QProcess program;
    QStringList recordings;
    int first = -1;  // the first recording taken

    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(watched));
        Preferences prefs;
        prefsfile::setDefaults(prefs);
        prefs.noUpdateCheck = true;
        prefs.prefsNumDecoders = 1;
        prefs.prefsFrequency[0] = "131.550";
        prefs.prefsIqMonitorDirectory = watched;
        prefs.prefsMonitorOnLaunch = true;
        prefs.prefsDeleteAfterProcessing = true;
        prefs.dataFeedDelay = 100;  // a tenth of a second for every second of recording
        QFile f(QDir(folder).filePath(apppaths::kPreferencesFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(prefsfile::encode(prefs));
    }
    void launch() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_DATA_HOME");
        env.insert("HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        const QString marker = QDir(folder).filePath(apppaths::kMarkerFileName);
        QFile::remove(marker);
        program.start(QStringLiteral(VK_PROGRAM_PATH), {});
        ASSERT_TRUE(program.waitForStarted());
        for (int i = 0; i < 200 && !QFile::exists(marker); ++i) QThread::msleep(50);
    }
    // Recordings of 5 minutes, 30 s each to decode at that pace, put in the
    // folder one after another until the first is being decoded (the library
    // has it open), then one more left waiting. Those put there before watching
    // started are never taken: the first taken, and every one after it, are left.
    void feedUntilDecoding() {
        // Held open, not only looked at by the header reader.
        const auto heldOpen = [this](const QString& path) {
            if (!holdsOpen(program.processId(), path)) return false;
            QThread::msleep(300);
            return holdsOpen(program.processId(), path);
        };
        for (int n = 0; n < 15 && first < 0 && program.state() == QProcess::Running; ++n) {
            recordings << QDir(watched).filePath(QStringLiteral("st_2024-01-15T10_%1_00Z_131550.00_iq.wav").arg(10 + n));
            writeKiwiRecording(recordings.last(), 300);
            for (int i = 0; i < 80 && first < 0; ++i) {
                for (int k = 0; k < recordings.size() && first < 0; ++k)
                    if (heldOpen(recordings[k])) first = k;
                if (first < 0) QThread::msleep(50);
            }
        }
        ASSERT_GE(first, 0) << program.readAllStandardError().toStdString();
        recordings << QDir(watched).filePath(QStringLiteral("st_2024-01-15T10_59_00Z_131550.00_iq.wav"));
        writeKiwiRecording(recordings.last(), 300);
    }
    // Waits, at most a minute, until the program has said what an earlier run
    // left and taken it off its list of recordings under way (the list goes once
    // nothing is under way): however slow the start, nothing it owes is cut off.
    void waitUntilTheEarlierRunIsSaid() {
        const QString journal = QDir(folder).filePath(QStringLiteral("VKQ Pexarin ACARS under way"));
        for (int i = 0; i < 1200 && QFile::exists(journal); ++i) QThread::msleep(50);
        EXPECT_FALSE(QFile::exists(journal));
    }
    // Ends the program by SIGTERM, as a desktop's log-out does; its standard error.
    QString terminate() {
        ::kill(pid_t(program.processId()), SIGTERM);
        EXPECT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        return QString::fromUtf8(program.readAllStandardError());
    }
};

TEST_F(Quit, RecordingsLeftUndecodedAreNamedOnStandardError) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(feedUntilDecoding());
    const QString err = terminate();
    EXPECT_TRUE(err.contains(QStringLiteral(" seconds): ") + QDir::toNativeSeparators(recordings[first]) + u'\n'))
        << err.toStdString();
    for (const QString& path : recordings.mid(first)) {
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();  // none was decoded whole: all are kept
        EXPECT_TRUE(err.contains(QStringLiteral(": ") + QDir::toNativeSeparators(path) + u'\n')) << err.toStdString();
    }
    EXPECT_EQ(err.count("To have them decoded, open them with File > Open I/Q File..."), 1) << err.toStdString();
}

// Killed with no word said, the program names at its next start every recording
// it was decoding, had queued or had not yet taken from the folder.
TEST_F(Quit, RecordingsLeftByAKilledRunAreNamedAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(feedUntilDecoding());
    QThread::msleep(2500);  // the last one seen arrive, the queue's list written
    ::kill(pid_t(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(60000));
    ASSERT_NO_FATAL_FAILURE(launch());
    waitUntilTheEarlierRunIsSaid();
    const QString err = terminate();
    for (const QString& path : recordings.mid(first)) {
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("when the program last ended): ") + QDir::toNativeSeparators(path) +
                                 u'\n'))
            << err.toStdString();
    }
}

// Killed just as it deleted a recording it decoded (the file and its private
// name gone, its line not yet said), the program says the deletion once: the
// killed run, or else the next start.
TEST_F(Quit, ADeletionThatEndedJustBeforeAKillIsSaidOnce) {
    ASSERT_NO_FATAL_FAILURE(launch());
    for (int i = 0; i < 600 && !watchesAFolder(program.processId()); ++i) QThread::msleep(50);
    // A recording of 3 seconds, taken, decoded and deleted: the program is
    // killed as soon as no name holds it any more.
    const QString path = QDir(watched).filePath(QStringLiteral("st_2024-01-15T11_10_00Z_131550.00_iq.wav"));
    writeKiwiRecording(path, 3);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    for (int i = 0; i < 30000 && named(watched, st.st_ino); ++i) QThread::usleep(2000);
    ASSERT_FALSE(named(watched, st.st_ino)) << program.readAllStandardError().toStdString();
    ::kill(pid_t(program.processId()), SIGKILL);
    const QString deleted = QDir::toNativeSeparators(path);
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString killed = QString::fromUtf8(program.readAllStandardError());
    ASSERT_NO_FATAL_FAILURE(launch());
    waitUntilTheEarlierRunIsSaid();
    const QString next = killed + terminate();
    QStringList said;
    for (const QString& line : next.split(u'\n'))
        if (line.contains(deleted) && !line.startsWith(QStringLiteral("qorvlib: "))) said << line;
    ASSERT_EQ(said.size(), 1) << next.toStdString();
    EXPECT_TRUE(said[0] == "Deleted file " + deleted || said[0] == "Deleted file " + deleted + " (the program last ended before saying so)" ||
                said[0] == "File " + deleted + " is no longer there: the program ended as it was deleting it (it was decoded to its end)")
        << said[0].toStdString();
}

}  // namespace
