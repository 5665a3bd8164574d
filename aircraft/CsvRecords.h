#pragma once
// Reads a comma-separated file record by record, the usual CSV way: a field in
// quotation marks may hold commas and line breaks, and two quotation marks in
// it stand for one. CR, LF and CR LF end a record outside quotation marks. A
// field that does not start with a quotation mark runs to the next comma or
// line end, quotation marks in it taken as they stand.
//
// A damaged record (text after a field's closing quotation mark, a quotation
// mark never closed, a record longer than kMaxRecordBytes) is skipped: reading
// goes on at the line after the one where it began, so one stray quotation
// mark costs that line only. Memory stays within a few buffers of
// kChunkBytes, whatever the file holds.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

class CsvRecords {
public:
    static constexpr size_t kChunkBytes = size_t(1) << 20;
    static constexpr size_t kMaxRecordBytes = size_t(64) << 10;

    // Fills the buffer with up to `size` bytes; returns the count, 0 at the end
    // of the input (a read error ends the input too).
    using ReadFn = std::function<size_t(char* buffer, size_t size)>;

    explicit CsvRecords(ReadFn read);

    // Skips everything up to and including the next line end (a heading).
    void skipLine();

    // The next whole record's fields; false at the end of the input. The views
    // point into the reader's buffer and hold until the next call.
    bool next(std::vector<std::string_view>& fields);

    // Records skipped as damaged so far.
    size_t damaged() const { return damaged_; }

private:
    enum class Scan { Whole, Damaged, NeedMore };
    struct Bounds {
        size_t begin, end;
        bool quoted, escapes;
    };
    Scan scan(size_t& recordEnd);
    bool fill();
    void dropLineAt(size_t from);  // resumes after the line end at or after `from`

    ReadFn read_;
    std::vector<char> buffer_;
    size_t pos_ = 0;   // first unread byte
    size_t size_ = 0;  // bytes held
    bool eof_ = false;
    bool skipLf_ = false;  // the last line ended with CR: a following LF belongs to it
    size_t damaged_ = 0;
    std::vector<Bounds> bounds_;
};
