// One copy per data folder: the lock on a file in the maker's folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/InstanceLock.h"

namespace {
using State = InstanceLock::State;
}  // namespace

TEST(InstanceLock, OneHolderPerFolderUntilItLetsGo) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/data/VornakSystems";  // missing: made for the lock
    std::optional<InstanceLock> first(std::in_place, folder);
    ASSERT_EQ(first->state(), State::Held) << first->reason().toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/" + InstanceLock::kFileName));

    // A second copy on the same folder is told, and names the folder.
    {
        const InstanceLock second(folder);
        EXPECT_EQ(second.state(), State::HeldElsewhere);
        EXPECT_TRUE(second.alreadyRunningText().contains(folder)) << second.alreadyRunningText().toStdString();
    }
    // Another folder is another lock.
    EXPECT_EQ(InstanceLock(dir.path() + "/other").state(), State::Held);

    // A program started while the lock was held does not keep it once this copy
    // has let go (the lock file is closed on exec).
    QProcess child;
    child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    first.reset();
    EXPECT_EQ(InstanceLock(folder).state(), State::Held);
    child.kill();
    child.waitForFinished();
}

TEST(InstanceLock, WithoutALockTheReasonIsGiven) {
    QTemporaryDir dir;
    // The folder's place taken by a file: no folder, no lock file.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Something other than a regular file where the lock file goes.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/dirLock/" + InstanceLock::kFileName));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/fifoLock"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path() + "/fifoLock/" + InstanceLock::kFileName).constData(), 0600), 0);

    struct Case {
        const char* what;
        QString folder;
        QString reason;
    };
    const Case cases[] = {
        {"no data folder", QString(), "the system names no data folder"},
        {"folder cannot be made", dir.path() + "/file/VornakSystems", "the folder cannot be created"},
        {"a folder as the lock file", dir.path() + "/dirLock", "Not a regular file"},
        {"a FIFO as the lock file (no wait)", dir.path() + "/fifoLock", "Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InstanceLock lock(c.folder);
        EXPECT_EQ(lock.state(), State::NotLocked);
        EXPECT_EQ(lock.reason(), c.reason);
        EXPECT_TRUE(lock.notLockedText().contains(c.reason)) << lock.notLockedText().toStdString();
    }
}

// A folder that cannot be written: the lock file left by an earlier run still
// serves; without one there is no lock, and the system's reason says why.
TEST(InstanceLock, ReadOnlyFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root (the program's own test covers a read-only mount)";
    QTemporaryDir dir;
    const QString withFile = dir.path() + "/withFile", without = dir.path() + "/without";
    { const InstanceLock earlier(withFile); }
    ASSERT_TRUE(QDir().mkpath(without));
    for (const QString& f : {withFile, without}) ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0500), 0);

    {
        const InstanceLock first(withFile);
        EXPECT_EQ(first.state(), State::Held) << first.reason().toStdString();
        EXPECT_EQ(InstanceLock(withFile).state(), State::HeldElsewhere);
    }
    const InstanceLock none(without);
    EXPECT_EQ(none.state(), State::NotLocked);
    EXPECT_EQ(none.reason(), "Permission denied");
    for (const QString& f : {withFile, without}) ::chmod(QFile::encodeName(f).constData(), 0700);
}
