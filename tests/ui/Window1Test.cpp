/*
 * Drives the main window, Window1, opened through the fixture's openMain: its control geometry at
 * the design size and when resized, how the lines below the tab panel share their room, the
 * per-tab controls for 1, 4 and 30 decoders, and what its menu commands do to pages, frequencies,
 * text, appearance and logging. Commands are run through the shared bar's choose, so each test
 * also goes through the bar's binding to the main window. Decoded text waits in a display backlog
 * until Timer1's tick or showQueuedText shows it, so tests that append text drain the backlog
 * before reading. Tests that open the main window more than once delete it in between.
 */
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QFontDatabase>

#include "UiFixture.h"
#include "tests/support/ScaledAppFont.h"
#include "tests/support/TextRects.h"
#include "ui/messages/RunTextArea.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/TabPanel.h"
#include "ui/main/RegisterWindows.h"

namespace {
// A control's rectangle in the client area's coordinates.
QRect geo(const QWidget* control, const Window1& w) {
    // Maps the control's origin into w.client, so controls nested on tab pages are all compared in
    // one frame of reference.
    return QRect(control->mapTo(w.client, QPoint(0, 0)), control->size());
}
// Tab captions in page order.
QStringList captions(const TabPanel* p) {
    QStringList out;
    for (int i = 0; i < p->count(); ++i) out << p->caption(i);
    return out;
}
}  // namespace

// Same fixture as the menu-bar tests: fresh App, scripted prompts, one 1600 x 1000 screen.
class Window1Test : public UiTest {};

TEST_F(Window1Test, DesignGeometryAndResizing) {
    Window1& w = openMain(1);
    // The client area opens at its design size of 890 x 518.
    ASSERT_EQ(w.client->size(), QSize(890, 518));
    // Expected rectangles of one control at the three client sizes.
    struct Expect {
        const char* what;
        const QWidget* control;
        QRect design, small, wide;  // 890 x 518, 890 x 350, 1290 x 518
    };
    // Controls either stay put, grow with the client or follow its bottom edge. For example,
    // TextAreaDecode is 362 high at 518 and 194 at 350: both differ by the same 168.
    const Expect rows[] = {
        {"TabPanel1", w.TabPanel1, {0, 0, 890, 452}, {0, 0, 890, 284}, {0, 0, 1290, 452}},
        {"Reset", w.PushButtonResetStats[0], {790, 38, 80, 20}, {790, 38, 80, 20}, {790, 38, 80, 20}},
        {"LabelStatus", w.LabelStatus[0], {525, 38, 240, 20}, {525, 38, 240, 20}, {525, 38, 240, 20}},
        {"TextAreaDecode", w.TextAreaDecode[0], {20, 70, 850, 362}, {20, 70, 850, 194}, {20, 70, 1250, 362}},
        {"LabelFrequency", w.LabelFrequency[0], {28, 38, 75, 20}, {28, 38, 75, 20}, {28, 38, 75, 20}},
        {"TextFieldFrequency", w.TextFieldFrequency[0], {105, 37, 80, 22}, {105, 37, 80, 22}, {105, 37, 80, 22}},
        {"Label1", w.Label1[0], {197, 37, 35, 20}, {197, 37, 35, 20}, {197, 37, 35, 20}},
        {"combinedTextArea", w.combinedTextArea, {20, 70, 850, 362}, {20, 70, 850, 194}, {20, 70, 1250, 362}},
        {"debugTextArea", w.debugTextArea, {20, 38, 850, 394}, {20, 38, 850, 226}, {20, 38, 1250, 394}},
        {"LabelStatusCombined", w.LabelStatusCombined, {376, 38, 240, 20}, {376, 38, 240, 20}, {376, 38, 240, 20}},
        {"PushButtonResetCombined", w.PushButtonResetCombined, {649, 38, 80, 20}, {649, 38, 80, 20}, {649, 38, 80, 20}},
        {"LabelDebugInfo", w.LabelDebugInfo, {20, 432, 253, 20}, {20, 264, 253, 20}, {20, 432, 253, 20}},
        {"LabelNumDecoders", w.LabelNumDecoders, {20, 491, 175, 20}, {20, 323, 175, 20}, {20, 491, 175, 20}},
        {"Label2", w.Label2, {207, 491, 167, 20}, {207, 323, 167, 20}, {207, 491, 167, 20}},
        {"CheckingForNewFilesLabel", w.CheckingForNewFilesLabel, {20, 464, 860, 20}, {20, 296, 860, 20}, {20, 464, 860, 20}},
        {"LabelLoggingStatus", w.LabelLoggingStatus, {442, 491, 428, 20}, {442, 323, 428, 20}, {442, 491, 828, 20}},
    };
    for (const Expect& e : rows) EXPECT_EQ(geo(e.control, w), e.design) << e.what << " at design size";

    // resizeClient and then processEvents, so the layout applies before the rectangles are read.
    w.resizeClient(890, 350);
    QApplication::processEvents();
    ASSERT_EQ(w.client->size(), QSize(890, 350));
    for (const Expect& e : rows) EXPECT_EQ(geo(e.control, w), e.small) << e.what << " at 890 x 350";

    w.resizeClient(1290, 518);
    QApplication::processEvents();
    ASSERT_EQ(w.client->size(), QSize(1290, 518));
    for (const Expect& e : rows) EXPECT_EQ(geo(e.control, w), e.wide) << e.what << " at width 1290";

    // Narrower than the design down to where the rows have closed their gaps
    // (never scrolling sideways), and never lower than 350.
    w.resizeClient(300, 200);
    // A request far below the design size.
    QApplication::processEvents();
    EXPECT_LT(w.client->width(), 890);
    // The width stops at the client's minimum width, which lies below 890.
    EXPECT_EQ(w.client->width(), w.client->minimumWidth());
    // The rows close up instead of scrolling sideways, so there is no horizontal scroll bar.
    EXPECT_FALSE(w.findChild<QScrollArea*>()->horizontalScrollBar()->isVisible());
    // The height never goes below 350.
    EXPECT_GE(w.client->height(), 350);
}

