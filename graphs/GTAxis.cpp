/*
 * Sizes and draws one chart axis: the room it needs beside the plot, its title, axis line, tick
 * marks and labels, and the grid lines and baseline it draws across the plot area. Kind 2 is laid
 * out along the top or bottom (height, renderXAxis); every other kind is drawn down a side
 * (renderYAxis), while width() answers only for kind 1. Ticks either step from myMin by an
 * increment, set or worked out from the length, or sit at the values of given data points when
 * myTicksAreValues is set. thickness() stores the label band myTickLabelSize that startBand() lays
 * out with, so height() or width() should run before render(). Each render path puts the surface's
 * colour and pen back when it ends.
 */
#include "graphs/GTAxis.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <limits>
#include <numbers>

#include "graphs/GTCustomTickFormatter.h"
#include "graphs/GTDataPoint.h"
#include "graphs/GTGeneralPurpose.h"
#include "graphs/GTGraphics.h"

namespace {

// The pixel step for a zero length; pixelStep clamps it to 1, and as an increment it ends a
// stepping loop after its first tick.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A quarter turn in radians; the sign picks the direction in which a title or label is turned.
constexpr double kQuarterTurn = std::numbers::pi / 2;

// Every tick and grid loop steps from the minimum while the value is below the
// maximum. It also ends when the step is not positive, no longer moves the value,
// or has made more ticks than any surface can show, so that no range or
// increment keeps it going for ever.
constexpr int64_t kMostTicks = 100000;

// The negated comparisons also return false when increment or next is NaN. If the step is too
// small to change v, for example 1 added to 1e17, next equals v and the loop ends instead of
// spinning.
bool advance(double& v, double increment, int64_t& passes) {
    const double next = v + increment;
    if (!(increment > 0) || !(next > v) || ++passes >= kMostTicks) return false;
    v = next;
    return true;
}

// Keeps the colour and the pen of a surface, the pen sizes as whole numbers,
// and puts them back when it goes.
class SavedPen {
public:
    // The pen sizes are kept through GTTrunc, so the destructor puts back whole-number sizes, not
    // the exact ones found.
    explicit SavedPen(GTGraphics& g)
        : g_(g), color_(g.foreColor()), width_(double(GTTrunc(g.penWidth()))), height_(double(GTTrunc(g.penHeight()))) {}
    ~SavedPen() {
        g_.setForeColor(color_);
        g_.setPenHeight(height_);
        g_.setPenWidth(width_);
    }

private:
    GTGraphics& g_;
    QColor color_;
    double width_, height_;
};

// A text turned a quarter, in a transparent picture as large as the turned text,
// whose top-left corner goes at (X, Y).
void drawTurnedText(GTGraphics& g, const QString& text, const QString& font, double size, const QColor& color,
                    double rotation, double X, double Y) {
    // The turned text runs down the picture, so the line height sets the picture's first dimension
    // and the text width its second.
    const double A = g.textAscent(), H = g.textHeight(), w = g.stringWidth(text);
    GTPicture picture(double(GTTrunc(H)), double(GTTrunc(w)));
    GTShape shape;
    shape.kind = GTShape::Text;
    shape.font = font;
    shape.textSize = size;
    shape.fillColor = color;
    shape.text = text;
    shape.rotation = rotation;
    // The baseline sits the ascent in from the side the glyph tops face, which depends on the turn
    // direction; the text is centred along the picture's length.
    shape.x = rotation < 0 ? A : H - A;
    shape.y = w / 2;
    picture.append(std::move(shape));
    g.drawPicture(picture, X, Y);
}

}  // namespace

// Only kind 2 starts with a horizontal title; height() answers only for kind 2 and width() only
// for kind 1.
GTAxis::GTAxis(int64_t kind) : myType(kind), myTitleIsHorizontal(kind == 2) {
    myBaseLinePenSize = GTTrunc(GTResolutionScaleFactor(myResolution));
}

