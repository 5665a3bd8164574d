#pragma once
class QAbstractItemView;

// The desktop style shows a list's focus on its current cell alone, so a list
// holding the focus with no current cell (no rows yet, none chosen) shows none.
// This draws a focus outline inside the list while that is so.
void showFocusWithoutCurrentCell(QAbstractItemView* view);

// Whether the list now draws that frame.
bool showsFocusFrame(const QAbstractItemView* view);
