/*
 * Drives the kiosk window through the main window and the menu bar of the views fixture. The tests
 * open the main window, open the kiosk by choosing the File menu command, and feed it runs through
 * appendToKiosk. The runs are queued, so showQueuedText must run before the area's text is checked
 * or trimmed. The tests cover a single opening, trimming by whole runs, keys that never edit, full
 * screen on Escape, restyling after a text size change, and scrolling back to the end when full
 * screen ends.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <set>

#include "tests/views/ViewsFixture.h"

class KioskTest : public ViewsTest {};

TEST_F(KioskTest, OpensOnceTakesShownMessagesAndIsTrimmedLikeTheTabs) {
    Window1& main = openMain(1);
    // The fields in order are text, font, size, colour and bold; the font is empty and the size is
    // zero.
    StyledRun run{QStringLiteral("before\n"), {}, 0, QColor(Qt::red), false};
    main.appendToKiosk(run);  // no kiosk yet: nothing, and none is made
    EXPECT_FALSE(WindowKiosk::existing());

    app_.prefs.prefsTextSize = 17;
    ASSERT_TRUE(bar().choose(MenuCommand::FileKioskWindow));
    // Choosing the command a second time must not make a second window.
    ASSERT_TRUE(bar().choose(MenuCommand::FileKioskWindow));
    ASSERT_EQ(openWindows<WindowKiosk>().size(), 1u);
    WindowKiosk* k = WindowKiosk::existing();
    EXPECT_TRUE(app_.KioskWindowIsOpen);
    // The area takes prefsTextSize as it stood when the kiosk opened.
    EXPECT_EQ(k->TextArea1->font().pointSize(), 17);
    EXPECT_TRUE(k->TextArea1->toPlainText().isEmpty());

    // 1,000 runs of 100 characters, then the processing tick's trim.
    for (int i = 0; i < 1000; ++i) {
        // Each run is its index padded with zeros to 99 digits plus a line feed, so every run is
        // exactly 100 characters and 1,000 runs make 100,000.
        run.text = QStringLiteral("%1").arg(i, 99, 10, QLatin1Char('0')) + QLatin1Char('\n');
        main.appendToKiosk(run);
    }
    showQueuedText(main);
    // Exactly 400 newest runs fit in 40,000 characters, so runs 600 to 999 remain.
    main.trimTextAreas(40000);
    const QString text = k->TextArea1->toPlainText();
    EXPECT_LE(k->TextArea1->textLength(), 40000);
    EXPECT_GT(k->TextArea1->textLength(), 40000 - 100);
    EXPECT_TRUE(text.startsWith(QStringLiteral("%1").arg(600, 99, 10, QLatin1Char('0'))));  // whole runs from the front
    EXPECT_TRUE(text.endsWith(QStringLiteral("%1\n").arg(999, 99, 10, QLatin1Char('0'))));

    // Keys never edit; Escape toggles full screen.
    QTest::keyClicks(k->TextArea1, QStringLiteral("abc"));
    EXPECT_EQ(k->TextArea1->toPlainText(), text);
    QTest::keyClick(k->TextArea1, Qt::Key_Escape);
    EXPECT_TRUE(k->isFullScreen());
    EXPECT_EQ(k->TextArea1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QTest::keyClick(k->TextArea1, Qt::Key_Escape);
    EXPECT_FALSE(k->isFullScreen());

    // Closing clears the flag at once; the next opening is empty.
    k->close();
    EXPECT_FALSE(app_.KioskWindowIsOpen);
    EXPECT_EQ(app().registry.menus.kioskTextArea(), nullptr);
    // Closing only schedules deletion, so existing() turns null only after the deferred deletes
    // run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(WindowKiosk::existing());
    ASSERT_TRUE(bar().choose(MenuCommand::FileKioskWindow));
    EXPECT_TRUE(WindowKiosk::existing()->TextArea1->toPlainText().isEmpty());
}

namespace {
// The point sizes of all the text of an area, each once.
std::set<double> sizesIn(const RunTextArea* area) {
    std::set<double> sizes;
    // Visits every fragment of every block, and the set keeps each point size once.
    for (QTextBlock b = area->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid()) sizes.insert(it.fragment().charFormat().fontPointSize());
    return sizes;
}
}  // namespace

TEST_F(KioskTest, ASizeChangeRestylesTheTextAlreadyShownInTheKioskAndTheTabs) {
    Window1& main = openMain(1);
    app_.prefs.prefsTextSize = 14;
    ASSERT_TRUE(bar().choose(MenuCommand::FileKioskWindow));
    WindowKiosk* k = WindowKiosk::existing();
    StyledRun run{QStringLiteral("shown at 14\n"), {}, 14, QColor(Qt::red), true};
    for (int i = 0; i < 50; ++i) {
        main.appendToKiosk(run);
        main.combinedTextArea->appendRun(run);
        main.TextAreaDecode[0]->appendRun(run);
    }
    showQueuedText(main);
    ASSERT_EQ(sizesIn(k->TextArea1), std::set<double>{14});

    // The menu's entries are taken to start at size 6, so index 14 should be "20"; the label is
    // checked before triggering.
    QAction* twenty = bar().textSizeMenu()->actions()[20 - 6];
    ASSERT_EQ(twenty->text(), QStringLiteral("20"));
    twenty->trigger();
    for (const RunTextArea* area : {k->TextArea1, main.combinedTextArea, main.TextAreaDecode[0]}) {
        EXPECT_EQ(sizesIn(area), std::set<double>{20});
        // colour and weight of each run stay
        const QTextCharFormat f = area->document()->begin().begin().fragment().charFormat();
        EXPECT_EQ(f.foreground().color(), QColor(Qt::red));
        EXPECT_EQ(f.fontWeight(), QFont::Bold);
    }
    run.size = 20;
    main.appendToKiosk(run);
    showQueuedText(main);
    EXPECT_EQ(sizesIn(k->TextArea1), std::set<double>{20});  // one size, old and new
}

TEST_F(KioskTest, LeavingFullScreenShowsTheEnd) {
    Window1& main = openMain(1);
    ASSERT_TRUE(bar().choose(MenuCommand::FileKioskWindow));
    WindowKiosk* k = WindowKiosk::existing();
    k->resize(300, 200);
    StyledRun run{QString(), {}, 14, QColor(Qt::black), false};
    for (int i = 0; i < 300; ++i) {
        // The texts are long enough to wrap at 300 pixels wide, so the area needs to scroll.
        run.text = QStringLiteral("message %1 with words enough to wrap in a narrow window\n").arg(i);
        main.appendToKiosk(run);
    }
    showQueuedText(main);
    k->DoKioskMode();
    // The short wait lets the full screen change take effect before scrolling.
    QTest::qWait(50);
    k->TextArea1->scrollToEnd();
    k->ExitKioskMode();
    QTRY_VERIFY(!k->isFullScreen());
    QScrollBar* bar = k->TextArea1->verticalScrollBar();
    // The retry waits for the window to shrink back, after which the scroll bar must again sit at
    // its end.
    QTRY_COMPARE(bar->value(), bar->maximum());
    // A positive maximum shows the text really overflows, so the check above means something.
    EXPECT_GT(bar->maximum(), 0);
}
