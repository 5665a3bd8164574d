#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include "pipeline/QueueEstimate.h"
#include "tests/pipeline/PipelineFakes.h"
#include "tests/support/TextRects.h"
#include "ui/pipeline/WindowIqFilesToProcess.h"

namespace {

using QueueWindow = PipelineFixture;

TEST_F(QueueWindow, RowsTitleAndVanishedFiles) {
    const QString a = makeFile("a.wav", 600);
    const QString b = makeFile("b.wav", 400);
    driver->queue.append(a, 1, "desc a");
    driver->queue.append(dir.filePath("gone.wav"), 2, "desc gone");
    driver->queue.append(b, 3, "desc b");

    QueueListing l = buildQueueListing(driver->queue, 0, 0);
    EXPECT_EQ(l.rows, (QStringList{"a.wav  desc a", "gone.wav  desc gone", "b.wav  desc b"}));
    EXPECT_EQ(l.remainingBytes, 1000u);
    EXPECT_FALSE(l.title);  // nothing finished yet: the title stays
    l = buildQueueListing(driver->queue, 1000, 1);
    ASSERT_TRUE(l.title);
    EXPECT_TRUE(l.title->startsWith("Estimated time left: 00:00"));
    EXPECT_EQ(buildQueueListing(IqFileQueue{}, 1000, 1).title, kQueueWindowTitle);

    auto& w = WindowIqFilesToProcess::instance([this]() -> ProcessingDriver& { return *driver; });
    EXPECT_EQ(WindowIqFilesToProcess::existing(), &w);
    EXPECT_EQ(w.windowTitle(), "I/Q Files Awaiting Processing");
    EXPECT_EQ(w.list()->count(), 3);
    EXPECT_FALSE(w.emptyNote()->isVisibleTo(&w));
    driver->processedFileBytes = 1000;
    driver->processedSeconds = 1;
    w.UpdateList();
    EXPECT_TRUE(w.windowTitle().startsWith("Estimated time left: "));
    driver->queue.clear();
    w.UpdateList();
    EXPECT_EQ(w.list()->count(), 0);
    EXPECT_EQ(w.windowTitle(), "I/Q Files Awaiting Processing");
    // An empty queue says so, in a line that shows whole.
    EXPECT_TRUE(w.emptyNote()->isVisibleTo(&w));
    EXPECT_EQ(w.emptyNote()->text(), "No I/Q files are waiting to be processed.");
    const QStringList faults = textrects::faults(&w);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WindowIqFilesToProcess::existing(), nullptr);
}

// The list's keys are those of every list: the first Down on the focused list
// chooses the first row, Home and End the first and the last.
TEST_F(QueueWindow, TheFirstDownChoosesTheFirstFileAndHomeAndEndTheEnds) {
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) driver->queue.append(makeFile(name), 1, "desc");
    auto& w = WindowIqFilesToProcess::instance([this]() -> ProcessingDriver& { return *driver; });
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QListWidget* list = w.list();
    list->setFocus(Qt::TabFocusReason);  // as Tab brings it: the list makes its first row current
    ASSERT_TRUE(list->hasFocus());
    const auto chosen = [list] { return list->selectedItems().isEmpty() ? -1 : list->row(list->selectedItems()[0]); };
    for (const auto& [key, row] : {std::pair{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, 2}, {Qt::Key_Home, 0}}) {
        QTest::keyClick(list, key);
        EXPECT_EQ(chosen(), row) << QKeySequence(key).toString().toStdString();
    }
    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// After the queue, the window lists the files still waiting in the watched
// folder, each with what it waits for, until they are queued.
TEST_F(QueueWindow, ListsTheFilesStillWaitingInTheWatchedFolder) {
    const QString watched = dir.filePath("watch");
    ASSERT_TRUE(QDir().mkpath(watched));
    app().prefs.prefsIqMonitorDirectory = watched;
    ASSERT_TRUE(driver->StartMonitoring());
    driver->queue.append(makeFile("queued.wav", 10), 1, "desc");
    QFile copy(QDir(watched).filePath("copy.wav"));  // held open for writing by this process
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray(10, 'x'));
    copy.flush();
    reader.headers[copy.fileName()] = goodHeader();
    for (int i = 0; i < 8; ++i) monitorLook(*driver);
    EXPECT_GT(view.queueRefreshes, 0);

    auto& w = WindowIqFilesToProcess::instance([this]() -> ProcessingDriver& { return *driver; });
    ASSERT_EQ(w.list()->count(), 2);
    EXPECT_EQ(w.list()->item(0)->text(), "queued.wav  desc");
    EXPECT_TRUE(w.list()->item(1)->text().startsWith("copy.wav  waiting in the watched folder: still being written by "))
        << w.list()->item(1)->text().toStdString();
    copy.close();
    for (int i = 0; i < 2; ++i) monitorLook(*driver);
    w.UpdateList();
    ASSERT_EQ(w.list()->count(), 2);
    EXPECT_TRUE(w.list()->item(1)->text().startsWith("copy.wav  " + IqFileQueue::describe(goodHeader())))
        << w.list()->item(1)->text().toStdString();
    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A row wider than the window (a file waiting in the watched folder and what
// for, at a large desktop font or on a small screen) is shown whole, wrapped
// between its words on as many lines as it needs.
TEST_F(QueueWindow, RowsWiderThanTheWindowAreShownWhole) {
    const QString wordy = "baseband_131550000Hz_13-10-01_15-03-2024.wav  waiting in the watched folder: still being "
                          "written by python3 (process 27353)";
    driver->queue.append(makeFile("a.wav", 10), 1, wordy);
    auto& w = WindowIqFilesToProcess::instance([this]() -> ProcessingDriver& { return *driver; });
    w.resize(320, 300);
    QCoreApplication::processEvents();
    QListWidget* list = w.list();
    ASSERT_EQ(list->count(), 1);
    const QFontMetrics fm(list->font());
    const QRect row = list->visualItemRect(list->item(0));
    const QRect needed = fm.boundingRect(QRect(0, 0, row.width(), 100000), Qt::TextWordWrap, list->item(0)->text());
    EXPECT_GT(needed.height(), fm.height());  // it does not fit on one line
    EXPECT_GE(row.height(), needed.height()) << "the row is cut to " << row.height() << " px";

    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
