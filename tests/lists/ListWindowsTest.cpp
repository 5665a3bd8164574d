// The list windows as the user meets them: opening from the File menu, the
// rebuild, re-selection and scroll position, Clear All Summaries, copying, the
// frequencies list's Statistics column and contextual menu, double-clicks, the
// cell colours, and the reopen flags kept through the preferences file.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <mutex>

#include "UiFixture.h"
#include "core/AppPaths.h"
#include "StoreFeed.h"
#include "tests/support/Contrast.h"
#include "ui/lists/FrequenciesWindow.h"
#include "ui/shared/ListTableModel.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/PlanesWindow.h"
#include "ui/lists/RegisterListWindows.h"
#include "ui/main/TabPanel.h"
#include "ui/placement/WindowPlacement.h"

namespace {

class ListWindowsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        registerListWindows(app_);
        front_ = nullptr;
        bar().setFrontWindowProvider([this] { return front_.data(); });
    }
    void TearDown() override {
        closeLists();
        UiTest::TearDown();
    }
    static void closeLists() {
        QList<QPointer<QWidget>> lists;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ListWindow*>(w)) lists << w;
        for (const QPointer<QWidget>& w : lists) delete w.data();
    }

    template <typename... A>
    void feed(A&&... args) {
        feedStore(app_.stats.store, std::forward<A>(args)...);
    }
    QStringList keys(const ListWindow& w) const {
        QStringList out;
        for (int r = 0; r < w.model().rowCount(); ++r) out << w.model().rows().key(r);
        return out;
    }
    QString selectedKey(const ListWindow& w) const {
        const int r = w.selectedRow();
        return r < 0 ? QString() : w.model().rows().key(r);
    }
    // A click on a heading, as the user makes it: the first sorts ascending, the next flips.
    void clickHeading(ListWindow& w, int column) {
        QHeaderView* h = w.Listbox1->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    }

    FrequenciesWindow& openFrequencies() {
        FrequenciesWindow::MainWindowAccess access;
        access.decoderTabs = [this] { return tabs_; };
        access.setTabToFrequency = [this](const QString& f) { tabRequests_ << f; };
        return FrequenciesWindow::instance(access);
    }

    QPointer<QWidget> front_;
    lists::DecoderTabsState tabs_;
    QStringList tabRequests_;
};

}  // namespace

