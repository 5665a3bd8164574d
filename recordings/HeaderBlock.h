#pragma once
// Little-endian fields of a recording's header block, read with bounds checks.
// A field that does not lie wholly inside the bytes actually read reads as 0
// (a tag as no match), so a short block or a size taken from the file can never
// lead a reader past what it holds.
#include <QByteArray>
#include <cstdint>
#include <cstring>

class HeaderBlock {
public:
    HeaderBlock() = default;
    explicit HeaderBlock(QByteArray bytes) : bytes_(std::move(bytes)) {}

    int64_t size() const { return bytes_.size(); }
    const QByteArray& bytes() const { return bytes_; }

    // True when the `width` bytes from `offset` lie inside the block.
    bool holds(int64_t offset, int64_t width) const {
        return offset >= 0 && width >= 0 && offset <= size() && width <= size() - offset;
    }

    uint8_t u8(int64_t offset) const { return holds(offset, 1) ? uint8_t(bytes_[int(offset)]) : 0; }
    uint16_t u16(int64_t offset) const { return uint16_t(le(offset, 2)); }
    int16_t i16(int64_t offset) const { return int16_t(u16(offset)); }
    uint32_t u32(int64_t offset) const { return uint32_t(le(offset, 4)); }
    int32_t i32(int64_t offset) const { return int32_t(u32(offset)); }
    uint64_t u64(int64_t offset) const { return le(offset, 8); }
    double f64(int64_t offset) const {
        const uint64_t bits = u64(offset);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // The bytes at offset (empty when they are not all held).
    QByteArray raw(int64_t offset, int64_t width) const {
        return holds(offset, width) ? bytes_.mid(int(offset), int(width)) : QByteArray();
    }

    // A chunk identifier (or any fixed text) at offset, letter case ignored.
    bool hasTag(int64_t offset, const char* tag) const {
        const int64_t n = int64_t(std::strlen(tag));
        if (!holds(offset, n)) return false;
        for (int64_t i = 0; i < n; ++i) {
            if (lower(bytes_[int(offset + i)]) != lower(tag[i])) return false;
        }
        return true;
    }

private:
    static char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
    uint64_t le(int64_t offset, int width) const {
        if (!holds(offset, width)) return 0;
        uint64_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | uint8_t(bytes_[int(offset) + i]);
        return v;
    }

    QByteArray bytes_;
};
