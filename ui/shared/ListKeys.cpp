/*
 * Gives a list view row choice by Home, End and a first arrow or page key: chooseRowsByKeys
 * installs one RowKeys filter per view, and on each key press the filter asks chooseRowByKey,
 * which gets the row from lists::rowForKey and makes it current.
 */
#include "ui/shared/ListKeys.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>

#include "ui/shared/ListLogic.h"

namespace {

class RowKeys final : public QObject {
public:
    // A child of the view, so it is destroyed with it; the name lets chooseRowsByKeys find it.
    explicit RowKeys(QAbstractItemView* view) : QObject(view), view_(view) {
        setObjectName(QStringLiteral("rowKeys"));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::KeyPress)
            return chooseRowByKey(view_, static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    QAbstractItemView* view_;
};

}  // namespace

bool chooseRowByKey(QAbstractItemView* view, const QKeyEvent* event) {
    QAbstractItemModel* model = view ? view->model() : nullptr;
    QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (!model || !selection) return false;
    const QModelIndex current = view->currentIndex();
    // -1 when nothing is selected, so an arrow then picks row 0.
    const int chosen = selection->hasSelection() && current.isValid() ? current.row() : -1;
    const int row = lists::rowForKey(event->key(), event->modifiers(), chosen, model->rowCount(view->rootIndex()));
    if (row < 0) return false;
    const QModelIndex index = model->index(row, current.isValid() ? current.column() : 0, view->rootIndex());
    QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
    if (view->selectionBehavior() == QAbstractItemView::SelectRows) how |= QItemSelectionModel::Rows;
    // Without selection, only the current row moves.
    if (view->selectionMode() == QAbstractItemView::NoSelection) how = QItemSelectionModel::NoUpdate;
    selection->setCurrentIndex(index, how);
    view->scrollTo(index);
    return true;
}

void chooseRowsByKeys(QAbstractItemView* view) {
    if (!view || view->findChild<QObject*>(QStringLiteral("rowKeys"), Qt::FindDirectChildrenOnly)) return;
    view->installEventFilter(new RowKeys(view));
}
