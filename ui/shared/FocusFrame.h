#pragma once
#include <QColor>
#include <QRect>
#include <initializer_list>
#include <optional>

class QAbstractItemView;
class QPainter;
class QWidget;

// The mark of the control that holds the keyboard, wherever the program draws
// it itself: a frame two pixels wide at 96 dpi (wider with a larger desktop),
// in a colour that reads at 3:1 or better against the colours on either side
// of it, as the guidelines for non-text contrast ask.
constexpr double kFocusLeastContrast = 3.0;
int focusFrameWidth(const QWidget* widget);
// The first of `preferred` that reads at 3:1 or better against every colour of
// `beside`; when none does, black or white, whichever reads better against the
// worst of them.
QColor focusFrameColour(std::initializer_list<QColor> preferred, std::initializer_list<QColor> beside);
// Draws the frame just inside `area`.
void paintFocusFrame(QPainter& painter, const QRect& area, const QColor& colour, int width);
// For a widget that draws its own content (a text view, a chart): the frame
// just inside `area` of `surface` while `widget` holds the focus, in the
// highlight colour, or the text colour where the highlight does not stand out
// from `background` or from the window round the widget.
void paintFocusFrameWhileFocused(const QWidget* widget, QPainter& painter, const QRect& area,
                                 const QColor& background);

// The desktop style marks a list's focus faintly, on its current cell alone,
// and not at all before the first key press or when no cell is current. This
// draws a clear outline while the list holds the focus: round the current row
// (the current cell in a list that selects cells), or round the whole list
// when no cell is current (no rows yet, none chosen).
void showFocusWithoutCurrentCell(QAbstractItemView* view);

// Whether the list now draws that outline, and where, in its viewport.
bool showsFocusFrame(const QAbstractItemView* view);
std::optional<QRect> focusFrameRect(const QAbstractItemView* view);

// The window draws the focus of its controls from the moment it is shown, not
// only once a key has moved it: the desktop style draws the focus only after
// a keyboard focus change in the window, which showing it forgets.
// The first call also has the desktop style draw the focus rectangle it puts
// round a tab, a check box or a button's text as a clear frame (see above)
// rather than as a faint tint.
void drawFocusFromTheStart(QWidget* window);
