/*
 * Builds two list windows on ListWindow: the frequencies list, which exists at most once and is
 * held in gWindow, and a right-click menu on its rows. gather reads frequency entries from the
 * summary store and the decoder-tab state from the main window through access_. A double-click
 * passes the row's frequency to the registry's open-messages menu. The right-click path runs from
 * customContextMenuRequested through showContextMenu, which builds the menu and runs the chosen
 * item; that item sends the frequency to setTabToFrequency.
 */
#include "ui/lists/FrequenciesWindow.h"

#include <QAction>
#include <QMenu>

#include "core/App.h"
#include "ui/shared/SingleWindow.h"
#include "ui/shared/ListTableModel.h"
#include "ui/placement/WindowPlacement.h"

namespace {
// instance() and existing() go through this holder, and the destructor calls release on it.
SingleWindow<FrequenciesWindow> gWindow;

// This property tags the action with its index, so that Listbox1_ContextualMenuAction acts only on
// the "Go to frequency" item and ignores any other action passed to it.
const char* const kItemIndex = "itemIndex";
constexpr int kGoToFrequencyItem = 1;

ListWindow::Design frequenciesDesign() {
    ListWindow::Design d;
    d.title = QStringLiteral("Frequencies");
    d.size = QSize(590, 514);
    d.headings = {QStringLiteral("Frequency"), QStringLiteral("Count"), QStringLiteral("Statistics")};
    d.columnWidths = QStringLiteral("*,*,2*");
    d.numeric = lists::numericColumn(1);
    d.slot = appwindows::slot(AppWindow::FrequencyList);
    return d;
}
}  // namespace

FrequenciesWindow::FrequenciesWindow(MainWindowAccess access) : ListWindow(frequenciesDesign()), access_(std::move(access)) {
    Listbox1->setContextMenuPolicy(Qt::CustomContextMenu);
    Listbox1->setRightClickKeepsSelection(true);  // the menu is of the row under the pointer
    connect(Listbox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { showContextMenu(pos); });
}

FrequenciesWindow::~FrequenciesWindow() {
    gWindow.release(this);
}

FrequenciesWindow& FrequenciesWindow::instance(const MainWindowAccess& access) {
    return gWindow.get([&access] { return new FrequenciesWindow(access); }, [](FrequenciesWindow& w) {
        w.Event_Open();
        w.show();
    });
}

FrequenciesWindow* FrequenciesWindow::existing() { return gWindow.existing(); }

ListWindow::Content FrequenciesWindow::gather() {
    auto entries = readStore([](const SummaryStore& s) { return lists::gatherFrequencies(s); });
    // With no decoderTabs callback set, a default-constructed state is used, so the list still
    // fills.
    const lists::DecoderTabsState tabs = access_.decoderTabs ? access_.decoderTabs() : lists::DecoderTabsState{};
    // The rows are built first and the title is left empty, because frequenciesTitle needs the
    // finished row count.
    Content c{lists::frequencyRows(std::move(entries), tabs), QString()};
    c.title = lists::frequenciesTitle(c.rows.rowCount(), tabs);
    return c;
}

void FrequenciesWindow::openRow(const QString& key) {
    // The row key is frequency text; it is converted to kHz before being passed on.
    callIfSet(app().registry.menus.openMessagesForFrequency, lists::kHzFromFrequencyText(key));
}

bool FrequenciesWindow::Listbox1_ConstructContextualMenu(QMenu* base, int x, int y) {
    if (x < 0 || y < 0) return false;
    const int row = Listbox1->rowAt(y);
    // rowAt gives a negative row below the last one. The model's row count is checked as well, so
    // key(row) is only read for a row that exists.
    if (row < 0 || row >= model().rowCount()) return false;
    const QString frequency = model().rows().key(row);
    QAction* item = base->addAction(QStringLiteral("Go to frequency ") + frequency);
    item->setProperty(kItemIndex, kGoToFrequencyItem);
    // The frequency text rides in the action's data, so the handler needs no row lookup once the
    // menu has closed.
    item->setData(frequency);
    return true;
}

bool FrequenciesWindow::Listbox1_ContextualMenuAction(QAction* item) {
    if (!item || item->property(kItemIndex).toInt() != kGoToFrequencyItem) return false;
    const QString tag = item->data().toString();
    // An action with no frequency text does nothing.
    if (tag.isEmpty()) return false;
    callIfSet(access_.setTabToFrequency, tag);
    return false;
}

void FrequenciesWindow::showContextMenu(const QPoint& pos) {
    QMenu menu(this);
    if (!Listbox1_ConstructContextualMenu(&menu, pos.x(), pos.y())) return;
    // pos is used as viewport coordinates, as rowAt uses them, and is mapped to global coordinates
    // for the popup. exec blocks until an item is chosen and returns null when the menu is
    // dismissed.
    if (QAction* chosen = menu.exec(Listbox1->viewport()->mapToGlobal(pos))) Listbox1_ContextualMenuAction(chosen);
}
