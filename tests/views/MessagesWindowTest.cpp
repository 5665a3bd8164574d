/*
 * Tests the path from the summary store to the messages windows. MessagesFeed gathers the messages
 * filed under one key, a plane, flight, label or frequency. It adds those past nextMsgToDisplay to
 * a pending text that takePending hands over, and builds the title from the key and count.
 * StepTimings and MessageTextView are checked on their own. The window tests open MessagesWindow
 * through the MenuWindows openers and drive it with ticks, the update preference, Clear All
 * Summaries, a store held busy by StoreHolder, and the shared placement slot.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "tests/views/ViewsFixture.h"
#include "ui/views/MessageTextView.h"
#include "tests/ui/StoreHolder.h"
#include "ui/views/MessagesFeed.h"
#include "ui/views/StepTimings.h"

using Kind = MessagesFeed::Kind;

namespace {
// The text acarsMessage makes for the i-th message fileN files, so expected(from, to) is exactly
// what a feed should hand over for those messages, in order.
QString msgText(int i) { return acarsMessage(QStringLiteral(".N1"), QStringLiteral("H1"), QString::number(i)); }
void fileN(SummaryStore& s, int from, int to) {
    for (int i = from; i < to; ++i) file(s, QStringLiteral(".N1"), QStringLiteral("F1"), QStringLiteral("H1"), 131550, QString::number(i));
}
QString expected(int from, int to) {
    QString out;
    for (int i = from; i < to; ++i) out += msgText(i);
    return out;
}
}  // namespace

// A frequency kept in kHz is shown in MHz with three decimals: 129125 gives 129.125 and 131550
// keeps its zero as 131.550.
TEST(MessagesFeedTitles, EachKindNamesItsKeyAndCount) {
    MessagesFeed f;
    f.plane = QStringLiteral(".N123AB");
    f.flightStr = QStringLiteral("UA0123");
    f.typeStr = QStringLiteral("2U");
    f.theDesc = QStringLiteral("Weather");
    f.khz = 129125;
    EXPECT_EQ(f.titleFor(Kind::Plane, 3), QStringLiteral("3 Messages from .N123AB"));
    EXPECT_EQ(f.titleFor(Kind::Flight, 1), QStringLiteral("1 Messages from UA0123"));
    EXPECT_EQ(f.titleFor(Kind::Label, 12), QStringLiteral("12 Messages of type 2U: Weather"));
    EXPECT_EQ(f.titleFor(Kind::Frequency, 7), QStringLiteral("7 Messages 129.125 MHz"));
    f.khz = 131550;
    EXPECT_EQ(f.titleFor(Kind::Frequency, 0), QStringLiteral("0 Messages 131.550 MHz"));
}

TEST(MessagesFeedGather, TakesEveryMessageOnceAcrossUpdatesAndClears) {
    SummaryStore s;
    MessagesFeed f;
    f.plane = QStringLiteral(".n1");  // letter case does not matter
    // With nothing filed the key is not found, so gather returns false and title stays empty.
    EXPECT_FALSE(f.gather(s, Kind::Plane));
    EXPECT_FALSE(f.title());

    fileN(s, 0, 3);
    ASSERT_TRUE(f.gather(s, Kind::Plane));
    EXPECT_EQ(f.takePending(), expected(0, 3));
    EXPECT_EQ(*f.title(), QStringLiteral("3 Messages from .n1"));
    // The key is found but nothing is new, so gather still returns true while nothing is pending.
    ASSERT_TRUE(f.gather(s, Kind::Plane));  // nothing new
    EXPECT_EQ(f.pendingLength(), 0);

    // More than one hold of the lock's worth arrives at once.
    const int many = int(MessagesFeed::kMessagesPerLock) * 2 + 5;
    fileN(s, 3, 3 + many);
    ASSERT_TRUE(f.gather(s, Kind::Plane));
    EXPECT_EQ(f.takePending(), expected(3, 3 + many));
    EXPECT_EQ(f.nextMsgToDisplay, 3 + many);

    // Cleared: the key is gone, then heard again with fewer messages than were shown.
    s.clearAll();
    EXPECT_FALSE(f.gather(s, Kind::Plane));
    // The refilled list has 2 messages against 3 + many already shown, and the feed starts again
    // from the first rather than waiting for the list to pass its old place.
    fileN(s, 1000000, 1000002);
    ASSERT_TRUE(f.gather(s, Kind::Plane));
    EXPECT_EQ(f.takePending(), expected(1000000, 1000002));
    EXPECT_EQ(*f.title(), QStringLiteral("2 Messages from .n1"));

    // Cleared and refilled with more than were shown, between two gathers.
    s.clearAll();
    // Here the new list of 5 is longer than the 2 shown before, so a length check alone would skip
    // the first two; all five must still come through.
    fileN(s, 2000000, 2000005);
    ASSERT_TRUE(f.gather(s, Kind::Plane));
    EXPECT_EQ(f.takePending(), expected(2000000, 2000005));
}

TEST(MessagesFeedGather, MarksItsThreeStepsOnceAGatherWhenAsked) {
    SummaryStore s;
    MessagesFeed f;
    f.typeStr = QStringLiteral("H1");
    std::vector<int> steps;
    const auto mark = [&steps](int step) { steps.push_back(step); };
    EXPECT_FALSE(f.gather(s, Kind::Label, mark));  // no key: no step
    EXPECT_TRUE(steps.empty());
    const int many = int(MessagesFeed::kMessagesPerLock) + 5;  // two passes, one set of marks
    for (int i = 0; i < many; ++i) file(s, QStringLiteral(".N1"), QStringLiteral("F1"), QStringLiteral("H1"), 1, QStringLiteral("m"));
    ASSERT_TRUE(f.gather(s, Kind::Label, mark));
    // The steps are numbered 0, 1 and 2, and each is marked once per gather even though this
    // gather takes two passes of the lock.
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(f.gather(s, Kind::Label));  // none asked for: none made
    EXPECT_EQ(steps.size(), 3u);
}

TEST(MessagesFeedGather, KeepsEveryByteOfLargeAndNonAsciiText) {
    SummaryStore s;
    const QString accents = QStringLiteral("Société Air Försäkring ÆØÅ \u00ff");
    file(s, QStringLiteral(".N1"), QStringLiteral("F1"), QStringLiteral("H1"), 1, accents);
    // Well past the 5,000,000 bytes a fixed block would hold.
    const QString big(600000, QLatin1Char('x'));
    // Ten texts of 600,000 characters give 6,000,000 bytes in UTF-8, so the pending text must grow
    // past a fixed size; the accented line checks that non-ASCII characters survive.
    for (int i = 0; i < 10; ++i) file(s, QStringLiteral(".N1"), QStringLiteral("F1"), QStringLiteral("H1"), 1, big);
    file(s, QStringLiteral(".N1"), QStringLiteral("F1"), QStringLiteral("H1"), 1, QStringLiteral("last"));
    MessagesFeed f;
    f.typeStr = QStringLiteral("H1");
    ASSERT_TRUE(f.gather(s, Kind::Label));
    QString want = acarsMessage(QStringLiteral(".N1"), QStringLiteral("H1"), accents);
    for (int i = 0; i < 10; ++i) want += acarsMessage(QStringLiteral(".N1"), QStringLiteral("H1"), big);
    want += acarsMessage(QStringLiteral(".N1"), QStringLiteral("H1"), QStringLiteral("last"));
    const QString text = f.takePending();
    EXPECT_GT(text.toUtf8().size(), 5000000);
    EXPECT_TRUE(text == want);  // (not printed: megabytes)
}

TEST(StepTimingsTest, ReportsTheMarksAfterTheFirstAndStaysBounded) {
    double now = 0;
    StepTimings t([&now] { return now; });
    t.mark(QStringLiteral("start"));
    now = 1500;
    t.mark(QStringLiteral("one"));
    now = 2501500;
    t.mark(QStringLiteral("two"));
    // Each mark after the first is reported with the time since the previous one, in seconds to
    // six decimals. 1500 clock units print as .001500, and 2501500 − 1500 prints as 2.500000, so
    // one unit is a millionth of the printed second.
    EXPECT_EQ(t.takeReport(), QStringLiteral("\n\nProfilings: one   .001500\ntwo   2.500000\n\n\n"));
    for (int i = 0; i < 10000; ++i) t.mark(QStringLiteral("DoUpdate"));
    // Ten thousand marks stop at kMaxMarks, so the list of marks cannot grow without bound.
    EXPECT_EQ(t.size(), StepTimings::kMaxMarks);
}

TEST(MessageTextViewTest, AppendsLinesWithoutMovingTheView) {
    MessageTextView v;
    v.resize(300, 100);
    v.show();
    v.appendText(QStringLiteral("a\r\nb\rc\nd\r"));
    v.appendText(QStringLiteral("\ne"));  // the LF of a CR LF split between two appends
    // The trailing CR of the first append and the LF opening the second make one break, not two,
    // so d and e sit on adjacent lines and the count is five.
    EXPECT_EQ(v.toPlainText(), QStringLiteral("a\nb\nc\nd\ne"));
    EXPECT_EQ(v.lineCount(), 5);
    QString more;
    for (int i = 0; i < 500; ++i) more += QStringLiteral("line %1\r\n").arg(i);
    v.appendText(more);
    EXPECT_EQ(v.topLine(), 0);
    EXPECT_GT(v.verticalScrollBar()->maximum(), 400);
    v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
    const int bottom = v.verticalScrollBar()->value();
    v.appendText(QStringLiteral("one more\r\n"));
    // At the bottom, an append grows the range but leaves the bar's value where it was, so the
    // view does not follow new text.
    EXPECT_EQ(v.verticalScrollBar()->value(), bottom);

    v.selectAll();
    v.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), v.toPlainText());
}

// ---------------------------------------------------------------------------
// The window.

class MessagesWindowTest : public ViewsTest {
protected:
    // Expects exactly one open messages window and returns it, or null when none is open so the
    // caller can stop.
    MessagesWindow* only() {
        auto all = openWindows<MessagesWindow>();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all[0];
    }
};

TEST_F(MessagesWindowTest, EachOpenerMakesAWindowOnItsKey) {
    file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("UA0123"), QStringLiteral("2U"), 129125, QStringLiteral("a"));
    file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("UA0123"), QStringLiteral("2U"), 129125, QStringLiteral("b"));
    file(app_.stats.store, QStringLiteral(".N2"), QStringLiteral("DL0001"), QStringLiteral("H1"), 131550, QStringLiteral("c"));
    const QString ab = acarsMessage(QStringLiteral(".N1"), QStringLiteral("2U"), QStringLiteral("a")) +
                       acarsMessage(QStringLiteral(".N1"), QStringLiteral("2U"), QStringLiteral("b"));
    struct Case {
        std::function<void()> open;
        QString title;
    };
    MenuWindows& m = app().registry.menus;
    const Case cases[] = {
        {[&] { m.openMessagesForPlane(QStringLiteral(".N1")); }, QStringLiteral("2 Messages from .N1")},
        {[&] { m.openMessagesForFlight(QStringLiteral("UA0123")); }, QStringLiteral("2 Messages from UA0123")},
        {[&] { m.openMessagesForLabel(QStringLiteral("2U"), QStringLiteral("Weather")); },
         QStringLiteral("2 Messages of type 2U: Weather")},
        {[&] { m.openMessagesForFrequency(129125); }, QStringLiteral("2 Messages 129.125 MHz")},
    };
    for (const Case& c : cases) {
        c.open();
        MessagesWindow* w = only();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowTitle(), c.title);
        // The text area shows CR LF and lone CR as line feeds, so the expected text is converted
        // the same way.
        EXPECT_EQ(w->TextArea1->toPlainText(), QString(ab).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        EXPECT_TRUE(w->isVisible());
        delete w;
    }
    // A key the store does not hold yet: empty, titled "Messages", filled by a later tick.
    m.openMessagesForPlane(QStringLiteral(".N9"));
    MessagesWindow* w = only();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Messages"));
    EXPECT_TRUE(w->TextArea1->toPlainText().isEmpty());
    file(app_.stats.store, QStringLiteral(".N9"), QStringLiteral("X"), QStringLiteral("H1"), 1, QStringLiteral("late"));
    w->Timer1_Action();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("1 Messages from .N9"));
}

TEST_F(MessagesWindowTest, UpdatesAppendOnlyTheNewMessagesAndHonourTheSetting) {
    fileN(app_.stats.store, 0, 3);
    app().registry.menus.openMessagesForLabel(QStringLiteral("H1"), QStringLiteral("Message to/from terminal"));
    MessagesWindow* w = only();
    auto shown = [&] { return w->TextArea1->toPlainText(); };
    auto lines = [](const QString& t) { return QString(t).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')); };
    EXPECT_EQ(shown(), lines(expected(0, 3)));

    // With the update preference off, a tick changes neither text nor title, so the title still
    // says 3 though two more were filed.
    app_.prefs.prefsUpdateMessagesWindows = false;
    fileN(app_.stats.store, 3, 5);
    w->Timer1_Action();
    EXPECT_EQ(shown(), lines(expected(0, 3)));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("3 Messages of type H1: Message to/from terminal"));

    app_.prefs.prefsUpdateMessagesWindows = true;
    fileN(app_.stats.store, 5, 6);
    // Turned back on, one tick appends messages 3 to 5: the two filed while off and the new one.
    w->Timer1_Action();
    EXPECT_EQ(shown(), lines(expected(0, 6)));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("6 Messages of type H1: Message to/from terminal"));

    // Clear All Summaries from the window: its text and title stay; the key's new
    // list is then shown from its first message.
    front(w);
    ASSERT_TRUE(bar().choose(MenuCommand::EditClearSummaries));
    w->Timer1_Action();
    EXPECT_EQ(shown(), lines(expected(0, 6)));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("6 Messages of type H1: Message to/from terminal"));
    fileN(app_.stats.store, 100, 102);
    w->Timer1_Action();
    EXPECT_EQ(shown(), lines(expected(0, 6) + expected(100, 102)));
    // The title counts only the key's new list, 2, while the text keeps the earlier six.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("2 Messages of type H1: Message to/from terminal"));

    // Typing changes nothing; Copy Decode Text copies the whole text.
    w->TextArea1->setFocus();
    QTest::keyClicks(w->TextArea1, QStringLiteral("xyz"));
    QTest::keyClick(w->TextArea1, Qt::Key_Backspace);
    EXPECT_EQ(shown(), lines(expected(0, 6) + expected(100, 102)));
    ASSERT_TRUE(bar().choose(MenuCommand::EditCopyDecodeText));
    EXPECT_EQ(QApplication::clipboard()->text(), shown());
    ASSERT_TRUE(bar().choose(MenuCommand::EditSelectAll));
    ASSERT_TRUE(bar().choose(MenuCommand::EditCopy));
    EXPECT_EQ(QApplication::clipboard()->text(), shown());
}

// The store kept busy by a holder off its core: an update of the messages window
// and a rebuild of the message types return without their new messages and take
// them on a later turn of the event loop.
TEST_F(MessagesWindowTest, AnUpdateThatFindsTheStoreBusyTakesItsMessagesOnALaterTurn) {
    fileN(app_.stats.store, 0, 3);
    app().registry.menus.openMessagesForLabel(QStringLiteral("H1"), QStringLiteral("Message to/from terminal"));
    MessagesWindow* w = only();
    MessageListWindow& types = MessageListWindow::instance();
    // Line breaks are stripped on both sides, so the comparison does not depend on how CR and LF
    // turned into lines.
    auto shown = [&] { return QString(w->TextArea1->toPlainText()).remove(QLatin1Char('\n')); };
    auto text = [](int from, int to) { return expected(from, to).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')); };
    EXPECT_EQ(shown(), text(0, 3));
    fileN(app_.stats.store, 3, 5);
    {
        // While the holder keeps the store's mutex, DoUpdate leaves an update pending and
        // UpdateTheList returns false. The messages window's text and the types window's title
        // stay as they were.
        StoreHolder holder(app_.stats.store.mutex);
        w->DoUpdate();
        EXPECT_TRUE(w->updatePending());
        EXPECT_FALSE(types.UpdateTheList());
        EXPECT_EQ(shown(), text(0, 3));
        EXPECT_EQ(types.windowTitle(), QStringLiteral("1 Message Types - 3 messages"));
        EXPECT_TRUE(holder.release());  // neither waited for the holder
    }
    while (w->updatePending() || types.rebuildPending()) QCoreApplication::processEvents();
    EXPECT_EQ(shown(), text(0, 5));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("5 Messages of type H1: Message to/from terminal"));
    EXPECT_EQ(types.windowTitle(), QStringLiteral("1 Message Types - 5 messages"));
    delete &types;
}

TEST_F(MessagesWindowTest, SharesPlacementSlotFourAndClosesAlone) {
    fileN(app_.stats.store, 0, 1);
    app().registry.menus.openMessagesForPlane(QStringLiteral(".N1"));
    app().registry.menus.openMessagesForPlane(QStringLiteral(".N1"));
    auto all = openWindows<MessagesWindow>();
    ASSERT_EQ(all.size(), 2u);
    all[0]->move(123, 234);
    all[0]->resize(500, 300);
    QApplication::processEvents();
    // Moving and resizing one window writes the shared kMessages slot of the saved placement.
    EXPECT_EQ(app_.prefs.windowSavedXPos[placement::kMessages], 123);
    EXPECT_EQ(app_.prefs.windowSavedWidth[placement::kMessages], 500);

    front(all[0]);
    ASSERT_TRUE(bar().choose(MenuCommand::FileClose));
    // FileClose closes only the front window; the deferred delete is processed so that it leaves
    // openWindows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    all = openWindows<MessagesWindow>();
    ASSERT_EQ(all.size(), 1u);
    fileN(app_.stats.store, 1, 2);
    all[0]->Timer1_Action();
    EXPECT_EQ(all[0]->windowTitle(), QStringLiteral("2 Messages from .N1"));

    app().registry.menus.openMessagesForPlane(QStringLiteral(".N1"));
    all = openWindows<MessagesWindow>();
    ASSERT_EQ(all.size(), 2u);
    // The windows' order is not relied on: the new one is found by its title and the saved 500 ×
    // 300 size.
    for (MessagesWindow* w : all)
        if (w->windowTitle() == QStringLiteral("2 Messages from .N1") && w->size() == QSize(500, 300)) return;
    ADD_FAILURE() << "the new window did not open with the saved size";
}
