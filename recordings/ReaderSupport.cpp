#include "recordings/ReaderSupport.h"

#include <algorithm>

#include "core/TextUtil.h"

namespace readers {

namespace {
// Wide enough for any field a date type could mean, narrow enough that the
// calendar arithmetic stays far from overflowing.
constexpr int64_t kFieldLimit = 1'000'000'000;
int64_t limitField(int64_t v) { return std::clamp<int64_t>(v, -kFieldLimit, kFieldLimit); }
}  // namespace

QString chars(const QString& s, int64_t from, int64_t count) {
    if (count <= 0 || from < 1 || from > s.size()) return {};
    return s.mid(int(from - 1), int(std::min<int64_t>(count, s.size())));
}

double number(const QString& s) { return text::leadingNumber(s); }

int64_t calendarField(const QString& s) { return limitField(text::leadingInteger(s)); }

Date1904 calendarDate(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                      int64_t second) {
    return Date1904::fromFields(limitField(year), limitField(month), limitField(day), limitField(hour),
                                limitField(minute), double(limitField(second)));
}

Date1904 systemTimeBlock(const HeaderBlock& block, int64_t offset) {
    return calendarDate(block.u16(offset), block.u16(offset + 2), block.u16(offset + 6),
                        block.u16(offset + 8), block.u16(offset + 10), block.u16(offset + 12));
}

uint64_t unixStamp(const Date1904& d) { return checked::toU64(d.unixSeconds()); }

uint64_t wavDataStart(const HeaderBlock& block) {
    int64_t at = 12;
    while (block.holds(at, 8)) {
        if (block.hasTag(at, "data")) return uint64_t(at + 8);
        const int64_t size = block.u32(at + 4);
        at += 8 + size + (size & 1);  // chunks are padded to an even length
    }
    return 44;
}

}  // namespace readers
