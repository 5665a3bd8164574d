#include "ui/views/MessageListWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include "core/App.h"
#include "core/MenuBarHost.h"
#include "ui/main/MainMenuBar.h"
#include "ui/placement/WindowPlacement.h"
#include "ui/views/MessagesWindow.h"
#include "ui/views/ViewWindow.h"

namespace {

MessageListWindow* gWindow = nullptr;

// Cells in the user's colours, read at every paint: the background, the
// selected row in the selection colour, all text in the text colour.
class PrefsColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const App& a = app();
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? a.prefsSelectionColor : a.prefsBackgroundColor);
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.backgroundBrush = Qt::NoBrush;
        opt.palette.setColor(QPalette::Text, a.prefsTextColor);
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }
};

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
    if (!gWindow) {
        gWindow = new MessageListWindow();
        gWindow->Event_Open();
        gWindow->show();
    }
    return *gWindow;
}

MessageListWindow* MessageListWindow::existing() { return gWindow; }

MessageListWindow::MessageListWindow() {
    views::setUpDocumentWindow(this, QStringLiteral("MessageTypes"));

    model_ = new MessageTypesModel(this);
    Listbox1 = new QTableView(this);
    Listbox1->setModel(model_);
    Listbox1->setItemDelegate(new PrefsColourDelegate(Listbox1));
    Listbox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Listbox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Listbox1->setDragEnabled(false);
    Listbox1->setShowGrid(false);
    Listbox1->setWordWrap(false);
    Listbox1->verticalHeader()->hide();
    Listbox1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    if (gWindow == this) gWindow = nullptr;
}

void MessageListWindow::applyListFont() {
    const App& a = app();
    QFont f = Listbox1->font();
    if (!a.prefsTextFont.isEmpty()) f.setFamilies({a.prefsTextFont});
    if (a.prefsTextSize > 0) f.setPointSizeF(double(a.prefsTextSize));
    if (f != Listbox1->font()) Listbox1->setFont(f);
    // The space below the last row in the background colour too.
    QPalette pal = Listbox1->palette();
    pal.setColor(QPalette::Base, a.prefsBackgroundColor);
    if (pal != Listbox1->palette()) Listbox1->setPalette(pal);
}

void MessageListWindow::Event_Open() {
    applyListFont();
    SetMessageLabels();
    QHeaderView* header = Listbox1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(messagetypes::CountColumn, 70);
    header->resizeSection(messagetypes::CodeColumn, 70);
    header->setStretchLastSection(true);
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
    applyListFont();
    const std::optional<QString> keep = selectedCode();
    const int scroll = Listbox1->verticalScrollBar()->value();

    const App& a = app();
    messagetypes::Listing listing = messagetypes::buildListing(
        a.store, labelsDictionary, [&a](const QString& label) { return a.ShouldWeIgnoreMsgType(label); });
    if (sortColumn_ >= 0) messagetypes::sortRows(listing.rows, sortColumn_, ascending_);
    model_->setRows(listing.rows);

    Listbox1->verticalScrollBar()->setValue(scroll);
    if (keep) {
        for (size_t i = 0; i < model_->rows().size(); ++i) {
            if (text::equalsCI(model_->rows()[i].code, *keep)) {
                Listbox1->selectRow(int(i));
                break;
            }
        }
    }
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
