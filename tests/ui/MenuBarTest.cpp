/*
 * Checks the shared menu bar from MainMenuBar::instance(): the exact items, captions and shortcuts
 * of its File, Edit and Frequencies menus, that every MenuCommand has exactly one item, which
 * commands nobody has bound, and how enabling follows whichever window the front-window provider
 * returns. Tests reach the bar through the fixture's bar(), open the main window with openMain,
 * call updateEnabling before reading isEnabled, and use choose to run a command, whose result says
 * whether it was answered. Several tests swap the front-window provider, either for a lambda that
 * returns one fixed widget or for an empty function, which follows the active window. The name
 * lists in the anonymous namespace group commands by who binds them, so the enabling checks loop
 * over a group instead of naming single items.
 */
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QClipboard>
#include <QTemporaryDir>

#include <QCheckBox>
#include <QListWidget>
#include <QScopeGuard>
#include <QTableWidget>
#include <map>
#include <optional>

#include "UiFixture.h"
#include "ui/shared/MenuBarHost.h"
#include "ui/messages/WindowHighlightingText.h"
#include "ui/pipeline/WindowIqFilesToProcess.h"
#include "ui/messages/RunTextArea.h"
#include "ui/main/TabPanel.h"

namespace {

// One expected menu entry: its object name, its caption, where "-" marks a separator, and its
// shortcut as text for QKeySequence, where an empty string means no shortcut.
struct Row {
    const char* name;
    const char* caption;
    const char* shortcut;  // Qt form
};

// Compares a menu's actions with the rows, in order. A count mismatch fails through ASSERT_EQ,
// which returns from this helper, so the indexing below never runs past the end of the action
// list.
void expectMenu(QMenu* menu, const std::vector<Row>& rows) {
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), qsizetype(rows.size())) << menu->objectName().toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
        QAction* a = actions[qsizetype(i)];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(a->objectName(), rows[i].name);
        // A separator is only checked with isSeparator, so its text and shortcut are never
        // compared.
        if (QString(rows[i].caption) == "-") {
            EXPECT_TRUE(a->isSeparator());
        } else {
            EXPECT_EQ(a->text(), rows[i].caption);
            // QKeySequence("") is empty, so a row with "" requires the action to have no shortcut
            // at all.
            EXPECT_EQ(a->shortcut(), QKeySequence(rows[i].shortcut));
        }
        // Every item, separators included, must be visible.
        EXPECT_TRUE(a->isVisible());
    }
}

// Items the main window binds: those that act on the program, which every
// window offers while the main window is open, and those that act on its pages;
// and items the application binds.
const QStringList mainAnywhere{"FileOpenIQFile", "FileStartLogging", "EditDownloadaircraftcsv"};
// Commands that act on the main window's pages. The enabling tests expect all of them off whenever
// another window is in front.
const QStringList mainPages{"EditClearDecodes", "EditClearAllDecodes", "EditSortDecoderTabFrequencies",
                           "EditClearDecoderTabFrequencies", "EditAddFrequencies", "EditNextTab",
                           "EditPreviousTab"};
// Everything the main window binds. unansweredCommands reports these names with the suffix " (main
// window)".
const QStringList mainOnly = mainAnywhere + mainPages;
// Commands the application binds. They are expected to be on whatever window is in front, and they
// are reported without a suffix when unbound.
const QStringList appWide{"FileAbortProcessing", "FileSetDirectoryToMonitorForNewIQFiles",
                          "FileMonitorIQFileDirectory", "FileShowIQFilesAwaitingProcessing",
                          "FileFrequencyListWindow", "FilePlanesWindow", "FileFlightsListWindow",
                          "FileMessagesWindow", "FileMessagesPerMinuteWindow", "FileAircraftModelsWindow",
                          "FileFrequenciesInPassbandWindow", "FileKioskWindow", "FileQuit", "EditSettings",
                          "EditAboutVornakACARS", "EditSetTextColor", "EditSetBackgroundColor",
                          "EditSetSelectionColor", "EditAutoScrollMessagesWindows",
                          "EditUpdateMessagesWindows", "EditSetHighlightColor", "EditHighlightingWords"};

}  // namespace

