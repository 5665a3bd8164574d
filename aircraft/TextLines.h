#pragma once
// Reads a text file line by line as UTF-8 bytes; CR, LF and CR LF each end a line.
// The last line is returned even without a line end; an empty file has no line.
#include <QByteArray>
#include <QIODevice>

class TextLines {
public:
    explicit TextLines(QIODevice& device) : device_(device) {}

    // The next line without its line end; false at the end of the input (or on
    // a read error, which ends the input like its end).
    bool next(QByteArray& line);

private:
    bool fill();
    QIODevice& device_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool eof_ = false;
    bool skipLf_ = false;  // the previous line ended with CR: a following LF belongs to it
};
