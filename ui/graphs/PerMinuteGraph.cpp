#include "ui/graphs/PerMinuteGraph.h"

#include <algorithm>
#include <QPainter>
#include <QSet>
#include <cmath>

#include "core/Date1904.h"
#include "core/TextUtil.h"
#include "graphs/GTCustomTickFormatter.h"
#include "graphs/GTDataPoint.h"
#include "graphs/GTGeneralPurpose.h"
#include "graphs/GTGraph.h"
#include "graphs/GTQPainterGraphics.h"
#include "graphs/GTSeries.h"

namespace perminute {

int64_t ticksAcross(int64_t canvasWidth) { return std::max<int64_t>(1, GTTrunc(double(canvasWidth - 200) / 75.0)); }

int64_t ticksDown(int64_t canvasHeight) { return std::max<int64_t>(1, GTTrunc(double(canvasHeight - 100) / 30.0)); }

int64_t evenStep(double span, int64_t steps) {
    const int64_t k = GTTrunc(std::ceil(span / double(steps)));
    return 2 * ((k + 1) / 2);
}

namespace {

// A range from a whole number of steps at or below the lowest value to one at or
// above the highest, so that each tick stands at the pixel of the value it names.
// A single value gets a step on either side of it.
struct Snapped {
    double lo, hi;
};
Snapped snapToSteps(double lo, double hi, int64_t step) {
    const double s = double(step);
    Snapped r{std::floor(lo / s) * s, std::ceil(hi / s) * s};
    if (r.lo == r.hi) {
        r.lo -= s;
        r.hi += s;
    }
    return r;
}

constexpr int64_t kMinute = 60;
constexpr int64_t kDay = 86400;

// Whether two of the labels the axis draws over the range (one a step from its
// start, and one at its end) read the same.
bool labelsRepeat(const GTAxis& axis, Snapped r, int64_t step) {
    QSet<QString> seen;
    for (double v = r.lo; v < r.hi; v += double(step)) {
        const QString label = axis.formatTickLabel(v);
        if (seen.contains(label)) return true;
        seen.insert(label);
    }
    return seen.contains(axis.formatTickLabel(r.hi));
}

// Grows `step` by `unit` until the snapped range takes no more steps than fit
// (`most`, and never fewer than the two a single value needs) and, with
// `labels`, no two of that axis' labels read the same. Gives up on growing
// after a bounded number of tries.
Snapped fitSteps(double lo, double hi, int64_t& step, int64_t unit, int64_t most, const GTAxis* labels) {
    Snapped r = snapToSteps(lo, hi, step);
    for (int tries = 0; tries < 100000; ++tries) {
        const double count = (r.hi - r.lo) / double(step);
        const bool tooMany = count > double(std::max<int64_t>(most, 2));
        if (!tooMany && !(labels && labelsRepeat(*labels, r, step))) break;
        step += unit;
        r = snapToSteps(lo, hi, step);
    }
    return r;
}

// Minutes named by the day and the clock, "03-14 10:15", for a chart longer
// than a day, where the hour and minute alone would come round again. Counted
// without any zone shift, as the hour:minute labels are.
class DayAndClock final : public GTCustomTickFormatter {
public:
    QString format(double value) override {
        if (!std::isfinite(value)) return QString();
        const double whole = std::floor(std::clamp(value, -1e14, 1e14));
        const double days = std::floor(whole / double(kDay));
        const int64_t second = int64_t(whole - days * double(kDay));
        int64_t year = 0;
        int month = 0, day = 0;
        Date1904::civilFromDays(int64_t(days) - Date1904::kUnixEpochOffset / kDay, year, month, day);
        return QStringLiteral("%1-%2 %3:%4")
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'))
            .arg(second / 3600, 2, 10, QLatin1Char('0'))
            .arg(second % 3600 / 60, 2, 10, QLatin1Char('0'));
    }
};

const std::shared_ptr<GTCustomTickFormatter>& dayAndClock() {
    static const std::shared_ptr<GTCustomTickFormatter> formatter = std::make_shared<DayAndClock>();
    return formatter;
}

// An axis whose labels name minutes by the clock: hour and minute (tick type 2),
// or day and clock.
bool namesClockMinutes(const GTAxis& axis) {
    return axis.myTickType == 2 || (axis.myTickType == 99 && axis.customFormatter() == dayAndClock());
}

// A label with the day is wider than the room right of the plot: centred on the
// last tick it would be pushed off its value, so that one is left out.
void nameClockMinutes(GTAxis& axis, bool withDay) {
    if (withDay) axis.CustomFormatter(dayAndClock());
    else axis.myTickType = 2;
    axis.skipLastTickLabel = withDay;
}

}  // namespace

int64_t minuteStep(int64_t step) { return std::max<int64_t>(kMinute, (step + kMinute - 1) / kMinute * kMinute); }

Fit fitAxes(GTSeries& s, int64_t canvasWidth, int64_t canvasHeight, double textScale) {
    Fit f;
    // Steps are counted on the canvas as the design measures it, so that larger
    // text gets as many steps as it has room for.
    const double scale = std::isfinite(textScale) && textScale > 0 ? textScale : 1.0;
    canvasWidth = GTTrunc(double(canvasWidth) / scale);
    canvasHeight = GTTrunc(double(canvasHeight) / scale);
    // With points, their ranges; without, the ranges the last fit left, which
    // are fitted again as if they were points, so that an emptied chart keeps
    // the same whole steps and labels. A chart that never had a point has no
    // time range.
    s.fixRanges();
    const double xMin = s.XMin(), xMax = s.XMax(), yMin = s.YMin(), yMax = s.YMax();
    f.nX = ticksAcross(canvasWidth);
    f.stepX = evenStep(xMax - xMin, f.nX);
    f.nY = ticksDown(canvasHeight);
    f.stepY = evenStep(yMax - yMin, f.nY);

    // Counts are named with their whole part, 0 as "0.0".
    s.YAxis().tickLabelFormat(QStringLiteral("-0.0#"));

    if (s.Count() == 0 && xMin == 0 && xMax == 0) {
        // Never a point: no time to name, and the count axis from 0 over one
        // step, each of its two labels at its value.
        f.stepX = 0;
        f.stepY = 2;
        s.XAxis().tickIncrement(0);
        s.XAxis().skipLastTickLabel = true;
        s.YAxis().tickIncrement(double(f.stepY));
        s.SetYRange(0, double(f.stepY));
        return f;
    }

    // Across: whole minutes; no two labels that read the same; and no more
    // steps than fit. Minutes named by the clock carry the day once the range
    // is longer than a day.
    GTAxis& x = s.XAxis();
    f.stepX = minuteStep(f.stepX);
    const int64_t firstStepX = f.stepX;
    const bool clock = namesClockMinutes(x);
    x.skipLastTickLabel = false;
    if (clock) nameClockMinutes(x, false);
    Snapped across = fitSteps(xMin, xMax, f.stepX, kMinute, f.nX, &x);
    if (clock && across.hi - across.lo > double(kDay)) {
        nameClockMinutes(x, true);
        f.stepX = firstStepX;
        across = fitSteps(xMin, xMax, f.stepX, kMinute, f.nX, &x);
    }
    x.tickIncrement(double(f.stepX));
    s.SetXRange(across.lo, across.hi);

    // Down: at least two messages a step, so a flat series gets a range around
    // it; no more steps than fit; and a count never below 0.
    f.stepY = std::max<int64_t>(2, f.stepY);
    Snapped down = fitSteps(yMin, yMax, f.stepY, 2, f.nY, nullptr);
    down.lo = std::max(0.0, down.lo);
    down.hi = std::max(down.hi, down.lo + double(f.stepY));
    s.YAxis().tickIncrement(double(f.stepY));
    s.SetYRange(down.lo, down.hi);
    return f;
}

namespace {

// A surface inside another, `inset` pixels in from each of its edges.
class InsetGraphics final : public GTForwardingGraphics {
public:
    InsetGraphics(GTGraphics& g, double inset) : GTForwardingGraphics(g), d_(inset) {}
    double width() const override { return std::max(0.0, GTForwardingGraphics::width() - 2 * d_); }
    double height() const override { return std::max(0.0, GTForwardingGraphics::height() - 2 * d_); }
    void drawLine(double x1, double y1, double x2, double y2) override {
        GTForwardingGraphics::drawLine(x1 + d_, y1 + d_, x2 + d_, y2 + d_);
    }
    void fillRect(double x, double y, double w, double h) override { GTForwardingGraphics::fillRect(x + d_, y + d_, w, h); }
    void drawRect(double x, double y, double w, double h) override { GTForwardingGraphics::drawRect(x + d_, y + d_, w, h); }
    void drawString(const QString& text, double x, double y) override {
        GTForwardingGraphics::drawString(text, x + d_, y + d_);
    }
    void drawPicture(const GTPicture& picture, double x, double y) override {
        GTForwardingGraphics::drawPicture(picture, x + d_, y + d_);
    }
    void drawShape(const GTShape& shape, double x, double y) override {
        GTForwardingGraphics::drawShape(shape, x + d_, y + d_);
    }

private:
    double d_;
};

// Whole pixels for a length of the design at the text's scale, at least one.
int64_t scaledPixels(double design, double scale) { return std::max<int64_t>(1, std::llround(design * scale)); }

double textWidth(GTGraphics& g, const QString& font, double size, const QString& text) {
    g.setTextFont(font);
    g.setTextSize(float(size));
    return g.stringWidth(text);
}

// The room the chart's texts need, for one drawing: the graph's title size,
// its margin below the title and on the right are its own settings, made
// larger (the title smaller) where the texts at this scale need it, and put
// back afterwards.
class TextRoom {
public:
    TextRoom(GTGraph& graph, GTSeries& series, GTGraphics& g, double scale)
        : graph_(graph), titleSize_(graph.textSize()), titleBottom_(graph.titleBottomMargin()),
          right_(graph.marginRight) {
        const double res = GTResolutionScaleFactor(graph.Resolution());
        GTAxis& x = series.XAxis();
        GTAxis& y = series.YAxis();
        // Tick marks and the gaps beside them grow with the text; each axis
        // title keeps a gap from its labels.
        for (GTAxis* axis : {&x, &y}) {
            axis->majorTickSize(scaledPixels(4, scale));
            axis->tickSpacing(scaledPixels(3, scale));
            axis->titleGap(gap(scale));
        }
        // The top count label stands on the body's top edge: the title band
        // below the title holds its ascent.
        g.setTextFont(y.textFont);
        g.setTextSize(float(double(y.textSize()) * res));
        const double labelAscent = g.textAscent();
        graph.titleBottomMargin(std::max<int64_t>(titleBottom_, GTTrunc(std::ceil((labelAscent + double(gap(scale))) / res))));
        // The last time label is centred on the body's right edge: the margin
        // holds its right half.
        if (x.tickLabelsVisible() && !x.skipLastTickLabel) {
            const double half = textWidth(g, x.textFont, double(x.textSize()) * res, x.formatTickLabel(x.maximum())) / 2;
            graph.marginRight = std::max<int64_t>(right_, GTTrunc(std::ceil(half)) + 1);
        }
        // A title wider than the room over the body and as far beside it as it
        // can go on both sides is drawn smaller, whole.
        if (graph.titleVisible) {
            const double left = double(graph.marginLeft + series.YAxisWidth(GTTrunc(g.height())));
            const double right = double(graph.marginRight);
            const double body = g.width() - left - right;
            const double room = body + 2 * std::min(left, right);
            int64_t size = titleSize_;
            while (size > kSmallestTitle &&
                   textWidth(g, graph.textFont, double(size) * res, graph.text()) > room)
                --size;
            graph.textSize(size);
        }
    }
    ~TextRoom() {
        graph_.textSize(titleSize_);
        graph_.titleBottomMargin(titleBottom_);
        graph_.marginRight = right_;
    }
    TextRoom(const TextRoom&) = delete;
    TextRoom& operator=(const TextRoom&) = delete;