TEST_F(ListWindowsTest, FileMenuOpensEachListOnceFilledAndTitled) {
    feed("N1");
    feed("N2", "DL5", 131725, "");
    struct Case {
        MenuCommand item;
        std::function<ListWindow*()> existing;
        QStringList headings;
        QString title;
    };
    const Case cases[] = {
        {MenuCommand::FilePlanesWindow, [] { return PlanesWindow::existing(); }, {"Tail", "Count", "First", "Last"}, "2 Planes"},
        {MenuCommand::FileFlightsListWindow, [] { return FlightsWindow::existing(); }, {"Flight", "Count", "First", "Last"}, "2 Flights"},
        {MenuCommand::FileAircraftModelsWindow, [] { return PlaneModelsWindow::existing(); }, {"Aircraft Model", "Planes", "Msgs"},
         "2 Aircraft Models"},
        // The frequencies list reads the main window's decoder tabs, opening it.
        {MenuCommand::FileFrequencyListWindow, [] { return FrequenciesWindow::existing(); }, {"Frequency", "Count", "Statistics"},
         "2 Frequencies -   Good: 0   Bad: 0   0%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.existing(), nullptr);
        EXPECT_TRUE(bar().choose(c.item));
        ListWindow* w = c.existing();
        ASSERT_NE(w, nullptr) << menucommands::name(c.item);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ(w->model().headings(), c.headings);
        EXPECT_EQ(w->model().sortColumn(), -1);  // unsorted until a heading is clicked

        // Chosen again while open: the same window, not rebuilt.
        feed("N9");
        EXPECT_TRUE(bar().choose(c.item));
        EXPECT_EQ(c.existing(), w);
        EXPECT_EQ(w->windowTitle(), c.title);
        // Closed with Close: gone, and the next choice builds a new one.
        front_ = w;
        EXPECT_TRUE(bar().choose(MenuCommand::FileClose));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(c.existing(), nullptr);
        app_.ClearTheSummaries();
        feed("N1");
        feed("N2", "DL5", 131725, "");
    }
}

TEST_F(ListWindowsTest, SelectedRowFollowsItsKeyThroughSortsAndRebuilds) {
    for (const char* p : {"N1", "N2", "N3"}) feed(p);
    feed("N3");
    PlanesWindow& w = PlanesWindow::instance();
    EXPECT_EQ(keys(w), (QStringList{"N1", "N2", "N3"}));
    clickHeading(w, 1);  // Count, ascending
    ASSERT_EQ(w.model().sortColumn(), 1);
    EXPECT_EQ(keys(w), (QStringList{"N1", "N2", "N3"}));
    w.selectRow(0);
    // N1 gets more messages than the others: the sort moves it, the selection goes with it.
    for (int i = 0; i < 3; ++i) feed("N1");
    w.Timer1_Action();
    EXPECT_EQ(keys(w), (QStringList{"N2", "N3", "N1"}));
    EXPECT_EQ(selectedKey(w), "N1");
    // A heading click re-sorts at once and carries the selection too.
    clickHeading(w, 1);
    EXPECT_TRUE(w.model().sortDescending());
    EXPECT_EQ(keys(w), (QStringList{"N1", "N3", "N2"}));
    EXPECT_EQ(selectedKey(w), "N1");
    // Gone from the store: nothing selected.
    app_.ClearTheSummaries();
    feed("N7");
    w.UpdateTheList();
    EXPECT_EQ(selectedKey(w), "");

    // The empty flight is never selected again.
    feed("N8", "");
    FlightsWindow& f = FlightsWindow::instance();
    const int empty = int(keys(f).indexOf(""));
    ASSERT_GE(empty, 0);
    f.selectRow(empty);
    f.UpdateTheList();
    EXPECT_EQ(f.selectedRow(), -1);
}

TEST_F(ListWindowsTest, ModelListsReselectByKeyNotByTheRowIndexShownBeforeTheSort) {
    feed("N1", "UA1", 131550, "AIRBUS A320");
    feed("N2", "UA2", 131550, "BOEING 737");
    feed("N3", "UA3", 131550, "CESSNA 172");
    feed("N4", "UA4", 131550, "BOEING 737");
    feed("N4", "UA4", 131550, "BOEING 737");
    PlaneModelsWindow& m = PlaneModelsWindow::instance();
    clickHeading(m, 2);
    clickHeading(m, 2);  // Msgs, descending
    ASSERT_EQ(keys(m), (QStringList{"BOEING 737", "AIRBUS A320", "CESSNA 172"}));
    m.selectRow(1);
    m.UpdateTheList();
    EXPECT_EQ(selectedKey(m), "AIRBUS A320");

    // Planes of a model: the same, and the selection follows its plane as it overtakes another.
    WindowPlanesFromModels* p = WindowPlanesFromModels::open("boeing 737");
    EXPECT_EQ(p->windowTitle(), "boeing 737 2 planes 3 messages");
    clickHeading(*p, 1);
    clickHeading(*p, 1);
    ASSERT_EQ(keys(*p), (QStringList{"N4", "N2"}));
    p->selectRow(1);
    p->UpdateTheList();
    EXPECT_EQ(selectedKey(*p), "N2");
    for (int i = 0; i < 3; ++i) feed("N2", "UA2", 131550, "BOEING 737");
    p->UpdateTheList();
    EXPECT_EQ(keys(*p), (QStringList{"N2", "N4"}));
    EXPECT_EQ(selectedKey(*p), "N2");

    // After Clear All Summaries both lists are empty with nothing selected.
    app_.ClearTheSummaries();
    m.UpdateTheList();
    p->UpdateTheList();
    EXPECT_EQ(m.selectedRow(), -1);
    EXPECT_EQ(p->selectedRow(), -1);
    EXPECT_EQ(m.windowTitle(), "0 Aircraft Models");
    EXPECT_EQ(p->windowTitle(), "boeing 737 0 planes 0 messages");
}

TEST_F(ListWindowsTest, RebuildKeepsTheTopRowIndex) {
    for (int i = 0; i < 300; ++i) feed(QString("N%1").arg(i, 3, 10, QChar('0')), "UA1", 131550, "M", 1e9 + i);
    PlanesWindow& w = PlanesWindow::instance();
    w.Listbox1->setTopRow(40);
    ASSERT_EQ(w.Listbox1->topRow(), 40);
    clickHeading(w, 0);
    clickHeading(w, 0);  // descending by tail: other rows at the top
    w.Listbox1->setTopRow(40);
    w.UpdateTheList();
    EXPECT_EQ(w.Listbox1->topRow(), 40);
    EXPECT_EQ(w.model().rows().key(40), "N259");
    // Fewer rows than the kept index: as far as the rows allow.
    app_.ClearTheSummaries();
    for (int i = 0; i < 5; ++i) feed(QString("X%1").arg(i));
    w.UpdateTheList();
    EXPECT_EQ(w.Listbox1->topRow(), 0);
}

TEST_F(ListWindowsTest, ClearAllSummariesEmptiesTheStoreAtOnceAndTheListsAtTheirNextTick) {
    feed("N1");
    feed("N2");
    PlanesWindow& planes = PlanesWindow::instance();
    WindowPlanesFromModels* ofModel = WindowPlanesFromModels::open("BOEING 737-800");
    // The planes-of-a-model window answers the command as the other lists do.
    for (ListWindow* w : {static_cast<ListWindow*>(&planes), static_cast<ListWindow*>(ofModel)}) {
        front_ = w;
        EXPECT_TRUE(bar().choose(MenuCommand::EditClearSummaries));
        EXPECT_EQ(app_.stats.store.firstSightingDictionary.size(), 0);
        EXPECT_EQ(app_.stats.store.messagesForPlaneModelDictionary.size(), 0);
        EXPECT_EQ(w->model().rowCount(), 2);  // still on screen
        w->Timer1_Action();
        EXPECT_EQ(w->model().rowCount(), 0);
        feed("N1");
        feed("N2");
    }
    EXPECT_EQ(planes.windowTitle(), "0 Planes");
    EXPECT_EQ(ofModel->windowTitle(), "BOEING 737-800 0 planes 0 messages");
}

TEST_F(ListWindowsTest, CopyDecodeTextPutsTheRowsInTheirShownOrderOnTheClipboard) {
    feed("N1", "UA1", 131550, "A");
    feed("N2", "UA2", 131725, "B");
    feed("N2", "UA2", 131725, "B");
    PlaneModelsWindow& m = PlaneModelsWindow::instance();
    clickHeading(m, 2);
    clickHeading(m, 2);
    m.selectRow(1);  // the selection plays no part
    front_ = &m;
    EXPECT_TRUE(bar().choose(MenuCommand::EditCopyDecodeText));
    EXPECT_EQ(QApplication::clipboard()->text(), "Aircraft Model\tPlanes\tMsgs\t\nB\t1\t2\t\nA\t1\t1\t\n");

    tabs_.frequencyTexts = {"131.550"};
    tabs_.statusTexts = {"Good: 1   Bad: 0   100%"};
    FrequenciesWindow& f = openFrequencies();
    front_ = &f;
    EXPECT_TRUE(bar().choose(MenuCommand::EditCopyDecodeText));
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Frequency\tCount\tStatistics\t\n131.550\t1\tGood: 1   Bad: 0   100%\t\n131.725\t2\t\t\n");

    WindowPlanesFromModels* p = WindowPlanesFromModels::open("B");
    front_ = p;
    EXPECT_TRUE(bar().choose(MenuCommand::EditCopyDecodeText));
    EXPECT_EQ(QApplication::clipboard()->text(), "Planes\tMsgs\t\nN2\t2\t\n");
}

TEST_F(ListWindowsTest, FrequenciesListShowsTabStatisticsAndGoesToTheTab) {
    feed("N1", "UA1", 131550);
    feed("N2", "UA2", 131725);
    feed("N3", "UA3", 131725);
    tabs_.frequencyTexts = {"131.55", "131.725", "131.550"};
    tabs_.statusTexts = {"Good: 9   Bad: 9   50%", "-", "Good: 2   Bad: 1   67%"};
    tabs_.good = {2, 0, 5};
    tabs_.bad = {1, 0, 0};
    FrequenciesWindow& f = openFrequencies();
    EXPECT_EQ(f.windowTitle(), "2 Frequencies -   Good: 7   Bad: 1   88%");
    EXPECT_EQ(f.model().rows().cell(0, 2), "Good: 2   Bad: 1   67%");
    EXPECT_EQ(f.model().rows().cell(1, 2), "-");
    // Statistics change with the tabs at the next rebuild; the store's clear leaves the packet sums.
    tabs_.statusTexts[1] = "Good: 4   Bad: 0   100%";
    app_.ClearTheSummaries();
    f.Timer1_Action();
    EXPECT_EQ(f.windowTitle(), "0 Frequencies -   Good: 7   Bad: 1   88%");
    feed("N2", "UA2", 131725);
    f.Timer1_Action();
    EXPECT_EQ(f.model().rows().cell(0, 2), "Good: 4   Bad: 0   100%");

    // The contextual menu offers the row under the pointer; nothing below the last row.
    feed("N1", "UA1", 131550);
    f.UpdateTheList();
    const int rowHeight = f.Listbox1->rowHeight(0);
    QMenu menu;
    EXPECT_FALSE(f.Listbox1_ConstructContextualMenu(&menu, 5, rowHeight * 5));
    EXPECT_FALSE(f.Listbox1_ConstructContextualMenu(&menu, -1, 2));
    EXPECT_TRUE(menu.actions().isEmpty());
    ASSERT_TRUE(f.Listbox1_ConstructContextualMenu(&menu, 5, rowHeight + 2));
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "Go to frequency 131.725");
    EXPECT_FALSE(f.Listbox1_ContextualMenuAction(menu.actions()[0]));
    EXPECT_EQ(tabRequests_, QStringList{"131.725"});
    QAction other("Other");
    f.Listbox1_ContextualMenuAction(&other);
    EXPECT_EQ(tabRequests_.size(), 1);
}

