#include "ui/shared/ListWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <chrono>
#include <optional>

#include "core/App.h"
#include "ui/shared/MenuBarHost.h"
#include "ui/shared/ListTableModel.h"
#include "ui/shared/MainMenuBar.h"
#include "ui/placement/ScreenFit.h"
#include "ui/placement/WindowPlacement.h"
#include "ui/shared/FocusFrame.h"
#include "ui/shared/ListKeys.h"
#include "ui/shared/SelectionColours.h"

namespace {

constexpr int kRebuildMs = 5000;
constexpr int kCellPadding = 3;
// A list of no more rows than this is measured cell by cell for its column
// widths (the message types, the models heard): a few milliseconds at most.
constexpr int kMeasuredRows = 500;

// Every cell in the preferences' colours, read at each paint: the selected row's
// cells in the selection colour, all others in the background colour, the text
// in the text colour, and on the selected row in a colour that reads on the
// selection colour (the list's highlight and highlighted text).
class ListCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const App& a = app();
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? option.palette.color(QPalette::Highlight) : a.prefs.prefsBackgroundColor);
        p->setPen(selected ? option.palette.color(QPalette::HighlightedText) : a.prefs.prefsTextColor);
        p->setFont(option.font);
        const QRect r = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        p->drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter), option.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
        p->restore();
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The list box.

ListBox::ListBox(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the window's next control; the arrows move in it.
    setTabKeyNavigation(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // only when the columns' text needs more than the window's width
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // No sort column until the user clicks a heading.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setItemDelegate(new ListCellDelegate(this));
    showFocusWithoutCurrentCell(this);
    selection::useSelectionFill(this, app().prefs.prefsSelectionColor, app().prefs.prefsTextColor);
}

void ListBox::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    // new rows may be of another kind, whose columns need other room
    leastStale_ = true;
    if (model) connect(model, &QAbstractItemModel::modelReset, this, [this] {
        leastStale_ = true;
        applyColumnWidths();
    });
}

void ListBox::setColumnWidthPattern(const QString& pattern) {
    widthPattern_ = pattern;
    applyColumnWidths();
}

void ListBox::applyColumnWidths() {
    if (!model()) return;
    const int columns = model()->columnCount();
    // Fixed widths are in points: 70 points hold a registration at the list's usual
    // sizes; at larger text sizes a column grows to what its text needs. An empty
    // list has no text to hold and keeps the widths of its pattern.
    // Worked out again only for new rows or a new font, not at every resize.
    if (leastStale_) {
        leastStale_ = false;
        least_.clear();
        if (const auto* rows = qobject_cast<const ListTableModel*>(model()); rows && rows->rows().rowCount() > 0) {
            const lists::ListRows& listed = rows->rows();
            least_ = leastWidths(listed.layout());
            // A short list is measured too (a description, a model's name may be
            // longer than the sample): while the window has room, no cell is cut.
            if (listed.rowCount() <= kMeasuredRows) {
                const QFontMetrics metrics(font());
                for (int c = 0; c < int(least_.size()) && c < columns; ++c)
                    for (int r = 0; r < listed.rowCount(); ++r)
                        least_[size_t(c)] = std::max(least_[size_t(c)],
                                                     metrics.horizontalAdvance(listed.cell(r, c)) + 2 * kCellPadding + 2);
            }
        }
    }
    const std::vector<int> widths =
        lists::columnWidths(widthPattern_, columns, viewport()->width(), double(logicalDpiX()) / 72.0, least_);
    for (int c = 0; c < columns; ++c) horizontalHeader()->resizeSection(c, widths[size_t(c)]);
}

std::vector<int> ListBox::leastWidths(lists::RowLayout layout) const {
    std::vector<int> least;
    const QFontMetrics metrics(font());
    for (const QString& cell : lists::widestCells(layout)) least.push_back(metrics.horizontalAdvance(cell) + 2 * kCellPadding + 2);
    return least;
}

int ListBox::widthForWidestRow(lists::RowLayout layout) const {
    if (!model()) return 0;
    // With no room to share, each starred column takes its least width, and the
    // fixed ones their pattern's.
    const std::vector<int> widths = lists::columnWidths(widthPattern_, model()->columnCount(), 0,
                                                        double(logicalDpiX()) / 72.0, leastWidths(layout), false);
    int total = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int w : widths) total += w;
    return total;
}

