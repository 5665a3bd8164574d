#include "graphs/window/PerMinuteGraph.h"

#include <QPainter>
#include <cmath>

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

Fit fitAxes(GTSeries& s, int64_t canvasWidth, int64_t canvasHeight) {
    Fit f;
    f.nX = ticksAcross(canvasWidth);
    s.fixRanges();
    f.stepX = evenStep(s.XMax() - s.XMin(), f.nX);
    const int64_t midX = GTTrunc((s.XMax() + s.XMin()) / 2);
    s.XAxis().tickIncrement(double(f.stepX));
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
    if (n < 0 || n >= int64_t(counters.size())) return false;
    const TimesReceivedClass& counter = counters[size_t(n)];
    if (!counter.timesReceivedGraph || !counter.timesReceivedSeries) return false;
    fitAxes(*counter.timesReceivedSeries, canvasWidth, canvasHeight);
    counter.timesReceivedGraph->Draw(g);
    return true;
}

QImage canvasPicture(const std::vector<TimesReceivedClass>& counters, int64_t n, int width, int height) {
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        GTQPainterGraphics g(painter, double(width), double(height));
        if (!drawCounter(counters, n, g, width, height)) return image;
    }
    // Pure white is see-through, like the untouched pixels.
    const QRgb white = qRgba(255, 255, 255, 255);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == white) line[x] = 0;
    }
    return image;
}

QStringList menuTexts(const std::vector<TimesReceivedClass>& counters) {
    QStringList out;
    for (const TimesReceivedClass& c : counters)
        out << (c.frequency == 0 ? QStringLiteral("Combined") : text::formatZeroDot000(c.frequency));
    return out;
}

}  // namespace perminute
