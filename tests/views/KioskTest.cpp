#include <gtest/gtest.h>

#include <QTest>

#include "tests/views/ViewsFixture.h"

class KioskTest : public ViewsTest {};

TEST_F(KioskTest, OpensOnceTakesShownMessagesAndIsTrimmedLikeTheTabs) {
    Window1& main = openMain(1);
    StyledRun run{QStringLiteral("before\n"), {}, 0, QColor(Qt::red), false};
    main.appendToKiosk(run);  // no kiosk yet: nothing, and none is made
    EXPECT_FALSE(WindowKiosk::existing());

    app_.prefsTextSize = 17;
    ASSERT_TRUE(bar().choose(QStringLiteral("FileKioskWindow")));
    ASSERT_TRUE(bar().choose(QStringLiteral("FileKioskWindow")));
    ASSERT_EQ(openWindows<WindowKiosk>().size(), 1u);
    WindowKiosk* k = WindowKiosk::existing();
    EXPECT_TRUE(app_.KioskWindowIsOpen);
    EXPECT_EQ(k->TextArea1->font().pointSize(), 17);
    EXPECT_TRUE(k->TextArea1->toPlainText().isEmpty());

    // 1,000 runs of 100 characters, then the processing tick's trim.
    for (int i = 0; i < 1000; ++i) {
        run.text = QStringLiteral("%1").arg(i, 99, 10, QLatin1Char('0')) + QLatin1Char('\n');
        main.appendToKiosk(run);
    }
    showQueuedText(main);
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
    EXPECT_EQ(menuWindows().kioskTextArea(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(WindowKiosk::existing());
    ASSERT_TRUE(bar().choose(QStringLiteral("FileKioskWindow")));
    EXPECT_TRUE(WindowKiosk::existing()->TextArea1->toPlainText().isEmpty());
}
