/*
 * Builds the MessageTypes list window on the shared ListWindow frame and keeps at most one of it
 * through a file-wide SingleWindow. instance() creates, opens and shows it. gather() supplies the
 * frame its rows and title: messages counted per label from the store, described under the current
 * ignore list and put in the order each label was first heard. The context menu reads the clicked
 * row's key, edits the ignore list in the app's preferences, then refreshes the list.
 */
#include "ui/views/MessageListWindow.h"

#include <QMenu>

#include "core/App.h"
#include "ui/shared/SingleWindow.h"
#include "ui/placement/WindowPlacement.h"
#include "ui/views/MessagesWindow.h"
#include "ui/views/ViewWindow.h"

namespace {

// Holds the one window; the destructor releases it, so a window being destroyed is no longer
// returned by instance() or existing().
SingleWindow<MessageListWindow> gWindow;

ListWindow::Design messageTypesDesign() {
    ListWindow::Design d;
    d.title = QStringLiteral("MessageTypes");
    d.size = QSize(600, 400);
    d.headings = {QStringLiteral("Count"), QStringLiteral("Code"), QStringLiteral("Description")};
    d.columnWidths = QStringLiteral("70,70,*");
    d.numeric = messagetypes::kNumericColumns;
    d.slot = appwindows::slot(AppWindow::MessageList);
    return d;
}

messagetypes::IgnoredTest ignoredNow() {
    // The lambda asks the app on each call, so the test follows the ignore list as it stands when
    // rows or menus are built, not when the window opened.
    return [](const QString& label) { return app().ShouldWeIgnoreMsgType(label); };
}

}  // namespace

MessageListWindow& MessageListWindow::instance() {
    // make() constructs the window, which SingleWindow records before the open step, so Event_Open
    // and show already run with existing() returning it.
    return gWindow.get([] { return new MessageListWindow(); }, [](MessageListWindow& w) {
        w.Event_Open();
        w.show();
    });
}

MessageListWindow* MessageListWindow::existing() { return gWindow.existing(); }

MessageListWindow::MessageListWindow() : ListWindow(messageTypesDesign()) {
    // close, minimise and maximise buttons, no full screen
    views::setUpDocumentWindow(this, messageTypesDesign().title);
    Listbox1->setDragEnabled(false);
    Listbox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Listbox1, &QWidget::customContextMenuRequested, this, &MessageListWindow::showContextMenu);
}

MessageListWindow::~MessageListWindow() {
    // Released at the start of destruction, before QPointer would clear itself in QObject's
    // destructor, so nothing finds a half-destroyed window.
    gWindow.release(this);
}

void MessageListWindow::Event_Open() {
    Listbox1->applyPreferencesFont();
    // The label table is loaded before the frame's opening, so gather(), which describes rows from
    // labelsDictionary, has it whenever the frame asks for rows.
    SetMessageLabels();
    ListWindow::Event_Open();
}

ListWindow::Content MessageListWindow::gather() {
    messagetypes::Listing listing = messagetypes::buildListing(app().stats.store, labelsDictionary, ignoredNow());
    // Reorders the counted rows into first-heard order, new labels placed after the known ones.
    heardOrder_.arrange(listing.rows);
    return Content{messagetypes::listRows(listing.rows), messagetypes::title(listing)};
}

std::optional<QString> MessageListWindow::selectedCode() const {
    const int row = selectedRow();
    // selectedRow() is negative when nothing is selected; both that and a row past the model's end
    // give no code.
    if (row < 0 || row >= ListWindow::model().rows().rowCount()) return std::nullopt;
    return ListWindow::model().rows().key(row);
}

void MessageListWindow::sortBy(int column) {
    const ListTableModel& m = ListWindow::model();
    // Only the current sort column while ascending turns to descending; any other column starts
    // ascending. E.g. clicking column 0 three times gives ascending, descending, ascending.
    const bool descending = column == m.sortColumn() && !m.sortDescending();
    Listbox1->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void MessageListWindow::openRow(const QString& key) {
    // the description as shown, the ignore mark included
    const int row = selectedRow();
    (new MessagesWindow)->initType(key, ListWindow::model().rows().cell(row, messagetypes::DescriptionColumn));
}

std::vector<messagetypes::MenuItem> MessageListWindow::Listbox1_ConstructContextualMenu(const QPoint& pos) const {
    // A point left of or above the viewport gives no menu at all; a point below the last row still
    // gives the menu, with only the clear-all item.
    if (pos.x() < 0 || pos.y() < 0) return {};
    std::optional<QString> code;
    const int row = Listbox1->rowAt(pos.y());
    if (row >= 0 && row < ListWindow::model().rows().rowCount()) code = ListWindow::model().rows().key(row);
    return messagetypes::contextMenu(code, ignoredNow());
}

void MessageListWindow::Listbox1_ContextualMenuAction(const messagetypes::MenuItem& item) {
    // apply reports whether the list changed; ignoring a label already listed changes nothing and
    // skips the refresh.
    if (messagetypes::apply(app().prefs.msgTypesToIgnore, item)) UpdateTheList();
}

void MessageListWindow::showContextMenu(const QPoint& pos) {
    const std::vector<messagetypes::MenuItem> items = Listbox1_ConstructContextualMenu(pos);
    if (items.empty()) return;
    QMenu menu(this);
    // Each action carries its index into items, so the chosen one maps back to its MenuItem; a
    // dismissed menu returns null and does nothing.
    for (size_t i = 0; i < items.size(); ++i) menu.addAction(items[i].text)->setData(int(i));
    QAction* chosen = menu.exec(Listbox1->viewport()->mapToGlobal(pos));
    if (chosen) Listbox1_ContextualMenuAction(items[size_t(chosen->data().toInt())]);
}