// Below the tab panel no empty band: the folder monitor's line shows while it
// has something to say, else the panel takes its room; a logging status too
// long for its place takes more lines, above the bottom row, rather than being
// cut, and the lines above make way.
TEST_F(Window1Test, TheLinesBelowThePanelShowWholeWithNoEmptyBand) {
    // Runs the same checks with the application font at normal and double scale, through
    // ScaledAppFont.
    for (double scale : {1.0, 2.0}) {
        const ScaledAppFont font(scale);
        Window1& w = openMain(1);
        // The logging status rectangle at opening. Later checks compare its bottom, and finally
        // its whole rectangle, with this.
        const QRect status = geo(w.LabelLoggingStatus, w);
        // The spacing between the panel's bottom and the first line below it, which every later
        // layout must keep.
        const int gap = geo(w.CheckingForNewFilesLabel, w).top() - geo(w.TabPanel1, w).bottom();

        // An empty monitor text hides the monitor line.
        w.setMonitorStatus(QString());  // not watching a folder
        EXPECT_FALSE(w.CheckingForNewFilesLabel->isVisibleTo(&w)) << scale;
        // With the monitor line hidden, the logging status moves up to the same gap below the
        // panel.
        EXPECT_EQ(status.top() - geo(w.TabPanel1, w).bottom(), gap) << scale;

        w.setMonitorStatus(QStringLiteral("Checking for new I/Q files in /srv/iq"));
        EXPECT_TRUE(w.CheckingForNewFilesLabel->isVisibleTo(&w)) << scale;
        EXPECT_EQ(geo(w.CheckingForNewFilesLabel, w).top() - geo(w.TabPanel1, w).bottom(), gap) << scale;

        // A reason that takes more lines, and a file name longer than a line,
        // which breaks within itself rather than being cut at the edge.
        const QString longName = QStringLiteral("decodes_of_the_whole_week_at_the_airfield_") + QString(60, u'x') +
                                 QStringLiteral(".txt");
        // Three cases: a long reason with and without the monitor line, and a file name longer
        // than a line.
        for (const auto& [watching, text] :
             {std::pair<bool, QString>{true, QStringLiteral("Logging paused: No space left on device, 400 messages "
                                                            "held (2024-05-01T10-00-00.txt)")},
              {false, QStringLiteral("Logging paused: No space left on device, 400 messages held "
                                     "(2024-05-01T10-00-00.txt)")},
              {false, QStringLiteral("Logging to ") + longName + QStringLiteral(" 12 messages, 3 kB")}}) {
            w.setMonitorStatus(watching ? QStringLiteral("Checking for new I/Q files in /srv/iq") : QString());
            w.setLoggingStatus(text);
            QApplication::processEvents();
            // textrects::faults reports problems with the text rectangles in the client; the list
            // must be empty.
            const QStringList faults = textrects::faults(w.client);
            EXPECT_TRUE(faults.isEmpty()) << scale << " " << text.toStdString() << ":\n"
                                          << faults.join('\n').toStdString();
            // The logging status keeps its bottom edge anchored, so extra lines grow upward.
            EXPECT_EQ(geo(w.LabelLoggingStatus, w).bottom(), status.bottom());
            // The panel still keeps some height.
            EXPECT_GT(geo(w.TabPanel1, w).bottom(), 0);
            // Whichever line sits right under the panel stands no more than gap from it, so no
            // band wider than the gap is left.
            EXPECT_LT(geo(watching ? w.CheckingForNewFilesLabel : w.LabelLoggingStatus, w).top() -
                          geo(w.TabPanel1, w).bottom(),
                      gap + 1);
        }
        // A short text again: one line, where it was.
        w.setLoggingStatus(QStringLiteral("Logging to log.txt 3 messages, 1 kB"));
        // A one-line text brings the label back to its original rectangle.
        EXPECT_EQ(geo(w.LabelLoggingStatus, w), status) << scale;
        // Deleting the window lets the next scale open a fresh one.
        delete &w;
    }
}

