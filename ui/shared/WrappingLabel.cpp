#include "ui/shared/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// Lays `text` out in lines no wider than `width`; returns the height of them all.
double layOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// The lines' top in `room`: centred in its height, as a label's one line is.
double topIn(const QRect& room, double height) { return room.top() + std::max(0.0, (room.height() - height) / 2); }

}  // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // What test code and tools measure: this label's lines break as textRect says.
    setProperty("breaksLongWords", true);
}

QRect WrappingLabel::textRect(const QFont& font, const QRect& room, const QString& text) {
    QTextLayout layout(text, font);
    const double height = layOut(layout, room.width());
    double width = 0;
    for (int i = 0; i < layout.lineCount(); ++i) width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return QRect(room.left(), int(std::floor(topIn(room, height))), int(std::ceil(width)), int(std::ceil(height)));
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int m = margin();
    const QRect room = contentsRect().adjusted(m, m, -m, -m);
    QTextLayout layout(text(), font());
    const double height = layOut(layout, room.width());
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(room.left(), topIn(room, height)));
}
