/*
 * Measures colour pairs by sRGB relative luminance and keeps a selection's text readable on its
 * fill. Each adjuster returns the caller's colour when the contrast already reaches
 * kLeastContrast. Otherwise readableTextOn switches to black or white, and readableFillUnder steps
 * the fill toward black or white. makeReadable and useSelectionFill write the chosen pair into a
 * widget's palette through setPair, for the active and inactive groups.
 */
#include "ui/shared/SelectionColours.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace selection {
namespace {

double channel(double c) {
    // Converts a gamma-encoded sRGB component to linear light.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    // The weights sum to 1, so luminance runs from 0 for black to 1 for white, and the contrast
    // ratio tops out at 1.05 / 0.05 = 21.
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

void setPair(QWidget* view, const QColor& fill, const QColor& text) {
    QPalette pal = view->palette();
    bool changed = false;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // The palette is written only when a group differs, so a view already showing the pair
        // gets no setPalette call.
        if (pal.color(group, QPalette::Highlight) != fill || pal.color(group, QPalette::HighlightedText) != text) {
            pal.setColor(group, QPalette::Highlight, fill);
            pal.setColor(group, QPalette::HighlightedText, text);
            changed = true;
        }
    }
    if (changed) view->setPalette(pal);
}

}  // namespace

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextOn(const QColor& fill, const QColor& preferred) {
    if (contrast(fill, preferred) >= kLeastContrast) return preferred;
    const QColor black(0, 0, 0), white(255, 255, 255);
    // On a tie, black wins.
    return contrast(fill, black) >= contrast(fill, white) ? black : white;
}

QColor readableFillUnder(const QColor& fill, const QColor& text) {
    // Each step goes 5 % of the way toward black, or toward white under dark text.
    const bool lighten = luminance(text) < luminance(fill);
    auto move = [lighten](float v) { return lighten ? v + (1.0f - v) * 0.05f : v * 0.95f; };
    QColor f = fill.toRgb();
    // Stops after 100 steps. Darkening by 0.95 per step leaves about 0.006 of each channel, which
    // is nearly black, yet mid-grey text may still fall short, and callers check for that.
    for (int step = 0; step < 100 && contrast(f, text) < kLeastContrast; ++step)
        f = QColor::fromRgbF(move(f.redF()), move(f.greenF()), move(f.blueF()));
    return f;
}

QColor readableShadeOn(const QColor& background, const QColor& preferred) {
    // The same steps, the text moving away from its background.
    return readableFillUnder(preferred, background);
}

void makeReadable(QWidget* view) {
    if (!view) return;
    const QPalette pal = view->palette();
    const QColor fill = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor text = pal.color(QPalette::Active, QPalette::HighlightedText);
    const QColor readableFill = readableFillUnder(fill, text);
    // Text of mid grey reads on neither end: then the text changes instead.
    if (contrast(readableFill, text) >= kLeastContrast)
        setPair(view, readableFill, text);
    else
        setPair(view, fill, readableTextOn(fill, text));
}

void useSelectionFill(QWidget* view, const QColor& fill, const QColor& preferredText) {
    // A null view is ignored.
    if (view) setPair(view, fill, readableTextOn(fill, preferredText));
}

}  // namespace selection
