/*
 * Holds one series' data points, derives its X and Y ranges from them and passes those ranges to
 * its two axes, then draws the series into a plot body of a given size. Adding or removing a point
 * refits the ranges from every point, and an explicit SetXRange or SetYRange holds only until the
 * next refit. Render draws grids and baselines, then the chart chosen by the type, then the axes,
 * and adds the axes' room to the caller's running totals. Line, area and scatter charts build a
 * GTPicture of shapes in body pixels through scaleFor, px and py, and hand it to the graphics
 * surface in one drawPicture call.
 */
#include "graphs/GTSeries.h"

#include <chrono>

#include "graphs/GTColorTableProvider.h"
#include "graphs/GTGeneralPurpose.h"
#include "graphs/GTGraphics.h"

namespace {

// The tick count of the clock: sixtieths of a second since the machine started.
int64_t platformTicks() {
    using namespace std::chrono;
    // Milliseconds become sixtieths by multiplying before dividing, so no precision is lost before
    // the final truncation: 2500 ms gives 2500 * 60 / 1000 = 150.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 / 1000;
}

}  // namespace

GTSeries::GTSeries(int64_t type) : myType(type) {
    myXAxis = std::make_unique<GTAxis>(2);
    myYAxis = std::make_unique<GTAxis>(1);
    // The setters are called instead of relying on the member defaults because the grid pen ones
    // forward to both axes, which the defaults alone would not reach.
    XGridVisible(false);
    YGridVisible(false);
    PenSize(1);
    PenColor(Qt::black);
    GridPenSize(1);
    GridPenColor(Qt::black);
    PlotSymbolSize(2);
    PlotSymbol(0);
    // The name carries the tick count at construction, for example "Series 150".
    myName = QStringLiteral("Series ") + GTFormat(double(platformTicks()), QStringLiteral("#"));
}

void GTSeries::AddDataValue(double x, double y) {
    // Each addition rescans every point, so any range set earlier with SetXRange or SetYRange is
    // replaced.
    myDataPoints.push_back(std::make_shared<GTDataPoint>(x, y));
    fixRanges();
}

void GTSeries::AddDataPoint(std::shared_ptr<GTDataPoint> point) {
    // A null point is ignored, and the ranges are left as they were.
    if (!point) return;
    myDataPoints.push_back(std::move(point));
    fixRanges();
}

void GTSeries::RemoveDataValue(int64_t index) {
    // An index outside 0..Count()-1 changes nothing.
    if (index < 0 || index >= Count()) return;
    myDataPoints.erase(myDataPoints.begin() + index);
    fixRanges();
}

void GTSeries::SetXRange(double minimum, double maximum) {
    myXMin = minimum;
    myXMax = maximum;
    myXAxis->SetRange(minimum, maximum);
}

void GTSeries::SetYRange(double minimum, double maximum) {
    myYmin = minimum;
    myYmax = maximum;
    myYAxis->SetRange(minimum, maximum);
}

void GTSeries::GridPenColor(const QColor& c) {
    myXAxis->GridPenColor(c);
    myYAxis->GridPenColor(c);
}

void GTSeries::GridPenSize(int64_t v) {
    myXAxis->GridPenSize(v);
    myYAxis->GridPenSize(v);
}

void GTSeries::Resolution(int64_t r) {
    myResolution = r;
    // Points and both axes get the same resolution, so their sizes scale alike with the symbols
    // and pens drawn here.
    for (const auto& p : myDataPoints) p->Resolution(r);
    myXAxis->Resolution(r);
    myYAxis->Resolution(r);
}

void GTSeries::SwapXY() {
    for (const auto& p : myDataPoints) p->swapXY();
}

