#pragma once
// Closing a window from the keyboard. A window carrying the shared menu bar is
// closed with Ctrl+W by the bar's Close item; one without the bar gets the
// shortcut here. The settings windows close with Escape as well.
class QWidget;

namespace closekeys {

// Ctrl+W closes `window` (for a window without the shared menu bar).
void closeOnCtrlW(QWidget* window);
// Escape closes `window`. A control that uses Escape itself (an open list
// editor, a popup) still gets it first.
void closeOnEscape(QWidget* window);

}  // namespace closekeys
