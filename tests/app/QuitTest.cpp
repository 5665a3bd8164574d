// The program as a process: ended by SIGTERM while recordings from the watched
// folder are being decoded or wait their turn, it names on standard error every
// recording it leaves undecoded.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <dirent.h>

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

TEST(Quit, RecordingsLeftUndecodedAreNamedOnStandardError) {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral(".local/share/") + apppaths::kVendorFolderName);
    const QString watched = home.filePath("watched");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(watched));
    // Watching on at launch, one decoder on the recordings' channel, deletion on:
    // what is left in the folder at the end was not decoded.
    Preferences prefs;
    prefsfile::setDefaults(prefs);
    prefs.noUpdateCheck = true;
    prefs.prefsNumDecoders = 1;
    prefs.prefsFrequency[0] = "131.550";
    prefs.prefsIqMonitorDirectory = watched;
    prefs.prefsMonitorOnLaunch = true;
    prefs.prefsDeleteAfterProcessing = true;
    prefs.dataFeedDelay = 100;  // a tenth of a second for every second of recording
    {
        QFile f(QDir(folder).filePath(apppaths::kPreferencesFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(prefsfile::encode(prefs));
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_DATA_HOME");
    env.insert("HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VK_PROGRAM_PATH), {});
    ASSERT_TRUE(program.waitForStarted());
    const QString marker = QDir(folder).filePath(apppaths::kMarkerFileName);
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i) QThread::msleep(50);

    // Recordings of 5 minutes, 30 s each to decode at that pace, put in the
    // folder one after another until the first is being decoded (the library
    // has it open). Those put there before watching started are never taken:
    // the first taken, and every one after it, must be named.
    // Held open, not only looked at by the header reader.
    const auto heldOpen = [&program](const QString& path) {
        if (!holdsOpen(program.processId(), path)) return false;
        QThread::msleep(300);
        return holdsOpen(program.processId(), path);
    };
    QStringList recordings;
    int first = -1;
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
    // and one more, left waiting in the folder
    recordings << QDir(watched).filePath(QStringLiteral("st_2024-01-15T10_59_00Z_131550.00_iq.wav"));
    writeKiwiRecording(recordings.last(), 300);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral(" seconds): ") + QDir::toNativeSeparators(recordings[first]) + u'\n'))
        << err.toStdString();
    for (const QString& path : recordings.mid(first)) {
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();  // none was decoded whole: all are kept
        EXPECT_TRUE(err.contains(QStringLiteral(": ") + QDir::toNativeSeparators(path) + u'\n')) << err.toStdString();
    }
    EXPECT_EQ(err.count("To have them decoded, open them with File > Open I/Q File..."), 1) << err.toStdString();
}

}  // namespace