// Builds windows with 1, 4 and 30 decoder tabs and checks their pages and per-tab controls.
TEST_F(Window1Test, OneFourAndThirtyTabs) {
    for (int n : {1, 4, 30}) {
        SCOPED_TRACE(n);
        // Tab i gets frequency 130 + i, so tab 0 has "130" and tab 29 has "159".
        for (int i = 0; i < n; ++i) app_.prefs.prefsFrequency[size_t(i)] = QString::number(130 + i);
        Window1& w = openMain(n);
        EXPECT_EQ(w.numberDecoderTabs(), n);
        QStringList expected;
        for (int i = 1; i <= n; ++i) expected << QString::number(i);
        // The decoder pages are followed by two more pages, Combined and Debug.
        expected << "Combined" << "Debug";
        EXPECT_EQ(captions(w.TabPanel1), expected);
        ASSERT_EQ(int(w.TextAreaDecode.size()), n);
        ASSERT_EQ(int(w.PushButtonResetStats.size()), n);
        for (int i = 0; i < n; ++i) {
            // Each member stands on its own page, where member 0 stands on page "1".
            EXPECT_EQ(w.PushButtonResetStats[size_t(i)]->parentWidget(), w.TabPanel1->page(i));
            // Every tab's controls have the same rectangle in client coordinates.
            EXPECT_EQ(geo(w.PushButtonResetStats[size_t(i)], w), QRect(790, 38, 80, 20));
            EXPECT_EQ(geo(w.TextAreaDecode[size_t(i)], w), QRect(20, 70, 850, 362));
            EXPECT_EQ(w.TextFieldFrequency[size_t(i)]->text(), QString::number(130 + i));
            // Each tab's status starts as "-".
            EXPECT_EQ(w.LabelStatus[size_t(i)]->text(), "-");
        }
        // The window and the bar are rebuilt, so the next count starts from a fresh bar.
        delete &w;
        MainMenuBar::destroyInstance();
        appmenu::install();
    }
}

// Checks that a tab's Reset button resets its decoder through decoderForTabFrequency.
TEST_F(Window1Test, ResetButtonReachesItsTabsDecoder) {
    Window1& w = openMain(4);
    MainWindowServices& s = w.services();
    s.driver.numberActiveDecoders = 4;
    // Tab 2 maps to decoder 3, so the button on tab 2 must reset decoder 3.
    s.driver.decoderForTabFrequency = {0, 1, 3, 2};
    s.driver.goodPacketsForDecoder[3] = 7;
    s.driver.goodPacketsForDecoder[2] = 5;
    // Decoder 3 goes from 7 to 0 while decoder 2 keeps its 5.
    QTest::mouseClick(w.PushButtonResetStats[2], Qt::LeftButton);  // page "3"
    EXPECT_EQ(s.driver.goodPacketsForDecoder[3], 0);
    EXPECT_EQ(s.driver.goodPacketsForDecoder[2], 5);
}

