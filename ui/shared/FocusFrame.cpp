#include "ui/shared/FocusFrame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QProxyStyle>
#include <QStyleOption>
#include <algorithm>

#include "ui/shared/SelectionColours.h"

int focusFrameWidth(const QWidget* widget) {
    const int dpi = widget ? widget->logicalDpiY() : 96;
    return std::max(2, qRound(2 * dpi / 96.0));
}

QColor focusFrameColour(std::initializer_list<QColor> preferred, std::initializer_list<QColor> beside) {
    auto worst = [&beside](const QColor& c) {
        double least = 21;
        for (const QColor& b : beside) least = std::min(least, selection::contrast(c, b));
        return least;
    };
    for (const QColor& c : preferred)
        if (worst(c) >= kFocusLeastContrast) return c;
    const QColor black(0, 0, 0), white(255, 255, 255);
    return worst(black) >= worst(white) ? black : white;
}

void paintFocusFrame(QPainter& painter, const QRect& area, const QColor& colour, int width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour);
    pen.setWidth(width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double in = width / 2.0;
    painter.drawRect(QRectF(area).adjusted(in, in, -in, -in));
    painter.restore();
}

void paintFocusFrameWhileFocused(const QWidget* widget, QPainter& painter, const QRect& area,
                                 const QColor& background) {
    if (!widget || !widget->hasFocus()) return;
    const QPalette& pal = widget->palette();
    const QColor colour = focusFrameColour({pal.color(QPalette::Highlight), pal.color(QPalette::Text)},
                                           {background, pal.color(QPalette::Window)});
    paintFocusFrame(painter, area, colour, focusFrameWidth(widget));
}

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
        // Hidden until the list has the focus: a child not hidden on purpose
        // would show with its list.
        hide();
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
        const QPalette& pal = view_->palette();
        const QColor highlight = pal.color(QPalette::Highlight), text = pal.color(QPalette::Text);
        const QColor base = pal.color(QPalette::Base);
        const QColor colour = onSelected ? focusFrameColour({text, highlight}, {highlight, base})
                                         : focusFrameColour({highlight, text}, {base, pal.color(QPalette::Window)});
        paintFocusFrame(painter, rect(), colour, focusFrameWidth(this));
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
        if (shown == isHidden()) setVisible(shown);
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

FocusFrame* frameOf(const QAbstractItemView* view);

// The focus rectangle the desktop style draws round a tab, a check box or a
// button's text, as a clear frame: the style's own is a faint tint in some
// styles. A list that has the frame above draws no mark of the style's on its
// current row: that tint lies over the row's text and takes from its contrast
// (white on the selection reads at 4.2:1 under it). Other lists keep theirs.
class ClearFocusRectStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) {
            if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
                if (frameOf(view)) return;
                return QProxyStyle::drawPrimitive(element, option, painter, widget);
            }
        }
        if (element != PE_FrameFocusRect || !option) return QProxyStyle::drawPrimitive(element, option, painter, widget);
        // As the styles do: only once a key has moved the focus in the window.
        if (!(option->state & State_KeyboardFocusChange)) return;
        const QPalette& pal = option->palette;
        QColor under = pal.color(QPalette::Window);
        if (const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
            focus && focus->backgroundColor.isValid())
            under = focus->backgroundColor;
        const QColor colour = focusFrameColour({pal.color(QPalette::Highlight), pal.color(QPalette::WindowText)},
                                               {under, pal.color(QPalette::Window), pal.color(QPalette::Button)});
        paintFocusFrame(*painter, option->rect, colour, focusFrameWidth(widget));
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The style marks a tab's focus without passing through this proxy: the
        // tab is drawn unmarked, and the frame put where the style puts its mark.
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (element != CE_TabBarTabLabel || !tab || !(tab->state & State_HasFocus))
            return QProxyStyle::drawControl(element, option, painter, widget);
        QStyleOptionTab unmarked(*tab);
        unmarked.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &unmarked, painter, widget);
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*tab);
        const int in = 1 + pixelMetric(PM_DefaultFrameWidth, option, widget);
        focus.rect = tab->rect.adjusted(in, in, -in, -in);
        drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
};

void useClearFocusRects() {
    if (!qApp || dynamic_cast<ClearFocusRectStyle*>(QApplication::style())) return;
    QApplication::setStyle(new ClearFocusRectStyle(QApplication::style()->name()));
}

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
    useClearFocusRects();
    window = window->window();
    if (window->findChild<QObject*>(QStringLiteral("focusShownOnShow"), Qt::FindDirectChildrenOnly)) return;
    window->installEventFilter(new FocusShownOnShow(window));
    window->setAttribute(Qt::WA_KeyboardFocusChange);
}