// A right click opens the menu of the row under the pointer and leaves the
// selected row, and the row the keys move from, as they were.
TEST_F(ListWindowsTest, FrequenciesRightClickKeepsTheSelection) {
    feed("N1", "UA1", 131550);
    feed("N2", "UA2", 131725);
    feed("N3", "UA3", 131825);
    FrequenciesWindow& f = openFrequencies();
    ASSERT_EQ(f.model().rowCount(), 3);
    f.selectRow(0);
    const QModelIndex current = f.Listbox1->currentIndex();

    // The menu the click opens is read and closed as soon as it is up.
    QStringList offered;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&offered] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) offered << a->text();
            menu->close();
        }
    });
    closer.start();
    for (int row : {2, 1}) {
        SCOPED_TRACE(row);
        offered.clear();
        const QRect cell = f.Listbox1->visualRect(f.model().index(row, 1));
        const QPoint at = f.Listbox1->viewport()->mapTo(&f, cell.center());
        QTest::mouseClick(f.windowHandle(), Qt::RightButton, {}, at);  // returns once the menu is closed
        ASSERT_EQ(offered.size(), 1);
        EXPECT_EQ(offered[0], "Go to frequency " + f.model().rows().key(row));
        EXPECT_EQ(f.selectedRow(), 0);
        EXPECT_EQ(f.Listbox1->currentIndex(), current);
    }
    // A left click still selects.
    const QRect cell = f.Listbox1->visualRect(f.model().index(2, 1));
    QTest::mouseClick(f.Listbox1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(f.selectedRow(), 2);
    EXPECT_TRUE(tabRequests_.isEmpty());
}