// Inherits UiTest's SetUp: a fresh App, scripted prompts, one fixed screen and the menus installed
// before each test.
class MenuBarTest : public UiTest {};

// Checks the bar's top-level menus in order, then the whole File and Edit menus row by row. An
// ampersand in a caption marks the mnemonic letter.
TEST_F(MenuBarTest, Checklist) {
    QWidget host;
    // The bar is made for a plain widget only to read the top-level list. The menus themselves are
    // then read from the shared instance by name.
    QMenuBar* mb = bar().createMenuBarFor(&host);
    const QList<QAction*> top = mb->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), "&File");
    EXPECT_EQ(top[1]->text(), "&Edit");
    EXPECT_EQ(top[2]->text(), "F&requencies");
    expectMenu(bar().menu("FileMenu"),
               {{"FileOpenIQFile", "Open I/Q File...", "Ctrl+O"},
                {"FileAbortProcessing", "Abort Processing", "Ctrl+."},
                {"FileSetDirectoryToMonitorForNewIQFiles", "Set Directory To Monitor For New I/Q Files...", ""},
                {"FileMonitorIQFileDirectory", "Monitor I/Q File Directory", ""},
                {"FileShowIQFilesAwaitingProcessing", "Show I/Q Files Awaiting Processing", ""},
                {"UntitledSeparator0", "-", ""},
                {"FileStartLogging", "Start Logging...", "Ctrl+G"},
                {"FileStartRollingLog", "Start Rolling Log", ""},
                {"FileStopLogging", "Stop Logging", "Ctrl+S"},
                {"UntitledSeparator1", "-", ""},
                {"FileFrequencyListWindow", "Frequency List Window", ""},
                {"FilePlanesWindow", "Planes List Window", ""},
                {"FileFlightsListWindow", "Flights List Window", ""},
                {"FileMessagesWindow", "Messages List Window", ""},
                {"FileMessagesPerMinuteWindow", "Messages Per Minute Window", ""},
                {"FileAircraftModelsWindow", "Aircraft Models Window", ""},
                {"FileFrequenciesInPassbandWindow", "Frequencies In Passband Window", ""},
                {"FileKioskWindow", "Kiosk Window", ""},
                {"UntitledSeparator2", "-", ""},
                {"FileClose", "Close", "Ctrl+W"},
                {"FileQuit", "&Quit", "Ctrl+Q"}});
    expectMenu(bar().menu("EditMenu"),
               {{"EditSettings", "Settings...", ""},
                {"EditAboutVornakACARS", "About Vornak Pexarin ACARS...", ""},
                {"EditDownloadaircraftcsv", "Download aircraft.csv", ""},
                {"UntitledSeparator", "-", ""},
                {"EditUndo", "&Undo", "Ctrl+Z"},
                {"EditSeparator1", "-", ""},
                {"EditCut", "Cu&t", "Ctrl+X"},
                {"EditCopy", "&Copy", "Ctrl+C"},
                {"EditPaste", "&Paste", "Ctrl+V"},
                {"EditClear", "&Delete", ""},
                {"EditSelectAll", "Select &All", "Ctrl+A"},
                {"EditCopyDecodeText", "Copy Decode Text", "Ctrl+T"},
                {"EditClearDecodes", "Clear Decode Text", "Ctrl+L"},
                {"EditClearAllDecodes", "Clear All Decode Text", ""},
                {"EditClearSummaries", "Clear All Summaries", ""},
                {"UntitledSeparator4", "-", ""},
                {"EditSortDecoderTabFrequencies", "Sort Decoder Tab Frequencies", ""},
                {"EditClearDecoderTabFrequencies", "Clear Decoder Tab Frequencies", ""},
                {"EditAddFrequencies", "Set Frequencies...", ""},
                {"EditSeparator2", "-", ""},
                {"EditSetTextColor", "Set Text Color...", ""},
                {"EditSetBackgroundColor", "Set Background Color...", ""},
                {"EditSetSelectionColor", "Set Selection Color...", ""},
                {"EditSetTextFont", "Set Text Font", ""},
                {"EditSetTextSize", "Set Text Size", ""},
                {"EditAutoScrollMessagesWindows", "Auto Scroll Messages Windows", "Ctrl+R"},
                {"EditUpdateMessagesWindows", "Update Messages Windows", "Ctrl+U"},
                {"EditSetHighlightColor", "Set Highlight Color...", ""},
                {"EditHighlightingWords", "Highlighting Words...", ""},
                {"UntitledSeparator3", "-", ""},
                {"EditNextTab", "Next Tab", "Ctrl++"},
                {"EditPreviousTab", "Previous Tab", "Ctrl+-"}});
    // Before the main window opens: the placeholder channel and empty submenus.
    expectMenu(bar().frequenciesMenu(), {{"FrequencyItem", "Untitled", ""}});
    // Before any main window opens, the font and size submenus are empty. OpeningEffects checks
    // what opening puts in them.
    EXPECT_TRUE(bar().textFontMenu()->actions().isEmpty());
    EXPECT_TRUE(bar().textSizeMenu()->actions().isEmpty());
    // The Set Text Size item carries the size submenu as its own menu, which is why the submenu
    // entries are skipped in the command-table test.
    EXPECT_EQ(bar().item("EditSetTextSize")->menu(), bar().textSizeMenu());
}