void GTSeries::fixRanges() {
    // With no points, the ranges stay as they were but are still passed to the axes below.
    // Otherwise they start from the first point's first values and widen over every X and Y value
    // of each point; points (1,5) and (3,2) give X 1..3 and Y 2..5.
    if (!myDataPoints.empty()) {
        const GTDataPoint& first = *myDataPoints.front();
        myXMin = myXMax = first.XValue();
        myYmin = myYmax = first.YValue();
        for (const auto& p : myDataPoints) {
            for (int64_t i = 0, n = p->XValueCount(); i < n; ++i) {
                const double v = p->XValue(i);
                if (v < myXMin) myXMin = v;
                if (v > myXMax) myXMax = v;
            }
            for (int64_t i = 0, n = p->YValueCount(); i < n; ++i) {
                const double v = p->YValue(i);
                if (v < myYmin) myYmin = v;
                if (v > myYmax) myYmax = v;
            }
        }
    }
    myXAxis->SetRange(myXMin, myXMax);
    myYAxis->SetRange(myYmin, myYmax);
}

QColor GTSeries::partColor(int64_t index) const {
    // Without a provider, each call returns a new random colour, so one part can differ from draw
    // to draw.
    return myColorTableProvider ? myColorTableProvider->getColor(index) : GTRandomColor();
}

void GTSeries::Render(GTGraphics& g, int64_t left, int64_t top, int64_t& leftUsed, int64_t& topUsed, int64_t& rightUsed,
                      int64_t& bottomUsed, int64_t width, int64_t height) {
    // Tick values are rebuilt on every render from the current points, so the ones from an earlier
    // draw never linger.
    myXAxis->ClearTickValues();
    myYAxis->ClearTickValues();
    if (myXAxis->ticksAreValues()) myXAxis->TickValues(myDataPoints);
    if (myYAxis->ticksAreValues()) myYAxis->TickValues(myDataPoints);

    // Grids and baselines come first, so the chart is drawn over them.
    if (myXGridVisible) myXAxis->renderGrid(g, left, top, width, height);
    if (myYGridVisible) myYAxis->renderGrid(g, left, top, width, height);
    if (myXGridVisible) myXAxis->renderBaseline(g, left, top, width, height);
    if (myYGridVisible) myYAxis->renderBaseline(g, left, top, width, height);

    switch (myType) {
    case kLine: renderLine(g, left, top, width, height); break;
    case kArea: renderArea(g, left, top, width, height); break;
    case kScatter: renderScatter(g, left, top, width, height); break;
    case kTotalColumn: renderTotalColumn(g, left, top, width, height); break;
    case kPercentColumn: renderPercentColumn(g, left, top, width, height); break;
    case kClusteredColumn: renderClusteredColumn(g, left, top, width, height); break;
    case kTotalBar: renderTotalBar(g, left, top, width, height); break;
    case kPercentBar: renderPercentBar(g, left, top, width, height); break;
    case kClusteredBar: renderClusteredBar(g, left, top, width, height); break;
    // Returning here leaves all four Used totals untouched.
    case kPie: renderPie(g, left, top, width, height); return;  // a pie has no axes
    default: break;
    }

    // A top or left axis adds its size before drawing, so it lands outside the earlier axes. With
    // topUsed at 10 and an X axis 20 high, it is drawn at top - 30. Bottom and right axes are
    // drawn at the old offset and add their size afterwards.
    if (myXAxis->top()) topUsed += myXAxis->height(width);
    if (myYAxis->left()) leftUsed += myYAxis->width(height);
    if (myXAxis->top()) myXAxis->render(g, left, top - topUsed, width);
    else myXAxis->render(g, left, top + height + bottomUsed, width);
    if (myYAxis->left()) myYAxis->render(g, left - leftUsed, top, height);
    else myYAxis->render(g, left + width + rightUsed, top, height);
    if (myXAxis->bottom()) bottomUsed += myXAxis->height(width);
    if (myYAxis->right()) rightUsed += myYAxis->width(height);
}