// The frequencies list the File menu opens reads the main window's decoder tabs
// at every rebuild and goes to their tabs; with the main window closed, either
// one opens it again. While the program quits, no main window is made.
TEST_F(ListWindowsTest, FrequenciesListOpensTheMainWindowToReadIt) {
    feed("N1", "UA1", 131550);
    app_.prefs.prefsNumDecoders = 2;
    app_.prefs.prefsFrequency[1] = "131.550";
    ASSERT_EQ(Window1::existing(), nullptr);
    app_.registry.show(AppWindow::FrequencyList);
    FrequenciesWindow* f = FrequenciesWindow::existing();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(Window1::existing(), nullptr);
    EXPECT_EQ(f->model().rows().cell(0, 2), "-");  // the new tab's status before any packet
    const auto goToFirstRow = [f] {
        QMenu menu;
        ASSERT_TRUE(f->Listbox1_ConstructContextualMenu(&menu, 5, 2));
        f->Listbox1_ContextualMenuAction(menu.actions()[0]);
    };

    Window1* w = Window1::existing();
    w->setTabStatus(1, "Good: 3   Bad: 1   75%");
    w->services().driver.goodPacketsForDecoder[1] = 3;
    w->services().driver.badPacketsForDecoder[1] = 1;
    f->Timer1_Action();
    EXPECT_EQ(f->windowTitle(), "1 Frequencies -   Good: 3   Bad: 1   75%");
    EXPECT_EQ(f->model().rows().cell(0, 2), "Good: 3   Bad: 1   75%");

    // Closed, the main window comes back with the next rebuild, its counts anew.
    delete Window1::existing();
    f->Timer1_Action();
    ASSERT_NE(Window1::existing(), nullptr);
    EXPECT_EQ(f->windowTitle(), "1 Frequencies -   Good: 0   Bad: 0   0%");
    EXPECT_EQ(f->model().rows().cell(0, 2), "-");

    // Closed, "Go to frequency" opens it and brings forward the tab.
    delete Window1::existing();
    goToFirstRow();
    ASSERT_NE(Window1::existing(), nullptr);
    EXPECT_EQ(Window1::existing()->TabPanel1->value(), 1);

    delete Window1::existing();
    app_.Event_CancelClose();  // the program's quit path has run
    f->Timer1_Action();
    goToFirstRow();
    EXPECT_EQ(Window1::existing(), nullptr);
    EXPECT_EQ(f->model().rows().cell(0, 2), "");
}

