/*
 * Splits a device's bytes into lines by reading 64 KiB chunks into one buffer and scanning it from
 * a read position. fill compacts the consumed prefix away before each read. next remembers a
 * trailing CR, so the LF of a CR LF pair split across two chunks is still dropped.
 */
#include "aircraft/TextLines.h"

bool TextLines::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        // The buffer is compacted first, so after the append it holds only unread bytes and the
        // new chunk.
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const QByteArray chunk = device_.read(64 * 1024);
    // read gives an empty array both at the end and on an error; eof_ sticks, so later calls no
    // longer touch the device.
    if (chunk.isEmpty()) {
        eof_ = true;
        return false;
    }
    buffer_.append(chunk);
    return true;
}

bool TextLines::next(QByteArray& line) {
    for (;;) {
        if (skipLf_) {
            if (pos_ >= buffer_.size() && !fill()) return false;
            // Only one LF is dropped after a CR, so "a\r\n\nb" yields "a", "" and "b".
            if (buffer_.constData()[pos_] == '\n') ++pos_;
            skipLf_ = false;
        }
        qsizetype scanFrom = pos_;
        for (;;) {
            qsizetype end = -1;
            const char* data = buffer_.constData();
            for (qsizetype i = scanFrom; i < buffer_.size(); ++i) {
                const char c = data[i];
                if (c == '\n' || c == '\r') { end = i; break; }
            }
            if (end >= 0) {
                line = buffer_.mid(pos_, end - pos_);
                skipLf_ = data[end] == '\r';
                pos_ = end + 1;
                return true;
            }
            // fill removes the pos_ bytes already consumed, so the unread part now starts at 0;
            // scanning resumes at its old length instead of rescanning it.
            scanFrom = buffer_.size() - pos_;
            if (!fill()) {
                if (pos_ < buffer_.size()) {
                    line = buffer_.mid(pos_);
                    pos_ = buffer_.size();
                    return true;
                }
                return false;
            }
            // fill() moved the unread rest to the front of the buffer
        }
    }
}
