#pragma once
// A failed check shows a QString, and so a QStringList, as its text rather than
// its bytes: a line the program said comes out readable.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