// The menus name every command once and nothing else but separators and the two
// submenus; each command's item carries the command's name.
TEST_F(MenuBarTest, EveryItemOfTheTablesIsACommandAndEveryCommandHasOneItem) {
    // Counts, per command, how many table rows name it. A duplicated row would make a count of 2.
    std::map<MenuCommand, int> seen;
    for (const auto* table : {&MainMenuBar::fileItems(), &MainMenuBar::editItems()})
        for (const MenuItemSpec& spec : *table) {
            const QString name = QString::fromLatin1(spec.name);
            // Separators and the two submenu entries name no command, so they are left out of the
            // count.
            if (QString::fromUtf8(spec.caption) == "-" || name == "EditSetTextFont" || name == "EditSetTextSize")
                continue;
            // named maps a row's name back to its command. An unknown name stops the test at once,
            // with the name in the message.
            const std::optional<MenuCommand> c = menucommands::named(name);
            ASSERT_TRUE(c) << spec.name;
            ++seen[*c];
        }
    // FrequencyItem has no row in either table, so it is counted here once for the Frequencies
    // menu.
    ++seen[MenuCommand::FrequencyItem];  // the Frequencies menu's item array
    // Walks every enum value from 0 to Count-1. A command added to the enum without a table row
    // shows up here with a count of 0.
    for (size_t i = 0; i < size_t(MenuCommand::Count); ++i) {
        const auto c = MenuCommand(i);
        EXPECT_EQ(seen[c], 1) << menucommands::name(c);
        // ASSERT_NE stops before the next line dereferences a null item.
        ASSERT_NE(bar().item(c), nullptr) << menucommands::name(c);
        EXPECT_EQ(bar().item(c)->objectName(), menucommands::name(c));
    }
}

// A bar that nobody bound names every command its owner should have bound; with
// the application's handlers bound and the main window open, none is missing.
TEST_F(MenuBarTest, UnansweredCommandsNameWhatNobodyBound) {
    // Destroying the instance leaves a bar that the fixture's appmenu::install has not reached, so
    // nothing is bound yet.
    MainMenuBar::destroyInstance();
    // With nullptr as the window, no main window counts as open, so each main-window command is
    // listed with its suffix.
    const QStringList none = bar().unansweredCommands(nullptr);
    for (const QString& n : appWide) EXPECT_TRUE(none.contains(n)) << n.toStdString();
    for (const QString& n : mainOnly) EXPECT_TRUE(none.contains(n + " (main window)")) << n.toStdString();
    // Answered by the list windows or by the focused text control.
    for (const QString n : {"FileClose", "EditCopy", "EditUndo"})
        EXPECT_FALSE(none.contains(n) || none.contains(n + " (main window)")) << n.toStdString();

    // Second round: a fresh bar, after which appmenu::install binds the application's handlers
    // again.
    MainMenuBar::destroyInstance();
    appmenu::install();
    // A widget that is not the main window. Passed as the window, it leaves the main-window
    // commands still reported.
    QWidget other;
    const QStringList withoutMain = bar().unansweredCommands(&other);
    EXPECT_TRUE(withoutMain.contains("FileOpenIQFile (main window)"));
    EXPECT_TRUE(withoutMain.contains("FrequencyItem (main window)"));
    // FileQuit is application-wide and now bound, so it is no longer listed.
    EXPECT_FALSE(withoutMain.contains("FileQuit"));
    // With the main window opened by openMain(1), every command is answered and the list is empty.
    EXPECT_EQ(bar().unansweredCommands(&openMain(1)), QStringList());
}

