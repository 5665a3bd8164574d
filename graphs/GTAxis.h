#pragma once
// One axis of a series: horizontal (kind 2, X) or vertical (kind 1, Y). It
// holds the range, title, side, tick settings and pens, works out the tick step
// and the tick-label texts, the room it needs beside the plot, and draws itself,
// its grid lines and its baseline.
#include <QColor>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class GTCustomTickFormatter;
class GTDataPoint;
class GTGraphics;

class GTAxis {
public:
    // The tick step for a length in pixels along the axis.
    struct TickStep {
        double increment = 1;
        int64_t count = 1;
        double pixelsPerUnit = 0;
    };

    explicit GTAxis(int64_t kind);

    int64_t height(int64_t length);  // room a horizontal axis needs below or above the plot
    int64_t width(int64_t length);   // room a vertical axis needs beside the plot
    void render(GTGraphics& g, int64_t x, int64_t y, int64_t length);

    bool top() const { return onTop; }
    bool left() const { return !onRight; }
    bool right() const { return onRight; }
    bool bottom() const { return !onTop; }
    void top(bool v) { onTop = v; }
    void visible(bool v) { isVisible = v; }
    bool visible() const { return isVisible; }
    void left(bool v) { onRight = !v; }
    void right(bool v) { onRight = v; }
    void bottom(bool v) { onTop = !v; }
    void text(const QString& t) { myText = t; }
    QString text() const { return myText; }

    void majorTickSize(int64_t v) { myMajorTickSize = v; }
    void tickSpacing(int64_t v) { myTickSpacing = v; }
    int64_t majorTickSize() const { return myMajorTickSize; }
    int64_t tickSpacing() const { return myTickSpacing; }
    void SetRange(double minimum, double maximum) {
        myMin = minimum;
        myMax = maximum;
    }
    void Resolution(int64_t r) { myResolution = r; }
    int64_t Resolution() const { return myResolution; }
    void textSize(int64_t v) { myTextSize = v; }
    int64_t textSize() const { return myTextSize; }
    void tickIncrement(double v) {
        myTickIncrement = v;
        myTickIncrementIsSet = true;
    }
    double tickIncrement() const { return myTickIncrement; }
    void clearTickIncrement() { myTickIncrementIsSet = false; }
    void tickLabelFormat(const QString& f) { myTickLabelFormat = f; }
    QString tickLabelFormat() const { return myTickLabelFormat; }
    void tickLabelsVisible(bool v) { myTickLabelsVisible = v; }
    bool tickLabelsVisible() const { return myTickLabelsVisible; }
    bool hasCustomTickIncrement() const { return myTickIncrementIsSet; }
    double maximum() const { return myMax; }
    double minimum() const { return myMin; }

    void renderGrid(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height);
    void GridPenColor(const QColor& c) { myGridPenColor = c; }
    void GridPenSize(int64_t v) { myGridPenSize = v; }
    QColor GridPenColor() const { return myGridPenColor; }
    int64_t GridPenSize() const { return myGridPenSize; }
    void innerMargin(int64_t v) { myInnerMargin = v; }
    int64_t innerMargin() const { return myInnerMargin; }
    // Pixels kept between the axis title and the tick labels; 0 (the default)
    // sets the title right against the labels' room.
    void titleGap(int64_t v) { myTitleGap = v; }
    int64_t titleGap() const { return myTitleGap; }

    // The step: a set increment wins, else the manual tick count, else one tick
    // per 20 pixels. `figureIncrement` is the last two.
    TickStep tickStep(int64_t length) const;
    TickStep figureIncrement(double maximum, double minimum, int64_t length) const;

    void horizontalTitle(bool v) { myTitleIsHorizontal = v; }
    void verticalTitle(bool v) { myTitleIsHorizontal = !v; }
    bool verticalTitle() const { return !myTitleIsHorizontal; }
    bool horizontalTitle() const { return myTitleIsHorizontal; }

    void baseLine(double v) { myBaseLine = v; }
    double baseLine() const { return myBaseLine; }
    void baseLineVisible(bool v) { myBaselineVisible = v; }
    bool baseLineVisible() const { return myBaselineVisible; }
    void renderBaseline(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height);
    void baseLineColor(const QColor& c) { myBaseLineColor = c; }
    QColor baseLineColor() const { return myBaseLineColor; }
    void baseLinePenSize(int64_t v) { myBaseLinePenSize = v; }
    int64_t baselinePenSize() const { return myBaseLinePenSize; }