// Checks what opening the main window does with the preferences, timers, menus and the debug tab.
TEST_F(Window1Test, OpeningEffects) {
    app_.prefs.prefsLastDecoderTab = 5;  // Debug with four tabs
    app_.prefs.prefsAutoScrollMessagesWindows = false;
    app_.prefs.prefsUpdateMessagesWindows = true;
    Window1& w = openMain(4);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.TabPanel1->caption(w.TabPanel1->value()), "Debug");
    // Timer1 ticks every 250 ms and Timer2 every 2000 ms; the new-file check timer runs from the
    // start.
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 250);
    EXPECT_TRUE(w.CheckForNewFIleTimer->isActive());
    EXPECT_EQ(w.Timer2->interval(), 2000);
    // Opening flags the frequencies to be set.
    EXPECT_TRUE(w.services().driver.willNeedToSetFrequenciesDueToChange);
    EXPECT_FALSE(w.LabelDebugInfo->isVisible());
    EXPECT_EQ(w.windowTitle(), "Vornak Tessarene ACARS");
    // First run: slot 0 takes the window's own placement.
    EXPECT_EQ(app_.prefs.windowSavedWidth[0], w.width());
    EXPECT_EQ(app_.prefs.windowSavedHeight[0], w.height());
    // The two check marks follow the preferences set before opening.
    EXPECT_FALSE(bar().item(MenuCommand::EditAutoScrollMessagesWindows)->isChecked());
    EXPECT_TRUE(bar().item(MenuCommand::EditUpdateMessagesWindows)->isChecked());
    // 25 size items, from 6 to 30 in steps of one.
    EXPECT_EQ(bar().textSizeMenu()->actions().size(), 25);
    EXPECT_EQ(bar().textSizeMenu()->actions().front()->text(), "6");
    EXPECT_EQ(bar().textSizeMenu()->actions().back()->text(), "30");
    // One font item per font family the font database lists.
    EXPECT_EQ(bar().textFontMenu()->actions().size(), QFontDatabase::families().size());
    // The appearance line is the last one the opening wrote.
    EXPECT_EQ(lastDebugLine(w), "Font:  14  (0 0 0)   Background: (255 255 255) ");
}

// A stored page beyond the 4 pages of two decoder tabs falls back to page 0.
TEST_F(Window1Test, StoredPageOutOfRangeSelectsTheFirst) {
    app_.prefs.prefsLastDecoderTab = 31;  // Debug of 30 tabs, opened with 2
    Window1& w = openMain(2);
    EXPECT_EQ(w.TabPanel1->value(), 0);
    // Selecting a page stores it in the preferences.
    w.TabPanel1->setValue(3);
    EXPECT_EQ(app_.prefs.prefsLastDecoderTab, 3);
}

// Slot 0 is written before opening, and the window takes that size and position.
TEST_F(Window1Test, SavedPlacementIsRestored) {
    placement::writeSlot(0, {200, 150, 1000, 640});
    Window1& w = openMain(1);
    EXPECT_EQ(w.size(), QSize(1000, 640));
    EXPECT_EQ(w.pos(), QPoint(200, 150));
}

// The three kinds of text area are read-only to the user.
TEST_F(Window1Test, TypingAndPastingChangeNoDecodedText) {
    Window1& w = openMain(1);
    for (RunTextArea* area : {w.TextAreaDecode[0], w.combinedTextArea, w.debugTextArea}) {
        area->appendRun(StyledRun{"message\n", {}, 0, {}, false});
        const QString before = area->toPlainText();
        area->setFocus();
        // Typing, Backspace and pasting all leave the text exactly as it was.
        QTest::keyClicks(area, "xyz");
        QTest::keyClick(area, Qt::Key_Backspace);
        QApplication::clipboard()->setText("pasted");
        area->paste();
        EXPECT_EQ(area->toPlainText(), before);
        EXPECT_TRUE(area->isReadOnly());
        EXPECT_FALSE(area->isUndoRedoEnabled());
        EXPECT_FALSE(area->acceptDrops());
    }
}

// Choosing a channel from the Frequencies menu writes into the tab in view.
TEST_F(Window1Test, FrequencyChannelChoiceAndTyping) {
    Window1& w = openMain(4);
    // The flag is cleared first, so it only comes back if the channel choice sets it again.
    w.services().driver.willNeedToSetFrequenciesDueToChange = false;
    w.TabPanel1->setValue(2);
    // With page 2 in view, item 16 goes into tab 2's field and its preference, and flags the
    // frequencies again.
    ASSERT_TRUE(bar().choose(MenuCommand::FrequencyItem, 16));  // 131.550 Primary Channel worldwide
    EXPECT_EQ(w.TextFieldFrequency[2]->text(), "131.550");
    EXPECT_EQ(app_.prefs.prefsFrequency[2], "131.550");
    EXPECT_TRUE(w.services().driver.willNeedToSetFrequenciesDueToChange);

    w.TabPanel1->setValue(4);  // Combined: nothing changes
    // Item 0 with Combined in view: no field takes that channel's frequency.
    bar().choose(MenuCommand::FrequencyItem, 0);
    for (int i = 0; i < 4; ++i) EXPECT_NE(w.TextFieldFrequency[size_t(i)]->text(), "128.975");

    // Typed text is stored in that tab's preference.
    w.TextFieldFrequency[1]->clear();
    QTest::keyClicks(w.TextFieldFrequency[1], "130.4");
    EXPECT_EQ(app_.prefs.prefsFrequency[1], "130.4");
}