// openMain sets the provider to Window1::existing(), so the main window is in front for the first
// half of this test.
TEST_F(MenuBarTest, EnablingPerFrontWindow) {
    Window1& w = openMain(1);
    bar().updateEnabling();
    for (const QString& n : mainOnly + appWide) EXPECT_TRUE(bar().item(n)->isEnabled()) << n.toStdString();
    // FileClose stays off while the main window is in front; a list window binds it further down.
    EXPECT_FALSE(bar().item(MenuCommand::FileClose)->isEnabled());
    // Channel item 3 of the Frequencies menu is on while the main window is in front.
    EXPECT_TRUE(bar().item(MenuCommand::FrequencyItem, 3)->isEnabled());
    EXPECT_TRUE(bar().item("EditSetTextFont")->isEnabled());

    // A list window in front: its own three commands, and the application's.
    QWidget list;
    // Three commands are bound to the list widget. The handlers set flags and return true, and the
    // test expects choose to report true for them.
    bool closed = false, copied = false;
    bar().bindWindow(&list, MenuCommand::FileClose, [&](int) { return closed = true; });
    bar().bindWindow(&list, MenuCommand::EditCopyDecodeText, [&](int) { return copied = true; });
    bar().bindWindow(&list, MenuCommand::EditClearSummaries, [&](int) { return true; });
    // From here on the list widget counts as the front window, whatever window is active.
    bar().setFrontWindowProvider([&list] { return &list; });
    bar().updateEnabling();
    for (const QString& n : mainPages) EXPECT_FALSE(bar().item(n)->isEnabled()) << n.toStdString();
    for (const QString& n : mainAnywhere + appWide) EXPECT_TRUE(bar().item(n)->isEnabled()) << n.toStdString();
    EXPECT_FALSE(bar().item(MenuCommand::FrequencyItem, 3)->isEnabled());
    EXPECT_FALSE(bar().item(MenuCommand::FileStopLogging)->isEnabled());  // as the main window says: no log open
    // The text-size item and the first entry of its submenu stay on with a non-main window in
    // front.
    EXPECT_TRUE(bar().item("EditSetTextSize")->isEnabled());
    EXPECT_TRUE(bar().item("EditSetTextSize")->menu()->actions().front()->isEnabled());
    EXPECT_TRUE(bar().choose(MenuCommand::FileClose));
    EXPECT_TRUE(bar().choose(MenuCommand::EditCopyDecodeText));
    EXPECT_TRUE(closed && copied);
    // EditNextTab is a page command, and with the list in front choose returns false.
    EXPECT_FALSE(bar().choose(MenuCommand::EditNextTab));
    (void)w;
}

