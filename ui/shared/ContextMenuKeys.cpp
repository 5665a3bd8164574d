#include "ui/shared/ContextMenuKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <utility>

namespace {

bool isMenuKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Menu && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isShiftF10(const QKeyEvent* key) {
    return key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

QPoint inside(const QRect& area, QPoint p) {
    if (area.isEmpty()) return p;
    return QPoint(std::clamp(p.x(), area.left(), area.right()), std::clamp(p.y(), area.top(), area.bottom()));
}

}  // namespace

ContextMenuKeys::ContextMenuKeys() {
    if (qApp) qApp->installEventFilter(this);
}

ContextMenuKeys::~ContextMenuKeys() {
    if (qApp) qApp->removeEventFilter(this);
}

ContextMenuKeys::Request ContextMenuKeys::requestFor(QWidget* control) {
    Request r{control, control ? control->rect().center() : QPoint()};
    if (!control) return r;
    if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
        // The current row's cell; with none, the room below the rows, so that
        // the menu is the one a click on no row gives.
        r.target = view->viewport();
        const QRect area = r.target->rect();
        const QModelIndex current = view->currentIndex();
        if (current.isValid()) {
            view->scrollTo(current);
            r.pos = inside(area, view->visualRect(current).center());
            return r;
        }
        const QAbstractItemModel* model = view->model();
        const int rows = model ? model->rowCount(view->rootIndex()) : 0;
        const int below = rows > 0 ? view->visualRect(model->index(rows - 1, 0, view->rootIndex())).bottom() + 1 : 0;
        r.pos = QPoint(area.left() + 1, std::max(area.top() + 1, below));
        if (!area.contains(r.pos)) r.pos = QPoint(-1, -1);  // every place holds a row: no menu of a row not chosen
        return r;
    }
    if (auto* text = qobject_cast<QTextEdit*>(control)) {
        r.target = text->viewport();
        r.pos = inside(r.target->rect(), text->cursorRect().center());
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        r.target = plain->viewport();
        r.pos = inside(r.target->rect(), plain->cursorRect().center());
    } else if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
        r.target = area->viewport();
        r.pos = r.target->rect().center();
    } else if (qobject_cast<QLineEdit*>(control)) {
        r.pos = inside(control->rect(), control->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
    }
    return r;
}

void ContextMenuKeys::open(QWidget* control) {
    const Request r = requestFor(control);
    if (!r.target) return;
    QContextMenuEvent request(QContextMenuEvent::Keyboard, r.pos, r.target->mapToGlobal(r.pos), Qt::NoModifier);
    ++sending_;
    QCoreApplication::sendEvent(r.target, &request);
    --sending_;
}

bool ContextMenuKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        if (sending_ > 0 || request->reason() != QContextMenuEvent::Keyboard || !watched->isWidgetType()) return false;
        // Some platforms make a request of their own of the Menu key, before
        // its press arrives: it is answered here, as the keys are, and the press
        // that follows is then let go.
        platformOpened_ = true;
        open(static_cast<QWidget*>(watched));
        return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool paired = std::exchange(platformOpened_, false) && isMenuKey(key);
    if (!isMenuKey(key) && !isShiftF10(key)) return false;
    if (paired) return true;
    if (!watched->isWidgetType()) return false;
    auto* control = static_cast<QWidget*>(watched);
    // A menu or a list that pops up keeps its keys.
    if (control->window()->windowType() == Qt::Popup) return false;
    open(control);
    return true;
}