// Open, delete, open again: the menu still holds 22 channels, not a second set.
TEST_F(Window1Test, FrequencyMenuHoldsTheChannelsOnceAcrossMainWindows) {
    delete &openMain(1);
    Window1& w = openMain(1);
    const QList<QAction*> items = bar().frequenciesMenu()->actions();
    ASSERT_EQ(items.size(), 22);
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(items[i]->objectName(), "FrequencyItem");
        // item(FrequencyItem, i) returns the i-th channel action.
        EXPECT_EQ(bar().item(MenuCommand::FrequencyItem, i), items[i]);
    }
    EXPECT_EQ(items[1]->text(), "129.125 Additional channel for USA && Canada");  // shown with one "&"
    EXPECT_EQ(bar().textSizeMenu()->actions().size(), 25);
    EXPECT_EQ(bar().textFontMenu()->actions().size(), QFontDatabase::families().size());
    // The second window's channel choice still works.
    w.TabPanel1->setValue(0);
    // Item 21 goes into tab 0, which is in view in the second window.
    bar().choose(MenuCommand::FrequencyItem, 21);
    EXPECT_EQ(w.TextFieldFrequency[0]->text(), "131.850");
}

// Six tabs start with 131.725, "", 129.125, "abc", "0.5" and 130.025. Sorting leaves 129.125,
// 130.025, 131.725 and three blanks, so "abc" and "0.5" are dropped along with the blank.
TEST_F(Window1Test, SortClearAndSetTabToFrequency) {
    for (int i = 0; i < 6; ++i) app_.prefs.prefsFrequency[size_t(i)] = QStringList{"131.725", "", "129.125", "abc", "0.5", "130.025"}[i];
    // Slot 6 lies beyond the six tabs, so sorting and clearing must leave "keep" alone.
    app_.prefs.prefsFrequency[6] = "keep";
    Window1& w = openMain(6);
    bar().choose(MenuCommand::EditSortDecoderTabFrequencies);
    QStringList texts;
    for (QLineEdit* f : w.TextFieldFrequency) texts << f->text();
    EXPECT_EQ(texts, (QStringList{"129.125", "130.025", "131.725", "", "", ""}));
    // The preferences follow the sorted fields.
    EXPECT_EQ(app_.prefs.prefsFrequency[3], "");

    w.TextFieldFrequency[3]->setText("130.025");
    // Tabs 1 and 3 both hold 130.025; the first one, tab 1, is selected.
    w.SetTabToFrequency("130.025");
    EXPECT_EQ(w.TabPanel1->value(), 1);
    w.TabPanel1->setValue(5);
    // 130.02 matches no field exactly, so page 5 stays selected.
    w.SetTabToFrequency("130.02");
    EXPECT_EQ(w.TabPanel1->value(), 5);

    // Clearing empties only the six tab slots.
    bar().choose(MenuCommand::EditClearDecoderTabFrequencies);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(app_.prefs.prefsFrequency[size_t(i)].isEmpty());
    EXPECT_EQ(app_.prefs.prefsFrequency[6], "keep");
}

// Five tabs plus Combined and Debug make pages 0 to 6. Next from 6 wraps to 0, and Previous from 0
// wraps to 6.
TEST_F(Window1Test, NextAndPreviousTabCycleThroughAllPages) {
    Window1& w = openMain(5);
    w.TabPanel1->setValue(4);
    bar().choose(MenuCommand::EditNextTab);
    EXPECT_EQ(w.TabPanel1->value(), 5);
    bar().choose(MenuCommand::EditNextTab);
    EXPECT_EQ(w.TabPanel1->value(), 6);
    bar().choose(MenuCommand::EditNextTab);
    EXPECT_EQ(w.TabPanel1->value(), 0);
    EXPECT_EQ(app_.prefs.prefsLastDecoderTab, 0);
    bar().choose(MenuCommand::EditPreviousTab);
    EXPECT_EQ(w.TabPanel1->value(), 6);
    bar().choose(MenuCommand::EditPreviousTab);
    bar().choose(MenuCommand::EditPreviousTab);
    EXPECT_EQ(w.TabPanel1->value(), 4);
}

