/*
 * Tests the message types view in two layers. The rules in messagetypes are checked alone.
 * buildListing counts a SummaryStore's messages per label, and describe looks each code up in the
 * label dictionary, adding "(*) " when the ignore test matches. sortRows and HeardOrder order the
 * rows, while contextMenu and apply edit the ignore list. The window tests then drive
 * MessageListWindow through the menu bar, its context menu, header clicks and Timer1_Action ticks.
 * They check that a rebuild keeps the sort, the selection and the scroll position, and that column
 * widths follow a design size in points.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <cmath>
#include <QTableView>
#include <QTest>

#include "core/PrefsFile.h"
#include "tests/views/ViewsFixture.h"
#include "ui/shared/ListWindow.h"
#include "ui/views/MessageTypesLogic.h"

using namespace messagetypes;

namespace {
// The predicate matches a label against the entries with text::equalsCI, so "h1" ignores "H1". The
// list is captured by value, so edits made after the call are not seen, which is why the context
// menu test rebuilds the predicate on every call.
IgnoredTest ignoring(QStringList list) {
    return [list](const QString& label) {
        for (const QString& e : list)
            if (text::equalsCI(e, label)) return true;
        return false;
    };
}
std::vector<QString> codes(const std::vector<Row>& rows) {
    std::vector<QString> out;
    for (const Row& r : rows) out.push_back(r.code);
    return out;
}
}  // namespace

TEST(MessageTypesRules, DescriptionCell) {
    const LabelDictionary labels = buildLabelDictionary();
    struct Case { const char* code; bool ignored; const char* cell; };
    const Case cases[] = {
        {"H1", false, "Message to/from terminal"},
        {"H1", true, "(*) Message to/from terminal"},
        {"SQ", false, ""},              // not in the table
        {"SQ", true, "(*) "},
        {"_A", false, "General Response"},  // any underscore
        {"_ ", true, "(*) General Response"},
        {"84", false, " S.A.S. Free Text Message"},
    };
    for (const Case& c : cases) {
        const QString code = QString::fromUtf8(c.code);
        // The ignore list holds the code in small letters, so every ignored case also checks the
        // case-insensitive match; an unknown ignored code still gets the mark with nothing after
        // it.
        EXPECT_EQ(describe(code, labels, ignoring(c.ignored ? QStringList{code.toLower()} : QStringList{})),
                  QString::fromUtf8(c.cell))
            << c.code << c.ignored;
    }
}

TEST(MessageTypesRules, ListingCountsEachLabelAndTitlesTheTotal) {
    SummaryStore store;
    Listing empty = buildListing(store, buildLabelDictionary(), ignoring({}));
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(title(empty), QStringLiteral("0 Message Types - 0 messages"));

    // file takes the store, then plane, flight, label, frequency in kHz and text, as the messages
    // window titles show; here three H1 and two Q0 messages are filed.
    for (int i = 0; i < 3; ++i) file(store, QStringLiteral(".N1"), QStringLiteral("F1"), QStringLiteral("H1"), 131550, QStringLiteral("x"));
    for (int i = 0; i < 2; ++i) file(store, QStringLiteral(".N2"), QStringLiteral("F2"), QStringLiteral("Q0"), 131550, QStringLiteral("y"));
    Listing l = buildListing(store, buildLabelDictionary(), ignoring({QStringLiteral("h1")}));
    // Sorting by code fixes the row order, H1 then Q0, whatever order the store gives them.
    sortRows(l.rows, CodeColumn, true);
    ASSERT_EQ(l.rows.size(), 2u);
    EXPECT_EQ(l.rows[0].count, 3);
    EXPECT_EQ(l.rows[0].description, QStringLiteral("(*) Message to/from terminal"));
    EXPECT_EQ(l.rows[1].count, 2);
    EXPECT_EQ(l.rows[1].description, QStringLiteral("ACARS Link Test"));
    // The title gives the number of rows and the sum of their counts: 2 labels, 3 + 2 = 5
    // messages.
    EXPECT_EQ(title(l), QStringLiteral("2 Message Types - 5 messages"));
}

TEST(MessageTypesRules, SortIsNumericForCountStableForTiesAndReversible) {
    std::vector<Row> rows{{10, "A1", "b"}, {9, "B2", "a"}, {10, "C3", "c"}, {100, "d4", "D"}};
    sortRows(rows, CountColumn, true);
    // The order is numeric: compared as text, "100" would come ahead of "9" and "10".
    EXPECT_EQ(codes(rows), (std::vector<QString>{"B2", "A1", "C3", "d4"}));  // 9 before 10, ties keep their order
    sortRows(rows, CountColumn, false);
    // Descending by count, A1 and C3 keep the order they already had rather than swapping, so
    // reversing flips the comparison, not the list.
    EXPECT_EQ(codes(rows), (std::vector<QString>{"d4", "A1", "C3", "B2"}));
    sortRows(rows, CodeColumn, false);
    EXPECT_EQ(codes(rows), (std::vector<QString>{"d4", "C3", "B2", "A1"}));  // text order, letter case ignored
    sortRows(rows, DescriptionColumn, true);
    // Ascending by description puts "D" after "a", "b" and "c", which a byte compare would not do,
    // since capitals sort before small letters there.
    EXPECT_EQ(codes(rows), (std::vector<QString>{"B2", "A1", "C3", "d4"}));
}

TEST(MessageTypesRules, ContextMenuAndIgnoreListEdits) {
    QStringList list;
    // The lambda calls ignoring afresh each time, so each menu below sees the edits apply made to
    // list.
    auto ignored = [&list](const QString& l) { return ignoring(list)(l); };

    // Over no row only the item for all labels is offered.
    const auto none = contextMenu(std::nullopt, ignored);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].text, QStringLiteral("Stop ignoring all message types"));

    auto items = contextMenu(QStringLiteral("H1"), ignored);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, QStringLiteral("Ignore this message type"));
    EXPECT_EQ(items[1].text, QStringLiteral("Stop ignoring all message types"));
    EXPECT_TRUE(apply(list, items[0]));
    EXPECT_FALSE(apply(list, items[0]));  // already there: added once
    // The entry is stored as the code was passed to contextMenu.
    EXPECT_EQ(list, QStringList{QStringLiteral("H1")});

    // The list now holds H1, q0 and h1; "h1" matches H1 without regard to case, so the menu offers
    // to stop ignoring.
    list << QStringLiteral("q0") << QStringLiteral("h1");
    items = contextMenu(QStringLiteral("h1"), ignored);
    EXPECT_EQ(items[0].text, QStringLiteral("Stop ignoring this message type"));
    EXPECT_TRUE(apply(list, items[0]));  // the first equal entry goes
    // Only H1, the first match, was removed; h1 still matches, so the label stays ignored until
    // every equal entry is gone.
    EXPECT_EQ(list, (QStringList{QStringLiteral("q0"), QStringLiteral("h1")}));
    EXPECT_TRUE(apply(list, items[1]));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(apply(list, items[1]));  // on an empty list it just rebuilds
}

TEST(MessageTypesRules, CopyTextHasAHeadingLineAndATabAfterEveryCell) {
    // Every cell, the last included, is followed by a tab and every line ends in a line feed, so
    // an empty description leaves two tabs side by side.
    EXPECT_EQ(copyText({"Count", "Code", "Description"}, {{3, "H1", ""}}),
              QStringLiteral("Count\tCode\tDescription\t\n3\tH1\t\t\n"));
}

// ---------------------------------------------------------------------------
// The window.

class MessageTypesWindow : public ViewsTest {};

TEST_F(MessageTypesWindow, OpensFromTheFileMenuOnceAndListsTheLabels) {
    file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F1"), QStringLiteral("H1"), 131550, QStringLiteral("x"));
    ASSERT_TRUE(bar().choose(MenuCommand::FileMessagesWindow));
    ASSERT_TRUE(bar().choose(MenuCommand::FileMessagesWindow));
    ASSERT_EQ(openWindows<MessageListWindow>().size(), 1u);
    MessageListWindow* w = MessageListWindow::existing();
    EXPECT_TRUE(app_.registry.isOpen(AppWindow::MessageList));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("1 Message Types - 1 messages"));
    EXPECT_EQ(w->labelsDictionary.size(), 121);
    // Column widths are 70 points turned into pixels at the list's horizontal DPI: at 96 DPI, 70 ×
    // 96 / 72 = 93.33, rounded to 93.
    EXPECT_EQ(w->Listbox1->horizontalHeader()->sectionSize(0), int(std::lround(70 * w->Listbox1->logicalDpiX() / 72.0)));
}

TEST_F(MessageTypesWindow, IgnoringReachesMessageProcessingAndThePreferencesFile) {
    file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F1"), QStringLiteral("H1"), 131550, QStringLiteral("x"));
    MessageListWindow& w = MessageListWindow::instance();
    // Five pixels in and two below the top of the first row, in viewport coordinates, so the
    // context menu is built for that row.
    const QPoint firstRow(5, w.Listbox1->rowViewportPosition(0) + 2);
    auto items = w.Listbox1_ConstructContextualMenu(firstRow);
    ASSERT_EQ(items.size(), 2u);
    // Choosing the first item writes the code to app_.prefs.msgTypesToIgnore and rebuilds the
    // window at once, so the mark shows before any tick.
    w.Listbox1_ContextualMenuAction(items[0]);
    EXPECT_EQ(app_.prefs.msgTypesToIgnore, QStringList{QStringLiteral("H1")});
    EXPECT_EQ(w.model().rows()[0].description, QStringLiteral("(*) Message to/from terminal"));  // rebuilt at once

    // Message processing leaves the label's messages out of the displays and still counts them.
    Window1& main = openMain(1);
    MainWindowServices& s = main.services();
    s.driver.decoderFrequencies = {131550};
    const size_t queued = app_.stats.toLog.size();
    s.processor.ProcessDecodeText(acarsMessage(QStringLiteral(".N2"), QStringLiteral("H1"), QStringLiteral("ignored")), 0, 0);
    // The ignored message still joins the log queue, one entry more than before, though its text
    // never reaches the combined text area.
    EXPECT_EQ(app_.stats.toLog.size(), queued + 1);
    showQueuedText(main);
    EXPECT_FALSE(main.combinedTextArea->toPlainText().contains(QStringLiteral("ignored")));

    // Kept in the preferences file.
    const QByteArray bytes = prefsfile::encode(app_.prefs);
    app_.prefs.msgTypesToIgnore.clear();
    prefsfile::decode(app_.prefs, bytes);
    EXPECT_EQ(app_.prefs.msgTypesToIgnore, QStringList{QStringLiteral("H1")});

    // Stopping brings the label back to the displays.
    items = w.Listbox1_ConstructContextualMenu(firstRow);
    EXPECT_EQ(items[0].text, QStringLiteral("Stop ignoring this message type"));
    w.Listbox1_ContextualMenuAction(items[0]);
    EXPECT_TRUE(app_.prefs.msgTypesToIgnore.isEmpty());
    s.processor.ProcessDecodeText(acarsMessage(QStringLiteral(".N2"), QStringLiteral("H1"), QStringLiteral("shown")), 0, 0);
    showQueuedText(main);
    EXPECT_TRUE(main.combinedTextArea->toPlainText().contains(QStringLiteral("shown")));

    // Below the last row: only the item for all labels.
    items = w.Listbox1_ConstructContextualMenu(QPoint(5, w.Listbox1->viewport()->height() - 2));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].action, Action::StopIgnoringAll);
}

TEST_F(MessageTypesWindow, RebuildKeepsSortSelectionAndCopiesWhatItShows) {
    for (int i = 0; i < 10; ++i) file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("H1"), 1, QStringLiteral("x"));
    for (int i = 0; i < 9; ++i) file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("Q0"), 1, QStringLiteral("x"));
    MessageListWindow& w = MessageListWindow::instance();
    w.sortBy(CountColumn);
    EXPECT_EQ(codes(w.model().rows()), (std::vector<QString>{"Q0", "H1"}));
    w.Listbox1->selectRow(1);
    ASSERT_EQ(w.selectedCode(), QStringLiteral("H1"));

    // Afterwards the counts are _J 1, H1 10 and Q0 29; the tick rebuilds with the ascending count
    // sort still in force, and the title sums 1 + 10 + 29 = 40.
    for (int i = 0; i < 20; ++i) file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("Q0"), 1, QStringLiteral("x"));
    file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("_J"), 1, QStringLiteral("x"));
    w.Timer1_Action();
    EXPECT_EQ(codes(w.model().rows()), (std::vector<QString>{"_J", "H1", "Q0"}));
    EXPECT_EQ(w.selectedCode(), QStringLiteral("H1"));  // followed by its code
    EXPECT_EQ(w.windowTitle(), QStringLiteral("3 Message Types - 40 messages"));

    // front brings the window forward so the Edit menu's copy acts on it; the clipboard gets the
    // rows in the order shown.
    front(&w);
    ASSERT_TRUE(bar().choose(MenuCommand::EditCopyDecodeText));
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Count\tCode\tDescription\t\n1\t_J\tGeneral Response\t\n10\tH1\tMessage to/from terminal\t\n"
                             "29\tQ0\tACARS Link Test\t\n"));

    // Clear All Summaries: the rows stay until the next tick.
    ASSERT_TRUE(bar().choose(MenuCommand::EditClearSummaries));
    EXPECT_EQ(w.model().rows().size(), 3u);
    w.Timer1_Action();
    EXPECT_TRUE(w.model().rows().empty());
    // After the emptying tick no code is selected, since the selected row is gone.
    EXPECT_FALSE(w.selectedCode());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("0 Message Types - 0 messages"));
}

// The description handed to the messages window is the cell as shown, so the ignored label's "(*)
// " mark appears in its title.
TEST_F(MessageTypesWindow, DoubleClickOpensTheLabelsMessagesWithTheDescriptionAsShown) {
    file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("H1"), 1, QStringLiteral("x"));
    app_.prefs.msgTypesToIgnore = {QStringLiteral("H1")};
    MessageListWindow& w = MessageListWindow::instance();
    w.Listbox1_DoubleClick();  // no row selected: nothing
    EXPECT_TRUE(openWindows<MessagesWindow>().empty());
    w.Listbox1->selectRow(0);
    w.Listbox1_DoubleClick();
    ASSERT_EQ(openWindows<MessagesWindow>().size(), 1u);
    EXPECT_EQ(openWindows<MessagesWindow>()[0]->windowTitle(),
              QStringLiteral("1 Messages of type H1: (*) Message to/from terminal"));
}

// arrange keeps each code where it was first listed, matching codes without regard to case. Codes
// new to a call are sorted by code and appended, and codes a call leaves out are forgotten.
TEST(MessageTypesRules, RowsComeInTheOrderFirstListedAndNewOnesLast) {
    HeardOrder order;
    const auto rows = [](std::initializer_list<const char*> cs) {
        std::vector<Row> out;
        for (const char* c : cs) out.push_back(Row{1, QString::fromLatin1(c), {}});
        return out;
    };
    std::vector<Row> r = rows({"Q0", "H1", "_J"});  // the store's order, whatever it is
    order.arrange(r);
    EXPECT_EQ(codes(r), (std::vector<QString>{"_J", "H1", "Q0"}));  // new together: by code
    r = rows({"SA", "_j", "q0", "H1", "5Z"});
    order.arrange(r);
    // _j, H1 and q0 match the known _J, H1 and Q0 and keep their places; 5Z and SA are new and
    // follow, the digit sorting before the letter.
    EXPECT_EQ(codes(r), (std::vector<QString>{"_j", "H1", "q0", "5Z", "SA"}));
    r = rows({"5Z", "H1"});  // cleared and heard again: Q0 comes back last
    order.arrange(r);
    r = rows({"Q0", "5Z", "H1"});
    order.arrange(r);
    // The previous call left H1 and 5Z in that order; Q0 was dropped then, so it now counts as new
    // and goes last.
    EXPECT_EQ(codes(r), (std::vector<QString>{"H1", "5Z", "Q0"}));
}

TEST_F(MessageTypesWindow, ARebuildKeepsTheScrollWithARowSelectedOutOfView) {
    for (int i = 0; i < 80; ++i)
        file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("%1").arg(10 + i), 1, QStringLiteral("x"));
    MessageListWindow& w = MessageListWindow::instance();
    QCoreApplication::processEvents();
    const std::vector<QString> before = codes(w.model().rows());
    // selectRowInPlace selects without scrolling, so the chosen row sits out of view once the bar
    // moves to 40.
    w.Listbox1->selectRowInPlace(2);
    const QString chosen = *w.selectedCode();
    w.Listbox1->verticalScrollBar()->setValue(40);  // the listener reads further down
    for (int i = 0; i < 3; ++i) {
        // Each round adds a message to an existing label, 10, 17 or 24, so the rebuild changes
        // counts but adds no row.
        file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("%1").arg(10 + i * 7), 1, QStringLiteral("x"));
        w.Timer1_Action();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.Listbox1->verticalScrollBar()->value(), 40) << i;
        EXPECT_EQ(w.selectedCode(), chosen);
        EXPECT_EQ(codes(w.model().rows()), before);  // no reshuffle either
    }
}

TEST_F(MessageTypesWindow, TheEmptyAreaTakesANewBackgroundAtOnceAndWidthsAreInPoints) {
    file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("H1"), 1, QStringLiteral("x"));
    MessageListWindow& w = MessageListWindow::instance();
    w.resize(600, 400);
    app_.prefs.prefsBackgroundColor = QColor(10, 120, 30);
    // The grab follows the preference change with no tick in between, so the viewport must read
    // the colour when it paints; the pixel five rows from the bottom lies below the only row.
    const QImage shot = w.Listbox1->viewport()->grab().toImage();  // no rebuild in between
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 5), QColor(10, 120, 30));
    EXPECT_EQ(w.Listbox1->horizontalHeader()->sectionSize(1), int(std::lround(70 * w.Listbox1->logicalDpiX() / 72.0)));
}

// Narrowed, the list gives up the Count and Code columns' spare room before
// it cuts a description: at a width that can hold every cell's text, every
// cell shows whole; narrower still, the list scrolls sideways.
TEST_F(MessageTypesWindow, NarrowedTheDescriptionsStayWholeWhileCountAndCodeHaveRoomToSpare) {
    for (const char* label : {"H1", "Q0", "5Z"})
        file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QString::fromLatin1(label), 1, QStringLiteral("x"));
    MessageListWindow& w = MessageListWindow::instance();
    w.resize(600, 400);
    QApplication::processEvents();
    ListBox* list = w.Listbox1;
    const QFontMetrics metrics(list->font());
    const std::vector<messagetypes::Row> rows = w.model().rows();
    ASSERT_EQ(rows.size(), 3u);
    int widestDescription = 0;
    for (const messagetypes::Row& row : rows)
        widestDescription = std::max(widestDescription, metrics.horizontalAdvance(row.description));
    // Room for counts of six digits, a code of three letters and every description.
    const int pad = 12;
    const int needed = metrics.horizontalAdvance(QStringLiteral("999999")) + pad +
                       metrics.horizontalAdvance(QStringLiteral("WWW")) + pad + widestDescription + pad;
    const int design = int(std::lround(70 * list->logicalDpiX() / 72.0));
    // needed must fall short of both design widths plus the widest description, so fitting it
    // forces the count and code columns below their design width, as checked further down.
    ASSERT_LT(needed, 2 * design + widestDescription) << "the fixed columns' design widths leave room enough";
    w.resize(w.width() - list->viewport()->width() + needed, w.height());
    QApplication::processEvents();
    for (const messagetypes::Row& row : rows)
        for (const auto& [column, text] : {std::pair<int, QString>{CountColumn, QString::number(row.count)},
                                           {CodeColumn, row.code},
                                           {2, row.description}})
            EXPECT_GT(list->columnWidth(column), metrics.horizontalAdvance(text)) << text.toStdString();
    EXPECT_LT(list->columnWidth(CountColumn), design);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // Taking away half of needed leaves less room than the texts need, so the list scrolls
    // sideways instead.
    w.resize(w.width() - needed / 2, w.height());
    QApplication::processEvents();
    EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
}

TEST_F(MessageTypesWindow, HeadingClicksSortCountByNumberAndTheSecondReverses) {
    for (int i = 0; i < 10; ++i) file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("H1"), 1, QStringLiteral("x"));
    for (int i = 0; i < 9; ++i) file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("Q0"), 1, QStringLiteral("x"));
    file(app_.stats.store, QStringLiteral(".N1"), QStringLiteral("F"), QStringLiteral("_J"), 1, QStringLiteral("x"));
    MessageListWindow& w = MessageListWindow::instance();
    w.resize(600, 400);
    QHeaderView* h = w.Listbox1->horizontalHeader();
    const auto click = [h](int column) {
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    };
    // The first click sorts ascending, giving _J 1, Q0 9, H1 10; a second click on the same
    // heading reverses.
    click(CountColumn);
    EXPECT_EQ(codes(w.model().rows()), (std::vector<QString>{"_J", "Q0", "H1"}));  // 9 before 10
    click(CountColumn);
    EXPECT_EQ(codes(w.model().rows()), (std::vector<QString>{"H1", "Q0", "_J"}));
    w.Timer1_Action();  // the sort holds across a rebuild
    EXPECT_EQ(codes(w.model().rows()), (std::vector<QString>{"H1", "Q0", "_J"}));
    // Clicking another heading sorts ascending by code, and the underscore code comes first here
    // as it does in the HeardOrder test.
    click(CodeColumn);
    EXPECT_EQ(codes(w.model().rows()), (std::vector<QString>{"_J", "H1", "Q0"}));
}