void ListBox::selectRowInPlace(int row) {
    QItemSelectionModel* s = selectionModel();
    if (!model() || row < 0 || row >= model()->rowCount()) {
        s->clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    s->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    s->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void ListBox::applyPreferencesFont() {
    const App& a = app();
    // An empty font name or a size of 0 keeps the system's.
    QFont f = QApplication::font(this);
    if (!a.prefs.prefsTextFont.isEmpty()) f.setFamilies({a.prefs.prefsTextFont});
    if (a.prefs.prefsTextSize > 0) f.setPointSizeF(double(a.prefs.prefsTextSize));
    if (f != font()) {
        setFont(f);
        leastStale_ = true;
        applyColumnWidths();
    }
    verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
}

int ListBox::topRow() const { return verticalScrollBar()->value(); }

void ListBox::setTopRow(int row) {
    // The scroll range follows the new rows only once the view has laid them out.
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(row);
}

void ListBox::paintEvent(QPaintEvent* event) {
    const App& a = app();
    selection::useSelectionFill(this, a.prefs.prefsSelectionColor, a.prefs.prefsTextColor);
    {
        QPainter p(viewport());
        p.fillRect(event->rect(), app().prefs.prefsBackgroundColor);
    }
    QTableView::paintEvent(event);
}

void ListBox::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    applyColumnWidths();
}

namespace {
bool isRightClick(const QEvent* event) {
    if (!event) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
    default:
        return false;
    }
}
}  // namespace

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    if (rightClickKeepsSelection_ && isRightClick(event)) return QItemSelectionModel::NoUpdate;
    return QTableView::selectionCommand(index, event);
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool open = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
    const bool chosen = selectionModel() && selectionModel()->hasSelection();
    if (open && chosen) {
        emit openKeyPressed();
        return;
    }
    // Home and End go to the first and last row, and with no row chosen the
    // first key that moves chooses one (see lists::rowForKey).
    if (chooseRowByKey(this, event)) return;
    QTableView::keyPressEvent(event);
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    if (!rightClickKeepsSelection_ || !isRightClick(event) || !selectionModel()) {
        QTableView::mousePressEvent(event);
        return;
    }
    // The view makes the row under the pointer the current one even when it
    // selects nothing: put the current row back, where it is, without scrolling.
    const QPersistentModelIndex current = currentIndex();
    QTableView::mousePressEvent(event);
    if (currentIndex() == QModelIndex(current)) return;
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
}

// ---------------------------------------------------------------------------
// The window.

