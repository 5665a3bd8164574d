#pragma once
// The main window's rules that need no window: tab frequencies, page stepping
// and the appearance line.
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace mainwindow {

// The 22 ACARS channels of the Frequencies menu, in menu order.
const QStringList& acarsChannelCaptions();

// The tab frequency texts after "Sort Decoder Tab Frequencies": numbers ascending,
// written "###.000", empty and unusable fields (below 1 or above 9999) emptied at the end.
std::vector<QString> sortedTabFrequencies(const std::vector<QString>& texts);

// The frequency written into a tab for a channel caption ("131.550 ..." -> "131.550").
QString channelFrequencyText(const QString& caption);

// Next Tab / Previous Tab over `count` pages, wrapping at both ends.
int nextPage(int selected, int count);
int previousPage(int selected, int count);

// The page to select at opening: the stored one, or the first when it is out of range.
int openingPage(int64_t stored, int pageCount);

// The diagnostic line of an appearance change, without its line end.
QString appearanceLine(const QString& font, int64_t size, const QColor& text, const QColor& background);

}  // namespace mainwindow
