#include "ui/views/MessageListWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

#include "core/App.h"
#include "core/MenuBarHost.h"
#include "core/SingleWindow.h"
#include "ui/lists/ListWindow.h"
#include "ui/main/MainMenuBar.h"
#include "ui/placement/WindowPlacement.h"
#include "ui/views/MessagesWindow.h"
#include "ui/views/ViewWindow.h"

namespace {

SingleWindow<MessageListWindow> gWindow;

}  // namespace

// ---------------------------------------------------------------------------

void MessageTypesModel::setRows(std::vector<messagetypes::Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int MessageTypesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int MessageTypesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant MessageTypesModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const messagetypes::Row& r = rows_[size_t(index.row())];
    switch (index.column()) {
        case messagetypes::CountColumn: return QString::number(r.count);
        case messagetypes::CodeColumn: return r.code;
        default: return r.description;
    }
}

QVariant MessageTypesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 3) return {};
    return headings().at(section);
}

const QStringList& MessageTypesModel::headings() {
    static const QStringList h{QStringLiteral("Count"), QStringLiteral("Code"), QStringLiteral("Description")};
    return h;
}

// ---------------------------------------------------------------------------

MessageListWindow& MessageListWindow::instance() {
    return gWindow.get([] { return new MessageListWindow(); }, [](MessageListWindow& w) {
        w.Event_Open();
        w.show();
    });
}

MessageListWindow* MessageListWindow::existing() { return gWindow.existing(); }

MessageListWindow::MessageListWindow() {
    views::setUpDocumentWindow(this, QStringLiteral("MessageTypes"));

    model_ = new MessageTypesModel(this);
    // the traffic lists' list box: their cells, colours, font and fixed widths in points
    Listbox1 = new ListBox(this);
    Listbox1->setModel(model_);
    Listbox1->setDragEnabled(false);
    QHeaderView* header = Listbox1->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, &MessageListWindow::sortBy);
    connect(Listbox1, &QAbstractItemView::doubleClicked, this, [this] { Listbox1_DoubleClick(); });
    Listbox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Listbox1, &QWidget::customContextMenuRequested, this, &MessageListWindow::showContextMenu);

    menuBar_ = new MenuBarHost(app().hooks, this, Listbox1, QSize(600, 400));
    placement_ = new placement::WindowPlacement(this, placement::kMessageTypes);
    Timer1 = new QTimer(this);
    Timer1->setInterval(kUpdateMs);
    connect(Timer1, &QTimer::timeout, this, &MessageListWindow::Timer1_Action);
    Timer1->start();
    AddMenuHandlers();
}

MessageListWindow::~MessageListWindow() {
    gWindow.release(this);
}

void MessageListWindow::Event_Open() {
    Listbox1->applyPreferencesFont();
    SetMessageLabels();
    Listbox1->setColumnWidthPattern(QStringLiteral("70,70,*"));
    placement_->SetOurPositionFromSaved();
    UpdateTheList();
}

void MessageListWindow::AddMenuHandlers() {
    MainMenuBar& bar = MainMenuBar::instance();
    bar.bindWindow(this, QStringLiteral("FileClose"), [this](int) { return _FileClose_Action(); });
    bar.bindWindow(this, QStringLiteral("EditCopyDecodeText"), [this](int) { return _EditCopyDecodeText_Action(); });
    bar.bindWindow(this, QStringLiteral("EditClearSummaries"), [this](int) { return _EditClearSummaries_Action(); });
}

std::optional<QString> MessageListWindow::selectedCode() const {
    const QModelIndexList rows = Listbox1->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const int r = rows.front().row();
    if (r < 0 || size_t(r) >= model_->rows().size()) return std::nullopt;
    return model_->rows()[size_t(r)].code;
}

void MessageListWindow::UpdateTheList() {
    Listbox1->applyPreferencesFont();
    const std::optional<QString> keep = selectedCode();
    const int top = Listbox1->topRow();

    const App& a = app();
    messagetypes::Listing listing = messagetypes::buildListing(
        a.store, labelsDictionary, [&a](const QString& label) { return a.ShouldWeIgnoreMsgType(label); });
    heardOrder_.arrange(listing.rows);
    if (sortColumn_ >= 0) messagetypes::sortRows(listing.rows, sortColumn_, ascending_);
    model_->setRows(listing.rows);

    // The selection found again by its code, without scrolling to it; then the
    // list back where the listener left it.
    int row = -1;
    for (size_t i = 0; keep && i < model_->rows().size(); ++i)
        if (text::equalsCI(model_->rows()[i].code, *keep)) {
            row = int(i);
            break;
        }
    Listbox1->selectRowInPlace(row);
    Listbox1->setTopRow(top);
    setWindowTitle(messagetypes::title(listing));
}

void MessageListWindow::sortBy(int column) {
    if (column == sortColumn_) ascending_ = !ascending_;
    else {
        sortColumn_ = column;
        ascending_ = true;
    }
    QHeaderView* header = Listbox1->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    UpdateTheList();
}

void MessageListWindow::Listbox1_DoubleClick() {
    const QModelIndexList rows = Listbox1->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const messagetypes::Row& r = model_->rows()[size_t(rows.front().row())];
    (new MessagesWindow)->initType(r.code, r.description);
}

std::vector<messagetypes::MenuItem> MessageListWindow::Listbox1_ConstructContextualMenu(const QPoint& pos) const {
    if (pos.x() < 0 || pos.y() < 0) return {};
    std::optional<QString> code;
    const int row = Listbox1->rowAt(pos.y());
    if (row >= 0 && size_t(row) < model_->rows().size()) code = model_->rows()[size_t(row)].code;
    const App& a = app();
    return messagetypes::contextMenu(code, [&a](const QString& label) { return a.ShouldWeIgnoreMsgType(label); });
}

void MessageListWindow::Listbox1_ContextualMenuAction(const messagetypes::MenuItem& item) {
    if (messagetypes::apply(app().msgTypesToIgnore, item)) UpdateTheList();
}

void MessageListWindow::showContextMenu(const QPoint& pos) {
    const std::vector<messagetypes::MenuItem> items = Listbox1_ConstructContextualMenu(pos);
    if (items.empty()) return;
    QMenu menu(this);
    for (size_t i = 0; i < items.size(); ++i) menu.addAction(items[i].text)->setData(int(i));
    QAction* chosen = menu.exec(Listbox1->viewport()->mapToGlobal(pos));
    if (chosen) Listbox1_ContextualMenuAction(items[size_t(chosen->data().toInt())]);
}

bool MessageListWindow::_FileClose_Action() {
    close();
    return true;
}

bool MessageListWindow::_EditCopyDecodeText_Action() {
    QApplication::clipboard()->setText(messagetypes::copyText(MessageTypesModel::headings(), model_->rows()));
    return true;
}

bool MessageListWindow::_EditClearSummaries_Action() {
    app().ClearTheSummaries();
    return true;
}