// Cut, Copy and Paste go to the focused widget: first an editable frequency field, then a
// read-only decode area.
TEST_F(MenuBarTest, StandardEditItemsActOnTheFocusedControl) {
    Window1& w = openMain(1);
    w.activateWindow();
    // Frequency field of decoder tab 0.
    QLineEdit* field = w.TextFieldFrequency[0];
    field->setFocus();
    field->setText("131.550");
    field->selectAll();
    // Enabling is read after focus and selection are set, so Cut and Copy see selected text.
    bar().updateEnabling();
    EXPECT_TRUE(bar().item(MenuCommand::EditCut)->isEnabled());
    EXPECT_TRUE(bar().item(MenuCommand::EditCopy)->isEnabled());
    ASSERT_TRUE(bar().choose(MenuCommand::EditCut));
    EXPECT_EQ(field->text(), "");
    // Cut leaves the field empty and puts its text on the system clipboard. Paste then puts the
    // same text back.
    EXPECT_EQ(QApplication::clipboard()->text(), "131.550");
    ASSERT_TRUE(bar().choose(MenuCommand::EditPaste));
    EXPECT_EQ(field->text(), "131.550");

    // In a read-only text area only copying and selecting are offered.
    RunTextArea* area = w.TextAreaDecode[0];
    // Appends one run of text. The other StyledRun fields are left at their defaults.
    area->appendRun(StyledRun{"decoded\n", {}, 0, {}, false});
    area->setFocus();
    // Select All has to succeed first so that Copy has a selection to offer.
    ASSERT_TRUE(bar().choose(MenuCommand::EditSelectAll));
    bar().updateEnabling();
    EXPECT_TRUE(bar().item(MenuCommand::EditCopy)->isEnabled());
    EXPECT_FALSE(bar().item(MenuCommand::EditCut)->isEnabled());
    EXPECT_FALSE(bar().item(MenuCommand::EditPaste)->isEnabled());
    EXPECT_FALSE(bar().item(MenuCommand::EditClear)->isEnabled());
    EXPECT_FALSE(bar().item(MenuCommand::EditUndo)->isEnabled());
    // Paste is refused in the read-only area, and the text stays exactly as it was appended.
    EXPECT_FALSE(bar().choose(MenuCommand::EditPaste));
    EXPECT_EQ(area->toPlainText(), "decoded\n");
}

TEST_F(MenuBarTest, ShortcutsSeeFreshEnabling) {
    // Two decoder tabs; the pages are stepped with Ctrl++ and Ctrl+- below.
    Window1& w = openMain(2);
    bar().setFrontWindowProvider({});  // the active window, as in the program
    w.activateWindow();
    // Waits until the window is active, so that key clicks go through the active window's bar.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Stop Logging is disabled by the last enabling; a log opened since must still
    // let its shortcut through.
    bar().updateEnabling();
    ASSERT_FALSE(bar().item(MenuCommand::FileStopLogging)->isEnabled());
    QTemporaryDir dir;
    // A temporary folder as the rolling-log directory lets the rolling log start.
    app_.prefs.prefsRollingLogDirectory = dir.path();
    // The log is opened by calling the log's action directly, without updateEnabling, so Stop
    // Logging keeps the greyed state from the last enabling.
    w.services().processor.log()._FileStartRollingLog_Action();
    ASSERT_TRUE(w.services().logOpen());
    w.TabPanel1->setFocus();
    // Ctrl+S must still close the log even though its item was greyed when enabling was last
    // worked out.
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.services().logOpen());

    // Ctrl++ and Ctrl+- step through the pages.
    w.TabPanel1->setValue(0);
    // From page 0, Ctrl++ goes to page 1 and Ctrl+- comes back to 0.
    QTest::keyClick(&w, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(w.TabPanel1->value(), 1);
    QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(w.TabPanel1->value(), 0);
}

