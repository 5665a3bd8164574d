#pragma once
#include <QRect>
#include <optional>

class QAbstractItemView;
class QColor;
class QWidget;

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
void drawFocusFromTheStart(QWidget* window);