ListWindow::ListWindow(const Design& design) : design_(design) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(design.title);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    Listbox1 = new ListBox(this);
    model_ = new ListTableModel(design.headings, design.numeric, this);
    Listbox1->setModel(model_);
    Listbox1->setSortingEnabled(true);
    connect(Listbox1, &QAbstractItemView::doubleClicked, this, [this] { Listbox1_DoubleClick(); });
    connect(Listbox1, &ListBox::openKeyPressed, this, [this] { Listbox1_DoubleClick(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(kRebuildMs);
    connect(Timer1, &QTimer::timeout, this, [this] { rebuildFromTimer(); });
    Timer1->start();
    // While rows are gathered on their own thread, a look every 10 ms for their arrival.
    arrival_ = new QTimer(this);
    arrival_->setInterval(10);
    connect(arrival_, &QTimer::timeout, this, [this] { putGatheredRowsInPlace(); });
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(0);
    connect(retry_, &QTimer::timeout, this, [this] { UpdateTheList(); });

    menuBar_ = new MenuBarHost(app().registry.hooks, this, Listbox1, design.size);
    menuBar_->setMinimumContent(MenuBarHost::kListMinimum);
    placement_ = new placement::WindowPlacement(this, design.slot);
    placement::keepOnScreen(this);
    bindMenuHandlers();
    drawFocusFromTheStart(this);
}

ListWindow::~ListWindow() {
    // The gathering reads the store and posts its rows here: it ends before the window does.
    if (gathering_.valid()) gathering_.wait();
}

const SummaryStore& ListWindow::store() { return app().stats.store; }
StoreMutex& ListWindow::storeMutex() { return app().stats.store.mutex; }

void ListWindow::bindMenuHandlers() {
    MainMenuBar& bar = MainMenuBar::instance();
    bar.bindWindow(this, MenuCommand::FileClose, [this](int) { return _FileClose_Action(); });
    bar.bindWindow(this, MenuCommand::EditCopyDecodeText, [this](int) { return _EditCopyDecodeText_Action(); });
    bar.bindWindow(this, MenuCommand::EditClearSummaries, [this](int) { return _EditClearSummaries_Action(); });
}

void ListWindow::Event_Open(bool fill) {
    applyFont();
    Listbox1->setColumnWidthPattern(design_.columnWidths);
    // Every column whole at the size the window first opens at, as far as the
    // screen allows; a size the user gave it is restored over this.
    if (design_.widestRows) {
        const int wanted = Listbox1->widthForWidestRow(*design_.widestRows);
        if (wanted > width()) {
            resize(wanted, height());
            placement::fitToScreen(this);
        }
    }
    SetOurPositionFromSaved();
    if (fill) UpdateTheList();
}

void ListWindow::SetOurPositionFromSaved() { placement_->SetOurPositionFromSaved(design_.slot); }

void ListWindow::applyFont() { Listbox1->applyPreferencesFont(); }

int ListWindow::selectedRow() const {
    const QModelIndexList rows = Listbox1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void ListWindow::selectRow(int row) { Listbox1->selectRowInPlace(row); }

bool ListWindow::UpdateTheList() {
    std::optional<Content> content;
    try {
        StoreMutex::WindowTurn turn;
        content = gather();
    } catch (const StoreBusy&) {
        retry_->start();
        return false;
    }
    retry_->stop();
    applyContent(std::move(*content), false);
    return true;
}

bool ListWindow::rebuildPending() const { return retry_->isActive(); }

void ListWindow::rebuildFromTimer() {
    if (gathering_.valid()) return;  // the last one is still on its way
    std::function<Content()> work = gatherer();
    if (!work) {
        UpdateTheList();
        return;
    }
    gatherColumn_ = model_->sortColumn();
    gatherDescending_ = model_->sortDescending();
    gatherStartedAfter_ = rebuilds_;
    gathering_ = std::async(std::launch::async, [work = std::move(work), column = gatherColumn_,
                                                 descending = gatherDescending_, numeric = design_.numeric,
                                                 retired = std::move(retired_)]() mutable {
        retired = lists::ListRows();  // tens of thousands of texts are freed here rather than on the main thread
        Content content = work();
        lists::sortRows(content.rows, column, descending, numeric);
        return content;
    });
    arrival_->start();
}

bool ListWindow::putGatheredRowsInPlace() {
    using namespace std::chrono_literals;
    if (!gathering_.valid() || gathering_.wait_for(0s) != std::future_status::ready) return false;
    arrival_->stop();
    Content content = gathering_.get();
    if (rebuilds_ != gatherStartedAfter_) return true;  // rebuilt since: these rows are older
    const bool sorted = gatherColumn_ == model_->sortColumn() && gatherDescending_ == model_->sortDescending();
    retired_ = applyContent(std::move(content), sorted);
    return true;
}

lists::ListRows ListWindow::applyContent(Content content, bool sorted) {
    ++rebuilds_;
    applyFont();
    const int selected = selectedRow();
    const QString key = selected >= 0 ? model_->rows().key(selected) : QString();
    const int top = Listbox1->topRow();
    lists::ListRows replaced = model_->setRows(std::move(content.rows), sorted);
    selectRow(lists::findRowByKey(model_->rows(), key));
    Listbox1->setTopRow(top);
    setWindowTitle(content.title);
    return replaced;
}

void ListWindow::Listbox1_DoubleClick() {
    const int row = selectedRow();
    if (row < 0) return;
    openRow(model_->rows().key(row));
}

bool ListWindow::_FileClose_Action() {
    close();
    return true;
}

QString ListWindow::copyText() const { return lists::copyText(model_->headings(), model_->rows()); }

bool ListWindow::_EditCopyDecodeText_Action() {
    QApplication::clipboard()->setText(copyText());
    return true;
}

bool ListWindow::_EditClearSummaries_Action() {
    // The rows stay until the next tick; every open list empties at its own.
    app().ClearTheSummaries();
    return true;
}
