#pragma once
// What the messages-per-minute window draws, without the window: the choice of
// a counter, the tick steps fitted to the canvas, the graph drawn on a surface,
// and the texts of the menu of counters.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/App.h"

class GTGraphics;
class GTSeries;

namespace perminute {

// The smallest chart, in the design's units (scaled with the text like the
// window's design): its title, both axes and their labels stay whole and clear
// of one another.
inline constexpr QSize kSmallestCanvas{440, 300};

// Tick steps across: one per 75 pixels after 200 for the axis and margins;
// down: one per 30 pixels after 100. Never below 1, so a canvas smaller than
// those margins still divides by a positive count.
int64_t ticksAcross(int64_t canvasWidth);
int64_t ticksDown(int64_t canvasHeight);

// The span divided by the count of steps, rounded up to a whole even number.
int64_t evenStep(double span, int64_t steps);

struct Fit {
    int64_t nX = 0, nY = 0, stepX = 0, stepY = 0;
};

// A step across rounded up to whole minutes, at least one.
int64_t minuteStep(int64_t step);

// Sets both axes' tick increments for a canvas of that size, and ranges that run
// from a whole step at or below the points to one at or above them, so that
// every tick label stands where its value is plotted; a single value or a flat
// series gets a step on either side, and the count axis never goes below 0. No
// two labels read the same: minutes named by the clock carry the day on a chart
// longer than a day. A series whose points were emptied keeps its last ranges,
// fitted again the same way; one that never had a point gets no steps.
// The steps are those of a canvas `textScale` times smaller: text that large
// takes as much more room.
Fit fitAxes(GTSeries& series, int64_t canvasWidth, int64_t canvasHeight, double textScale = 1);

// Draws counter n's graph on g, a surface of the canvas's size, its texts clear
// of one another and of the canvas's edges at the graphs' text scale. False (and
// nothing drawn) when there is no such counter, or it has no graph or series yet.
// `openMinute` (seconds since 1904-01-01; 0: none) is the minute still being
// counted: it is drawn as the last point, with the counter's count so far, so
// that every message counted is on the chart, the last minute of a recording
// too. The series keeps closed minutes only: the open one is not added to it.
bool drawCounter(const std::vector<TimesReceivedClass>& counters, int64_t n, GTGraphics& g, int64_t canvasWidth,
                 int64_t canvasHeight, double openMinute = 0);

// The canvas's picture: what drawCounter draws, on the window's background,
// which untouched and pure white pixels show. `width` and `height` are the
// canvas's; the picture has `pixelRatio` times as many pixels each way (the
// screen's device pixel ratio) and says so as its own ratio.
// `openMinute` as for drawCounter.
QImage canvasPicture(const std::vector<TimesReceivedClass>& counters, int64_t n, int width, int height,
                     const QColor& background, double pixelRatio = 1, double openMinute = 0);
// The same into an image kept from the last paint (its memory is used again).
void canvasPicture(QImage& image, const std::vector<TimesReceivedClass>& counters, int64_t n, int width, int height,
                   const QColor& background, double pixelRatio = 1, double openMinute = 0);

// How many times its design size the chart's text is drawn at a screen's
// logical dots per inch: 1 at 96 or fewer, larger with a larger desktop font.
double textScale(double logicalDpi);

// One menu item per counter, in list order: "Combined" or the frequency "000.000".
QStringList menuTexts(const std::vector<TimesReceivedClass>& counters);

}  // namespace perminute
