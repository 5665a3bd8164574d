#pragma once
// Keeps windows on the screen. Whatever the design, the remembered placement or
// a large desktop font make of a window, it opens whole within the free area of
// one screen (what the desktop leaves to windows), title bar included, and its
// minimum size and any fixed size are no larger than that area.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

class QWidget;

namespace placement {

// The free area of every attached screen; the screens given to
// setScreenProvider (whole, nothing taken by the desktop) while they are set.
std::vector<QRect> availableAreas();

// The free area that a window framed by `frame` belongs to: the one that holds
// the frame's centre, else the nearest one; an empty rectangle without screens.
QRect areaFor(const QRect& frame, const std::vector<QRect>& areas);
// Where a frame goes to lie whole in `area`, moved as little as possible; a frame
// larger than the area has its top left corner at the area's.
QPoint keptInside(const QRect& frame, const QRect& area);
// The part of a free area that a window may take on a screen of `pixelRatio`
// device pixels per unit. A ratio that is not whole (1.25, 1.5) rounds the
// area's size and the window's frame to whole units, each up to half a unit
// over its device pixels, so a frame that reaches the last unit of the area can
// stand a device pixel past the screen: the area loses its last unit across
// and down. A whole ratio keeps the area as it is.
QRect usableArea(const QRect& area, double pixelRatio);
// The room for a window's own area when its frame (title bar and borders) must
// stay within `area`.
QSize roomInside(const QRect& area, const QMargins& frame);

// The window's frame around its own area: as the window manager drew it once the
// window is on screen; before that, as it drew another window of the program,
// else a generous guess.
QMargins frameMargins(const QWidget* window);

// Called with the room for the window's own area before the rule is applied, so
// that a window can size its content for it.
using Adapt = std::function<void(QSize room)>;

// Brings `window` within the screen now: its minimum size, a fixed size and its
// size within the room, and its frame within the free area. A window not yet
// shown keeps the position the window manager will choose, unless the program
// placed it.
void fitToScreen(QWidget* window, const Adapt& adapt = {});

// Applies fitToScreen each time `window` is shown, and once more when the window
// manager has framed it.
void keepOnScreen(QWidget* window, Adapt adapt = {});

}  // namespace placement
