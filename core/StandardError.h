#pragma once
// The one place the program's lines reach standard error. Each is written as
// one line (see text::oneLine): a file name holding a line end cannot split a
// line in two, nor make a line of its own that a reader would take for the
// program's.
#include <QString>

void writeStandardError(const QString& line);
