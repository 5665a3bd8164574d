#pragma once
// What a user sees of the texts of a window's labels, check boxes and buttons:
// each text must lie whole inside its own control (where the control draws it)
// and inside the control's container, and no other shown control of the window
// may cover any part of it.
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <optional>

#include "ui/shared/WrappingLabel.h"

namespace textrects {

struct Text {
    QRect text;  // where the text is drawn, in the control's coordinates
    QRect room;  // where the control can draw it whole
};

inline QSize textSize(const QWidget* w, const QString& text) {
    const QFontMetrics metrics(w->font());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// The drawn text of a check box or push button: its text within the style's room
// for the contents; none for an empty text.
inline std::optional<Text> buttonText(const QAbstractButton* button, QStyle::SubElement contents,
                                      Qt::Alignment alignment) {
    if (button->text().isEmpty()) return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room = button->style()->subElementRect(contents, &option, button);
    return Text{QStyle::alignedRect(button->layoutDirection(), alignment, textSize(button, button->text()), room), room};
}

// The drawn text of a label, check box or push button; none for other controls
// and for an empty text.
inline std::optional<Text> drawnText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty()) return std::nullopt;
        const int m = label->margin();
        const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
        if (label->property("breaksLongWords").toBool())  // broken within a word too long for a line
            return Text{WrappingLabel::textRect(w->font(), room, label->text()), room};
        if (label->wordWrap())  // its lines, broken between words at the room's width
            return Text{QFontMetrics(w->font()).boundingRect(room, int(label->alignment()) | Qt::TextWordWrap,
                                                             label->text()),
                        room};
        return Text{QStyle::alignedRect(label->layoutDirection(), label->alignment(), textSize(w, label->text()), room),
                    room};
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(w))
        return buttonText(box, QStyle::SE_CheckBoxContents, Qt::AlignLeft | Qt::AlignVCenter);
    if (const auto* button = qobject_cast<const QPushButton*>(w))
        return buttonText(button, QStyle::SE_PushButtonContents, Qt::AlignCenter);
    return std::nullopt;
}

inline QString describe(const QWidget* w) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
    return QString::fromLatin1(w->metaObject()->className()) + (text.isEmpty() ? QString() : " \"" + text + "\"");
}

inline QRect inWindow(const QWidget* w, const QWidget* window, const QRect& r) {
    return r.translated(w->mapTo(window, QPoint(0, 0)));
}

// Every fault of the window's shown texts, one line each; none when all is well.
inline QStringList faults(const QWidget* window) {
    QStringList out;
    QList<const QWidget*> shown;
    for (const QWidget* w : window->findChildren<const QWidget*>())
        if (w->isVisibleTo(window) && !w->isWindow()) shown << w;
    for (const QWidget* w : shown) {
        const std::optional<Text> t = drawnText(w);
        if (!t) continue;
        if (!t->room.contains(t->text)) out << describe(w) + " does not hold its text";
        const QRect parentRect = w->parentWidget()->rect();
        if (!parentRect.contains(t->text.translated(w->pos())))
            out << describe(w) + " runs out of " + describe(w->parentWidget());
        const QRect text = inWindow(w, window, t->text);
        for (const QWidget* other : shown) {
            if (other == w || other->isAncestorOf(w) || w->isAncestorOf(other)) continue;
            if (inWindow(other, window, other->rect()).intersects(text))
                out << describe(other) + " covers the text of " + describe(w);
        }
    }
    return out;
}

}  // namespace textrects
