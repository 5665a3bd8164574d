#include "graphs/GTQPainterGraphics.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <map>
#include <cmath>
#include <numbers>

#include "graphs/GTGeneralPurpose.h"

namespace {

QColor withOpacity(QColor c, double percent) {
    c.setAlphaF(float(std::clamp(percent, 0.0, 100.0) / 100.0 * c.alphaF()));
    return c;
}

// A pen of one pixel or less is Qt's cosmetic pen, which the raster engine draws
// on its fast path (a wider pen goes through the stroker).
QPen penOf(const QColor& c, double width, Qt::PenCapStyle cap = Qt::SquareCap) {
    return QPen(c, width <= 1 ? 0.0 : width, Qt::SolidLine, cap, Qt::MiterJoin);
}

// A polyline with many points to a pixel column (a week of minutes across a
// window) drawn as the pixels show it. The segments between points within one
// column cover that column from the run's lowest to its highest point: one
// line for them; then the segment over to the next column's first point.
std::vector<QLineF> columnSpans(const QPolygonF& line) {
    std::vector<QLineF> out;
    out.reserve(size_t(line.size()));
    if (line.isEmpty()) return out;
    const auto column = [](const QPointF& p) { return std::floor(p.x()); };
    qsizetype runStart = 0;
    double lo = line[0].y(), hi = lo;
    for (qsizetype i = 1; i <= line.size(); ++i) {
        if (i < line.size() && column(line[i]) == column(line[runStart])) {
            lo = std::min(lo, line[i].y());
            hi = std::max(hi, line[i].y());
            continue;
        }
        const double x = line[runStart].x();
        out.emplace_back(x, lo, x, hi);
        if (i == line.size()) break;
        out.emplace_back(line[i - 1], line[i]);
        runStart = i;
        lo = hi = line[i].y();
    }
    return out;
}

// A rectangle given by a corner and a signed size, as Qt wants it.
QRectF normalRect(double x, double y, double w, double h) { return QRectF(x, y, w, h).normalized(); }

int pixelSizeOf(double size) { return std::isfinite(size) ? std::max(1, int(std::lround(std::min(size, 1e6)))) : 1; }

// Fonts and their measures by name and pixel size, made once: the graphs measure
// every label and title at every drawing. Kept for the whole run (main thread only).
struct FontEntry {
    QFont font;
    QFontMetricsF metrics;
};

const FontEntry& fontEntry(const QString& name, double size) {
    static auto* cache = new std::map<std::pair<QString, int>, std::unique_ptr<FontEntry>>;
    auto& entry = (*cache)[{name, pixelSizeOf(size)}];
    if (!entry) {
        const QFont font = GTQPainterGraphics::fontFor(name, size);
        entry = std::make_unique<FontEntry>(FontEntry{font, QFontMetricsF(font)});
    }
    return *entry;
}

// The scratch surface: measures only.
class ScratchGraphics : public GTGraphics {
public:
    QColor foreColor() const override { return color_; }
    void setForeColor(const QColor& c) override { color_ = c; }
    double penWidth() const override { return pen_; }
    double penHeight() const override { return pen_; }
    void setPenWidth(double w) override { pen_ = w; }
    void setPenHeight(double h) override { pen_ = h; }
    void setTextFont(const QString& name) override { name_ = name; }
    void setTextSize(float size) override { size_ = size; }
    double textAscent() const override { return fontEntry(name_, size_).metrics.ascent(); }
    double textHeight() const override { return fontEntry(name_, size_).metrics.height(); }
    double stringWidth(const QString& t) const override { return fontEntry(name_, size_).metrics.horizontalAdvance(t); }
    double width() const override { return 1; }
    double height() const override { return 1; }
    void drawLine(double, double, double, double) override {}
    void fillRect(double, double, double, double) override {}
    void drawRect(double, double, double, double) override {}
    void drawString(const QString&, double, double) override {}
    void drawPicture(const GTPicture&, double, double) override {}
    void drawShape(const GTShape&, double, double) override {}

private:
    QColor color_ = Qt::black;
    double pen_ = 1;
    QString name_ = QStringLiteral("System");
    double size_ = 12;
};

}  // namespace

