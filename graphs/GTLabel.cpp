/*
 * Draws the text with the left end of its baseline at the body's origin plus its fractions of the
 * body's size; for example, x 0.5 on a body at left 40, 200 wide, gives 140.
 */
#include "graphs/GTLabel.h"

#include "graphs/GTGeneralPurpose.h"
#include "graphs/GTGraphics.h"

GTLabel::GTLabel(double x, double y, const QString& t) : text(t), myX(x), myY(y) { textSize(12); }

void GTLabel::Render(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) const {
    g.setTextFont(textFont);
    g.setTextSize(float(double(myTextSize) * GTResolutionScaleFactor(myResolution)));
    g.setForeColor(textColor);
    g.drawString(text, double(left) + myX * double(width), double(top) + myY * double(height));
}