// Automatic ticks come one per 20 pixels. For example, length 400 over 0..100 gives count 20,
// increment 5 and 4 pixels per unit, so ticks are 20 pixels apart. With a manual count n of 3 or
// more the range is split into n-1 steps (5 ticks over 0..100 step 25); fewer ticks step by the
// whole range. The fabs makes the argument order irrelevant to the range.
GTAxis::TickStep GTAxis::figureIncrement(double maximum, double minimum, int64_t length) const {
    TickStep s;
    const double range = std::fabs(maximum - minimum);
    if (range == 0) return s;  // increment 1, count 1, no pixels per unit
    const double L = double(length);
    s.pixelsPerUnit = L / range;
    if (myManualTickCount) {
        s.count = myTickCount;
        s.increment = myTickCount >= 3 ? range / double(myTickCount - 1) : range;
    } else {
        s.count = length / 20;
        // A zero length has no finite increment; the infinite one lets a stepping loop place one
        // tick and then stop.
        s.increment = length != 0 ? (range / L) * 20 : kInfinity;
    }
    return s;
}

// A set increment is used as given, and the count is how many such steps fit in the range. For
// example, 0..10 with increment 2 gives count 5.
GTAxis::TickStep GTAxis::tickStep(int64_t length) const {
    if (!myTickIncrementIsSet) return figureIncrement(myMax, myMin, length);
    TickStep s;
    s.increment = myTickIncrement;
    // a zero increment has no count (and no step: the loops end at once)
    s.count = myTickIncrement != 0 ? GTTrunc((myMax - myMin) / myTickIncrement) : 0;
    const double range = std::fabs(myMax - myMin);
    s.pixelsPerUnit = range != 0 ? double(length) / range : 0;
    return s;
}

// With a set increment the pixel step is the length shared among the counted steps: length 100
// with count 5 gives 20 pixels. Otherwise it is the increment in pixels. The floor of 1 keeps
// every loop's position moving.
double GTAxis::pixelStep(int64_t length, const TickStep& step) const {
    double px;
    if (myTickIncrementIsSet) px = step.count != 0 ? double(length) / double(step.count) : kInfinity;
    else px = step.increment * step.pixelsPerUnit;
    if (!(px >= 1)) px = 1;  // also a step that is not a number
    return px;
}

// Date and time types read the value as whole seconds since midnight on 1 January 1904, UTC,
// floored first. Type 5 shows a fraction as a percentage; type 99 asks the custom formatter and
// gives an empty text when none is set, as any unknown type does.
QString GTAxis::formatTickLabel(double value) const {
    const auto date = [value] {
        const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
        return epoch.addSecs(GTTrunc(std::floor(value)));
    };
    switch (myTickType) {
    case 0: return GTFormat(value, myTickLabelFormat);
    case 1: return QLocale::system().toString(date().date(), QLocale::ShortFormat);
    case 2: {
        // A non-finite value has no second of the day, so it gets no label.
        if (!std::isfinite(value)) return QString();
        // seconds of the day, counted without any zone shift
        const double day = std::fmod(std::floor(value), 86400.0);
        // A negative remainder wraps to the day before: -60 gives 86340 seconds, which shows as
        // 23:59.
        const int64_t seconds = int64_t(day < 0 ? day + 86400.0 : day);
        return GTFormat(double(seconds / 3600), QStringLiteral("00")) + QLatin1Char(':') +
               GTFormat(double(seconds % 3600 / 60), QStringLiteral("00"));
    }
    case 3: return QLocale::system().toString(date().date(), QLocale::LongFormat);
    case 4: return date().time().toString(QStringLiteral("HH:mm:ss"));
    case 5: return GTFormat(100 * value, QStringLiteral("###.00")) + QLatin1Char('%');
    case 99: return myCustomFormatter ? myCustomFormatter->format(value) : QString();
    default: return QString();
    }
}

// Walks the same values the render loops label and keeps the widest rounded-up width. thickness
// uses it when labels run across the axis.
int64_t GTAxis::widestSteppedLabel(GTGraphics& measure, int64_t length) const {
    const TickStep step = tickStep(length);
    int64_t widest = 0;
    int64_t passes = 0;
    const auto measureLabel = [&](double v) {
        const double w = std::ceil(measure.stringWidth(formatTickLabel(v)));
        if (w > double(widest)) widest = GTTrunc(w);
    };
    for (double v = myMin; v < myMax;) {
        measureLabel(v);
        if (!advance(v, step.increment, passes)) break;
    }
    // the label at the maximum too, which the axis draws at its end
    if (!skipLastTickLabel) measureLabel(myMax);
    return widest;
}

