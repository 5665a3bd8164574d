#include "graphs/GTDataPoint.h"

#include "graphs/GTGeneralPurpose.h"
#include "graphs/GTGraphics.h"

GTDataPoint::GTDataPoint(double x, double y) : myXValue{x}, myYvalue{y} {}

double GTDataPoint::XValue(int64_t index) const {
    return index >= 0 && index < XValueCount() ? myXValue[size_t(index)] : 0.0;
}

double GTDataPoint::YValue(int64_t index) const {
    return index >= 0 && index < YValueCount() ? myYvalue[size_t(index)] : 0.0;
}

double GTDataPoint::YTotal() const {
    double total = 0.0;
    for (double v : myYvalue) total += v;
    return total;
}

double GTDataPoint::XTotal() const {
    double total = 0.0;
    for (double v : myXValue) total += v;
    return total;
}

void GTDataPoint::Render(GTPicture& picture, int64_t x, int64_t y) const {
    if (text.isEmpty()) return;
    const double size = double(textSize) * GTResolutionScaleFactor(myResolution);
    const auto scratch = GTNewScratchGraphics();
    scratch->setTextFont(textFont);
    scratch->setTextSize(float(size));
    const double sw = scratch->stringWidth(text);
    const double a = scratch->textAscent();
    const double th = scratch->textHeight();
    const double W = picture.width(), H = picture.height();
    const double px = double(x), py = double(y);

    // The first rule that holds in each direction also gives where the text goes:
    // running right from the point, ending at it, or centred on it; its baseline
    // on the point, a line higher, or below it.
    double textX = 0, textY = 0;
    if (px >= 0 && px + sw <= W) textX = px;
    else if (px - sw >= 0 && px <= W) textX = px - sw;
    else if (px - sw / 2 >= 0 && px + sw / 2 <= W) textX = px - sw / 2;
    else return;
    if (py - a >= 0 && py + th <= H) textY = py;
    else if (py - a >= 0 && py - a + th <= H) textY = py - a;
    else if (py >= 0 && py + th <= H) textY = py + a;
    else return;

    GTShape shape;
    shape.kind = GTShape::Text;
    shape.fillColor = textColor;
    shape.text = text;
    shape.font = textFont;
    shape.textSize = size;
    // a text shape is placed by the middle of its baseline
    shape.x = double(GTTrunc(textX)) + sw / 2;
    shape.y = double(GTTrunc(textY));
    picture.append(std::move(shape));
}
