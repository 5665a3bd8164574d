#pragma once
// The graph drawing surface on a QPainter (an off-screen image or a widget).
#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QRect>
#include <vector>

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

    // Pure white drawn as this colour instead: a surface on which white lets the
    // background through, painted on that background. Invalid (the default): off.
    void setWhiteShowsAs(const QColor& background) { whiteShowsAs_ = background; }

    // The Qt font for a font name and a size in pixels ("System" is the desktop's font).
    static QFont fontFor(const QString& name, double size);

    // How many times their size every text of the graphs is drawn and measured,
    // on this surface and the scratch one alike: a desktop set to a larger font
    // gets the graphs' texts larger by as much. 1 at first.
    static void setTextScale(double scale);
    static double textScale();

private:
    const QFontMetricsF& metrics() const;
    QColor shown(const QColor& c) const;
    void usePen(const QColor& c, double width);
    void flushBatch();
    bool batchShape(const GTShape& s, double dx, double dy);
    void paintShape(const GTShape& s, double dx, double dy);

    QPainter& p_;
    double width_, height_;
    QColor color_ = Qt::black;
    QColor whiteShowsAs_;
    double penWidth_ = 1, penHeight_ = 1;
    QString fontName_ = QStringLiteral("System");
    double fontSize_ = 12;
    // Consecutive segments and symbols of one opaque colour: their order does not
    // change a pixel, so they are drawn together, the segments in one call.
    struct Batch {
        QColor color;
        double segmentWidth = 0, symbolWidth = 0;  // 0: one pixel
        bool symbolFilled = false;
        std::vector<QPointF> points;    // the segments' ends, joined segments sharing one
        std::vector<size_t> runStarts;  // where each run of joined segments starts in points
        std::vector<QRectF> rects, ovals;
        // room for the drawing
        std::vector<QLineF> lines, spans;
        std::vector<QRect> columns, wholeRects;
        bool empty() const { return points.empty() && rects.empty() && ovals.empty(); }
    } batch_;
};
