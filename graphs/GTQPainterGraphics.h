#pragma once
// The graph drawing surface on a QPainter (an off-screen image or a widget).
#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <optional>

#include "graphs/GTGraphics.h"

class QPainter;

class GTQPainterGraphics : public GTGraphics {
public:
    // The painter must be active; width and height are the surface's size.
    GTQPainterGraphics(QPainter& painter, double width, double height);

    QColor foreColor() const override { return color_; }
    void setForeColor(const QColor& c) override { color_ = c; }
    double penWidth() const override { return penWidth_; }
    double penHeight() const override { return penHeight_; }
    void setPenWidth(double w) override { penWidth_ = w; }
    void setPenHeight(double h) override { penHeight_ = h; }
    void setTextFont(const QString& name) override;
    void setTextSize(float size) override;
    double textAscent() const override;
    double textHeight() const override;
    double stringWidth(const QString& text) const override;
    double width() const override { return width_; }
    double height() const override { return height_; }
    void drawLine(double x1, double y1, double x2, double y2) override;
    void fillRect(double x, double y, double w, double h) override;
    void drawRect(double x, double y, double w, double h) override;
    void drawString(const QString& text, double x, double y) override;
    void drawPicture(const GTPicture& picture, double x, double y) override;
    void drawShape(const GTShape& shape, double x, double y) override;

    // The Qt font for a font name and a size in pixels ("System" is the desktop's font).
    static QFont fontFor(const QString& name, double size);

private:
    const QFontMetricsF& metrics() const;
    void usePen(const QColor& c, double width);
    void flushSegments();
    void paintShape(const GTShape& s, double dx, double dy);

    QPainter& p_;
    double width_, height_;
    QColor color_ = Qt::black;
    double penWidth_ = 1, penHeight_ = 1;
    QString fontName_ = QStringLiteral("System");
    double fontSize_ = 12;
    mutable std::optional<QFontMetricsF> metrics_;
    QFont font_;
    // consecutive segments of one pen are drawn in one call
    std::vector<QLineF> segments_;
    QPen segmentPen_;
};
