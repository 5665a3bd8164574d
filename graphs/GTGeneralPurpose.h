#pragma once
// What every class of the graph family shares: the resolution scale factor, the
// date-name lists, number patterns and the one rule for turning a drawing
// position into whole pixels.
#include <QString>
#include <QStringList>
#include <cstdint>

// Sizes kept in points at 72 dots per inch are multiplied by this where drawn.
double GTResolutionScaleFactor(int64_t resolution);

// Module-wide lists that no drawing reads; Draw empties them.
extern QStringList GTDayNames;
extern QStringList GTMonthNames;
void GTResetDateNames();

// Truncation toward zero to a whole pixel. A position that is not a number
// becomes 0 and an infinite one the largest whole number kept, so no drawing
// ever converts NaN or infinity to an integer.
int64_t GTTrunc(double v);

// A number by a pattern: "0" a digit always printed, "#" a digit printed only
// when significant, "," thousands separators, "." the decimal point, a leading
// "-" (or none) a minus sign for negative values only. Halves round away from zero.
QString GTFormat(double value, const QString& pattern);

class QColor;
class QRandomGenerator;
// A new opaque colour, red, green and blue each uniform from 0 to 255. Tests
// give their own generator; null goes back to the system's.
QColor GTRandomColor();
void GTSetRandomGenerator(QRandomGenerator* generator);