// The room is the title, then the tick band (spacing plus major tick, both scaled), then the label
// band, then the title gap and the scaled inner margin. As a side effect it stores
// myTickLabelSize, which startBand reads when drawing.
int64_t GTAxis::thickness(bool horizontal, int64_t length) {
    const double s = GTResolutionScaleFactor(myResolution);
    const auto measure = GTNewScratchGraphics();
    measure->setTextFont(textFont);
    measure->setTextSize(float(double(myTextSize) * s));
    const double lineHeight = measure->textHeight();
    // A text that runs along the axis takes a line height of room; one that runs
    // across it, its width.
    const bool titleAlong = horizontal == myTitleIsHorizontal;
    // The title runs along the axis when it is horizontal on a horizontal axis or turned on a
    // vertical one.
    int64_t room = GTTrunc(titleAlong ? lineHeight : measure->stringWidth(myText));
    if (ticksVisible) room = GTTrunc(double(room) + double(myTickSpacing) * s + double(myMajorTickSize) * s);
    if (myTickLabelsVisible) {
        const bool labelsAlong = horizontal != myTickLabelsAreVertical;
        // Labels run along a horizontal axis unless they are turned, and along a vertical axis
        // only when they are turned.
        myTickLabelSize = labelsAlong ? GTTrunc(lineHeight) : widestSteppedLabel(*measure, length);
        room += myTickLabelSize;
    }
    if (!myText.isEmpty()) room += myTitleGap;
    return GTTrunc(double(room) + double(myInnerMargin) * s);
}

int64_t GTAxis::height(int64_t length) {
    // Zeroing first means a hidden axis, or one of the other kind, reports and keeps 0.
    myHeight = 0;
    if (!isVisible || myType != 2) return 0;
    myHeight = thickness(true, length);
    return myHeight;
}

int64_t GTAxis::width(int64_t length) {
    myWidth = 0;
    if (!isVisible || myType != 1) return 0;
    myWidth = thickness(false, length);
    return myWidth;
}

void GTAxis::render(GTGraphics& g, int64_t x, int64_t y, int64_t length) {
    if (!visible()) return;
    SavedPen saved(g);
    // Every kind other than 2 is drawn as a side axis.
    if (myType == 2) renderXAxis(g, x, y, length);
    else renderYAxis(g, x, y, length);
}

// The font, size and colour are set on the surface before the ascent, height and width are read,
// so those measure the title in the axis font. T is the tick band and L the label band plus the
// title gap; myTickLabelSize and myTitleGap are not scaled here.
GTAxis::Band GTAxis::startBand(GTGraphics& g) const {
    Band b;
    const double s = GTResolutionScaleFactor(myResolution);
    b.TS = double(myTextSize) * s;
    g.setTextFont(textFont);
    g.setTextSize(float(b.TS));
    g.setForeColor(textColor);
    b.M = double(myMajorTickSize) * s;
    b.S = double(myTickSpacing) * s;
    b.m = double(myInnerMargin) * s;
    b.T = ticksVisible ? b.S + b.M : 0;
    b.L = (myTickLabelsVisible ? double(myTickLabelSize) : 0) + (myText.isEmpty() ? 0 : double(myTitleGap));
    b.A = g.textAscent();
    b.H = g.textHeight();
    b.w = g.stringWidth(myText);
    return b;
}

