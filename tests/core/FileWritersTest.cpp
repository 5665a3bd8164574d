// Telling a file that a process still writes from one whose writer has gone.
#include "core/FileWriters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A real process holding `path` open for writing (or only reading) until its
// standard input closes.
struct Holder {
    QProcess process;
    Holder(const QString& path, const char* redirect) {
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                             QStringLiteral("exec 3%1\"$1\"; echo ready; read x")
                                                 .arg(QLatin1String(redirect)),
                                             QStringLiteral("sh"), path});
        process.waitForReadyRead(10000);
    }
    ~Holder() {
        process.closeWriteChannel();
        process.waitForFinished(10000);
    }
};

TEST(FileWriters, AWriterInAnotherProcessIsSeenAndNamedUntilItCloses) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gqrx_20240315_124500_131600000_2000000_fc.raw"));
    QFile(path).open(QIODevice::WriteOnly);
    {
        Holder writer(path, ">>");
        ASSERT_EQ(writer.process.state(), QProcess::Running);
        const filewriters::Answer held = filewriters::openForWriting(path);
        EXPECT_EQ(held.writing, filewriters::Writing::Yes);
        EXPECT_TRUE(held.who.contains(QStringLiteral("(process %1)").arg(writer.process.processId())))
            << held.who.toStdString();
    }
    EXPECT_EQ(filewriters::openForWriting(path).writing, filewriters::Writing::No);
    {
        Holder reader(path, "<");
        EXPECT_EQ(filewriters::openForWriting(path).writing, filewriters::Writing::No);
    }
}

TEST(FileWriters, WhatCannotBeLookedAtIsUnknownAndNeverWaitedOn) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(filewriters::openForWriting(fifo).writing, filewriters::Writing::Unknown);
    EXPECT_EQ(filewriters::openForWriting(dir.filePath(QStringLiteral("gone.wav"))).writing,
              filewriters::Writing::Unknown);
    EXPECT_EQ(filewriters::openForWriting(dir.path()).writing, filewriters::Writing::Unknown);
}

// The descriptor listing read where no lease can be taken: only descriptors of
// this very file opened for writing count as writers; its readers are counted
// among its descriptors (a reader this user can see holds nothing).
TEST(FileWriters, TheDescriptorListingNamesOnlyWritersOfThisFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("rec.wav"));
    const QString other = dir.filePath(QStringLiteral("other.wav"));
    QFile(target).open(QIODevice::WriteOnly);
    QFile(other).open(QIODevice::WriteOnly);
    const QString proc = dir.filePath(QStringLiteral("proc"));
    struct Fd {
        const char* pid;
        const char* comm;
        QString file;
        const char* flags;
    };
    const Fd fds[] = {
        {"100", "cp", target, "0100001"},     // write only
        {"200", "rsync", target, "02100002"},  // read and write
        {"300", "less", target, "0100000"},    // read only
        {"400", "gqrx", other, "0100001"},     // another file
    };
    for (const Fd& fd : fds) {
        const QString pidDir = proc + QLatin1Char('/') + QLatin1String(fd.pid);
        QDir().mkpath(pidDir + QStringLiteral("/fd"));
        QDir().mkpath(pidDir + QStringLiteral("/fdinfo"));
        QFile::link(fd.file, pidDir + QStringLiteral("/fd/3"));
        QFile info(pidDir + QStringLiteral("/fdinfo/3"));
        info.open(QIODevice::WriteOnly);
        info.write(QByteArray("pos:\t0\nflags:\t") + fd.flags + "\nmnt_id:\t29\n");
        info.close();
        QFile comm(pidDir + QStringLiteral("/comm"));
        comm.open(QIODevice::WriteOnly);
        comm.write(QByteArray(fd.comm) + '\n');
    }
    QDir().mkpath(proc + QStringLiteral("/self"));  // not a process number: passed over
    struct stat st {};
    ASSERT_EQ(::stat(target.toLocal8Bit().constData(), &st), 0);
    const QString who = filewriters::writersListed(st.st_dev, st.st_ino, proc);
    const QStringList names = who.split(QStringLiteral(", "));
    EXPECT_EQ(names.size(), 2) << who.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("cp (process 100)"))) << who.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("rsync (process 200)"))) << who.toStdString();
    const filewriters::Openers openers = filewriters::openersListed(st.st_dev, st.st_ino, proc);
    EXPECT_EQ(openers.descriptors, 3);
    EXPECT_EQ(openers.writers.size(), 2);
    EXPECT_FALSE(openers.hidden);
}

// A descriptor that cannot be followed, or whose mode cannot be read, may be
// a writer: the listing says something was hidden, so the answer is never No.
// One closed meanwhile hides nothing.
TEST(FileWriters, ADescriptorThatCannotBeReadHidesAPossibleWriter) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("rec.wav"));
    QFile(target).open(QIODevice::WriteOnly);
    struct stat st {};
    ASSERT_EQ(::stat(target.toLocal8Bit().constData(), &st), 0);
    struct Case {
        const char* what;
        bool hidden;
        void (*make)(const QString& pidDir, const QString& target);
    };
    const Case cases[] = {
        {"closed meanwhile", false,
         [](const QString& pid, const QString&) { QFile::link(pid + QStringLiteral("/gone"), pid + QStringLiteral("/fd/3")); }},
        {"cannot be followed", true,
         [](const QString& pid, const QString&) { QFile::link(pid + QStringLiteral("/fd/3"), pid + QStringLiteral("/fd/3")); }},
        {"of this file, mode unreadable", true,
         [](const QString& pid, const QString& file) { QFile::link(file, pid + QStringLiteral("/fd/3")); }},
    };
    for (const Case& c : cases) {
        QTemporaryDir proc;
        const QString pidDir = proc.filePath(QStringLiteral("100"));
        QDir().mkpath(pidDir + QStringLiteral("/fd"));
        c.make(pidDir, target);
        bool hidden = !c.hidden;
        EXPECT_EQ(filewriters::writersListed(st.st_dev, st.st_ino, proc.path(), &hidden), QString()) << c.what;
        EXPECT_EQ(hidden, c.hidden) << c.what;
    }
}

}  // namespace
