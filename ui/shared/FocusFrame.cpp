#include "ui/shared/FocusFrame.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPen>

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
        case QEvent::Paint:  // the current cell changes with a repaint of its rows
            follow();
            break;
        default:
            break;
        }
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // An outline in the highlight colour, as the style draws round a focused field.
        QPainter painter(this);
        QPen pen(view_->palette().color(QPalette::Highlight));
        pen.setWidth(2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    void follow() {
        const QRect inside = parentWidget()->rect();  // the list's viewport
        if (geometry() != inside) setGeometry(inside);
        const bool shown = view_->hasFocus() && !view_->currentIndex().isValid();
        if (shown != isVisible()) setVisible(shown);
    }

    QAbstractItemView* view_;
};

FocusFrame* frameOf(const QAbstractItemView* view) {
    return view->viewport()->findChild<FocusFrame*>(QStringLiteral("focusFrame"), Qt::FindDirectChildrenOnly);
}
}  // namespace

void showFocusWithoutCurrentCell(QAbstractItemView* view) {
    if (view && !frameOf(view)) new FocusFrame(view);
}

bool showsFocusFrame(const QAbstractItemView* view) {
    const FocusFrame* frame = view ? frameOf(view) : nullptr;
    return frame && frame->isVisible();
}
