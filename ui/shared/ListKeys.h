#pragma once
// The keys of a list that the desktop's list does otherwise than the program's
// lists do (see lists::rowForKey): Home and End choose the first and the last
// row, also in a table, where they would move between cells of the row; with
// no row chosen yet, the first arrow or page key chooses the first row.
class QAbstractItemView;
class QKeyEvent;

// Gives `view` those keys.
void chooseRowsByKeys(QAbstractItemView* view);
// Acts on the key for `view` as those keys do; false for a key it leaves to the view.
bool chooseRowByKey(QAbstractItemView* view, const QKeyEvent* event);
