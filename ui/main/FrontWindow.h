#pragma once
// Bringing a window in front of the program's other windows, with the focus.
//
// Under X11 a window that is shown asks for the focus only once the window
// manager has put it on the screen, well after show() has returned. A window
// brought to the front while others are still on their way would end up behind
// them, and one of them would have the focus. So the window is raised and
// activated once no shown window is still waiting to appear.
class QWidget;

namespace frontwindow {

// Raises and activates the window now, or as soon as every shown window has
// appeared; a window that never appears (minimised, on another desktop) holds
// it up for two seconds at most. Windows still appearing after those two
// seconds (a loaded machine) have it raised again as the last of them appears,
// for up to 30 seconds. A second call while one waits changes nothing.
void bringToFront(QWidget* window);

}  // namespace frontwindow