namespace {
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
    : p_(painter), width_(width), height_(height) {}

QFont GTQPainterGraphics::fontFor(const QString& name, double size) {
    static const QString systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont f(name.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0 ? systemFamily : name);
    // sizes are pixels of the surface (points at 72 dots per inch)
    f.setPixelSize(pixelSizeOf(size));
    return f;
}

QColor GTQPainterGraphics::shown(const QColor& c) const {
    return whiteShowsAs_.isValid() && c == QColor(Qt::white) ? whiteShowsAs_ : c;
}

void GTQPainterGraphics::setTextFont(const QString& name) { fontName_ = name; }

void GTQPainterGraphics::setTextSize(float size) { fontSize_ = size; }

const QFontMetricsF& GTQPainterGraphics::metrics() const { return fontEntry(fontName_, fontSize_).metrics; }

double GTQPainterGraphics::textAscent() const { return metrics().ascent(); }
double GTQPainterGraphics::textHeight() const { return metrics().height(); }
double GTQPainterGraphics::stringWidth(const QString& text) const { return metrics().horizontalAdvance(text); }

void GTQPainterGraphics::usePen(const QColor& c, double width) {
    const QPen pen = penOf(c, width);
    if (p_.pen() != pen) p_.setPen(pen);
}

void GTQPainterGraphics::drawLine(double x1, double y1, double x2, double y2) {
    usePen(shown(color_), penWidth_);
    p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void GTQPainterGraphics::fillRect(double x, double y, double w, double h) { p_.fillRect(normalRect(x, y, w, h), shown(color_)); }

void GTQPainterGraphics::drawRect(double x, double y, double w, double h) {
    usePen(shown(color_), penWidth_);
    p_.setBrush(Qt::NoBrush);
    // the outline lies inside the w x h pixels, as the filled rectangle does
    QRectF r = normalRect(x, y, w, h);
    p_.drawRect(r.adjusted(0, 0, -std::min(1.0, r.width()), -std::min(1.0, r.height())));
}

void GTQPainterGraphics::drawString(const QString& text, double x, double y) {
    p_.setFont(fontEntry(fontName_, fontSize_).font);
    usePen(shown(color_), 1);
    p_.drawText(QPointF(x, y), text);
}

void GTQPainterGraphics::flushBatch() {
    if (batch_.empty()) return;
    if (!batch_.polylines.empty()) {
        p_.setPen(batch_.segmentPen);
        for (const QPolygonF& line : batch_.polylines) {
            if (line.size() < 64) {
                p_.drawPolyline(line);
                continue;
            }
            // the one-pixel columns as solid fills, the links between them as lines
            std::vector<QLineF> links = columnSpans(line);
            const bool cosmetic = batch_.segmentPen.widthF() == 0;
            std::erase_if(links, [&](const QLineF& l) {
                if (!cosmetic || l.x1() != l.x2()) return false;
                const double x = std::floor(l.x1()), top = std::round(l.y1()), bottom = std::round(l.y2());
                p_.fillRect(QRectF(x, top, 1, bottom - top + 1), batch_.color);
                return true;
            });
            p_.drawLines(links.data(), int(links.size()));
        }
    }
    if (!batch_.rects.empty() || !batch_.ovals.empty()) {
        p_.setPen(batch_.symbolPen);
        p_.setBrush(batch_.symbolBrush);
        if (batch_.symbolPen.widthF() == 0 && batch_.symbolBrush.style() == Qt::NoBrush) {
            // one-pixel outlines on whole pixels: Qt's quick path for integer rectangles,
            // whose outline covers the pixels from left to left + width
            std::vector<QRect> whole;
            whole.reserve(batch_.rects.size());
            for (const QRectF& r : batch_.rects)
                whole.emplace_back(int(std::floor(r.left() + 0.5)), int(std::floor(r.top() + 0.5)),
                                   std::max(1, int(std::lround(r.width()))) - 1, std::max(1, int(std::lround(r.height()))) - 1);
            if (!whole.empty()) p_.drawRects(whole.data(), int(whole.size()));
        } else if (!batch_.rects.empty()) {
            p_.drawRects(batch_.rects.data(), int(batch_.rects.size()));
        }
        for (const QRectF& r : batch_.ovals) p_.drawEllipse(r);
    }
    batch_.polylines.clear();
    batch_.rects.clear();
    batch_.ovals.clear();
}

void GTQPainterGraphics::drawPicture(const GTPicture& picture, double x, double y) {
    for (const GTShape& s : picture.shapes()) paintShape(s, x, y);
    flushBatch();
}

void GTQPainterGraphics::drawShape(const GTShape& shape, double x, double y) {
    GTShape placed = shape;
    placed.x = x;
    placed.y = y;
    paintShape(placed, 0, 0);
    flushBatch();
}

bool GTQPainterGraphics::batchShape(const GTShape& s, double dx, double dy) {
    const bool segment = s.kind == GTShape::Segment;
    if (!segment && s.kind != GTShape::Rectangle && s.kind != GTShape::Oval) return false;
    // one opaque colour for everything in the batch, filled or hollow
    if (s.borderOpacity < 100 || shown(s.borderColor).alpha() != 255) return false;
    if (!segment && s.fillOpacity > 0 && (s.fillOpacity < 100 || shown(s.fillColor) != shown(s.borderColor))) return false;
    if (!batch_.empty() && shown(s.borderColor) != batch_.color) flushBatch();
    batch_.color = shown(s.borderColor);
    if (segment) {
        const QPen pen = penOf(shown(s.borderColor), s.borderWidth, Qt::RoundCap);
        if (!batch_.polylines.empty() && pen != batch_.segmentPen) flushBatch();
        batch_.color = shown(s.borderColor);
        batch_.segmentPen = pen;
        const QPointF a(s.x + dx, s.y + dy), b(s.x2 + dx, s.y2 + dy);
        if (batch_.polylines.empty() || batch_.polylines.back().constLast() != a) batch_.polylines.push_back(QPolygonF{a});
        batch_.polylines.back().append(b);
        return true;
    }
    const QPen pen = penOf(shown(s.borderColor), s.borderWidth);
    const QBrush brush = s.fillOpacity > 0 ? QBrush(shown(s.fillColor)) : QBrush(Qt::NoBrush);
    if ((!batch_.rects.empty() || !batch_.ovals.empty()) && (pen != batch_.symbolPen || brush != batch_.symbolBrush)) flushBatch();
    batch_.color = shown(s.borderColor);
    batch_.symbolPen = pen;
    batch_.symbolBrush = brush;
    const QRectF r(s.x + dx - s.width / 2, s.y + dy - s.height / 2, s.width, s.height);
    (s.kind == GTShape::Rectangle ? batch_.rects : batch_.ovals).push_back(r);
    return true;
}

void GTQPainterGraphics::paintShape(const GTShape& s, double dx, double dy) {
    if (batchShape(s, dx, dy)) return;
    flushBatch();
    const QPen border = s.borderOpacity > 0 ? penOf(withOpacity(shown(s.borderColor), s.borderOpacity), s.borderWidth) : QPen(Qt::NoPen);
    const QBrush fill = s.fillOpacity > 0 ? QBrush(withOpacity(shown(s.fillColor), s.fillOpacity)) : QBrush(Qt::NoBrush);
    switch (s.kind) {
    case GTShape::Oval:
    case GTShape::Rectangle: {
        if (p_.pen() != border) p_.setPen(border);
        if (p_.brush() != fill) p_.setBrush(fill);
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
        const FontEntry& f = fontEntry(s.font, s.textSize);
        p_.save();
        p_.translate(s.x + dx, s.y + dy);
        if (std::isfinite(s.rotation)) p_.rotate(s.rotation * 180.0 / std::numbers::pi);
        p_.setFont(f.font);
        p_.setPen(withOpacity(shown(s.fillColor), s.fillOpacity));
        p_.drawText(QPointF(-f.metrics.horizontalAdvance(s.text) / 2, 0), s.text);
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
    case GTShape::Segment: {  // one the batch could not take
        p_.setPen(penOf(withOpacity(shown(s.borderColor), s.borderOpacity), s.borderWidth, Qt::RoundCap));
        p_.drawLine(QPointF(s.x + dx, s.y + dy), QPointF(s.x2 + dx, s.y2 + dy));
        break;
    }
    }
}
