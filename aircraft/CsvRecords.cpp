/*
 * Splits a byte stream from read_ into CSV records over one reusable buffer. next drives the work:
 * scan finds one record's field bounds at pos_, fill is called when the record may run past the
 * buffered bytes, and dropLineAt skips to the next line after a damaged scan. fill moves unread
 * bytes to the front first, so the buffer holds at most one pending record plus a chunk. A CR line
 * end sets skipLf_, which carries over to the next call so that a following LF is not read as an
 * empty record.
 */
#include "aircraft/CsvRecords.h"

#include <cstring>

CsvRecords::CsvRecords(ReadFn read) : read_(std::move(read)) {}

// Example: with pos_ at 900 KiB and size_ at 1024 KiB, the 124 KiB left are moved to the front,
// and the buffer grows only if it is smaller than 124 KiB plus one chunk.
bool CsvRecords::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, size_ - pos_);
        size_ -= pos_;
        pos_ = 0;
    }
    if (buffer_.size() < size_ + kChunkBytes) buffer_.resize(size_ + kChunkBytes);
    const size_t n = read_(buffer_.data() + size_, kChunkBytes);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    size_ += n;
    return true;
}

// When no line end is buffered, everything held is discarded before fill, so a very long line
// costs no more than a chunk of memory. At the end of the input without a line end, pos_ stays at
// size_.
void CsvRecords::dropLineAt(size_t from) {
    size_t i = from;
    for (;;) {
        const char* data = buffer_.data();
        while (i < size_ && data[i] != '\n' && data[i] != '\r') ++i;
        if (i < size_) break;
        pos_ = size_;  // a line longer than the buffer is dropped as it is read
        if (!fill()) return;
        i = pos_;
    }
    pos_ = i + 1;
    skipLf_ = buffer_[i] == '\r';
}

void CsvRecords::skipLine() {
    if (pos_ >= size_ && !fill()) return;
    dropLineAt(pos_);
}

// The length limit is measured from pos_, the record's start. A quotation mark that is the last
// buffered byte, before the end of the input, may be the first of a doubled pair, so more input is
// asked for.
CsvRecords::Scan CsvRecords::scan(size_t& recordEnd) {
    bounds_.clear();
    const char* data = buffer_.data();
    // More input is wanted only while the record could still be whole.
    auto needMore = [&] { return eof_ || size_ - pos_ > kMaxRecordBytes ? Scan::Damaged : Scan::NeedMore; };
    auto whole = [&](size_t end) {
        recordEnd = end;
        return end - pos_ > kMaxRecordBytes ? Scan::Damaged : Scan::Whole;
    };
    size_t i = pos_;
    for (;;) {
        if (i - pos_ > kMaxRecordBytes) return Scan::Damaged;
        if (i < size_ && data[i] == '"') {
            Bounds b{i + 1, 0, true, false};
            size_t j = i + 1;
            for (;;) {
                const void* q = j < size_ ? std::memchr(data + j, '"', size_ - j) : nullptr;
                if (!q) return needMore();  // at the end of the input: never closed
                const size_t k = size_t(static_cast<const char*>(q) - data);
                if (k + 1 >= size_ && !eof_) return needMore();  // is it doubled? not known yet
                if (k + 1 < size_ && data[k + 1] == '"') {
                    b.escapes = true;
                    j = k + 2;
                    continue;
                }
                b.end = k;
                i = k + 1;
                break;
            }
            bounds_.push_back(b);
            // A closing quotation mark at the very end of the input ends the record there.
            if (i >= size_) return eof_ ? whole(i) : needMore();
            if (data[i] == ',') {
                ++i;
                continue;
            }
            if (data[i] == '\n' || data[i] == '\r') return whole(i);
            return Scan::Damaged;  // text after the closing quotation mark
        }
        const size_t begin = i;
        while (i < size_ && data[i] != ',' && data[i] != '\n' && data[i] != '\r') ++i;
        if (i >= size_ && !eof_) return needMore();
        bounds_.push_back({begin, i, false, false});
        if (i < size_ && data[i] == ',') {
            ++i;
            continue;
        }
        return whole(i);
    }
}

// Doubled quotation marks are collapsed in place in the buffer, which is why the returned views
// hold only until the next call.
bool CsvRecords::next(std::vector<std::string_view>& fields) {
    for (;;) {
        if (skipLf_) {
            if (pos_ >= size_) fill();
            if (pos_ < size_ && buffer_[pos_] == '\n') ++pos_;
            skipLf_ = false;
        }
        if (pos_ >= size_ && !fill()) return false;
        size_t end = 0;
        const Scan s = scan(end);
        if (s == Scan::NeedMore) {
            // fill's result is ignored because a failed fill sets eof_, and the next scan then
            // answers Whole or Damaged, never NeedMore again.
            fill();  // at the end of the input the next scan decides
            continue;
        }
        if (s == Scan::Damaged) {
            ++damaged_;
            dropLineAt(pos_);
            continue;
        }
        char* data = buffer_.data();
        fields.clear();
        for (Bounds& b : bounds_) {
            if (b.escapes) {  // every quotation mark inside is doubled: keep one of each pair
                size_t w = b.begin;
                // Example: the field a""b is read as a, ", b, and its end moves back by one.
                for (size_t r = b.begin; r < b.end; ++r) {
                    data[w++] = data[r];
                    if (data[r] == '"') ++r;
                }
                b.end = w;
            }
            fields.emplace_back(data + b.begin, b.end - b.begin);
        }
        // A record stops at a line break or at the end of the input; only a line break is stepped
        // over.
        pos_ = end;
        if (pos_ < size_) {
            skipLf_ = data[pos_] == '\r';
            ++pos_;
        }
        return true;
    }
}
