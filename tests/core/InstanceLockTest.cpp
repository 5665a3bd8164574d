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

#include "../support/InChild.h"
#include "../support/SmallFileSystem.h"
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

// Two copies in separate mount namespaces that share the network namespace
// (containers on the host's network), each with a folder of its own at the
// same path, do not keep each other out; the same folder reached from another
// mount namespace still does. Each copy runs in a child of its own.
TEST(InstanceLock, SamePathInAnotherMountNamespaceIsAnotherFolder) {
    QTemporaryDir dir;
    const QString home = dir.path() + "/data", folder = home + "/VornakSystems";
    const QString shared = dir.path() + "/shared/VornakSystems";
    ASSERT_TRUE(QDir().mkpath(home));
    const InstanceLock here(shared);  // this process, in its own namespace
    ASSERT_EQ(here.state(), State::Held);

    // The first copy: a file system of its own at the path, its folder locked
    // until the test lets it go.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::fflush(nullptr);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        std::string said = mountSmallFileSystem(home);
        if (said.empty()) {
            const InstanceLock lock(folder);
            said = lock.state() == State::Held ? "held" : "not held: " + lock.reason().toStdString();
            [[maybe_unused]] const ssize_t n = ::write(ready[1], said.data(), said.size());
            char c;
            [[maybe_unused]] const ssize_t m = ::read(done[0], &c, 1);
        } else {
            [[maybe_unused]] const ssize_t n = ::write(ready[1], said.data(), said.size());
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char buffer[256] = {};
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer - 1);
    const std::string firstSaid(buffer, size_t(std::max<ssize_t>(got, 0)));
    auto letGo = [&] {
        ::close(done[1]);
        ::close(ready[0]);
        ::waitpid(first, nullptr, 0);
    };
    if (firstSaid.rfind("skip:", 0) == 0) {
        letGo();
        GTEST_SKIP() << firstSaid;
    }
    ASSERT_EQ(firstSaid, "held");

    // The second copy, in another mount namespace with its own file system at
    // the same path: it runs. Its own folder is still held against a third
    // start there; the folder this process holds is still held from there.
    const std::string second = inChild([&]() -> std::string {
        const std::string mounted = mountSmallFileSystem(home);
        if (!mounted.empty()) return mounted;
        std::string wrong;
        const InstanceLock lock(folder);
        if (lock.state() != State::Held) wrong += "kept out by the copy in the other namespace; ";
        if (InstanceLock(folder).state() != State::HeldElsewhere) wrong += "a third start on its folder ran; ";
        if (InstanceLock(shared).state() != State::HeldElsewhere) wrong += "a folder held outside was taken; ";
        return wrong;
    });
    letGo();
    if (second.rfind("skip:", 0) == 0) GTEST_SKIP() << second;
    EXPECT_EQ(second, "");
}
