#pragma once
// Small text rules used all over the program, written once.
#include <QString>
#include <QByteArray>

namespace text {

// Texts are compared without regard to letter case wherever the program tests
// two texts for equality or order.
inline bool equalsCI(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}
inline int compareCI(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}
// The key under which a case-insensitive dictionary files a text.
inline QString foldKey(const QString& s) { return s.toCaseFolded(); }

// A number typed into a field is read as its leading decimal number (optional
// blanks, sign, digits, point, digits, exponent); an empty or non-numeric text is 0.
// The point is always ".", whatever the user's numeric locale.
double leadingNumber(const QString& s);
// The same, truncated toward zero and saturated to the 64-bit range.
int64_t leadingInteger(const QString& s);

// Number formats: "###.000" prints 0.5 as ".500" and 131.55 as "131.550";
// "000.000" prints 0.5 as "000.500".
QString formatHashDot000(double v);
// "#.00", "#.000", …: the given number of decimals, no zero before the point.
QString formatHashDot(double v, int decimals);
QString formatZeroDot000(double v);
// At most the given number of decimals, without the zeros that end them: 2.5,
// 120, 131.55.
QString plainNumber(double v, int decimals);

// Cuts a UTF-8 byte string to at most maxBytes without splitting a character.
QByteArray truncateUtf8(const QByteArray& utf8, int maxBytes);

// The text as one line: every character that would end a line, or that shows
// as nothing (the control characters, the line and paragraph separators), is
// written as an escape ("\n", "\r", "\t", "\x1b", "\u2028"). Outside text, a
// file name above all, may hold any of them.
QString oneLine(const QString& s);

}  // namespace text
