/*
 * Draw lays out the chart. It passes the resolution on to every series and label, adds the title's
 * height and each series' axis room to the margins, fills the plot body, then draws the title, the
 * series and the labels in the order they were added. NormalizeRanges gives every series the
 * overall X and Y extremes of all of them. Series and labels are shared pointers kept in the order
 * they were added.
 */
#include "graphs/GTGraph.h"

#include "graphs/GTGeneralPurpose.h"
#include "graphs/GTGraphics.h"
#include "graphs/GTLabel.h"
#include "graphs/GTSeries.h"

GTGraph::GTGraph() {
    textColor = Qt::black;
    textFont = QStringLiteral("System");
    myResolution = 72;
    backColor = Qt::white;
    textSize(12);
}

void GTGraph::addSeries(std::shared_ptr<GTSeries> series) {
    // A null series is ignored, so the list never holds null.
    if (series) mySeries.push_back(std::move(series));
}

void GTGraph::addLabel(std::shared_ptr<GTLabel> label) {
    if (label) myLabels.push_back(std::move(label));
}

void GTGraph::Resolution(int64_t r) {
    myResolution = r;
    // Draw calls this first, so every series and label draws at the graph's resolution whatever
    // was set on it before.
    for (const auto& s : mySeries) s->Resolution(r);
    for (const auto& l : myLabels) l->Resolution(r);
}

std::shared_ptr<GTSeries> GTGraph::Series(const QString& name) const {
    for (const auto& s : mySeries)
        if (s->Name().compare(name, Qt::CaseInsensitive) == 0) return s;
    return nullptr;
}

std::shared_ptr<GTSeries> GTGraph::Series(int64_t index) const {
    return index >= 0 && index < count() ? mySeries[size_t(index)] : nullptr;
}

void GTGraph::NormalizeRanges() {
    if (mySeries.empty()) return;
    double xMax = 0, xMin = 0, yMax = 0, yMin = 0;
    bool first = true;
    for (const auto& s : mySeries) {
        // The first series seeds the extremes, so the range need not include 0. For example, X
        // ranges 2..5 and 4..9 give 2..9 to both series.
        if (first) {
            xMax = s->XMax(), xMin = s->XMin(), yMax = s->YMax(), yMin = s->YMin();
            first = false;
        }
        if (s->XMax() > xMax) xMax = s->XMax();
        if (s->XMin() < xMin) xMin = s->XMin();
        if (s->YMax() > yMax) yMax = s->YMax();
        if (s->YMin() < yMin) yMin = s->YMin();
    }
    for (const auto& s : mySeries) {
        s->SetXRange(xMin, xMax);
        s->SetYRange(yMin, yMax);
    }
}

int64_t GTGraph::measureMyTitleHeight() const {
    // A hidden title takes no room.
    if (!titleVisible) return 0;
    const double scale = GTResolutionScaleFactor(myResolution);
    const auto measure = GTNewScratchGraphics();
    measure->setTextFont(textFont);
    measure->setTextSize(float(double(myTextSize) * scale));
    // The result is truncated after each step: a line height of 14.7 with a top margin of 3 at 144
    // dots per inch gives 14, then 14 + 6 = 20.
    int64_t h = GTTrunc(measure->textHeight());
    h = GTTrunc(double(h) + double(myTopTitleMargin) * scale);
    h = GTTrunc(double(h) + double(myBottomTitleMargin) * scale);
    return h;
}

int64_t GTGraph::measureMyTitleWidth() const {
    const auto measure = GTNewScratchGraphics();
    measure->setTextFont(textFont);
    measure->setTextSize(float(double(myTextSize) * GTResolutionScaleFactor(myResolution)));
    return GTTrunc(measure->stringWidth(myTitleText));
}

void GTGraph::RenderMyTitle(GTGraphics& g, int64_t x, int64_t /*y*/, int64_t w, int64_t /*h*/) const {
    if (!titleVisible) return;
    g.setTextFont(textFont);
    g.setTextSize(float(double(myTextSize) * GTResolutionScaleFactor(myResolution)));
    const int64_t ascent = GTTrunc(g.textAscent());
    g.setForeColor(textColor);
    // centred over the plot body, its top on the surface's top edge
    const int64_t left = GTTrunc(double(x) + double(w) / 2 - g.stringWidth(myTitleText) / 2);
    g.drawString(myTitleText, double(left), double(ascent));
}

void GTGraph::Draw(GTGraphics& g) {
    Resolution(myResolution);
    GTResetDateNames();
    int64_t top = marginTop, bottom = marginBottom, left = marginLeft, right = marginRight;
    top += measureMyTitleHeight();
    const int64_t surfaceWidth = GTTrunc(g.width()), surfaceHeight = GTTrunc(g.height());
    for (const auto& s : mySeries) {
        // The room of every series' X axis is added on its own side, so several series' axes each
        // take their own room.
        if (s->XAxis().top()) top += s->XAxisHeight(surfaceWidth);
        else bottom += s->XAxisHeight(surfaceWidth);
    }
    for (const auto& s : mySeries) {
        // Vertical axes are measured against the surface height, because the body's height is not
        // known until all axis room is summed.
        if (s->YAxis().left()) left += s->YAxisWidth(surfaceHeight);
        else right += s->YAxisWidth(surfaceHeight);
    }
    const int64_t bodyHeight = GTTrunc(g.height() - double(top) - double(bottom));
    const int64_t bodyWidth = GTTrunc(g.width() - double(left) - double(right));
    // bodywidth is recorded even when the check below stops the drawing; bodyLeft is recorded only
    // when drawing goes on.
    bodywidth = bodyWidth;
    // too small for its margins, title and axes: nothing at all is drawn
    if (bodyHeight < 1 || bodyWidth < 1) return;

    if (hasBackColor) {
        g.setForeColor(backColor);
        g.fillRect(double(left), double(top), double(bodyWidth), double(bodyHeight));
    }
    RenderMyTitle(g, left, 0, bodyWidth, bodyHeight);
    const int64_t bodyTop = top;
    bodyLeft = left;
    // The body's origin is kept first; the four counters then go to each series' Render as zeros.
    left = top = right = bottom = 0;
    for (const auto& s : mySeries) s->Render(g, bodyLeft, bodyTop, left, top, right, bottom, bodyWidth, bodyHeight);
    // Labels come after all series, so they are drawn over them.
    for (const auto& l : myLabels) l->Render(g, bodyLeft, bodyTop, bodyWidth, bodyHeight);
}