void GTSeries::measureColumnRange(bool withZero) {
    if (myType != kTotalColumn && myType != kClusteredColumn) return;
    double lo = 0, hi = 0;
    // For total columns with withZero set, lo and hi start at 0, so the range always holds zero.
    // Otherwise they start from the first point, so totals 3 and 7 give 3..7 without zero and 0..7
    // with it. Clustered columns always start from the first point's first value. With no points,
    // the range is 0..0.
    if (!myDataPoints.empty() && !(withZero && myType == kTotalColumn))
        lo = hi = myType == kTotalColumn ? myDataPoints.front()->YTotal() : myDataPoints.front()->YValue(0);
    for (const auto& p : myDataPoints) {
        if (myType == kTotalColumn) {
            lo = std::min(lo, p->YTotal());
            hi = std::max(hi, p->YTotal());
            continue;
        }
        for (int64_t j = 0, n = p->YValueCount(); j < n; ++j) {
            lo = std::min(lo, p->YValue(j));
            hi = std::max(hi, p->YValue(j));
        }
    }
    SetYRange(lo, hi);
}

int64_t GTSeries::XAxisHeight(int64_t length) {
    // Both measuring calls store a range through SetYRange, so whichever of the two ran last
    // decides the Y range that Render then uses.
    measureColumnRange(false);
    return myXAxis->height(length);
}

int64_t GTSeries::YAxisWidth(int64_t length) {
    measureColumnRange(true);  // stacked columns: the range always holds 0
    return myYAxis->width(length);
}

// ---- line, area and scatter -------------------------------------------------

GTSeries::Scale GTSeries::scaleFor(int64_t width, int64_t height) const {
    const double dx = myXMax - myXMin, dy = myYmax - myYmin;
    // A zero span uses a scale of 1 so there is no division by zero. X 0..10 across 200 pixels
    // gives sx 20. py subtracts from the height, so the Y minimum falls at the bottom edge.
    return Scale{dx == 0 ? 1.0 : double(width) / dx, dy == 0 ? 1.0 : double(height) / dy, double(height)};
}

void GTSeries::renderSymbol(GTPicture& picture, int64_t x, int64_t y) const {
    renderNumberedSymbol(picture, x, y);
    // The numbered symbol is always added first. A custom picture adds its shapes on top of it,
    // each copied by value, so the shared picture is never changed.
    if (!myCustomPlotPict) return;
    // the symbol's shapes moved so that its middle falls on the point
    const double dx = double(x) - myCustomPlotPict->width() / 2, dy = double(y) - myCustomPlotPict->height() / 2;
    for (GTShape shape : myCustomPlotPict->shapes()) {
        shape.x += dx;
        shape.y += dy;
        if (shape.kind == GTShape::Segment) {
            shape.x2 += dx;
            shape.y2 += dy;
        }
        for (QLineF& line : shape.lines) line.translate(dx, dy);
        picture.append(std::move(shape));
    }
}

void GTSeries::renderNumberedSymbol(GTPicture& picture, int64_t x, int64_t y) const {
    // Only symbols 1 to 4 draw anything, so symbol 0 means no numbered symbol.
    if (myPlotSymbol < 1 || myPlotSymbol > 4) return;
    const double s = GTResolutionScaleFactor(myResolution);
    GTShape shape;
    shape.kind = myPlotSymbol <= 2 ? GTShape::Oval : GTShape::Rectangle;
    shape.x = double(x);
    shape.y = double(y);
    shape.borderColor = myPenColor;
    shape.borderOpacity = 100;
    shape.fillColor = myPenColor;
    // 1 and 3 hollow, 2 and 4 filled
    shape.fillOpacity = myPlotSymbol % 2 == 0 ? 100 : 0;
    // Both the size and the border width grow with the resolution factor.
    shape.width = shape.height = double(myPlotSymbolSize) * s;
    shape.borderWidth = s;
    picture.append(std::move(shape));
}

