#include <QDate>
#include <QLocale>

#include "PipelineFakes.h"
#include "pipeline/IqFileQueue.h"
#include "pipeline/QueueEstimate.h"

namespace {

QString shortDate(int y, int m, int d) { return QLocale::system().toString(QDate(y, m, d), QLocale::ShortFormat); }

TEST(IqFileQueueDescription, RangeAndTimes) {
    RecordingHeader h;
    h.CenterFreq = 130450000;
    h.Bandwidth = 2400000;
    h.dt1 = Date1904::fromFields(2024, 3, 12, 9, 5, 7);
    h.dt2 = Date1904::fromFields(2024, 3, 12, 9, 35, 7);
    EXPECT_EQ(IqFileQueue::describe(h), "129.250 - 131.650 MHz " + shortDate(2024, 3, 12) + " 09:05:07 - " +
                                            shortDate(2024, 3, 12) + " 09:35:07");
    h.CenterFreq = 500000;
    h.Bandwidth = 0;
    EXPECT_TRUE(IqFileQueue::describe(h).startsWith(".500 - .500 MHz "));
}

TEST(IqFileQueueOps, StableSortAndParallelLists) {
    IqFileQueue q;
    q.append("c", 30, "C");
    q.append("a1", 10, "A1");
    q.append("b", 20, "B");
    q.append("a2", 10, "A2");
    q.sortByStart();
    EXPECT_EQ(q.iqFilesToOpen, (std::vector<QString>{"a1", "a2", "b", "c"}));
    EXPECT_EQ(q.iqFilesToOpenTextInfo, (std::vector<QString>{"A1", "A2", "B", "C"}));
    EXPECT_EQ(q.iqFilesToOpenTimestamps, (std::vector<int64_t>{10, 10, 20, 30}));
    EXPECT_EQ(q.takeHead(), QString("a1"));
    EXPECT_EQ(q.iqFilesToOpenTimestamps.size(), 3u);
    EXPECT_EQ(q.iqFilesToOpenTextInfo.front(), "A2");
    q.clear();
    EXPECT_FALSE(q.takeHead());
}

using QueueDialog = PipelineFixture;

TEST_F(QueueDialog, ChoicesAreQueuedAndSorted) {
    const QString ten = recording("ten.wav", 1700036000);
    const QString eight = recording("eight.wav", 1700028800);
    const QString nine = recording("nine.wav", 1700032400);
    prompt->chosen = {ten, eight, nine};
    EXPECT_TRUE(driver->_FileOpenIQFile_Action());
    EXPECT_EQ(prompt->lastTitle, "Select I/Q file(s)");
    EXPECT_EQ(prompt->lastFilter, "WAV File (*.wav)");
    EXPECT_EQ(driver->queue.iqFilesToOpen, (std::vector<QString>{eight, nine, ten}));
    EXPECT_EQ(driver->queue.iqFilesToOpenTimestamps, (std::vector<int64_t>{1700028800, 1700032400, 1700036000}));
    EXPECT_EQ(driver->queue.iqFilesToOpenTextInfo[0], IqFileQueue::describe(reader.headers[eight]));
    EXPECT_EQ(view.queueRefreshes, 1);

    // the monitor appends at the end without sorting or refreshing ...
    const QString early = recording("early.wav", 1600000000);
    driver->monitor.handOver(early, reader.headers[early]);
    EXPECT_EQ(driver->queue.iqFilesToOpen.back(), early);
    EXPECT_EQ(view.queueRefreshes, 1);
    // ... until the next choice sorts everything; the same file again gives a second entry
    prompt->chosen = {ten};
    driver->_FileOpenIQFile_Action();
    EXPECT_EQ(driver->queue.iqFilesToOpen, (std::vector<QString>{early, eight, nine, ten, ten}));
}

// Every file refused of one choice is named, with why, in one message box: one
// no reader recognises (its reader's own words), one that cannot be opened, and
// one whose header lacks what the decoding needs (a length of 0), which is not
// queued to be skipped at its turn.
TEST_F(QueueDialog, BadChoicesAreSaidInOneBoxTheRestQueued) {
    const QString good = recording("good.wav", 1700000000);
    const QString stray = makeFile("notes.wav");      // no reader recognises it
    const QString locked = makeFile("locked.wav");
    reader.failing.insert(locked);
    const QString empty = recording("empty.wav", 1700001000, 0);
    const QString older = recording("older.wav", 1600000000);
    prompt->chosen = {good, stray, locked, empty, older};
    EXPECT_TRUE(driver->_FileOpenIQFile_Action());
    EXPECT_EQ(driver->queue.iqFilesToOpen, (std::vector<QString>{older, good}));
    const QString why = reader.headers[empty].checkFailure();
    ASSERT_FALSE(why.isEmpty());
    EXPECT_EQ(prompt->messages,
              QStringList{QDir::toNativeSeparators(stray) + "\nNo RIFF Field\n\n" +  // the reader's own message
                          QDir::toNativeSeparators(locked) + " cannot be opened: Permission denied.\n\n" +
                          QDir::toNativeSeparators(empty) + " cannot be decoded: " + why + "."});
    // Each refusal leaves its line in the Debug tab too, as one from the watched folder does.
    EXPECT_EQ(view.debug,
              (QStringList{
                  QDir::toNativeSeparators(stray) + " is not a recording this program can read (No RIFF Field). Skipping.",
                  QDir::toNativeSeparators(locked) + " cannot be opened. Skipping.", "Error: 5 Permission denied",
                  QDir::toNativeSeparators(empty) + " cannot be decoded: " + why + ". Skipping."}));

    // One file refused alone: the box speaks of it alone.
    prompt->messages.clear();
    prompt->chosen = {empty};
    EXPECT_TRUE(driver->_FileOpenIQFile_Action());
    EXPECT_EQ(prompt->messages, QStringList{QDir::toNativeSeparators(empty) + " cannot be decoded: " + why + "."});
}

// A reader's sentence quoted in a refusal line keeps one full stop, the line's.
TEST(RefusalLine, QuotesTheReadersSentenceWithoutItsStop) {
    const QString said = "x.wav cannot be read: it holds only 10 bytes (this program reads the first 3000 bytes as one).";
    EXPECT_EQ(notRecognisedLine("/r/x.wav", AddOutcome{AddOutcome::NotRecognised, 0, said, {said}}),
              QDir::toNativeSeparators("/r/x.wav") +
                  " is not a recording this program can read (x.wav cannot be read: it holds only 10 bytes (this "
                  "program reads the first 3000 bytes as one)). Skipping.");
    EXPECT_EQ(notRecognisedLine("/r/y.wav", AddOutcome{AddOutcome::NotRecognised, 0, "No RIFF Field", {}}),
              QDir::toNativeSeparators("/r/y.wav") + " is not a recording this program can read (No RIFF Field). Skipping.");
}

TEST_F(QueueDialog, ChoiceNoReaderRecognisesIsReportedEvenWhenTheReaderSaysNothing) {
    const QString good = recording("good.wav");
    const QString silent = makeFile("short.wav");
    reader.silent.insert(silent);  // as a reader that gives up on a short file without a word
    prompt->chosen = {silent, good};
    EXPECT_TRUE(driver->_FileOpenIQFile_Action());
    EXPECT_EQ(driver->queue.iqFilesToOpen, std::vector<QString>{good});
    EXPECT_EQ(prompt->messages,
              QStringList{QDir::toNativeSeparators(silent) + " is not a recording this program can read."});
    EXPECT_EQ(view.debug,
              QStringList{QDir::toNativeSeparators(silent) + " is not a recording this program can read. Skipping."});
}

TEST_F(QueueDialog, CancelChangesNothing) {
    driver->queue.append("x", 1, "X");
    prompt->chosen = {};
    EXPECT_TRUE(driver->_FileOpenIQFile_Action());
    EXPECT_EQ(driver->queue.size(), 1u);
    EXPECT_EQ(view.queueRefreshes, 0);
}

TEST_F(QueueDialog, AbortEmptiesTheQueue) {
    driver->queue.append("x", 1, "X");
    driver->AbortAnyProcessing();
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_TRUE(lib->calls.contains("Abort"));
    EXPECT_EQ(view.queueRefreshes, 1);
}

TEST(QueueEstimate, Titles) {
    struct Case { uint64_t left; int64_t bytes, secs; const char* prefix; };
    const Case cases[] = {
        {1200000000, 600000000, 300, "Estimated time left: 00:10   1200    600    300    2"},
        {14399900, 1000, 1, "Estimated time left: 03:59   "},       // 3 h 59 min 59.9 s
        {360000000, 1000, 1, "Estimated time left: 100:00   "},      // a hundred hours
        {59, 1, 1, "Estimated time left: 00:00   "},                 // under a minute
    };
    for (const Case& c : cases) {
        const auto t = estimateTitle(c.left, c.bytes, c.secs);
        ASSERT_TRUE(t) << c.prefix;
        EXPECT_TRUE(t->startsWith(c.prefix)) << t->toStdString();
    }
    EXPECT_FALSE(estimateTitle(100, 1000, 0));  // decoded in under a second
    EXPECT_FALSE(estimateTitle(100, 0, 10));    // nothing finished yet
    EXPECT_FALSE(estimateTitle(0, 1000, 10));   // nothing left
}

}  // namespace
