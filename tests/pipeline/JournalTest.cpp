// The run's journal as a file in the data folder: what a run leaves there at
// any moment reads back as it was, whatever the names; a damaged line is said;
// a write that fails leaves the file as it was, is said once, and is tried
// again until it is written.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pipeline/RunJournal.h"
#include "tests/support/QStringPrint.h"

namespace {

using State = RunJournal::State;
using Entry = RunJournal::Entry;

const auto kFar = [] { return RunJournal::Clock::now() + std::chrono::seconds(30); };

// What the journal told, from its own thread.
struct Told {
    std::mutex m;
    QStringList lines;
    std::vector<Entry> left;
    RunJournal::Teller teller() {
        return [this](RunJournal::News news) {
            const std::lock_guard<std::mutex> lock(m);
            lines << news.lines;
            for (Entry& e : news.left) left.push_back(std::move(e));
        };
    }
    QStringList linesNow() {
        const std::lock_guard<std::mutex> lock(m);
        return lines;
    }
};

// The entries as text, one a line (their numbers left out: a new run gives new ones).
QStringList shown(const std::vector<Entry>& entries) {
    QStringList out;
    for (const Entry& e : entries)
        out << QString(QChar::fromLatin1(char(e.state))) + u' ' + QString::number(e.inode) + u' ' + e.path +
                   (e.lines.isEmpty() ? QString() : QStringLiteral(" | ") + e.lines.join(QStringLiteral(" | ")));
    return out;
}

QStringList shownOnDisk(const QString& path) {
    QStringList damaged;
    const QStringList out = shown(RunJournal::read(path, &damaged));
    EXPECT_TRUE(damaged.isEmpty()) << damaged.join("\n").toStdString();
    return out;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Journal, WhatARunLeavesAtAnyMomentReadsBackWhateverTheNames) {
    QTemporaryDir dir;
    const QString path = dir.filePath("under way");
    RunJournal journal;
    Told told;
    journal.keepAt(path, {}, told.teller());
    const QString odd = QStringLiteral("/recordings/two\nlines, a \\ and a \\n.wav");
    const uint64_t a = journal.add(State::Arrived, QStringLiteral("/recordings/a b.wav"), 11);
    const uint64_t q = journal.add(State::Queued, odd, 12);
    journal.remove(journal.add(State::Queued, QStringLiteral("/recordings/gone.wav"), 13));
    ASSERT_TRUE(journal.waitWritten(kFar()));
    EXPECT_EQ(shownOnDisk(path), (QStringList{"a 11 /recordings/a b.wav", "q 12 " + odd}));
    journal.change(a, State::Queued);  // handed over
    journal.change(q, State::Deleting);
    journal.ended(q, {"Deleted file " + odd, "a second line"});
    ASSERT_TRUE(journal.waitWritten(kFar()));
    EXPECT_EQ(shownOnDisk(path), (QStringList{"q 11 /recordings/a b.wav",
                                              "e 12 " + odd + " | Deleted file " + odd + " | a second line"}));

    // Many changes: the file is written afresh as it grows, its size follows
    // what it holds, not what it went through.
    const QString lengthy = QStringLiteral("/recordings/") + QString(200, u'x') + QStringLiteral(".wav");
    int64_t wentThrough = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 20; ++i) journal.remove(journal.add(State::Arrived, lengthy, 99));
        wentThrough += 40 * lengthy.size();
        ASSERT_TRUE(journal.waitWritten(kFar()));
        EXPECT_LT(QFileInfo(path).size(), 2 * RunJournal::kCompactAbove);
    }
    EXPECT_GT(wentThrough, 2 * RunJournal::kCompactAbove);
    EXPECT_EQ(shownOnDisk(path), shown(journal.entries()));

    // Nothing left under way: no file.
    journal.remove(std::vector<uint64_t>{a, q});
    ASSERT_TRUE(journal.waitWritten(kFar()));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(told.linesNow().isEmpty());
}

// What an earlier run left is carried over and told of, its damaged lines (and
// a last one cut off) said and left out; the lists earlier versions kept are
// read too, and removed once carried over.
TEST(Journal, DamagedLinesAndOlderListsAreSaidAndTheRestCarriedOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath("under way");
    {
        RunJournal earlier;
        earlier.keepAt(path, {}, {});
        const uint64_t q = earlier.add(State::Queued, QStringLiteral("/r/q.wav"), 5);
        earlier.add(State::Arrived, QStringLiteral("/r/a.wav"), 6);
        earlier.change(q, State::Deleting);
        ASSERT_TRUE(earlier.waitWritten(kFar()));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("= 1 q 0000\nwhat is this\n+ 9 q 1 /r/cut");
    f.close();
    const QString older = dir.filePath("older arrivals");
    QFile o(older);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("7 /r/b.wav\nbroken\n");
    o.close();

    RunJournal journal;
    Told told;
    journal.keepAt(path, {{older, State::Arrived}}, told.teller());
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.settled(); }, 30000));
    const QString of = "A damaged line of " + path + " is left out: ";
    EXPECT_EQ(told.linesNow(), (QStringList{of + "= 1 q 0000", of + "what is this", of + "+ 9 q 1 /r/cut",
                                            "A damaged line of " + older + " is left out: broken"}));
    const QStringList left{"d 5 /r/q.wav", "a 6 /r/a.wav", "a 7 /r/b.wav"};
    EXPECT_EQ(shown(told.left), left);
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_EQ(shownOnDisk(path), left);  // kept until they are told of, and removed
}

// A file-size limit for as long as it lives (SIGXFSZ ignored, as the program does).
class SizeLimit {
public:
    explicit SizeLimit(rlim_t bytes) {
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &before_);
        rlimit now = before_;
        now.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &now) == 0;
    }
    ~SizeLimit() { lift(); }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;
    bool ok() const { return ok_; }
    void lift() {
        if (!ok_) return;
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
        ok_ = false;
    }