void GTAxis::renderXAxis(GTGraphics& g, int64_t x, int64_t y, int64_t length) {
    if (length == 0) return;
    // Plain names, not structured bindings: the tick lambda captures them.
    const Band band = startBand(g);
    const double TS = band.TS, M = band.M, S = band.S, m = band.m, T = band.T, L = band.L, A = band.A, H = band.H,
                 w = band.w;
    const double X = double(x), Y = double(y), len = double(length);

    if (!myText.isEmpty()) {
        // From the top edge an onTop axis stacks the title, labels, ticks and line; otherwise the
        // line sits one margin down and the rest follow below it. drawString's y is the baseline,
        // hence the added ascent.
        if (myTitleIsHorizontal) g.drawString(myText, X + len / 2 - w / 2, onTop ? Y + A : Y + A + m + T + L);
        else drawTurnedText(g, myText, textFont, TS, textColor, -kQuarterTurn, X + len / 2 - H / 2, onTop ? Y : Y + m + T + L);
    }

    // Above the line on top sit the title (its height, or its width when turned), the tick band
    // and the label band.
    const double lineY = onTop ? Y + (myTitleIsHorizontal ? H : w) + T + L : Y + m;
    if (ticksVisible) g.drawLine(X, lineY, X + len, lineY);

    // Marks run M outward from the line, and labels are anchored a further S beyond the mark's
    // end.
    const auto tick = [&](int64_t P, const QString& label, bool mark, bool text) {
        const int64_t from = onTop ? GTTrunc(lineY - M) : GTTrunc(lineY);
        const int64_t to = onTop ? GTTrunc(lineY) : GTTrunc(lineY + M);
        if (mark) g.drawLine(double(P), double(from), double(P), double(to));
        if (text) {
            const int64_t ay = onTop ? GTTrunc(double(GTTrunc(lineY - M)) - S) : GTTrunc(double(GTTrunc(lineY + M)) + S);
            renderXTickLabel(g, label, P, ay);
        }
    };

    const TickStep step = tickStep(length);
    // Value and pixel position advance separately. With x 0, length 400 and range 0..100, ticks
    // fall at 0, 20, …, 380 for 0 to 95; then 100 ends the loop and the final tick at 399 carries
    // the maximum. Stepped ticks at or past the right end get no mark and no label.
    if (!myTicksAreValues) {
        const double px = pixelStep(length, step);
        double v = myMin, p = X;
        int64_t passes = 0;
        while (v < myMax && std::isfinite(p)) {
            const int64_t P = GTTrunc(p);
            const bool inside = P < x + length;
            tick(P, formatTickLabel(v), ticksVisible && inside, myTickLabelsVisible && inside);
            if (!advance(v, step.increment, passes)) break;
            p += px;
        }
        tick(x + length - 1, formatTickLabel(myMax), ticksVisible, myTickLabelsVisible && !skipLastTickLabel);
        return;
    }
    // Given points outside the range are skipped; the others are placed by pixels per unit from
    // the left end, with no extra tick at the maximum.
    for (const auto& point : myTickValues) {
        const double value = point->XValue();
        if (value < myMin || value > myMax) continue;
        tick(GTTrunc(X + (value - myMin) * step.pixelsPerUnit), formatTickLabel(value), ticksVisible, myTickLabelsVisible);
    }
}