    // The gap that keeps texts clear of one another and of the canvas's edges.
    static int64_t gap(double scale) { return scaledPixels(4, scale); }

private:
    static constexpr int64_t kSmallestTitle = 6;
    GTGraph& graph_;
    int64_t titleSize_, titleBottom_, right_;
};

// For one drawing, each minute's point is a filled square that can be seen at
// a glance over the grid: 7 pixels at the design's text size, larger with the
// desktop's text, and with a pixel left between one minute's square and the
// next (each square's outline takes a pixel more than its size). Where the
// minutes stand closer than that allows for more than the series' own 3
// pixels, as over a day, the series' own hollow squares are drawn: a line of
// points rather than a band (and the same pixels drawn once). The series' own
// symbol is put back afterwards.
class PointsSeen {
public:
    static constexpr double kLargest = 7;

    PointsSeen(GTGraph& graph, GTSeries& series, GTGraphics& g, double scale)
        : series_(series), symbol_(series.PlotSymbol()), size_(series.PlotSymbolSize()) {
        const double res = GTResolutionScaleFactor(graph.Resolution());
        const double body = g.width() - double(graph.marginLeft + graph.marginRight) -
                            double(series.YAxisWidth(GTTrunc(g.height())));
        const double span = series.XMax() - series.XMin();
        const double perMinute = span > 0 && body > 0 ? body * 60.0 / span : kLargest * scale;
        const double pixels = std::min(std::floor(perMinute) - 2, double(scaledPixels(kLargest, scale)));
        if (pixels <= double(size_) * res) return;
        series.PlotSymbol(4);
        series.PlotSymbolSize(std::llround(pixels / res));
    }
    ~PointsSeen() {
        series_.PlotSymbol(symbol_);
        series_.PlotSymbolSize(size_);
    }
    PointsSeen(const PointsSeen&) = delete;
    PointsSeen& operator=(const PointsSeen&) = delete;

private:
    GTSeries& series_;
    int64_t symbol_, size_;
};

// For one drawing, the minute still being counted stands as the series' last
// point, with the count so far; taken away again afterwards. Every closed
// minute lies before the open one; should the series hold that minute or a
// later one all the same, nothing is added.
class OpenMinuteShown {
public:
    OpenMinuteShown(GTSeries& series, double minute, int64_t count) : points_(series.myDataPoints) {
        if (!(minute > 0) || (!points_.empty() && points_.back()->XValue() >= minute)) return;
        points_.push_back(std::make_shared<GTDataPoint>(minute, double(count)));
        shown_ = points_.back().get();
    }
    ~OpenMinuteShown() {
        if (shown_ && !points_.empty() && points_.back().get() == shown_) points_.pop_back();
    }
    OpenMinuteShown(const OpenMinuteShown&) = delete;
    OpenMinuteShown& operator=(const OpenMinuteShown&) = delete;

private:
    std::vector<std::shared_ptr<GTDataPoint>>& points_;
    const GTDataPoint* shown_ = nullptr;
};

}  // namespace

bool drawCounter(const std::vector<TimesReceivedClass>& counters, int64_t n, GTGraphics& g, int64_t canvasWidth,
                 int64_t canvasHeight, double openMinute) {
    if (n < 0 || n >= int64_t(counters.size())) return false;
    const TimesReceivedClass& counter = counters[size_t(n)];
    if (!counter.timesReceivedGraph || !counter.timesReceivedSeries) return false;
    const OpenMinuteShown open(*counter.timesReceivedSeries, openMinute, counter.messagesThisMinute);
    const double scale = GTQPainterGraphics::textScale();
    fitAxes(*counter.timesReceivedSeries, canvasWidth, canvasHeight, scale);
    // Every text keeps a gap from the canvas's edges.
    InsetGraphics inside(g, double(TextRoom::gap(scale)));
    const TextRoom room(*counter.timesReceivedGraph, *counter.timesReceivedSeries, inside, scale);
    const PointsSeen points(*counter.timesReceivedGraph, *counter.timesReceivedSeries, inside, scale);
    counter.timesReceivedGraph->Draw(inside);
    return true;
}

QImage canvasPicture(const std::vector<TimesReceivedClass>& counters, int64_t n, int width, int height,
                     const QColor& background, double pixelRatio, double openMinute) {
    QImage image;
    canvasPicture(image, counters, n, width, height, background, pixelRatio, openMinute);
    return image;
}

void canvasPicture(QImage& image, const std::vector<TimesReceivedClass>& counters, int64_t n, int width, int height,
                   const QColor& background, double pixelRatio, double openMinute) {
    // Drawn in the canvas's own units on as many pixels as the screen shows it
    // with, so that a screen of more pixels gets a sharper chart, not a larger one.
    const double ratio = std::isfinite(pixelRatio) ? std::clamp(pixelRatio, 1.0, 8.0) : 1.0;
    const QSize size(std::max(1, int(std::ceil(width * ratio))), std::max(1, int(std::ceil(height * ratio))));
    if (image.size() != size || image.format() != QImage::Format_RGB32) image = QImage(size, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // Untouched and pure white pixels show the window's background: the picture
    // starts as that background and white is drawn in it.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    GTQPainterGraphics g(painter, double(width), double(height));
    g.setWhiteShowsAs(background);
    drawCounter(counters, n, g, width, height, openMinute);
}

double textScale(double logicalDpi) { return std::isfinite(logicalDpi) ? std::max(1.0, logicalDpi / 96.0) : 1.0; }

QStringList menuTexts(const std::vector<TimesReceivedClass>& counters) {
    QStringList out;
    for (const TimesReceivedClass& c : counters)
        out << (c.frequency == 0 ? QStringLiteral("Combined") : text::formatZeroDot000(c.frequency));
    return out;
}

}  // namespace perminute
