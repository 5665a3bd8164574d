#include "graphs/GTQPainterGraphics.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <map>
#include <tuple>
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

// A run of many joined segments to a pixel column (a week of minutes across a
// window) drawn as the pixels show it. The segments between points within one
// column cover that column from the run's lowest to its highest point: one
// line for them; then the segment over to the next column's first point. The
// result can differ from the segments drawn one by one at the edge of a
// column's span, by a pixel.
void columnSpans(const QPointF* line, size_t n, std::vector<QLineF>& out) {
    out.clear();
    if (n == 0) return;
    const auto column = [](const QPointF& p) { return std::floor(p.x()); };
    size_t runStart = 0;
    double lo = line[0].y(), hi = lo;
    for (size_t i = 1; i <= n; ++i) {
        if (i < n && column(line[i]) == column(line[runStart])) {
            lo = std::min(lo, line[i].y());
            hi = std::max(hi, line[i].y());
            continue;
        }
        const double x = line[runStart].x();
        out.emplace_back(x, lo, x, hi);
        if (i == n) break;
        out.emplace_back(line[i - 1], line[i]);
        runStart = i;
        lo = hi = line[i].y();
    }
}

// A rectangle given by a corner and a signed size, as Qt wants it.
QRectF normalRect(double x, double y, double w, double h) { return QRectF(x, y, w, h).normalized(); }

int pixelSizeOf(double size) { return std::isfinite(size) ? std::max(1, int(std::lround(std::min(size, 1e6)))) : 1; }

double gTextScale = 1;

// Fonts and their measures by name and pixel size, made once: the graphs measure
// every label and title at every drawing. Kept for the whole run (main thread only).
struct FontEntry {
    QFont font;
    QFontMetricsF metrics;
};

const FontEntry& fontEntry(const QString& name, double size) {
    static auto* cache = new std::map<std::pair<QString, int>, std::unique_ptr<FontEntry>>;
    const double shown = size * gTextScale;
    auto& entry = (*cache)[{name, pixelSizeOf(shown)}];
    if (!entry) {
        const QFont font = GTQPainterGraphics::fontFor(name, shown);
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

void GTQPainterGraphics::setTextScale(double scale) { gTextScale = std::isfinite(scale) && scale > 0 ? std::min(scale, 16.0) : 1.0; }

double GTQPainterGraphics::textScale() { return gTextScale; }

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
    if (!batch_.points.empty()) {
        p_.setPen(penOf(batch_.color, batch_.segmentWidth, Qt::RoundCap));
        const bool cosmetic = batch_.segmentWidth == 0;
        auto& lines = batch_.lines;
        auto& columns = batch_.columns;  // filled, one pixel wide
        lines.clear();
        columns.clear();
        batch_.runStarts.push_back(batch_.points.size());
        for (size_t r = 0; r + 1 < batch_.runStarts.size(); ++r) {
            const QPointF* run = batch_.points.data() + batch_.runStarts[r];
            const size_t n = batch_.runStarts[r + 1] - batch_.runStarts[r];
            if (n < 64) {
                // Each segment a line of its own, as when drawn alone: a polyline
                // would join them, which moves pixels at the joins.
                for (size_t i = 1; i < n; ++i) lines.emplace_back(run[i - 1], run[i]);
                continue;
            }
            // The one-pixel columns as solid fills, the links between them as lines.
            std::vector<QLineF>& spans = batch_.spans;
            columnSpans(run, n, spans);
            for (const QLineF& l : spans) {
                if (cosmetic && l.x1() == l.x2()) {
                    const double top = std::round(l.y1()), bottom = std::round(l.y2());
                    columns.emplace_back(int(std::floor(l.x1())), int(top), 1, int(bottom - top + 1));
                } else {
                    lines.push_back(l);
                }
            }
        }
        if (!lines.empty()) p_.drawLines(lines.data(), int(lines.size()));
        if (!columns.empty()) {
            p_.setPen(Qt::NoPen);
            p_.setBrush(batch_.color);
            p_.drawRects(columns.data(), int(columns.size()));
        }
    }
    if (!batch_.rects.empty() || !batch_.ovals.empty()) {
        const QPen pen = penOf(batch_.color, batch_.symbolWidth);
        const QBrush brush = batch_.symbolFilled ? QBrush(batch_.color) : QBrush(Qt::NoBrush);
        p_.setPen(pen);
        p_.setBrush(brush);
        if (pen.widthF() == 0 && !batch_.symbolFilled) {
            // One-pixel outlines on whole pixels: Qt's quick path for integer
            // rectangles, whose outline covers the pixels from left to left + width.
            // Symbols on the same pixels draw the same pixels: each is drawn once.
            auto& whole = batch_.wholeRects;
            whole.clear();
            for (const QRectF& r : batch_.rects)
                whole.emplace_back(int(std::floor(r.left() + 0.5)), int(std::floor(r.top() + 0.5)),
                                   std::max(1, int(std::lround(r.width()))) - 1, std::max(1, int(std::lround(r.height()))) - 1);
            const auto key = [](const QRect& r) { return std::tuple(r.left(), r.top(), r.width(), r.height()); };
            std::sort(whole.begin(), whole.end(), [&](const QRect& a, const QRect& b) { return key(a) < key(b); });
            whole.erase(std::unique(whole.begin(), whole.end()), whole.end());
            if (!whole.empty()) p_.drawRects(whole.data(), int(whole.size()));
        } else if (!batch_.rects.empty()) {
            p_.drawRects(batch_.rects.data(), int(batch_.rects.size()));
        }
        for (const QRectF& r : batch_.ovals) p_.drawEllipse(r);
    }
    batch_.points.clear();
    batch_.runStarts.clear();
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
    const QColor color = shown(s.borderColor);
    if (s.borderOpacity < 100 || color.alpha() != 255) return false;
    const bool filled = !segment && s.fillOpacity > 0;
    if (filled && (s.fillOpacity < 100 || shown(s.fillColor) != color)) return false;
    if (!batch_.empty() && color != batch_.color) flushBatch();
    batch_.color = color;
    // Pens are compared as Qt draws them: every width of a pixel or less is one.
    const double width = s.borderWidth <= 1 ? 0.0 : s.borderWidth;
    if (segment) {
        if (!batch_.points.empty() && width != batch_.segmentWidth) flushBatch();
        batch_.segmentWidth = width;
        // joined segments make one run of points
        const QPointF a(s.x + dx, s.y + dy);
        if (batch_.points.empty() || batch_.points.back() != a) {
            batch_.runStarts.push_back(batch_.points.size());
            batch_.points.push_back(a);
        }
        batch_.points.emplace_back(s.x2 + dx, s.y2 + dy);
        return true;
    }
    if ((!batch_.rects.empty() || !batch_.ovals.empty()) && (width != batch_.symbolWidth || filled != batch_.symbolFilled))
        flushBatch();
    batch_.symbolWidth = width;
    batch_.symbolFilled = filled;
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