// Appearance preferences set after opening, then applied with SetFontsAndStuff.
TEST_F(Window1Test, AppearanceAppliesAndChecksItsItems) {
    Window1& w = openMain(2);
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());
    // The family name is given upper-cased, and exactly one font item still ends up checked.
    app_.prefs.prefsTextFont = family.toUpper();
    // Size 40 is outside the 6 to 30 items, so no size item is checked while the areas still get
    // 40 points.
    app_.prefs.prefsTextSize = 40;
    app_.prefs.prefsTextColor = QColor(10, 20, 30);
    w.SetFontsAndStuff();
    int checkedFonts = 0;
    for (QAction* a : bar().textFontMenu()->actions()) checkedFonts += a->isChecked();
    EXPECT_EQ(checkedFonts, 1);
    for (QAction* a : bar().textSizeMenu()->actions()) EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(w.TextAreaDecode[1]->font().pointSize(), 40);
    EXPECT_EQ(w.debugTextArea->palette().color(QPalette::Text), QColor(10, 20, 30));
    EXPECT_EQ(lastDebugLine(w), "Font: " + family.toUpper() + " 40  (10 20 30)   Background: (255 255 255) ");

    // Choosing a size item applies it again and checks that item only.
    QAction* nine = bar().textSizeMenu()->actions()[3];
    // Sizes start at 6 and step by one, so index 3 is 9. Triggering it stores 9, checks it and
    // applies it to the areas.
    nine->trigger();
    EXPECT_EQ(app_.prefs.prefsTextSize, 9);
    EXPECT_TRUE(nine->isChecked());
    EXPECT_EQ(w.combinedTextArea->font().pointSize(), 9);
}

// Copy and Clear act on the page in view, and Debug is left out of both.
TEST_F(Window1Test, CopyAndClearDecodeText) {
    Window1& w = openMain(2);
    w.appendToDecoderTab(0, StyledRun{"tab one\n", {}, 0, {}, false});
    w.appendToDecoderTab(1, StyledRun{"tab two\n", {}, 0, {}, false});
    w.appendToCombined(StyledRun{"combined\n", {}, 0, {}, false});
    // Drains the backlog so the areas hold the appended text before it is copied.
    showQueuedText(w);
    w.appendDebugLine("debug");

    // With two tabs, page 1 is tab two, page 2 is Combined and page 3 is Debug.
    w.TabPanel1->setValue(1);
    bar().choose(MenuCommand::EditCopyDecodeText);
    EXPECT_EQ(QApplication::clipboard()->text(), "tab two\n");
    w.TabPanel1->setValue(2);
    bar().choose(MenuCommand::EditCopyDecodeText);
    EXPECT_EQ(QApplication::clipboard()->text(), "combined\n");
    w.TabPanel1->setValue(3);
    bar().choose(MenuCommand::EditCopyDecodeText);
    EXPECT_EQ(QApplication::clipboard()->text(), "combined\n");  // Debug leaves it

    bar().choose(MenuCommand::EditClearDecodes);  // Debug: nothing
    EXPECT_FALSE(w.debugTextArea->toPlainText().isEmpty());
    w.TabPanel1->setValue(2);
    bar().choose(MenuCommand::EditClearDecodes);
    EXPECT_TRUE(w.combinedTextArea->toPlainText().isEmpty());
    EXPECT_FALSE(w.TextAreaDecode[0]->toPlainText().isEmpty());
    // Clear All empties the decoder tabs and the debug area.
    bar().choose(MenuCommand::EditClearAllDecodes);
    for (RunTextArea* a : {w.TextAreaDecode[0], w.TextAreaDecode[1], w.debugTextArea})
        EXPECT_TRUE(a->toPlainText().isEmpty());
}