private:
    rlimit before_{};
    void (*handler_)(int) = SIG_DFL;
    bool ok_ = false;
};

// A data folder that cannot take the journal's writes for a while: the file
// stays as it was (never emptied), the failure is said once with its reason,
// the writes are tried again, and once one gets through that is said too and
// the file holds everything.
TEST(Journal, AFailedWriteLeavesTheListAsItWasIsSaidOnceAndIsTriedAgain) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        int error;
        bool fileStays;  // the file can still be there, as it was
        std::function<void(const QString& folder, const QString& path, std::optional<SizeLimit>& limit)> fail;
        std::function<void(const QString& folder, std::optional<SizeLimit>& limit)> mend;
    };
    const Case cases[] = {
        {"a full disk (a file-size limit stands for it)", EFBIG, true,
         [](const QString&, const QString& path, std::optional<SizeLimit>& limit) {
             limit.emplace(rlim_t(QFileInfo(path).size()));
             ASSERT_TRUE(limit->ok());
         },
         [](const QString&, std::optional<SizeLimit>& limit) { limit->lift(); }},
        {"a read-only data folder", EACCES, true,
         [](const QString& folder, const QString& path, std::optional<SizeLimit>&) {
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
         },
         [](const QString& folder, std::optional<SizeLimit>&) {
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(QDir(folder).filePath("under way")).constData(), 0644), 0);
         }},
        {"the data folder gone, and made again", ENOENT, false,
         [](const QString& folder, const QString&, std::optional<SizeLimit>&) {
             ASSERT_TRUE(QDir(folder).removeRecursively());
         },
         [](const QString& folder, std::optional<SizeLimit>&) { ASSERT_TRUE(QDir().mkpath(folder)); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Root writes into a folder whatever its permissions: the size limit
        // above fails the same writes for root too.
        if (c.error == EACCES && ::geteuid() == 0) {
            std::printf("skipped \"%s\": root writes into a read-only folder\n", c.what);
            continue;
        }
        const QString folder = dir.filePath(QStringLiteral("data-%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath("under way");
        RunJournal journal;
        journal.setRetryEvery(std::chrono::milliseconds(20));
        Told told;
        journal.keepAt(path, {}, told.teller());
        journal.add(State::Arrived, QStringLiteral("/r/first.wav"), 1);
        ASSERT_TRUE(journal.waitWritten(kFar()));
        const QByteArray before = contents(path);
        std::optional<SizeLimit> limit;
        ASSERT_NO_FATAL_FAILURE(c.fail(folder, path, limit));
        const uint64_t handed = journal.add(State::Arrived, QStringLiteral("/r/second.wav"), 2);
        EXPECT_FALSE(journal.waitWritten(kFar()));
        journal.change(handed, State::Queued);
        QTest::qWait(100);  // tried again a few times meanwhile
        journal.add(State::Queued, QStringLiteral("/r/third.wav"), 3);
        EXPECT_FALSE(journal.waitWritten(kFar()));
        if (c.fileStays) {
            EXPECT_EQ(contents(path), before);
        }
        const QString list = QStringLiteral("The list of recordings under way, ") + path;
        const QString failed = list + QStringLiteral(", cannot be written: ") + QString::fromLocal8Bit(std::strerror(c.error)) +
                               QStringLiteral(" (error %1). It is tried again every second;").arg(c.error);
        ASSERT_EQ(told.linesNow().size(), 1) << told.linesNow().join("\n").toStdString();
        EXPECT_TRUE(told.linesNow()[0].startsWith(failed)) << told.linesNow()[0].toStdString();

        ASSERT_NO_FATAL_FAILURE(c.mend(folder, limit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return journal.waitWritten(RunJournal::Clock::now()); }, 30000));
        EXPECT_EQ(told.linesNow().mid(1), QStringList{list + QStringLiteral(", is written again.")});
        EXPECT_EQ(shownOnDisk(path), (QStringList{"a 1 /r/first.wav", "q 2 /r/second.wav", "q 3 /r/third.wav"}));
    }
}

// A list emptied while it cannot be written, that was never on the disk: no
// write went through, so nothing says it is written again, and a failure after
// it is the same outage, not said again. Once the folder takes writes that is
// said, though nothing is left to list, and no file is left behind.
TEST(Journal, AListEmptiedWhileItCannotBeWrittenIsNotSaidWrittenAgainUntilItIs) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("not yet made"));
    const QString path = QDir(folder).filePath("under way");
    RunJournal journal;
    journal.setRetryEvery(std::chrono::milliseconds(20));
    Told told;
    journal.keepAt(path, {}, told.teller());
    const QString list = QStringLiteral("The list of recordings under way, ") + path;
    const uint64_t first = journal.add(State::Arrived, QStringLiteral("/r/first.wav"), 1);
    EXPECT_FALSE(journal.waitWritten(kFar()));
    journal.remove(first);  // (named as watching ended, say)
    QTest::qWait(100);      // tried again a few times meanwhile
    const uint64_t second = journal.add(State::Arrived, QStringLiteral("/r/second.wav"), 2);
    QTest::qWait(100);
    journal.remove(second);
    QTest::qWait(100);
    ASSERT_EQ(told.linesNow().size(), 1) << told.linesNow().join("\n").toStdString();
    EXPECT_TRUE(told.linesNow()[0].startsWith(list + QStringLiteral(", cannot be written: ")));

    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(QTest::qWaitFor([&] { return journal.waitWritten(RunJournal::Clock::now()); }, 30000));
    EXPECT_EQ(told.linesNow().mid(1), QStringList{list + QStringLiteral(", is written again.")});
    EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