    void tickType(int64_t t) { myTickType = t; }
    int64_t tickType() const { return myTickType; }
    void tickLabelsVertical(bool v) { myTickLabelsAreVertical = v; }
    bool tickLabelsVertical() const { return myTickLabelsAreVertical; }

    QString formatTickLabel(double value) const;
    void CustomFormatter(std::shared_ptr<GTCustomTickFormatter> f) {
        myCustomFormatter = std::move(f);
        myTickType = 99;
    }
    const std::shared_ptr<GTCustomTickFormatter>& customFormatter() const { return myCustomFormatter; }
    void ticksAreValues(bool v) { myTicksAreValues = v; }
    bool ticksAreValues() const { return myTicksAreValues; }
    // Shares the points, not the caller's array.
    void TickValues(const std::vector<std::shared_ptr<GTDataPoint>>& points) { myTickValues = points; }
    void ClearTickValues() { myTickValues.clear(); }
    const std::vector<std::shared_ptr<GTDataPoint>>& tickValues() const { return myTickValues; }
    void tickCount(int64_t n) {
        myTickCount = n;
        myManualTickCount = true;
    }
    void clearTickCount() { myManualTickCount = false; }

    int64_t tickLabelSize() const { return myTickLabelSize; }
    int64_t kind() const { return myType; }

    QString textFont = QStringLiteral("System");
    QColor textColor = Qt::black;
    bool ticksVisible = true;
    int64_t myTickType = 0;
    bool skipLastTickLabel = false;

private:
    // What both axis renderers measure first, on the surface with the axis's font set:
    // text size TS, tick mark M, gap S, inner margin m, tick room T, label room L
    // (with the title's gap when there is a title), ascent A, line height H and
    // the title's width w.
    struct Band {
        double TS, M, S, m, T, L, A, H, w;
    };
    Band startBand(GTGraphics& g) const;
    void renderXAxis(GTGraphics& g, int64_t x, int64_t y, int64_t length);
    void renderYAxis(GTGraphics& g, int64_t x, int64_t y, int64_t length);
    void renderXTickLabel(GTGraphics& g, const QString& t, int64_t ax, int64_t ay);
    void renderYTickLabel(GTGraphics& g, const QString& t, int64_t ax, int64_t ay);
    void renderTickLabel(GTGraphics& g, const QString& t, int64_t X, int64_t Y);
    void renderXGrid(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height);
    void renderYGrid(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height);
    void renderXbaseLine(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height);
    void renderYBaseline(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height);
    // Pixels between even ticks (and grid lines) for a length.
    double pixelStep(int64_t length, const TickStep& step) const;
    int64_t widestSteppedLabel(GTGraphics& measure, int64_t length) const;
    // The room beside the plot of a horizontal or a vertical axis.
    int64_t thickness(bool horizontal, int64_t length);

    int64_t myType;
    bool onRight = false;
    bool onTop = false;
    bool isVisible = true;
    QString myText;
    int64_t myTextSize = 12;
    int64_t myMajorTickSize = 4;
    int64_t myTickSpacing = 3;
    double myMin = 0;
    double myMax = 0;
    int64_t myResolution = 72;
    double myTickIncrement = 0;
    bool myTickIncrementIsSet = false;
    QString myTickLabelFormat = QStringLiteral("-#.0#");
    bool myTickLabelsVisible = true;
    int64_t myTickLabelSize = 0;
    QColor myGridPenColor = Qt::black;
    int64_t myGridPenSize = 0;
    int64_t myInnerMargin = 0;
    int64_t myTitleGap = 0;
    bool myTitleIsHorizontal;
    double myBaseLine = 0;
    bool myBaselineVisible = false;
    QColor myBaseLineColor = Qt::black;
    int64_t myBaseLinePenSize = 1;
    bool myTickLabelsAreVertical = false;
    int64_t myWidth = 0;
    int64_t myHeight = 0;
    std::shared_ptr<GTCustomTickFormatter> myCustomFormatter;
    bool myTicksAreValues = false;
    std::vector<std::shared_ptr<GTDataPoint>> myTickValues;
    int64_t myTickCount = 0;
    bool myManualTickCount = false;
};