TEST_F(ListWindowsTest, DoubleClicksOpenWhatTheRowStandsFor) {
    QStringList opened;
    app().registry.menus.openMessagesForPlane = [&](const QString& t) { opened << "plane " + t; };
    app().registry.menus.openMessagesForFlight = [&](const QString& t) { opened << "flight " + t; };
    app().registry.menus.openMessagesForFrequency = [&](int64_t k) { opened << "kHz " + QString::number(k); };
    feed("N1", "UA1", 0, "A320");

    PlanesWindow& planes = PlanesWindow::instance();
    planes.Listbox1_DoubleClick();  // no selected row: nothing
    EXPECT_TRUE(opened.isEmpty());
    planes.selectRow(0);
    planes.Listbox1_DoubleClick();
    planes.Listbox1_DoubleClick();  // every double-click opens another window
    FlightsWindow& flights = FlightsWindow::instance();
    flights.selectRow(0);
    flights.Listbox1_DoubleClick();
    FrequenciesWindow& freqs = openFrequencies();
    freqs.selectRow(0);
    freqs.Listbox1_DoubleClick();
    EXPECT_EQ(opened, (QStringList{"plane N1", "plane N1", "flight UA1", "kHz 0"}));

    PlaneModelsWindow& models = PlaneModelsWindow::instance();
    models.selectRow(0);
    models.Listbox1_DoubleClick();
    models.Listbox1_DoubleClick();
    int count = 0;
    WindowPlanesFromModels* last = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<WindowPlanesFromModels*>(w)) {
            ++count;
            last = p;
            EXPECT_EQ(p->theModel(), "A320");
            EXPECT_EQ(p->windowTitle(), "A320 1 planes 1 messages");
        }
    EXPECT_EQ(count, 2);
    ASSERT_NE(last, nullptr);
    last->selectRow(0);
    last->Listbox1_DoubleClick();
    EXPECT_EQ(opened.back(), "plane N1");
}

// Return and keypad Enter on the selected row open what a double-click opens;
// with no row selected, or with another key, nothing opens.
TEST_F(ListWindowsTest, ReturnOnTheSelectedRowOpensWhatADoubleClickOpens) {
    QStringList opened;
    app().registry.menus.openMessagesForPlane = [&](const QString& t) { opened << "plane " + t; };
    feed("N1", "UA1", 0, "A320");
    const auto planesOfModel = [] {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) count += qobject_cast<WindowPlanesFromModels*>(w) != nullptr;
        return count;
    };

    PlanesWindow& planes = PlanesWindow::instance();
    QTest::keyClick(planes.Listbox1, Qt::Key_Return);  // no selected row
    planes.selectRow(0);
    QTest::keyClick(planes.Listbox1, Qt::Key_Space);
    QTest::keyClick(planes.Listbox1, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(opened.isEmpty());
    QTest::keyClick(planes.Listbox1, Qt::Key_Return);
    QTest::keyClick(planes.Listbox1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened, (QStringList{"plane N1", "plane N1"}));

    PlaneModelsWindow& models = PlaneModelsWindow::instance();
    QTest::keyClick(models.Listbox1, Qt::Key_Return);
    EXPECT_EQ(planesOfModel(), 0);
    models.selectRow(0);
    QTest::keyClick(models.Listbox1, Qt::Key_Return);
    EXPECT_EQ(planesOfModel(), 1);
    QTest::keyClick(models.Listbox1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(planesOfModel(), 2);
}

// With rows and none chosen, the first key that moves chooses one, the last for
// End and the first for the others, whatever cell the list made current on its
// own; Down and then Return open the first row, also in a list of one row.
TEST_F(ListWindowsTest, TheFirstMovingKeyChoosesARowWhenNoneIsChosen) {
    int opened = 0;
    app().registry.menus.openMessagesForPlane = [&](const QString&) { ++opened; };
    app().registry.menus.openMessagesForFlight = [&](const QString&) { ++opened; };
    app().registry.menus.openMessagesForFrequency = [&](int64_t) { ++opened; };
    feed("N1", "UA1", 0, "A320");
    feed("N2", "UA2", 0, "A320");
    const auto openings = [&opened] {
        int count = opened;
        for (QWidget* w : QApplication::topLevelWidgets()) count += qobject_cast<WindowPlanesFromModels*>(w) != nullptr;
        return count;
    };

    const struct {
        const char* name;
        std::function<ListWindow&()> open;
    } windows[] = {
        {"planes", [] () -> ListWindow& { return PlanesWindow::instance(); }},
        {"flights", [] () -> ListWindow& { return FlightsWindow::instance(); }},
        {"frequencies (one row)", [this] () -> ListWindow& { return openFrequencies(); }},
        {"aircraft models (one row)", [] () -> ListWindow& { return PlaneModelsWindow::instance(); }},
        {"planes of a model", [] () -> ListWindow& { return *WindowPlanesFromModels::open(QStringLiteral("A320")); }},
    };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool last;
    } keys[] = {
        {Qt::Key_Down, Qt::NoModifier, false},     {Qt::Key_Up, Qt::NoModifier, false},
        {Qt::Key_PageDown, Qt::NoModifier, false}, {Qt::Key_PageUp, Qt::NoModifier, false},
        {Qt::Key_Home, Qt::NoModifier, false},     {Qt::Key_Home, Qt::ControlModifier, false},
        {Qt::Key_End, Qt::NoModifier, true},       {Qt::Key_End, Qt::ControlModifier, true},
        {Qt::Key_Down, Qt::KeypadModifier, false},
    };
    for (const auto& win : windows) {
        SCOPED_TRACE(win.name);
        ListWindow& w = win.open();
        const int rows = w.model().rowCount();
        ASSERT_GT(rows, 0);
        const auto noneChosen = [&w] {
            w.selectRow(-1);
            // as the list does on its own when it takes the focus
            w.Listbox1->selectionModel()->setCurrentIndex(w.model().index(0, 0), QItemSelectionModel::NoUpdate);
        };
        for (const auto& k : keys) {
            SCOPED_TRACE(QKeySequence(k.key | k.mods).toString().toStdString());
            noneChosen();
            QTest::keyClick(w.Listbox1, k.key, k.mods);
            EXPECT_EQ(w.selectedRow(), k.last ? rows - 1 : 0);
        }
        // once one is chosen, the keys move on from it
        QTest::keyClick(w.Listbox1, Qt::Key_Home);
        QTest::keyClick(w.Listbox1, Qt::Key_Down);
        EXPECT_EQ(w.selectedRow(), std::min(1, rows - 1));

        noneChosen();
        const int before = openings();
        QTest::keyClick(w.Listbox1, Qt::Key_Down);
        QTest::keyClick(w.Listbox1, Qt::Key_Return);
        EXPECT_EQ(openings(), before + 1);
    }
}

