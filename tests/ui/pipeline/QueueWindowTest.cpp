#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>

#include "pipeline/QueueEstimate.h"
#include "tests/pipeline/PipelineFakes.h"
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
    driver->processedFileBytes = 1000;
    driver->processedSeconds = 1;
    w.UpdateList();
    EXPECT_TRUE(w.windowTitle().startsWith("Estimated time left: "));
    driver->queue.clear();
    w.UpdateList();
    EXPECT_EQ(w.list()->count(), 0);
    EXPECT_EQ(w.windowTitle(), "I/Q Files Awaiting Processing");
    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WindowIqFilesToProcess::existing(), nullptr);
}

}  // namespace