// The logging items follow whether a log is open and whether a rolling-log folder is set, and a
// greyed item explains itself.
TEST_F(Window1Test, LoggingItemsFollowTheLog) {
    Window1& w = openMain(1);
    (void)w;
    // With no rolling-log folder, Start Rolling Log is off and its status tip gives the reason.
    app_.prefs.prefsRollingLogDirectory.clear();
    bar().updateEnabling();
    EXPECT_TRUE(bar().item(MenuCommand::FileStartLogging)->isEnabled());
    EXPECT_FALSE(bar().item(MenuCommand::FileStartRollingLog)->isEnabled());
    EXPECT_FALSE(bar().item(MenuCommand::FileStopLogging)->isEnabled());
    EXPECT_EQ(bar().item(MenuCommand::FileStartRollingLog)->statusTip(),
              "Choose a folder with Set Rolling Logs Directory in Settings first.");
    {
        // The arrow keys stop on the greyed item too, and show why it is greyed.
        QMenu* file = bar().menu("FileMenu");
        ASSERT_TRUE(file);
        // Pops the File menu up at the origin and waits until it is on screen before keys are
        // sent.
        file->popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
        QAction* rolling = bar().item(MenuCommand::FileStartRollingLog);
        // Steps down until the rolling item is active, bounded by the number of actions.
        for (qsizetype i = 0; i < file->actions().size() && file->activeAction() != rolling; ++i)
            QTest::keyClick(file, Qt::Key_Down);
        EXPECT_EQ(file->activeAction(), rolling);
        // The menu's reasonTip label shows the greyed item's status tip.
        auto* reason = file->findChild<QLabel*>(QStringLiteral("reasonTip"));
        ASSERT_TRUE(reason);
        EXPECT_TRUE(reason->isVisible());
        EXPECT_EQ(reason->text(), "Choose a folder with Set Rolling Logs Directory in Settings first.");
        QTest::keyClick(file, Qt::Key_Down);  // on to an item with nothing to say
        EXPECT_FALSE(reason->isVisible());
        QTest::keyClick(file, Qt::Key_Up);
        EXPECT_TRUE(reason->isVisible());
        file->hide();
        EXPECT_FALSE(reason->isVisible());
    }

    // Once a folder is set, the item is on and its tip is cleared.
    QTemporaryDir dir;
    app_.prefs.prefsRollingLogDirectory = dir.path();
    bar().updateEnabling();
    EXPECT_TRUE(bar().item(MenuCommand::FileStartRollingLog)->isEnabled());
    EXPECT_TRUE(bar().item(MenuCommand::FileStartRollingLog)->statusTip().isEmpty());
    // Choosing it opens a log; then both start items are off and Stop is on.
    ASSERT_TRUE(bar().choose(MenuCommand::FileStartRollingLog));
    EXPECT_TRUE(w.services().logOpen());
    bar().updateEnabling();
    EXPECT_FALSE(bar().item(MenuCommand::FileStartLogging)->isEnabled());
    EXPECT_FALSE(bar().item(MenuCommand::FileStartRollingLog)->isEnabled());
    EXPECT_TRUE(bar().item(MenuCommand::FileStopLogging)->isEnabled());

    // The pointer on the greyed item shows why it is greyed.
    QMenu* file = bar().menu("FileMenu");
    ASSERT_TRUE(file);
    file->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    // The pointer moves from the first item onto the rolling item, as a real pointer would.
    const QRect at = file->actionGeometry(bar().item(MenuCommand::FileStartRollingLog));
    // From another item, as a pointer comes.
    for (const QPoint& p : {file->actionGeometry(file->actions().first()).center(), at.topLeft() + QPoint(2, 2), at.center()})
        QTest::mouseMove(file, p);
    auto* reason = file->findChild<QLabel*>(QStringLiteral("reasonTip"));
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->isVisible());
    // With a log open, the reason changes to the open log.
    EXPECT_EQ(reason->text(), "A log is open: choose Stop Logging first.");
    file->hide();

    // The open log is closed when the main window goes.
    w.close();
    // Deferred deletes run, so closing the window deletes it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Window1::existing(), nullptr);
}

// A command that needs the main window opens it again after it was closed.
TEST_F(Window1Test, ClosedMainWindowIsMadeAgainByACommand) {
    Window1& first = openMain(1);
    first.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Window1::existing(), nullptr);
    app_.prefs.prefsAutoScrollMessagesWindows = true;
    // The handler is called directly with no main window existing; it returns true and a main
    // window exists afterwards.
    ASSERT_TRUE(appmenu::_EditAutoScrollMessagesWindows_Action());
    ASSERT_NE(Window1::existing(), nullptr);
    // Opened with the check mark from the preference, then toggled.
    EXPECT_FALSE(app_.prefs.prefsAutoScrollMessagesWindows);
    // The item's check mark matches the toggled preference.
    EXPECT_FALSE(bar().item(MenuCommand::EditAutoScrollMessagesWindows)->isChecked());
}

