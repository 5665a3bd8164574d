#include "graphs/GTQPainterGraphics.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "graphs/GTGeneralPurpose.h"

namespace {

QColor withOpacity(QColor c, double percent) {
    c.setAlphaF(float(std::clamp(percent, 0.0, 100.0) / 100.0 * c.alphaF()));
    return c;
}

// A rectangle given by a corner and a signed size, as Qt wants it.
QRectF normalRect(double x, double y, double w, double h) { return QRectF(x, y, w, h).normalized(); }

// The scratch surface: a 1 x 1 image with its own painter.
class ScratchGraphics : public GTGraphics {
public:
    ScratchGraphics() : image_(1, 1, QImage::Format_ARGB32_Premultiplied), painter_(&image_), g_(painter_, 1, 1) {}
    QColor foreColor() const override { return g_.foreColor(); }
    void setForeColor(const QColor& c) override { g_.setForeColor(c); }
    double penWidth() const override { return g_.penWidth(); }
    double penHeight() const override { return g_.penHeight(); }
    void setPenWidth(double w) override { g_.setPenWidth(w); }
    void setPenHeight(double h) override { g_.setPenHeight(h); }
    void setTextFont(const QString& name) override { g_.setTextFont(name); }
    void setTextSize(float size) override { g_.setTextSize(size); }
    double textAscent() const override { return g_.textAscent(); }
    double textHeight() const override { return g_.textHeight(); }
    double stringWidth(const QString& t) const override { return g_.stringWidth(t); }
    double width() const override { return 1; }
    double height() const override { return 1; }
    void drawLine(double, double, double, double) override {}
    void fillRect(double, double, double, double) override {}
    void drawRect(double, double, double, double) override {}
    void drawString(const QString&, double, double) override {}
    void drawPicture(const GTPicture&, double, double) override {}
    void drawShape(const GTShape&, double, double) override {}

private:
    QImage image_;
    QPainter painter_;
    GTQPainterGraphics g_;
};

GTScratchFactory& scratchFactory() {
    static GTScratchFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<GTGraphics> GTNewScratchGraphics() {
    if (const auto& f = scratchFactory()) return f();
    return std::make_unique<ScratchGraphics>();
}

void GTSetScratchFactory(GTScratchFactory factory) { scratchFactory() = std::move(factory); }

GTQPainterGraphics::GTQPainterGraphics(QPainter& painter, double width, double height)
    : p_(painter), width_(width), height_(height), font_(fontFor(fontName_, fontSize_)) {}

QFont GTQPainterGraphics::fontFor(const QString& name, double size) {
    static const QString systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont f(name.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0 ? systemFamily : name);
    // sizes are pixels of the surface (points at 72 dots per inch)
    f.setPixelSize(std::isfinite(size) ? std::max(1, int(std::lround(size))) : 1);
    return f;
}

void GTQPainterGraphics::setTextFont(const QString& name) {
    fontName_ = name;
    font_ = fontFor(fontName_, fontSize_);
    metrics_.reset();
}

void GTQPainterGraphics::setTextSize(float size) {
    fontSize_ = size;
    font_ = fontFor(fontName_, fontSize_);
    metrics_.reset();
}

const QFontMetricsF& GTQPainterGraphics::metrics() const {
    if (!metrics_) metrics_.emplace(font_);
    return *metrics_;
}

double GTQPainterGraphics::textAscent() const { return metrics().ascent(); }
double GTQPainterGraphics::textHeight() const { return metrics().height(); }
double GTQPainterGraphics::stringWidth(const QString& text) const { return metrics().horizontalAdvance(text); }

void GTQPainterGraphics::usePen(const QColor& c, double width) {
    const QPen pen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    if (p_.pen() != pen) p_.setPen(pen);
}

void GTQPainterGraphics::drawLine(double x1, double y1, double x2, double y2) {
    usePen(color_, penWidth_);
    p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void GTQPainterGraphics::fillRect(double x, double y, double w, double h) { p_.fillRect(normalRect(x, y, w, h), color_); }

void GTQPainterGraphics::drawRect(double x, double y, double w, double h) {
    usePen(color_, penWidth_);
    p_.setBrush(Qt::NoBrush);
    // the outline lies inside the w x h pixels, as the filled rectangle does
    QRectF r = normalRect(x, y, w, h);
    p_.drawRect(r.adjusted(0, 0, -std::min(1.0, r.width()), -std::min(1.0, r.height())));
}

void GTQPainterGraphics::drawString(const QString& text, double x, double y) {
    p_.setFont(font_);
    usePen(color_, 1);
    p_.drawText(QPointF(x, y), text);
}

void GTQPainterGraphics::flushSegments() {
    if (segments_.empty()) return;
    if (p_.pen() != segmentPen_) p_.setPen(segmentPen_);
    p_.drawLines(segments_.data(), int(segments_.size()));
    segments_.clear();
}

void GTQPainterGraphics::drawPicture(const GTPicture& picture, double x, double y) {
    for (const GTShape& s : picture.shapes()) paintShape(s, x, y);
    flushSegments();
}

void GTQPainterGraphics::drawShape(const GTShape& shape, double x, double y) {
    GTShape placed = shape;
    placed.x = x;
    placed.y = y;
    paintShape(placed, 0, 0);
    flushSegments();
}

void GTQPainterGraphics::paintShape(const GTShape& s, double dx, double dy) {
    if (s.kind == GTShape::Segment) {
        const QPen pen(withOpacity(s.borderColor, s.borderOpacity), s.borderWidth, Qt::SolidLine, Qt::RoundCap);
        if (pen != segmentPen_) {
            flushSegments();
            segmentPen_ = pen;
        }
        segments_.emplace_back(s.x + dx, s.y + dy, s.x2 + dx, s.y2 + dy);
        return;
    }
    flushSegments();
    const QPen border = s.borderOpacity > 0 ? QPen(withOpacity(s.borderColor, s.borderOpacity), s.borderWidth) : QPen(Qt::NoPen);
    const QBrush fill = s.fillOpacity > 0 ? QBrush(withOpacity(s.fillColor, s.fillOpacity)) : QBrush(Qt::NoBrush);
    switch (s.kind) {
    case GTShape::Oval:
    case GTShape::Rectangle: {
        p_.setPen(border);
        p_.setBrush(fill);
        const QRectF r(s.x + dx - s.width / 2, s.y + dy - s.height / 2, s.width, s.height);
        if (s.kind == GTShape::Oval) p_.drawEllipse(r);
        else p_.drawRect(r);
        break;
    }
    case GTShape::Figure: {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const QLineF& l : s.lines) {
            const QPointF a = l.p1() + QPointF(dx, dy), b = l.p2() + QPointF(dx, dy);
            if (path.elementCount() == 0 || path.currentPosition() != a) path.moveTo(a);
            path.lineTo(b);
        }
        p_.setPen(border);
        p_.setBrush(fill);
        p_.drawPath(path);
        break;
    }
    case GTShape::Text: {
        const QFont f = fontFor(s.font, s.textSize);
        p_.save();
        p_.translate(s.x + dx, s.y + dy);
        if (std::isfinite(s.rotation)) p_.rotate(s.rotation * 180.0 / std::numbers::pi);
        p_.setFont(f);
        p_.setPen(withOpacity(s.fillColor, s.fillOpacity));
        p_.drawText(QPointF(-QFontMetricsF(f).horizontalAdvance(s.text) / 2, 0), s.text);
        p_.restore();
        break;
    }
    case GTShape::Sector: {
        if (!std::isfinite(s.startAngle) || !std::isfinite(s.arcAngle)) break;
        p_.setPen(border);
        p_.setBrush(fill);
        const QRectF r(s.x + dx - s.width / 2, s.y + dy - s.height / 2, s.width, s.height);
        // Qt counts sixteenths of a degree anticlockwise; the graphs count radians clockwise
        const auto sixteenths = [](double radians) {
            const double turns = std::clamp(radians, -4 * std::numbers::pi, 4 * std::numbers::pi);
            return int(std::lround(-turns * 180.0 / std::numbers::pi * 16.0));
        };
        p_.drawPie(r, sixteenths(s.startAngle), sixteenths(s.arcAngle));
        break;
    }
    case GTShape::Segment:
        break;
    }
}