void GTSeries::renderSegmentsAndSymbols(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    if (width == 0 || height == 0) return;
    const double s = GTResolutionScaleFactor(myResolution);
    // the shapes of the last drawing make room for this one's
    GTPicture& picture = myPicture;
    // The reused member picture is reset to this body's size, and reserve allows one segment and
    // one numbered symbol per point.
    picture.reset(double(width), double(height));
    picture.reserve(myDataPoints.size() * 2);
    const Scale sc = scaleFor(width, height);
    double prevX = 0, prevY = 0;
    bool first = true;
    for (const auto& p : myDataPoints) {
        const double x = px(sc, *p), y = py(sc, *p);
        // The first point gets a segment of zero length to itself, so every point has exactly one
        // segment ending at it, followed by its symbol.
        if (first) {
            prevX = x;
            prevY = y;
            first = false;
        }
        GTShape segment;
        segment.kind = GTShape::Segment;
        segment.x = prevX;
        segment.y = prevY;
        segment.x2 = x;
        segment.y2 = y;
        segment.borderColor = myPenColor;
        segment.borderWidth = double(myPenSize) * s;
        picture.append(std::move(segment));
        // Symbols sit on whole pixels through GTTrunc, while the segments keep their fractional
        // ends.
        renderSymbol(picture, GTTrunc(x), GTTrunc(y));
        prevX = x;
        prevY = y;
    }
    g.drawPicture(picture, double(left), double(top));
    if (dataLabelsVisible) renderLabels(g, left, top, width, height);
}

void GTSeries::renderLabels(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) const {
    GTPicture labels{double(width), double(height)};
    const Scale sc = scaleFor(width, height);
    // Labels go into a separate picture drawn after the chart, so they stay on top of the segments
    // and symbols.
    for (const auto& p : myDataPoints) p->Render(labels, GTTrunc(px(sc, *p)), GTTrunc(py(sc, *p)));
    g.drawPicture(labels, double(left), double(top));
}

void GTSeries::renderLine(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    renderSegmentsAndSymbols(g, left, top, width, height);
}

void GTSeries::renderScatter(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    renderSegmentsAndSymbols(g, left, top, width, height);
}

// This builds a fresh picture with symbols only, so points are not joined.
void GTSeries::renderScatter1(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    if (width == 0 || height == 0) return;
    GTPicture picture{double(width), double(height)};
    const Scale sc = scaleFor(width, height);
    for (const auto& p : myDataPoints) renderSymbol(picture, GTTrunc(px(sc, *p)), GTTrunc(py(sc, *p)));
    g.drawPicture(picture, double(left), double(top));
    if (dataLabelsVisible) renderLabels(g, left, top, width, height);
}

void GTSeries::renderArea(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    // Without points there is no area: the closing lines alone would make a
    // triangle across the body that stands for no data.
    if (width == 0 || height == 0 || myDataPoints.empty()) return;
    GTPicture picture{double(width), double(height)};
    GTShape figure;
    figure.kind = GTShape::Figure;
    figure.borderColor = myPenColor;
    figure.borderWidth = double(myPenSize);  // not scaled, unlike the segments of a line
    figure.fillColor = myPenColor;
    // The figure's line ends are narrowed to float precision.
    const auto addLine = [&figure](double x1, double y1, double x2, double y2) {
        figure.lines.emplace_back(QPointF(float(x1), float(y1)), QPointF(float(x2), float(y2)));
    };
    const Scale sc = scaleFor(width, height);
    const double W = double(width), H = double(height);
    double prevX = 0, prevY = 0;
    bool first = true;
    for (const auto& p : myDataPoints) {
        const double x = px(sc, *p), y = py(sc, *p);
        if (first) {
            prevX = x;
            prevY = y;
            // The outline starts at the bottom-left corner (0,H), runs up to the first point and
            // then along every point. It closes through the bottom-right corner (W,H) and back to
            // (0,H), so the fill reaches the bottom edge.
            addLine(0, H, x, y);
            first = false;
        }
        addLine(prevX, prevY, x, y);
        renderSymbol(picture, GTTrunc(x), GTTrunc(y));
        p->Render(picture, GTTrunc(x), GTTrunc(y));
        prevX = x;
        prevY = y;
    }
    addLine(prevX, prevY, W, H);
    addLine(W, H, 0, H);
    picture.append(std::move(figure));  // over the symbols and labels
    g.drawPicture(picture, double(left), double(top));
    if (dataLabelsVisible) renderLabels(g, left, top, width, height);
}
