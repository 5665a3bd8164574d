#pragma once
// Selected rows that can be read: the selection's text on its fill at a
// contrast of 4.5 to 1 or better (the usual least for body text).
#include <QColor>

class QWidget;

namespace selection {

constexpr double kLeastContrast = 4.5;

// The contrast of two colours, from 1 (alike) to 21 (black on white), by their
// relative luminance.
double contrast(const QColor& a, const QColor& b);

// `preferred` when it reads on `fill`, else black or white, whichever reads better.
QColor readableTextOn(const QColor& fill, const QColor& preferred);

// The fill `text` reads on: `fill` itself when it does, else `fill` darkened (or,
// for dark text, lightened) as little as that needs.
QColor readableFillUnder(const QColor& fill, const QColor& text);

// A text colour of `preferred`'s hue that reads on `background`: `preferred`
// itself when it does, else darkened (or, on a dark background, lightened) as
// little as that needs.
QColor readableShadeOn(const QColor& background, const QColor& preferred);

// Gives `view` a highlight and a highlighted text, in the active and inactive
// window alike, that read together; the desktop's own where they already do.
void makeReadable(QWidget* view);

// Gives `view` the fill `fill` for its selected rows, with its text readable on it.
void useSelectionFill(QWidget* view, const QColor& fill, const QColor& preferredText);

}  // namespace selection