// With the null decoding library, eight ticks reach the done-processing status and the timer keeps
// running.
TEST_F(Window1Test, WithoutADecodingLibraryTheTickGoesOn) {
    Window1& w = openMain(2);  // the application object's null library
    for (int i = 0; i < 8; ++i) w.services().Timer1_Action();
    EXPECT_EQ(w.Label2->text(), "File done processing");
    EXPECT_TRUE(w.Timer1->isActive());
}

// A problem reported before the window exists is shown once on the Debug tab, and later reports
// follow it.
TEST_F(Window1Test, ProblemsReportedBeforeTheWindowOpensReachTheDebugTabOnce) {
    // Registers the main windows with the application, so that reportProblem reaches the main
    // window once it opens.
    registerMainWindows(app_);
    app_.reportProblem("Decoding library not loaded: nowhere");
    Window1& w = openMain(1);
    app_.reportProblem("later line");
    // The early line appears exactly once, and the later line is the last one.
    EXPECT_EQ(w.debugTextArea->toPlainText().count("Decoding library not loaded: nowhere"), 1);
    EXPECT_EQ(lastDebugLine(w), "later line");
}

// More decoded text than one tick's share of time: the tick shows the oldest part,
// the turns of the event loop after it the rest, in order and nothing lost.
TEST_F(Window1Test, BurstLargerThanOneTicksShareIsShownInTheTurnsAfterIt) {
    // Timer1 is stopped so that only the explicit tick below shows text.
    Window1& w = openMain(2);
    w.Timer1->stop();
    w.TabPanel1->setValue(2);  // the combined tab in view
    // Each reading of the clock is a millisecond later: a share is four items.
    std::chrono::steady_clock::time_point now{};
    // Each clock reading is 1 ms later, which limits how much a single tick shows.
    w.displayBacklog().setClock([&now] { return now += std::chrono::milliseconds(1); });
    QString tab[2], combined;
    for (int i = 0; i < 60; ++i) {  // as message processing hands them over
        const StyledRun run{QStringLiteral("message %1\n").arg(i), {}, 0, {}, false};
        w.appendToDecoderTab(i % 2, run);
        w.appendToCombined(run);
        w.scrollCombinedToEnd();
        tab[i % 2] += run.text;
        combined += run.text;
    }

    // One tick shows only a leading part of the combined text.
    w.services().Timer1_Action();
    const QString shown = w.combinedTextArea->toPlainText();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_LT(shown.size(), combined.size());
    EXPECT_TRUE(combined.startsWith(shown));

    // No further tick: the turns the tick left queued carry on until nothing waits.
    for (int turns = 0; turns < 1000 && !w.displayBacklog().empty(); ++turns) QCoreApplication::processEvents();
    // The event-loop turns drained the whole backlog, and each area holds its full text in order.
    EXPECT_TRUE(w.displayBacklog().empty());
    EXPECT_EQ(w.TextAreaDecode[0]->toPlainText(), tab[0]);
    EXPECT_EQ(w.TextAreaDecode[1]->toPlainText(), tab[1]);
    EXPECT_EQ(w.combinedTextArea->toPlainText(), combined);
    const QScrollBar* bar = w.combinedTextArea->verticalScrollBar();
    // The combined area ends scrolled to its end, as scrollCombinedToEnd asked.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Clearing the tab in view drops the runs still waiting for it, and leaves other tabs and Combined
// alone.
TEST_F(Window1Test, ClearDecodesForgetsTheTabsWaitingMessages) {
    Window1& w = openMain(2);
    // Timer1 is stopped so the runs are still waiting when the command runs.
    w.Timer1->stop();
    w.appendToDecoderTab(0, StyledRun{"decoded before the command\n", {}, 0, {}, false});
    w.appendToDecoderTab(1, StyledRun{"other tab\n", {}, 0, {}, false});
    w.appendToCombined(StyledRun{"combined\n", {}, 0, {}, false});
    w.TabPanel1->setValue(0);
    // With page 0 in view, tab 0's waiting run is dropped, while the other runs are still shown
    // after draining.
    bar().choose(MenuCommand::EditClearDecodes);
    showQueuedText(w);
    EXPECT_EQ(w.TextAreaDecode[0]->toPlainText(), "");
    EXPECT_EQ(w.TextAreaDecode[1]->toPlainText(), "other tab\n");
    EXPECT_EQ(w.combinedTextArea->toPlainText(), "combined\n");
}
