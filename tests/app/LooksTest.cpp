// What a listener sees of every list: a selected row whose text reads on its
// fill, in the colours the list's own palette gives (the desktop's, or the
// preferences' selection colour in the traffic lists).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>

#include "tests/app/EveryWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/lists/StoreFeed.h"
#include "tests/support/Contrast.h"

namespace {

class LooksTest : public ProgramTest {};

// A row for a list that has none, as the window would list one.
void giveARow(QAbstractItemView* view) {
    if (auto* list = qobject_cast<QListWidget*>(view)) {
        list->addItem(QStringLiteral("N12345  a row"));
    } else if (auto* table = qobject_cast<QTableWidget*>(view)) {
        table->insertRow(0);
        for (int c = 0; c < table->columnCount(); ++c) table->setItem(0, c, new QTableWidgetItem(QStringLiteral("N12345")));
    }
}

TEST_F(LooksTest, EveryListsSelectedRowReadsOnItsFill) {
    feedStore(app_.stats.store, QStringLiteral("N12345"));
    app_.registry.show(AppWindow::Main);
    openEveryWindow(app_, QStringLiteral("N12345"));
    QApplication::processEvents();
    int lists = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->model() || qobject_cast<QHeaderView*>(view)) continue;
            SCOPED_TRACE(window->windowTitle().toStdString() + " " + view->metaObject()->className());
            if (view->model()->rowCount() == 0) giveARow(view);
            if (view->model()->rowCount() == 0) continue;  // the planes of a model the store does not hold
            ++lists;
            const QModelIndex first = view->model()->index(0, 0);
            view->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            const QImage shot = view->viewport()->grab().toImage();
            const QPalette::ColorGroup group = view->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
            const QColor fill = view->palette().color(group, QPalette::Highlight);
            const QColor text = view->palette().color(group, QPalette::HighlightedText);
            EXPECT_GE(contrast::ratio(fill, text), 4.5) << fill.name().toStdString() << " " << text.name().toStdString();
            // Drawn in those colours: the row filled with the one, its text in the other.
            const QRect row(0, view->visualRect(first).top(), view->viewport()->width(), view->visualRect(first).height());
            EXPECT_GT(contrast::pixelsOf(shot, row, fill), row.width() * row.height() / 2);
            EXPECT_GT(contrast::pixelsOf(shot, row, text), 5);
        }
    }
    EXPECT_GE(lists, 9);  // the five traffic lists, the queue, passband, Set Frequencies and words
}

}  // namespace