TEST_F(ListWindowsTest, CellsAreInThePreferenceColoursDownToTheEmptyRows) {
    app_.prefs.prefsBackgroundColor = QColor(10, 20, 30);
    app_.prefs.prefsSelectionColor = QColor(200, 40, 40);
    app_.prefs.prefsTextColor = QColor(250, 250, 0);
    feed("WWWWWWW");
    feed("MMMMMMM");
    PlanesWindow& w = PlanesWindow::instance();
    w.resize(590, 400);
    auto colours = [&](int y) {
        const QImage img = w.Listbox1->viewport()->grab().toImage();
        QSet<QRgb> out;
        for (int x = 0; x < img.width(); ++x) out.insert(img.pixel(x, y) & 0xffffff);
        return out;
    };
    const int rowHeight = w.Listbox1->rowHeight(0);
    const QRgb bg = app_.prefs.prefsBackgroundColor.rgb() & 0xffffff, sel = app_.prefs.prefsSelectionColor.rgb() & 0xffffff;
    // Nothing selected: rows and the space below them all in the background colour.
    EXPECT_TRUE(colours(1).contains(bg));
    EXPECT_FALSE(colours(1).contains(sel));
    EXPECT_EQ(colours(rowHeight * 5), QSet<QRgb>{bg});
    // Selected: every cell of the row in the selection colour, its text in the text colour.
    w.selectRow(1);
    EXPECT_EQ(colours(rowHeight + 1), QSet<QRgb>{sel});
    const QImage img = w.Listbox1->viewport()->grab().toImage();
    bool text = false;
    for (int x = 0; x < 70 && !text; ++x)
        for (int y = rowHeight; y < 2 * rowHeight && !text; ++y) text = (img.pixel(x, y) & 0xffffff) == (app_.prefs.prefsTextColor.rgb() & 0xffffff);
    EXPECT_TRUE(text);
    EXPECT_FALSE(colours(1).contains(sel));
}

