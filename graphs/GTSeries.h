#pragma once
// One data series of a graph: its points, chart type, pen and plot symbol, its
// own X and Y ranges and its own two axes. It draws itself into the graph's plot
// body and places its axes around it.
#include <QColor>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphs/GTAxis.h"
#include "graphs/GTDataPoint.h"
#include "graphs/GTGraphics.h"

class GTColorTableProvider;

class GTSeries {
public:
    // Chart types.
    enum : int64_t {
        kLine = 0, kArea = 1, kScatter = 2,
        kTotalColumn = 3, kPercentColumn = 4, kClusteredColumn = 5,
        kTotalBar = 6, kPercentBar = 7, kClusteredBar = 8,
        kPie = 9,
    };

    explicit GTSeries(int64_t type = kLine);
    virtual ~GTSeries() = default;
    GTSeries(GTSeries&&) = default;
    GTSeries& operator=(GTSeries&&) = default;

    void AddDataValue(double x, double y);
    void PenColor(const QColor& c) { myPenColor = c; }
    void PenSize(int64_t v) { myPenSize = v; }
    // Draws the grids, baselines, the chart and the axes. The four `Used` totals
    // are the room the axes of earlier series took on each side; this series
    // draws its axes beyond them and adds its own.
    void Render(GTGraphics& g, int64_t left, int64_t top, int64_t& leftUsed, int64_t& topUsed, int64_t& rightUsed,
                int64_t& bottomUsed, int64_t width, int64_t height);
    GTAxis& YAxis() { return *myYAxis; }
    GTAxis& XAxis() { return *myXAxis; }
    void renderLine(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderArea(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderScatter(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void PlotSymbol(int64_t symbol) { myPlotSymbol = symbol; }
    // A picture drawn at its own size, centred on each point, besides the numbered symbol.
    void PlotSymbol(std::shared_ptr<const GTPicture> picture) { myCustomPlotPict = std::move(picture); }
    const std::shared_ptr<const GTPicture>& PlotSymbolPicture() const { return myCustomPlotPict; }
    void renderSymbol(GTPicture& picture, int64_t x, int64_t y) const;
    void PlotSymbolSize(int64_t v) { myPlotSymbolSize = v; }
    void SetXRange(double minimum, double maximum);
    void SetYRange(double minimum, double maximum);
    void XGridVisible(bool v) { myXGridVisible = v; }
    void YGridVisible(bool v) { myYGridVisible = v; }
    void GridPenColor(const QColor& c);
    void GridPenSize(int64_t v);
    void Resolution(int64_t r);
    int64_t Resolution() const { return myResolution; }
    void Name(const QString& n) { myName = n; }
    QString Name() const { return myName; }
    void RemoveDataValue(int64_t index);
    double XMax() const { return myXMax; }
    double XMin() const { return myXMin; }
    double YMax() const { return myYmax; }
    double YMin() const { return myYmin; }
    int64_t Count() const { return int64_t(myDataPoints.size()); }
    void Type(int64_t t) { myType = t; }
    void AddDataPoint(std::shared_ptr<GTDataPoint> point);
    void fixRanges();
    int64_t Type() const { return myType; }
    int64_t PenSize() const { return myPenSize; }
    QColor PenColor() const { return myPenColor; }
    bool XGridVisible() const { return myXGridVisible; }
    bool YGridVisible() const { return myYGridVisible; }
    int64_t PlotSymbolSize() const { return myPlotSymbolSize; }
    int64_t PlotSymbol() const { return myPlotSymbol; }
    void renderTotalColumn(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    int64_t XAxisHeight(int64_t length);
    int64_t YAxisWidth(int64_t length);
    void colorTable(std::shared_ptr<GTColorTableProvider> provider) { myColorTableProvider = std::move(provider); }
    void renderPercentColumn(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderClusteredColumn(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderTotalBar(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderPercentBar(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderClusteredBar(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderPie(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void SwapXY();
    // The plot symbols alone, without segments.
    void renderScatter1(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);

    // The points in drawing order, shared with whoever made them.
    std::vector<std::shared_ptr<GTDataPoint>> myDataPoints;
    bool dataLabelsVisible = false;
    QString textFont = QStringLiteral("System");
    int64_t textSize = 9;

private:
    enum class Columns { Total, Percent, Clustered };
    enum class Bars { Total, Percent, Clustered };
    void renderColumns(Columns kind, GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderBars(Bars kind, GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderNumberedSymbol(GTPicture& picture, int64_t x, int64_t y) const;
    void renderSegmentsAndSymbols(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height);
    void renderLabels(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) const;
    QColor partColor(int64_t index) const;
    // Stacked and clustered columns: the Y range from the totals or the values.
    void measureColumnRange(bool withZero);
    // Where a point's first values lie in a body of the given size.
    struct Scale {
        double sx, sy, height;
    };
    Scale scaleFor(int64_t width, int64_t height) const;
    double px(const Scale& s, const GTDataPoint& p) const { return (p.XValue() - myXMin) * s.sx; }
    double py(const Scale& s, const GTDataPoint& p) const { return s.height - (p.YValue() - myYmin) * s.sy; }

    std::unique_ptr<GTAxis> myXAxis;
    std::unique_ptr<GTAxis> myYAxis;
    int64_t myPenSize = 1;
    QColor myPenColor = Qt::black;
    int64_t myType;
    double myXMax = 0;
    double myXMin = 0;
    double myYmax = 0;
    double myYmin = 0;
    int64_t myPlotSymbol = 0;
    int64_t myPlotSymbolSize = 2;
    std::shared_ptr<const GTPicture> myCustomPlotPict;
    bool myXGridVisible = false;
    bool myYGridVisible = false;
    int64_t myResolution = 72;
    QString myName;
    std::shared_ptr<GTColorTableProvider> myColorTableProvider;
    GTPicture myPicture{0, 0};  // the line and scatter picture, kept for its memory
};
