/*
 * Fits a series' axes to a canvas and draws one chosen counter's graph into an image. It also
 * builds the counters' menu labels. canvasPicture fills the image with the background, wraps it in
 * a painter-backed graphics, and calls drawCounter. drawCounter runs fitAxes on the counter's
 * series before the graph draws. fitAxes derives tick counts from the canvas size and an even tick
 * step from the span, then centres each range on its midpoint.
 */
#include "graphs/window/PerMinuteGraph.h"

#include <QPainter>
#include <cmath>

#include "core/TextUtil.h"
#include "graphs/GTGeneralPurpose.h"
#include "graphs/GTGraph.h"
#include "graphs/GTQPainterGraphics.h"
#include "graphs/GTSeries.h"

namespace perminute {

// One X tick per 75 pixels after 200 reserved pixels, and at least 1. For example, 800 pixels give
// 8 ticks.
int64_t ticksAcross(int64_t canvasWidth) { return std::max<int64_t>(1, GTTrunc(double(canvasWidth - 200) / 75.0)); }

// One Y tick per 30 pixels after 100 reserved pixels, and at least 1. For example, 400 pixels give
// 10 ticks.
int64_t ticksDown(int64_t canvasHeight) { return std::max<int64_t>(1, GTTrunc(double(canvasHeight - 100) / 30.0)); }

int64_t evenStep(double span, int64_t steps) {
    const int64_t k = GTTrunc(std::ceil(span / double(steps)));
    // The step is rounded up to an even number. For example, span 37 over 4 steps gives ceil(9.25)
    // = 10, and k = 9 also becomes 10.
    return 2 * ((k + 1) / 2);
}

Fit fitAxes(GTSeries& s, int64_t canvasWidth, int64_t canvasHeight) {
    Fit f;
    f.nX = ticksAcross(canvasWidth);
    // Called first so the span is measured from the series' current ranges.
    s.fixRanges();
    f.stepX = evenStep(s.XMax() - s.XMin(), f.nX);
    const int64_t midX = GTTrunc((s.XMax() + s.XMin()) / 2);
    s.XAxis().tickIncrement(double(f.stepX));
    // The range becomes nX * stepX wide around the truncated midpoint. For example, 0 to 37 with 4
    // steps of 10 has midpoint 18 and becomes -2 to 38.
    s.SetXRange(double(midX) - double(f.nX * f.stepX) / 2, double(midX) + double(f.nX * f.stepX) / 2);

    f.nY = ticksDown(canvasHeight);
    f.stepY = evenStep(s.YMax() - s.YMin(), f.nY);
    const int64_t midY = GTTrunc((s.YMax() + s.YMin()) / 2);
    s.YAxis().tickIncrement(double(f.stepY));
    s.SetYRange(double(midY) - double(f.nY * f.stepY) / 2, double(midY) + double(f.nY * f.stepY) / 2);

    s.fixRanges();
    return f;
}

bool drawCounter(const std::vector<TimesReceivedClass>& counters, int64_t n, GTGraphics& g, int64_t canvasWidth,
                 int64_t canvasHeight) {
    // An index out of range, or a counter without a graph or series, draws nothing and returns
    // false.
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
    // The image is reused when it already has this size and format; otherwise a new one replaces
    // it. Width and height are clamped to at least 1.
    if (image.size() != size || image.format() != QImage::Format_RGB32) image = QImage(size, QImage::Format_RGB32);
    // Untouched and pure white pixels show the window's background: the picture
    // starts as that background and white is drawn in it.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The logical size is the requested width and height, without the clamp to 1.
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