// Values grow upward from the bottom edge Y + len. An onRight axis has its line one margin in,
// with ticks, labels and title to its right; otherwise the title, labels and ticks come first and
// the line follows.
void GTAxis::renderYAxis(GTGraphics& g, int64_t x, int64_t y, int64_t length) {
    if (length == 0) return;
    const Band band = startBand(g);
    const double TS = band.TS, M = band.M, S = band.S, m = band.m, T = band.T, L = band.L, H = band.H, w = band.w;
    const double X = double(x), Y = double(y), len = double(length);

    if (!myText.isEmpty()) {
        const double titleX = onRight ? X + m + T + L : X;
        if (myTitleIsHorizontal) g.drawString(myText, titleX, Y + len / 2);
        else drawTurnedText(g, myText, textFont, TS, textColor, onRight ? kQuarterTurn : -kQuarterTurn, titleX, Y + len / 2 - w / 2);
    }

    const double lineX = onRight ? X + m : X + (myTitleIsHorizontal ? w : H) + T + L;
    if (ticksVisible) g.drawLine(lineX, Y, lineX, Y + len);

    const auto tick = [&](int64_t P, const QString& label, bool mark, bool text) {
        const int64_t from = onRight ? GTTrunc(lineX) : GTTrunc(lineX - M);
        const int64_t to = onRight ? GTTrunc(lineX + M) : GTTrunc(lineX);
        if (mark) g.drawLine(double(from), double(P), double(to), double(P));
        if (text) {
            const int64_t ax = onRight ? GTTrunc(double(GTTrunc(lineX + M)) + S) : GTTrunc(double(GTTrunc(lineX - M)) - S);
            renderYTickLabel(g, label, ax, P);
        }
    };

    const TickStep step = tickStep(length);
    if (!myTicksAreValues) {
        const double px = pixelStep(length, step);
        double v = myMin, p = Y + len;
        int64_t passes = 0;
        while (v < myMax && std::isfinite(p)) {
            // A stepped tick landing exactly on the top edge is left unmarked, because the closing
            // tick for the maximum is drawn there.
            const int64_t P = GTTrunc(p);
            // no regular label within two line heights of the surface's top
            tick(P, formatTickLabel(v), ticksVisible && P != y, myTickLabelsVisible && P != y && double(P) - H > H);
            if (!advance(v, step.increment, passes)) break;
            p -= px;
        }
        tick(y, formatTickLabel(myMax), ticksVisible, myTickLabelsVisible && !skipLastTickLabel);
        return;
    }
    for (const auto& point : myTickValues) {
        const double value = point->YValue();
        if (value < myMin || value > myMax) continue;
        tick(GTTrunc(Y + len - (value - myMin) * step.pixelsPerUnit), formatTickLabel(value), ticksVisible, myTickLabelsVisible);
    }
}

// Labels are centred on the tick, turned ones by their line height since that is their width on
// screen. An onTop label ends at ay, otherwise it starts there. The clamp keeps it inside the
// surface: on a 500-wide surface a 40-wide label at 490 starts at 470, which would reach 510, so
// it moves to 460.
void GTAxis::renderXTickLabel(GTGraphics& g, const QString& t, int64_t ax, int64_t ay) {
    const double A = g.textAscent(), H = g.textHeight(), w = g.stringWidth(t);
    const bool turned = myTickLabelsAreVertical;
    const double e = turned ? H : w;
    int64_t X = turned ? GTTrunc(double(ax) - H / 2) : GTTrunc(double(ax) - w / 2);
    int64_t Y;
    if (onTop) Y = turned ? GTTrunc(double(ay) - w) : GTTrunc(A + double(ay) - H);
    else Y = turned ? ay : GTTrunc(A + double(ay));
    if (X < 0) X = 0;
    if (double(X) + e >= g.width()) X = GTTrunc(g.width() - e);
    renderTickLabel(g, t, X, Y);
}

// Left-side labels end at ax and right-side ones start there. Unturned labels keep ay as their
// baseline, pushed down to the ascent at the top and up so their height fits at the bottom. Turned
// labels are centred on ay by half their length, then clamped the same way.
void GTAxis::renderYTickLabel(GTGraphics& g, const QString& t, int64_t ax, int64_t ay) {
    const double A = g.textAscent(), H = g.textHeight(), w = g.stringWidth(t), Hs = g.height();
    const bool turned = myTickLabelsAreVertical;
    int64_t X, Y;
    if (onRight) X = ax;
    else X = turned ? GTTrunc(double(ax) - H) : GTTrunc(double(ax) - w);
    if (!turned) {
        Y = ay;
        if (double(ay) - H < 0) Y = GTTrunc(A);
        if (H + double(Y) >= Hs) Y = GTTrunc(A + Hs - H);
    } else {
        Y = GTTrunc(double(ay) - w / 2);
        if (double(Y) - H < 0) Y = onRight ? GTTrunc(H - A) : GTTrunc(A);
        if (w + double(Y) >= Hs) Y = GTTrunc(Hs - w);
    }
    renderTickLabel(g, t, X, Y);
}

