#include <QApplication>
#include <QScrollBar>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "core/App.h"
#include "core/AppIdentity.h"
#include "core/ExitDeadline.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include "graphs/GTSeries.h"

TEST(App, IgnoreListComparesWithoutLetterCase) {
    App a;
    EXPECT_FALSE(a.ShouldWeIgnoreMsgType("H1"));
    a.prefs.msgTypesToIgnore = {"_d", "H1"};
    EXPECT_TRUE(a.ShouldWeIgnoreMsgType("h1"));
    EXPECT_TRUE(a.ShouldWeIgnoreMsgType("H1"));
    EXPECT_TRUE(a.ShouldWeIgnoreMsgType("_D"));
    EXPECT_FALSE(a.ShouldWeIgnoreMsgType("H2"));
    EXPECT_FALSE(a.ShouldWeIgnoreMsgType(""));
}

TEST(App, ClearingEmptiesTheStoreAndTheSeriesButKeepsCountersAndQueue) {
    App a;
    a.ClearTheSummaries();  // no counters yet: only the dictionaries
    a.stats.store.numberMessagesDictionary.set("N123AB", 3);
    a.stats.store.messagesForFrequencyDict.insert(131550, {a.stats.store.messageTexts.add(u"msg")});
    a.stats.store.messagesForPlaneModelDictionary.set("Unknown", {{"N123AB", 3}});
    TimesReceivedClass counter;
    counter.timesReceivedSeries = std::make_shared<GTSeries>();
    counter.timesReceivedSeries->AddDataValue(60, 4);
    counter.timesReceivedSeries->AddDataValue(120, 9);
    counter.timesReceivedSeries->fixRanges();
    counter.messagesThisMinute = 2;
    counter.frequency = 131.55;
    a.stats.timesReceived.push_back(counter);
    a.stats.timesReceived.push_back(TimesReceivedClass{});  // a counter without a series yet
    a.stats.toLog.append(LogClass{});

    a.ClearTheSummaries();
    EXPECT_TRUE(a.stats.store.numberMessagesDictionary.isEmpty());
    EXPECT_TRUE(a.stats.store.messagesForFrequencyDict.isEmpty());
    EXPECT_EQ(a.stats.store.messageTexts.size(), 0);
    EXPECT_TRUE(a.stats.store.messagesForPlaneModelDictionary.isEmpty());
    ASSERT_EQ(a.stats.timesReceived.size(), 2u);
    const auto& series = *a.stats.timesReceived[0].timesReceivedSeries;
    EXPECT_TRUE(series.myDataPoints.empty());
    EXPECT_EQ(a.stats.timesReceived[0].messagesThisMinute, 2);
    // Ranges recomputed from nothing: the last computed values are set again.
    EXPECT_DOUBLE_EQ(series.XMax(), 120);
    EXPECT_DOUBLE_EQ(a.stats.timesReceived[0].timesReceivedSeries->XAxis().maximum(), 120);
    EXPECT_EQ(a.stats.toLog.size(), 1u);

    a.stats.timesReceived[0].timesReceivedSeries->AddDataValue(180, 2);  // the next minute adds a point again
    EXPECT_EQ(a.stats.timesReceived[0].timesReceivedSeries->myDataPoints.size(), 1u);
}

TEST(App, ScrollToEndShowsTheLastLine) {
    App::ScrollTextAreaToEnd(nullptr);  // no area: nothing happens
    QTextEdit area;
    area.resize(200, 100);
    QString textBody;
    for (int i = 0; i < 2000; ++i) textBody += QString("line %1\n").arg(i);
    area.setPlainText(textBody);
    area.show();
    QApplication::processEvents();
    App::ScrollTextAreaToEnd(&area);
    QScrollBar* bar = area.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(App, WindowTitlesReachTheWindowSystemAsTheyAre) {
    setApplicationIdentity();
    // With a display name of its own, Qt appends it to every title it hands the
    // window system; without one, the display name is the plain application name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST(App, ProcessEndsSoonAfterItsOwnTeardownWhateverQtWaitsFor) {
    if (!ExitDeadline::armable()) GTEST_SKIP() << "sanitizer builds wait for their reports";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A teardown that never ends stands in for Qt waiting on a host-name lookup
    // that gets no answer.
    EXPECT_EXIT(
        {
            {
                ExitDeadline deadline(std::chrono::milliseconds(100));
                deadline.setExitCode(7);
            }  // armed as it goes
            std::this_thread::sleep_for(std::chrono::seconds(60));
            std::exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}
