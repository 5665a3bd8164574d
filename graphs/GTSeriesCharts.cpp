// The chart types that fill areas: stacked, percent and clustered columns and
// bars, and the pie.
#include <cmath>
#include <numbers>

#include "graphs/GTColorTableProvider.h"
#include "graphs/GTGeneralPurpose.h"
#include "graphs/GTGraphics.h"
#include "graphs/GTSeries.h"

namespace {

// Fills a rectangle in its colour and outlines it in the pen colour.
void filledRect(GTGraphics& g, const QColor& fill, const QColor& outline, double x, double y, double w, double h) {
    // The fill goes first and the outline second, so the border lies on top of the fill. The
    // graphics fore colour stays set to the outline colour afterwards.
    g.setForeColor(fill);
    g.fillRect(x, y, w, h);
    g.setForeColor(outline);
    g.drawRect(x, y, w, h);
}

// Running minimum and maximum. Both start at 0, so callers seed lo and hi from a first value
// before calling take. Otherwise zero would always fall inside the extent.
struct Extent {
    double lo = 0, hi = 0;
    void take(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

}  // namespace

void GTSeries::renderTotalColumn(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    renderColumns(Columns::Total, g, left, top, width, height);
}

void GTSeries::renderPercentColumn(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    renderColumns(Columns::Percent, g, left, top, width, height);
}

void GTSeries::renderClusteredColumn(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    renderColumns(Columns::Clustered, g, left, top, width, height);
}

// Widens the axis ranges to fit the data and sets the X tick count. Then for each point it draws
// its values as rectangles: stacked, stacked as shares of the point's total, or side by side. Only
// the stacked kinds can get value labels.
void GTSeries::renderColumns(Columns kind, GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    if (width == 0 || height == 0) return;

    // Ranges: only ever widened.
    if (kind == Columns::Percent) {
        // Percent columns: the Y range covers at least 0 to 100 and keeps any wider range already
        // set.
        SetYRange(myYmin < 0 ? myYmin : 0, myYmax > 100 ? myYmax : 100);
    } else {
        Extent y;
        // Total columns measure each point's total. Clustered columns measure every single value.
        // The extent is seeded from the first point.
        if (!myDataPoints.empty()) y.lo = y.hi = kind == Columns::Total ? myDataPoints.front()->YTotal() : myDataPoints.front()->YValue(0);
        for (const auto& p : myDataPoints) {
            if (kind == Columns::Total) y.take(p->YTotal());
            else
                for (int64_t i = 0, n = p->YValueCount(); i < n; ++i) y.take(p->YValue(i));
        }
        // The range set before wins wherever it is wider than the data, so repeated draws never
        // narrow it.
        SetYRange(std::min(y.lo, myYmin), std::max(y.hi, myYmax));
    }
    Extent x;
    if (!myDataPoints.empty()) x.lo = x.hi = myDataPoints.front()->XTotal();
    for (const auto& p : myDataPoints) x.take(p->XTotal());
    SetXRange(std::min(x.lo, myXMin), std::max(x.hi, myXMax));
    myXAxis->tickCount(Count() + 1);

    // Pixels per axis unit. A zero span falls back to 1 to avoid dividing by zero. For example, a
    // width of 400 over a range of 0 to 10 gives sx = 40.
    const double sx = myXMax - myXMin == 0 ? 1.0 : double(width) / (myXMax - myXMin);
    const double sy = myYmax - myYmin == 0 ? 1.0 : double(height) / (myYmax - myYmin);
    const double bottom = double(top + height);
    const double labelSize = double(textSize) * GTResolutionScaleFactor(myResolution);

    for (const auto& p : myDataPoints) {
        // Pixel x of the point. Its column spans one axis unit to the left of it, from xr - sx to
        // xr.
        const double xr = (p->XValue() - myXMin) * sx + double(left);
        const int64_t n = p->YValueCount();
        const double total = p->YTotal();
        // Values that add up to nothing have no shares: such a column is left out.
        if (kind == Columns::Percent && total == 0) continue;
        // Clustered members share the unit width in whole pixels. For example, sx 40 with n 3
        // gives 13 pixels each, and 1 pixel is left over.
        const double memberWidth = double(GTTrunc(sx / double(n)));
        double base = bottom;
        for (int64_t i = 0; i < n; ++i) {
            const double v = p->YValue(i);
            // In percent mode q is the value's share of the total, so 25 of 200 gives 12.5.
            // Otherwise q is the raw value, which also becomes the label text.
            const double q = kind == Columns::Percent ? v / total * 100 : v;
            // Percent heights scale the share from zero. The other kinds measure the value from
            // myYmin.
            const double h = double(kind == Columns::Percent ? GTTrunc(q * sy) : GTTrunc((v - myYmin) * sy));
            double rx, ry, rw;
            if (kind == Columns::Clustered) {
                rx = xr - sx + double(i) * memberWidth;
                ry = bottom - h;
                rw = memberWidth;
            } else {
                // Stacked kinds: each rectangle takes the full unit width and sits on the previous
                // one, because base moves up by each height.
                rx = xr - sx;
                ry = base - h;
                rw = sx;
                base -= h;
            }
            filledRect(g, partColor(i), myPenColor, rx, ry, rw, h);
            if (kind == Columns::Clustered || !dataLabelsVisible) continue;
            g.setTextFont(textFont);
            g.setTextSize(float(labelSize));
            const double mid = ry + h / 2, a = g.textAscent();
            // The baseline goes at the rectangle's middle when the ascent fits between the middle
            // and the top. Otherwise the text box is aligned to the rectangle's bottom. For
            // example, ry 100, h 10 and ascent 12 give mid 105; 105 - 12 = 93 is not above 100, so
            // the text is bottom-aligned.
            const double baseline = mid - a > ry ? mid : (ry + h) - g.textHeight() + a;
            // Centred horizontally on the middle of the column's unit width.
            g.drawString(GTFormat(q, QStringLiteral("#.0")), xr - sx / 2, baseline);
        }
    }
}

void GTSeries::renderTotalBar(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    renderBars(Bars::Total, g, left, top, width, height);
}

void GTSeries::renderPercentBar(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    renderBars(Bars::Percent, g, left, top, width, height);
}

void GTSeries::renderClusteredBar(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    renderBars(Bars::Clustered, g, left, top, width, height);
}

// Columns turned sideways. The Y range spans the points' totals (YTotal), each point is placed at
// its YValue, and X holds the values drawn as bar lengths.
void GTSeries::renderBars(Bars kind, GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    if (width == 0 || height == 0) return;

    Extent y;
    if (!myDataPoints.empty()) y.lo = y.hi = myDataPoints.front()->YTotal();
    for (const auto& p : myDataPoints) y.take(p->YTotal());
    SetYRange(std::min(y.lo, myYmin), std::max(y.hi, myYmax));
    if (kind == Bars::Percent) {
        // Percent bars: the X range covers at least 0 to 100.
        SetXRange(std::min(myXMin, 0.0), std::max(myXMax, 100.0));
    } else {
        Extent x;
        if (!myDataPoints.empty()) x.lo = x.hi = kind == Bars::Total ? myDataPoints.front()->XTotal() : myDataPoints.front()->XValue(0);
        for (const auto& p : myDataPoints) {
            if (kind == Bars::Total) x.take(p->XTotal());
            else
                for (int64_t k = 0, n = p->XValueCount(); k < n; ++k) x.take(p->XValue(k));
        }
        SetXRange(std::min(x.lo, myXMin), std::max(x.hi, myXMax));
    }
    myYAxis->tickCount(Count() + 1);

    const double xscale = myXMax - myXMin == 0 ? 1.0 : double(width) / (myXMax - myXMin);
    const double yscale = myYmax - myYmin == 0 ? 1.0 : double(height) / (myYmax - myYmin);

    for (const auto& p : myDataPoints) {
        // Pixel y of the point. Stacked bars occupy one unit of height above it, from base -
        // yscale to base.
        const double base = double(top + height) - (p->YValue() - myYmin) * yscale;
        const int64_t n = p->XValueCount();
        const double total = p->XTotal();
        // Values that add up to nothing have no shares: such a bar is left out.
        if (kind == Bars::Percent && total == 0) continue;
        int64_t x = left;
        // t starts one unit below base. Each clustered member takes the next slice of yscale/n
        // above the previous one. For example, yscale 30 and n 3 give slices at base + 20, base +
        // 10 and base.
        double t = base + yscale;
        const double share = yscale / double(n);
        for (int64_t k = 0; k < n; ++k) {
            const double v = p->XValue(k);
            if (kind == Bars::Clustered) {
                t -= share;
                filledRect(g, partColor(k), myPenColor, double(left), t, double(GTTrunc((v - myXMin) * xscale)), share);
                continue;
            }
            // Stacked segments run end to end from left, since x advances by each width. For
            // example, values 1 and 3 (total 4) with xscale 2 give percent widths of 50 and 150
            // pixels.
            const int64_t w = kind == Bars::Percent ? GTTrunc(v / total * 100 * xscale) : GTTrunc((v - myXMin) * xscale);
            filledRect(g, partColor(k), myPenColor, double(x), base - yscale, double(w), yscale);
            x += w;
        }
    }
}

void GTSeries::renderPie(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) {
    if (width == 0 || height == 0) return;
    const int64_t cx = GTTrunc(double(left) + double(width) / 2);
    const int64_t cy = GTTrunc(double(top) + double(height) / 2);
    // The diameter is the smaller side, so the pie fits the area around its centre.
    const double D = double(std::min(width, height));
    const double R = D / 2;
    double S = 0;
    for (const auto& p : myDataPoints) S += p->XValue();
    // Values that add up to nothing give no angles: no pie.
    if (S == 0 || !std::isfinite(S)) return;

    double start = 0;
    for (size_t j = 0; j < myDataPoints.size(); ++j) {
        const double v = myDataPoints[j]->XValue();
        // The slice's share of a full turn in radians. For example, 1 of a sum of 4 gives pi/2.
        const double a = v / S * 2 * std::numbers::pi;
        const double m = start + a / 2;
        // The label sits at three quarters of the radius along the slice's middle angle.
        const int64_t lx = GTTrunc(double(cx) + 0.75 * R * std::cos(m));
        const int64_t ly = GTTrunc(double(cy) + 0.75 * R * std::sin(m));
        GTShape slice;
        slice.kind = GTShape::Sector;
        // With a provider, the colour depends on the point's position. Without one, each slice
        // gets a new random colour on every draw.
        if (myColorTableProvider) {
            slice.fillColor = myColorTableProvider->getColor(int64_t(j));
            slice.borderColor = myColorTableProvider->getColor(int64_t(j));
        } else {
            slice.fillColor = slice.borderColor = GTRandomColor();
        }
        slice.width = slice.height = D;
        slice.startAngle = start;
        slice.arcAngle = a;
        g.drawShape(slice, double(cx), double(cy));
        if (dataLabelsVisible) {
            g.setForeColor(myPenColor);
            g.setTextFont(textFont);
            g.setTextSize(float(double(textSize) * GTResolutionScaleFactor(myResolution)));
            g.drawString(GTFormat(v, QStringLiteral("#.0")), double(lx), double(ly));
        }
        // The next slice begins where this one ends, so slices go round in point order.
        start += a;
    }
}