// The status line says what the log does from the moment a shortcut starts or
// stops it, in the main window or in another window that carries the bar.
TEST_F(MenuBarTest, LoggingStatusFollowsStartAndStopAtOnce) {
    // The logging status label must change as soon as the shortcut runs, without waiting for a
    // timer tick.
    Window1& w = openMain(1);
    bar().setFrontWindowProvider({});  // the active window, as in the program
    QTemporaryDir dir;
    // The scripted save dialog returns this path, so Ctrl+G starts a log named decodes.txt.
    prompt_->savePath = dir.filePath(QStringLiteral("decodes.txt"));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // "-" while no log has been started.
    EXPECT_EQ(w.LabelLoggingStatus->text(), QStringLiteral("-"));
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(w.services().logOpen());
    // Right after starting, the count is 0 and the size field is still blank, which leaves two
    // spaces before "kB".
    EXPECT_EQ(w.LabelLoggingStatus->text(), QStringLiteral("Logging to decodes.txt 0 messages,  kB"));
    // One 1500-character message is processed and then Timer2_Action ticks, after which the status
    // reads 1 message and 2 kB.
    w.services().ProcessDecodeText(QString(1500, QLatin1Char('x')), 0, 0);
    w.services().Timer2_Action();
    EXPECT_EQ(w.LabelLoggingStatus->text(), QStringLiteral("Logging to decodes.txt 1 messages, 2 kB"));

    // Opens the I/Q queue window through the registry; existing() then returns it.
    app_.registry.show(AppWindow::IqFilesToProcess);
    WindowIqFilesToProcess* queue = WindowIqFilesToProcess::existing();
    ASSERT_NE(queue, nullptr);
    // The scope guard deletes the queue window when the test ends, including when an ASSERT
    // returns early.
    const auto closeQueue = qScopeGuard([] { delete WindowIqFilesToProcess::existing(); });
    queue->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(queue));
    // Ctrl+S sent to the queue window's list reaches the stop handler through that window's bar.
    QTest::keyClick(queue->list(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.services().logOpen());
    EXPECT_EQ(w.LabelLoggingStatus->text(), QStringLiteral("Logging stopped: decodes.txt 1 messages, 2 kB"));
    // The tick keeps it: nothing is written any more.
    w.services().ProcessDecodeText(QString(1500, QLatin1Char('y')), 0, 0);
    // After the stop, another message and tick leave the stopped status unchanged.
    w.services().Timer2_Action();
    EXPECT_EQ(w.LabelLoggingStatus->text(), QStringLiteral("Logging stopped: decodes.txt 1 messages, 2 kB"));

    // Started again from the queue window, the new log is shown at once.
    prompt_->savePath = dir.filePath(QStringLiteral("again.txt"));
    // Ctrl+G from the queue window starts a log to the new save path, and the label shows it at
    // once.
    QTest::keyClick(queue->list(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(w.LabelLoggingStatus->text(), QStringLiteral("Logging to again.txt 0 messages,  kB"));
}

// The queue window and the highlight-words window carry the bar above their
// controls; with either in front the application's commands are on, and so are
// the main window's that act on the program (not those on its pages) and Close;
// choosing runs the application's handler.
TEST_F(MenuBarTest, QueueAndHighlightWindowsCarryTheBar) {
    // A main window is opened so that the main-window commands that act on the program have an
    // owner.
    openMain(1);
    app_.registry.show(AppWindow::IqFilesToProcess);
    WindowIqFilesToProcess* queue = WindowIqFilesToProcess::existing();
    ASSERT_NE(queue, nullptr);
    // showSingle opens the highlighting-words window, which is deleted by the guard below.
    WindowHighlightingText* words = WindowHighlightingText::showSingle(app_);
    // Deletes both windows at test end, whichever ASSERT stops the test.
    const auto closeBoth = qScopeGuard([&] {
        delete WindowIqFilesToProcess::existing();
        delete words;
    });
    // Runs pending events so that layout has run before any geometry is read.
    QApplication::processEvents();

    // A control and its expected rectangle in the content widget's coordinates.
    struct Placed {
        QWidget* control;
        QRect design;
    };
    // One window that carries the bar: its host, the content widget below the bar, the client
    // design size and the controls whose places are checked.
    struct Carrier {
        const char* what;
        QWidget* window;
        const MenuBarHost& host;
        QWidget* content;
        QSize design;
        std::vector<Placed> controls;  // in the content's coordinates
    };
    // The queue window checks only its list as content; the words window also checks four controls
    // at fixed places.
    const Carrier carriers[] = {
        {"queue", queue, queue->menuBarHost(), queue->list(), {900, 400}, {}},
        {"words", words, words->menuBarHost(), words->client, {390, 496},
         {{words->CheckBoxHighlight, {12, 12, 120, 20}},
          {words->CheckBoxAlert, {268, 12, 120, 20}},
          {words->TextField3MaxWordLenScore, {330, 110, 50, 22}},
          {words->ListboxSetup, {0, 142, 390, 354}}}},
    };
    int highlightAsked = 0;
    // The handler is replaced by a counter. Each of the two carriers chooses the command once, so
    // the count ends at 2.
    app().registry.menus.showHighlightingWords = [&] { ++highlightAsked; };
    for (const Carrier& c : carriers) {
        SCOPED_TRACE(c.what);
        QMenuBar* mb = c.host.bar();
        ASSERT_NE(mb, nullptr);
        EXPECT_EQ(mb->parentWidget(), c.window);
        EXPECT_EQ(mb->actions().size(), 3);
        // The first top-level entry opens the same QMenu object as the shared bar's File menu.
        EXPECT_EQ(mb->actions().front()->menu(), bar().menu("FileMenu"));
        // For the words window, with a bar height h, the window must be 390 x (496 + h) and the
        // content must stand at (0, h) with size 390 x 496.
        const int top = c.host.barHeight();
        ASSERT_GT(top, 0);
        EXPECT_EQ(mb->geometry(), QRect(0, 0, c.design.width(), top));
        // The client area has its design size right below the bar.
        EXPECT_EQ(c.window->size(), c.design + QSize(0, top));
        EXPECT_EQ(c.content->geometry(), QRect(QPoint(0, top), c.design));
        for (const Placed& p : c.controls) EXPECT_EQ(p.control->geometry(), p.design);
        // the left fields stand after the left labels, as wide as their text needs
        if (c.window == words) {
            // TextFieldMinScore stands 5 pixels to the right of Label1's right edge, at y 45, and
            // is 50 x 22.
            EXPECT_EQ(words->TextFieldMinScore->geometry(), QRect(words->Label1->geometry().right() + 5, 45, 50, 22));
        }

        // Resized, the bar keeps its height and the content takes the rest.
        c.window->resize(500, 300 + top);
        // The window was resized to 500 x (300 + top); events run so the layout follows.
        QApplication::processEvents();
        // The bar keeps its height and takes the new width; the content gets the remaining 500 x
        // 300.
        EXPECT_EQ(mb->geometry(), QRect(0, 0, 500, top));
        EXPECT_EQ(c.content->geometry(), QRect(0, top, 500, 300));
        // The list keeps its top at 142 and stretches: 500 wide and 300 - 142 = 158 high.
        if (c.window == words) { EXPECT_EQ(words->ListboxSetup->geometry(), QRect(0, 142, 500, 158)); }

        // Makes this carrier the front window before enabling is worked out.
        bar().setFrontWindowProvider([w = c.window] { return w; });
        bar().updateEnabling();
        for (const QString& n : mainPages) EXPECT_FALSE(bar().item(n)->isEnabled()) << n.toStdString();
        for (const QString& n : mainAnywhere + appWide) EXPECT_TRUE(bar().item(n)->isEnabled()) << n.toStdString();
        EXPECT_TRUE(bar().item(MenuCommand::FileClose)->isEnabled());
        // No log is open, so Stop Logging stays off.
        EXPECT_FALSE(bar().item(MenuCommand::FileStopLogging)->isEnabled());
        // Channel items are off while a non-main window is in front.
        EXPECT_FALSE(bar().item(MenuCommand::FrequencyItem, 0)->isEnabled());
        EXPECT_TRUE(bar().item("EditSetTextFont")->isEnabled());
        // EditClearDecodes is a page command, so choose refuses it here.
        EXPECT_FALSE(bar().choose(MenuCommand::EditClearDecodes));
        EXPECT_TRUE(bar().choose(MenuCommand::EditHighlightingWords));
    }
    EXPECT_EQ(highlightAsked, 2);

    // In the program the active window is in front: the bar's shortcuts reach the
    // application's handlers from the queue window.
    int aborted = 0;
    // Counts calls of the abort hook, which the Ctrl+. shortcut of Abort Processing runs.
    app_.registry.hooks.abortProcessing = [&] { ++aborted; };
    // An empty provider makes the front window follow the active window.
    bar().setFrontWindowProvider({});
    queue->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(queue));
    EXPECT_EQ(bar().frontWindow(), queue);
    // Ctrl+. on the queue's list runs the abort hook exactly once.
    QTest::keyClick(queue->list(), Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(aborted, 1);
}
