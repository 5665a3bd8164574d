// One copy per data folder: the lock on a file in the maker's folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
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
        State state;  // Held: by the folder's name alone, which no file stands for
    };
    const Case cases[] = {
        {"no data folder", QString(), "the system names no data folder", State::NotLocked},
        {"folder cannot be made", dir.path() + "/file/VornakSystems", "the folder cannot be created", State::NotLocked},
        {"a folder as the lock file", dir.path() + "/dirLock", "Not a regular file", State::Held},
        {"a FIFO as the lock file (no wait)", dir.path() + "/fifoLock", "Not a regular file", State::Held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InstanceLock lock(c.folder);
        EXPECT_EQ(lock.state(), c.state);
        EXPECT_EQ(lock.reason(), c.reason);
        const QString said = c.state == State::Held ? lock.partialText().value_or("") : lock.notLockedText();
        EXPECT_TRUE(said.contains(c.reason)) << said.toStdString();
        if (c.state == State::Held) {
            EXPECT_EQ(InstanceLock(c.folder).state(), State::HeldElsewhere);
        }
    }
}

// Nothing done to the lock file or the data folder while a copy runs lets a
// second copy in: the folder's name stays locked, and the copy that runs makes
// and locks its file again, or says who took it.
TEST(InstanceLock, HoldsWhateverHappensToTheLockFileOrTheFolder) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/VornakSystems";
    const QString file = folder + "/" + InstanceLock::kFileName;
    InstanceLock first(folder);
    ASSERT_EQ(first.state(), State::Held) << first.reason().toStdString();
    EXPECT_FALSE(first.partialText());
    EXPECT_FALSE(first.keep());  // nothing changed, nothing said

    // The lock file deleted: kept out by the name, and the file comes back locked.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(InstanceLock(folder).state(), State::HeldElsewhere);
    const auto retaken = first.keep();
    ASSERT_TRUE(retaken);
    EXPECT_TRUE(retaken->contains("was deleted or replaced")) << retaken->toStdString();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(first.keep());
    {
        const int other = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the file made again is not locked";
        ::close(other);
    }

    // The whole folder deleted, then made again by a second start (which ends);
    // a path through a link leads to the same folder's name.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_FALSE(first.keep());  // the folder is not made again behind the user's back
    EXPECT_EQ(InstanceLock(folder).state(), State::HeldElsewhere);
    ASSERT_TRUE(QFile::link(folder, dir.path() + "/link"));
    EXPECT_EQ(InstanceLock(dir.path() + "/link").state(), State::HeldElsewhere);
    ASSERT_TRUE(first.keep());
    EXPECT_TRUE(QFile::exists(file));

    // A new lock file that another process locked first: said once.
    ASSERT_TRUE(QFile::remove(file));
    const int thief = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(thief, 0);
    ASSERT_EQ(::flock(thief, LOCK_EX | LOCK_NB), 0);
    const auto stolen = first.keep();
    ASSERT_TRUE(stolen);
    EXPECT_TRUE(stolen->contains("another copy of the program may be using this data folder")) << stolen->toStdString();
    EXPECT_FALSE(first.keep());
    ::close(thief);
    EXPECT_TRUE(first.keep());  // free again: taken
}

// A folder that cannot be written: the lock file left by an earlier run still
// serves; without one the folder's name alone holds, and the system's reason
// says what is missing.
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
    // Without a lock file the folder's name still holds it, and what it lacks is said.
    const InstanceLock none(without);
    EXPECT_EQ(none.state(), State::Held);
    EXPECT_EQ(none.reason(), "Permission denied");
    EXPECT_TRUE(none.partialText().value_or("").contains("Permission denied"));
    EXPECT_EQ(InstanceLock(without).state(), State::HeldElsewhere);
    for (const QString& f : {withFile, without}) ::chmod(QFile::encodeName(f).constData(), 0700);
}