// Unturned labels take Y as the baseline; turned ones go into a picture with (X, Y) as its
// top-left corner.
void GTAxis::renderTickLabel(GTGraphics& g, const QString& t, int64_t X, int64_t Y) {
    if (!myTickLabelsAreVertical) {
        g.drawString(t, double(X), double(Y));
        return;
    }
    const double TS = double(textSize()) * GTResolutionScaleFactor(myResolution);
    drawTurnedText(g, t, textFont, TS, textColor, -kQuarterTurn, double(X), double(Y));
}

// The grid pen is scaled by resolution, and SavedPen restores the surface's own pen afterwards.
void GTAxis::renderGrid(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height) {
    if (!isVisible) return;
    SavedPen saved(g);
    const double pen = double(myGridPenSize) * GTResolutionScaleFactor(myResolution);
    g.setPenWidth(pen);
    g.setPenHeight(pen);
    g.setForeColor(myGridPenColor);
    if (myType == 2) renderXGrid(g, x, y, width, height);
    else renderYGrid(g, x, y, width, height);
}

// Lines step like the ticks from the left edge, but a closing line is always drawn at x + L, and
// stepped lines near the end are not skipped.
void GTAxis::renderXGrid(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height) {
    const int64_t L = width;
    if (L == 0) return;
    const TickStep step = tickStep(L);
    const double top = double(y), bottom = double(y + height);
    if (!myTicksAreValues) {
        const double px = pixelStep(L, step);
        double position = double(x), value = myMin;
        int64_t passes = 0;
        while (value < myMax && std::isfinite(position)) {
            g.drawLine(position, top, position, bottom);
            if (!advance(value, step.increment, passes)) break;
            position += px;
        }
        g.drawLine(double(x + L), top, double(x + L), bottom);
        return;
    }
    for (const auto& point : myTickValues) {
        const double v = point->XValue();
        if (v < myMin || v > myMax) continue;
        const double position = double(x) + (v - myMin) * step.pixelsPerUnit;
        g.drawLine(position, top, position, bottom);
    }
}

// Lines step upward from the bottom edge, and a closing line is always drawn at the top.
void GTAxis::renderYGrid(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height) {
    const int64_t L = height;
    if (L == 0) return;
    const TickStep step = tickStep(L);
    const double left = double(x), right = double(x + width);
    if (!myTicksAreValues) {
        const double px = pixelStep(L, step);
        double position = double(y + height), value = myMin;
        int64_t passes = 0;
        while (value < myMax && std::isfinite(position)) {
            g.drawLine(left, position, right, position);
            if (!advance(value, step.increment, passes)) break;
            position -= px;
        }
        g.drawLine(left, double(y), right, double(y));
        return;
    }
    for (const auto& point : myTickValues) {
        const double v = point->YValue();
        if (v < myMin || v > myMax) continue;
        const double position = double(y + height) - (v - myMin) * step.pixelsPerUnit;
        g.drawLine(left, position, right, position);
    }
}

// The baseline is drawn at the value myBaseLine, scaled like the data. For example, x 0, width 200
// and range 0..100 put a baseline of 25 at 50. It is drawn only when it falls inside the plot, and
// equal limits skip it to avoid dividing by zero.
void GTAxis::renderBaseline(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height) {
    if (!myBaselineVisible) return;
    SavedPen saved(g);
    g.setForeColor(myBaseLineColor);
    const double pen = double(myBaseLinePenSize) * GTResolutionScaleFactor(myResolution);
    g.setPenHeight(pen);
    g.setPenWidth(pen);
    if (myType == 2) renderXbaseLine(g, x, y, width, height);
    else renderYBaseline(g, x, y, width, height);
}

void GTAxis::renderXbaseLine(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height) {
    if (myMax == myMin) return;  // no position
    const double position = double(x) + (myBaseLine - myMin) * (double(width) / (myMax - myMin));
    if (double(x) <= position && position <= double(x + width)) g.drawLine(position, double(y), position, double(y + height));
}

void GTAxis::renderYBaseline(GTGraphics& g, int64_t x, int64_t y, int64_t width, int64_t height) {
    if (myMax == myMin) return;
    const double position = double(y + height) - (myBaseLine - myMin) * (double(height) / (myMax - myMin));
    if (double(y) <= position && position <= double(y + height)) g.drawLine(double(x), position, double(x + width), position);
}
