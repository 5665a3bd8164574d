#pragma once
// One fuzz input through OpenFile. The input is a file name up to the first
// line end, then the file's bytes; its length picks one of a few sets of the
// readers' settings, extremes included. Needs an App to exist.
#include <QString>
#include <cstddef>
#include <cstdint>

void fuzzOpenFile(const uint8_t* data, size_t size, const QString& dir);