// The selected row's text reads on the selection colour: the text colour where
// it reads there (4.5 to 1 or better), else black or white, whichever reads better.
TEST_F(ListWindowsTest, SelectedRowTextReadsOnTheSelectionColour) {
    struct Case {
        QColor selection, text, shown;
    };
    const Case cases[] = {
        {QColor(0, 0, 255), QColor(0, 0, 0), QColor(255, 255, 255)},      // the defaults: black on blue reads badly
        {QColor(200, 40, 40), QColor(250, 250, 0), QColor(250, 250, 0)},   // reads as it is
        {QColor(255, 255, 160), QColor(0, 0, 0), QColor(0, 0, 0)},         // reads as it is
        {QColor(140, 140, 140), QColor(120, 120, 120), QColor(0, 0, 0)},   // grey on grey
    };
    feed("WWWWWWW");
    PlanesWindow& w = PlanesWindow::instance();
    w.resize(590, 400);
    w.selectRow(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection.name().toStdString() + " " + c.text.name().toStdString());
        app_.prefs.prefsSelectionColor = c.selection;
        app_.prefs.prefsTextColor = c.text;
        const QImage shot = w.Listbox1->viewport()->grab().toImage();
        const QPalette& palette = w.Listbox1->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(palette.color(group, QPalette::Highlight), c.selection);
            EXPECT_EQ(palette.color(group, QPalette::HighlightedText), c.shown);
            EXPECT_GE(contrast::ratio(palette.color(group, QPalette::Highlight),
                                      palette.color(group, QPalette::HighlightedText)),
                      4.5);
        }
        const QRect row(0, 0, shot.width(), w.Listbox1->rowHeight(0));
        EXPECT_GT(contrast::pixelsOf(shot, row, c.selection), row.width() * row.height() / 2);
        EXPECT_GT(contrast::pixelsOf(shot, row, c.shown), 5) << "the row's text";
    }
}

TEST_F(ListWindowsTest, FontAndSizeReachTheListAtTheNextRebuild) {
    app_.prefs.prefsTextFont.clear();
    app_.prefs.prefsTextSize = 0;
    PlanesWindow& w = PlanesWindow::instance();
    EXPECT_EQ(w.Listbox1->font().family(), QApplication::font().family());  // empty name: the system font
    app_.prefs.prefsTextFont = "Monospace";
    app_.prefs.prefsTextSize = 21;
    EXPECT_NE(w.Listbox1->font().pointSize(), 21);
    w.Timer1_Action();
    EXPECT_EQ(w.Listbox1->font().families().value(0), "Monospace");
    EXPECT_EQ(w.Listbox1->font().pointSize(), 21);
}

