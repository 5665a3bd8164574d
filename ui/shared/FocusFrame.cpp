#include "ui/shared/FocusFrame.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace {

// A child of the list's viewport, on top of the cells, that the pointer passes through.
class FocusFrame final : public QWidget {
public:
    explicit FocusFrame(QAbstractItemView* view) : QWidget(view->viewport()), view_(view) {
        setObjectName(QStringLiteral("focusFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        follow();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusOut:
            // Also sent while the list is being destroyed, when it is a list no more:
            // nothing of it is asked then.
            if (isVisible()) hide();
            break;
        case QEvent::FocusIn:
        case QEvent::Resize:
            follow();
            break;
        case QEvent::Paint:
            // The current cell changes, and the rows scroll, with a repaint of the
            // list; the frame moves after it, as a move in the middle of the
            // list's painting would not be drawn.
            if (!followPending_) {
                followPending_ = true;
                QMetaObject::invokeMethod(this, [this] {
                    followPending_ = false;
                    follow();
                }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // In the highlight colour, as the style draws round a focused field; round
        // a selected row, which is filled with that colour, in the text colour, so
        // that it stands out from the fill and from the rows beside it.
        QPainter painter(this);
        const QModelIndex current = view_->currentIndex();
        const bool onSelected = current.isValid() && view_->selectionModel() &&
                                view_->selectionModel()->isSelected(current);
        // Two pixels wide at 96 dpi, wider with a larger desktop.
        const int width = std::max(2, qRound(2 * logicalDpiY() / 96.0));
        QPen pen(view_->palette().color(onSelected ? QPalette::Text : QPalette::Highlight));
        pen.setWidth(width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double in = width / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(in, in, -in, -in));
    }

private:
    // The current row across the columns the list shows, or the current cell.
    QRect currentRect(const QModelIndex& current) const {
        QRect r = view_->visualRect(current);
        if (view_->selectionBehavior() != QAbstractItemView::SelectRows || !current.model()) return r;
        for (int c = 0; c < current.model()->columnCount(current.parent()); ++c)
            r = r.united(view_->visualRect(current.siblingAtColumn(c)));
        return r;
    }

    void follow() {
        const QRect inside = parentWidget()->rect();  // the list's viewport
        QRect area;
        if (view_->hasFocus()) {
            const QModelIndex current = view_->currentIndex();
            area = current.isValid() ? currentRect(current).intersected(inside) : inside;
        }
        const bool shown = !area.isEmpty();
        if (shown && geometry() != area) {
            setGeometry(area);
            update();
        }
        if (shown != isVisible()) setVisible(shown);
    }

    QAbstractItemView* view_;
    bool followPending_ = false;
};

// Showing a window forgets any keyboard focus change before it: the mark is set
// again as the window is shown.
class FocusShownOnShow final : public QObject {
public:
    explicit FocusShownOnShow(QWidget* window) : QObject(window) { setObjectName(QStringLiteral("focusShownOnShow")); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
};

FocusFrame* frameOf(const QAbstractItemView* view) {
    return view->viewport()->findChild<FocusFrame*>(QStringLiteral("focusFrame"), Qt::FindDirectChildrenOnly);
}
}  // namespace

void showFocusWithoutCurrentCell(QAbstractItemView* view) {
    if (view && !frameOf(view)) new FocusFrame(view);
}

bool showsFocusFrame(const QAbstractItemView* view) { return focusFrameRect(view).has_value(); }

std::optional<QRect> focusFrameRect(const QAbstractItemView* view) {
    const FocusFrame* frame = view ? frameOf(view) : nullptr;
    if (!frame || !frame->isVisible()) return std::nullopt;
    return frame->geometry();
}

void drawFocusFromTheStart(QWidget* window) {
    if (!window) return;
    window = window->window();
    if (window->findChild<QObject*>(QStringLiteral("focusShownOnShow"), Qt::FindDirectChildrenOnly)) return;
    window->installEventFilter(new FocusShownOnShow(window));
    window->setAttribute(Qt::WA_KeyboardFocusChange);
}
