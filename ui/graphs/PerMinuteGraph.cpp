#include "ui/graphs/PerMinuteGraph.h"

#include <QPainter>
#include <cmath>
#include <numeric>

#include "core/TextUtil.h"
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

// Grows `step` by `unit` until the snapped range takes no more steps than fit
// (`most`, and never fewer than the two a single value needs) and, with
// `dayLabels`, is shorter than the span after which an hour:minute label would
// come round again. Gives up on growing after a bounded number of tries.
Snapped fitSteps(double lo, double hi, int64_t& step, int64_t unit, int64_t most, bool dayLabels) {
    Snapped r = snapToSteps(lo, hi, step);
    for (int tries = 0; tries < 100000; ++tries) {
        const double count = (r.hi - r.lo) / double(step);
        const bool tooMany = count > double(std::max<int64_t>(most, 2));
        const bool repeats = dayLabels && r.hi - r.lo >= double(std::lcm(step, kDay));
        if (!tooMany && !repeats) break;
        step += unit;
        r = snapToSteps(lo, hi, step);
    }
    return r;
}

}  // namespace

int64_t minuteStep(int64_t step) { return std::max<int64_t>(kMinute, (step + kMinute - 1) / kMinute * kMinute); }

Fit fitAxes(GTSeries& s, int64_t canvasWidth, int64_t canvasHeight) {
    Fit f;
    f.nX = ticksAcross(canvasWidth);
    s.fixRanges();
    f.stepX = evenStep(s.XMax() - s.XMin(), f.nX);
    const int64_t midX = GTTrunc((s.XMax() + s.XMin()) / 2);
    const double xMin = s.XMin(), xMax = s.XMax();

    f.nY = ticksDown(canvasHeight);
    f.stepY = evenStep(s.YMax() - s.YMin(), f.nY);
    const int64_t midY = GTTrunc((s.YMax() + s.YMin()) / 2);
    const double yMin = s.YMin(), yMax = s.YMax();

    if (s.Count() == 0) {
        // Nothing to place: ranges centred on the last ones, as wide as the steps that fit.
        s.XAxis().tickIncrement(double(f.stepX));
        s.SetXRange(double(midX) - double(f.nX * f.stepX) / 2, double(midX) + double(f.nX * f.stepX) / 2);
        s.YAxis().tickIncrement(double(f.stepY));
        s.SetYRange(double(midY) - double(f.nY * f.stepY) / 2, double(midY) + double(f.nY * f.stepY) / 2);
        s.fixRanges();
        return f;
    }

    // Across: whole minutes, so that no two hour:minute labels read the same
    // within a day; no range long enough for one label to come round again; and
    // no more steps than fit.
    f.stepX = minuteStep(f.stepX);
    const Snapped x = fitSteps(xMin, xMax, f.stepX, kMinute, f.nX, true);
    s.XAxis().tickIncrement(double(f.stepX));
    s.SetXRange(x.lo, x.hi);

    // Down: at least two messages a step, so a flat series gets a range around
    // it; no more steps than fit.
    f.stepY = std::max<int64_t>(2, f.stepY);
    const Snapped y = fitSteps(yMin, yMax, f.stepY, 2, f.nY, false);
    s.YAxis().tickIncrement(double(f.stepY));
    s.SetYRange(y.lo, y.hi);
    return f;
}

bool drawCounter(const std::vector<TimesReceivedClass>& counters, int64_t n, GTGraphics& g, int64_t canvasWidth,
                 int64_t canvasHeight) {
    if (n < 0 || n >= int64_t(counters.size())) return false;
    const TimesReceivedClass& counter = counters[size_t(n)];
    if (!counter.timesReceivedGraph || !counter.timesReceivedSeries) return false;
    fitAxes(*counter.timesReceivedSeries, canvasWidth, canvasHeight);
    counter.timesReceivedGraph->Draw(g);
    return true;
}

QImage canvasPicture(const std::vector<TimesReceivedClass>& counters, int64_t n, int width, int height,
                     const QColor& background) {
    QImage image;
    canvasPicture(image, counters, n, width, height, background);
    return image;
}

void canvasPicture(QImage& image, const std::vector<TimesReceivedClass>& counters, int64_t n, int width, int height,
                   const QColor& background) {
    const QSize size(std::max(1, width), std::max(1, height));
    if (image.size() != size || image.format() != QImage::Format_RGB32) image = QImage(size, QImage::Format_RGB32);
    // Untouched and pure white pixels show the window's background: the picture
    // starts as that background and white is drawn in it.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    GTQPainterGraphics g(painter, double(width), double(height));
    g.setWhiteShowsAs(background);
    drawCounter(counters, n, g, width, height);
}

QStringList menuTexts(const std::vector<TimesReceivedClass>& counters) {
    QStringList out;
    for (const TimesReceivedClass& c : counters)
        out << (c.frequency == 0 ? QStringLiteral("Combined") : text::formatZeroDot000(c.frequency));
    return out;
}

}  // namespace perminute