TEST_F(ListWindowsTest, FirstAndLastHoldTheirTimeAtEveryTextSize) {
    feed("N1");
    for (int size : {12, 14, 20, 30}) {
        app_.prefs.prefsTextSize = size;
        PlanesWindow& w = PlanesWindow::instance();
        w.Timer1_Action();
        QApplication::processEvents();
        const QFontMetrics metrics(w.Listbox1->font());
        for (int column : {2, 3}) {
            const QString time = w.model().rows().cell(0, column);
            EXPECT_GT(w.Listbox1->columnWidth(column), metrics.horizontalAdvance(time)) << size << " " << time.toStdString();
        }
        EXPECT_GT(w.Listbox1->columnWidth(0), metrics.horizontalAdvance(w.model().rows().cell(0, 0))) << size;
        if (size == 12) {  // at the list's usual size the widths are the design's
            EXPECT_EQ(w.Listbox1->columnWidth(0), int(std::lround(70 * w.Listbox1->logicalDpiX() / 72.0)));
            EXPECT_EQ(w.Listbox1->columnWidth(2), w.Listbox1->columnWidth(3));
        }
        w.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every list's columns hold their texts at the usual text size and at a large
// one (the frequency, the counts, the statistics), whatever share of the window
// a column's pattern gives it.
TEST_F(ListWindowsTest, EveryColumnHoldsItsTextAtTextSizes12And30) {
    feed("N12345", "UAL1234", 130450);
    for (int i = 0; i < 12345; ++i) feed("N1", "UA1", 131550);
    tabs_.frequencyTexts = {"130.450"};
    tabs_.statusTexts = {"Good: 12345   Bad: 678   95%"};
    const std::function<ListWindow&()> windows[] = {
        [] () -> ListWindow& { return PlanesWindow::instance(); },
        [] () -> ListWindow& { return FlightsWindow::instance(); },
        [this] () -> ListWindow& { return openFrequencies(); },
        [] () -> ListWindow& { return PlaneModelsWindow::instance(); },
        [] () -> ListWindow& { return *WindowPlanesFromModels::open("BOEING 737-800"); },
    };
    for (int size : {12, 30}) {
        app_.prefs.prefsTextSize = size;
        for (const auto& open : windows) {
            ListWindow& w = open();
            w.Timer1_Action();
            QApplication::processEvents();
            const QFontMetrics metrics(w.Listbox1->font());
            for (int row = 0; row < w.model().rowCount(); ++row)
                for (int column = 0; column < w.model().columnCount(); ++column) {
                    const QString text = w.model().rows().cell(row, column);
                    EXPECT_GT(w.Listbox1->columnWidth(column), metrics.horizontalAdvance(text))
                        << w.windowTitle().toStdString() << " size " << size << ": " << text.toStdString();
                }
            w.close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// At the size it first opens at and the usual text size (14), no list needs a
// horizontal scroll bar, empty or with rows enough for a vertical one: the
// planes and flights, whose two date-and-time columns beside their two fixed
// columns are wider than the design, open as wide as their columns need. A size
// the user gave a list is kept, and a list narrower than its columns scrolls.
TEST_F(ListWindowsTest, EveryColumnWholeAtTheOpeningSizeAndTextSize14) {
    app_.prefs.prefsTextSize = 14;
    struct Case {
        std::function<ListWindow&()> open;
        bool widened;  // first and last sightings
    };
    const Case windows[] = {
        {[] () -> ListWindow& { return PlanesWindow::instance(); }, true},
        {[] () -> ListWindow& { return FlightsWindow::instance(); }, true},
        {[this] () -> ListWindow& { return openFrequencies(); }, false},
        {[] () -> ListWindow& { return PlaneModelsWindow::instance(); }, false},
        {[] () -> ListWindow& { return *WindowPlanesFromModels::open("BOEING 737-800"); }, false},
    };
    auto scrollsSideways = [](ListWindow& w) {
        w.Timer1_Action();
        QApplication::processEvents();
        const bool beyond = w.Listbox1->horizontalHeader()->length() > w.Listbox1->viewport()->width();
        EXPECT_EQ(beyond, w.Listbox1->horizontalScrollBar()->isVisible()) << w.windowTitle().toStdString();
        return beyond;
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : windows) {
        ListWindow& w = c.open();
        const std::string name = w.windowTitle().toStdString();
        if (c.widened) {
            EXPECT_GT(w.width(), 600) << name;
        } else {
            EXPECT_LE(w.Listbox1->width(), 600) << name;  // the design's width
        }
        EXPECT_LE(w.frameGeometry().width(), screen.width()) << name;
        EXPECT_FALSE(scrollsSideways(w)) << name << " empty";
    }
    closeLists();

    const int kHz[] = {129125, 130025, 130425, 130450, 131125, 131450, 131525, 131550, 131725, 136975};
    for (int i = 0; i < 60; ++i)
        feed(QStringLiteral("N%1").arg(10000 + i * 731), QStringLiteral("UAL%1").arg(100 + i * 37), kHz[i % 10]);
    for (int f : kHz) {
        tabs_.frequencyTexts << QString::number(f / 1000.0, 'f', 3);
        tabs_.statusTexts << QStringLiteral("Good: 12345   Bad: 678   95%");
    }
    for (const Case& c : windows) {
        ListWindow& w = c.open();
        EXPECT_FALSE(scrollsSideways(w)) << w.windowTitle().toStdString() << " with rows";
        ASSERT_GT(w.model().rowCount(), 0) << w.windowTitle().toStdString();
        if (!c.widened) continue;
        // made as narrow as the design, the columns keep their text and scroll
        w.resize(590, w.height());
        EXPECT_TRUE(scrollsSideways(w)) << w.windowTitle().toStdString() << " at the design's width";
    }
    closeLists();

    // the size the user gave the planes last time is the one they open at
    placement::writeSlot(appwindows::slot(AppWindow::Planes), placement::Placement{40, 40, 500, 400});
    EXPECT_EQ(PlanesWindow::instance().size(), QSize(500, 400));
}

TEST_F(ListWindowsTest, ReopenFlagsRoundTripThroughThePreferencesFile) {
    app_.CreateVkqFolderIfNeeded();
    app_.ReadPrefs();
    app_.prefs.noUpdateCheck = true;
    app_.prefs.prefsNumDecoders = 1;
    PlanesWindow::instance();
    tabs_.frequencyTexts = {"131.550"};
    openFrequencies();
    PlaneModelsWindow::instance();
    WindowPlanesFromModels::open("Unknown");  // never reopened
    app_.Event_CancelClose();
    ASSERT_TRUE(QFileInfo::exists(apppaths::preferencesFile()));
    EXPECT_TRUE(app_.prefs.prefsOpenPlanesWindow);
    EXPECT_FALSE(app_.prefs.prefsOpenFlightsWindow);

    closeLists();
    app_.prefs.prefsOpenPlanesWindow = app_.prefs.prefsOpenFrequencyListWindow = app_.prefs.prefsOpenPlaneModelsWindow = false;
    app_.Event_Open();  // reads the file and reopens what was open
    EXPECT_NE(PlanesWindow::existing(), nullptr);
    EXPECT_EQ(FlightsWindow::existing(), nullptr);
    EXPECT_NE(FrequenciesWindow::existing(), nullptr);
    EXPECT_NE(PlaneModelsWindow::existing(), nullptr);
    int ofModel = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) ofModel += qobject_cast<WindowPlanesFromModels*>(w) != nullptr;
    EXPECT_EQ(ofModel, 0);
    QFile::remove(apppaths::preferencesFile());
}
