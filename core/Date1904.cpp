/*
 * Converts between a count of seconds since 1904 and calendar fields with integer day arithmetic
 * on a proleptic Gregorian calendar; every setter goes through setTotalSeconds, which recomputes
 * the cached fields from the count.
 */
#include "core/Date1904.h"

#include <cmath>
#include <ctime>

namespace {
constexpr int64_t kDays1904To1970 = 24107;  // 2082844800 / 86400

// Rounds toward negative infinity, unlike C++ division: floorDiv(-1, 86400) is -1, not 0, so a
// moment before 1904 lands on the previous day.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

int64_t Date1904::daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Bring the month into 1..12 first, carrying into the year.
    int64_t m0 = m - 1;
    // Month 14 of 2024 becomes month 2 of 2025, and month 0 becomes December of the year before.
    y += floorDiv(m0, 12);
    m0 -= floorDiv(m0, 12) * 12;
    m = m0 + 1;
    // Years are counted from March so that the leap day ends the year; January and February belong
    // to the year before.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;  // day 1 of month, 0-based
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (d - 1);
}

void Date1904::civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

Date1904 Date1904::fromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                              double second, double gmtOffset) {
    Date1904 d;
    d.offset_ = gmtOffset;
    d.setFields(year, month, day, hour, minute, second);
    return d;
}

Date1904 Date1904::fromTotalSeconds(double seconds, double gmtOffset) {
    Date1904 d;
    d.offset_ = gmtOffset;
    d.setTotalSeconds(seconds);
    return d;
}

Date1904 Date1904::fromUnixSeconds(double seconds, double gmtOffset) {
    return fromTotalSeconds(seconds + double(kUnixEpochOffset), gmtOffset);
}

Date1904 Date1904::nowUtc() {
    return fromUnixSeconds(double(std::time(nullptr)), 0);
}

Date1904 Date1904::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const double offsetHours = double(local.tm_gmtoff) / 3600.0;
    // The local offset is added to the count, so the fields read as local wall-clock time, and the
    // offset is kept in hours.
    return fromUnixSeconds(double(t) + double(local.tm_gmtoff), offsetHours);
}

void Date1904::setTotalSeconds(double seconds) {
    total_ = std::isfinite(seconds) ? seconds : 0.0;
    fieldsFromTotal();
}

void Date1904::setFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                         double second) {
    const int64_t days = daysFromCivil(year, month, day) + kDays1904To1970;
    setTotalSeconds(double(days) * 86400.0 + double(hour) * 3600.0 + double(minute) * 60.0 + second);
}

void Date1904::setGmtOffset(double hours) {
    if (!std::isfinite(hours)) return;
    // Going from offset 0 to 2 adds 7200 seconds, so 10:00 becomes 12:00; a non-finite offset is
    // ignored.
    const double delta = (hours - offset_) * 3600.0;
    offset_ = hours;
    setTotalSeconds(total_ + delta);
}

void Date1904::fieldsFromTotal() {
    // Clamp to a range the calendar arithmetic can hold without overflow.
    const double limit = 1.0e15;
    // A count of -1 gives days -1 and secs 86399, that is 1903-12-31 23:59:59.
    const double t = std::fmax(-limit, std::fmin(limit, total_));
    const int64_t whole = int64_t(std::floor(t));
    const int64_t days = floorDiv(whole, 86400);
    int64_t secs = whole - days * 86400;
    civilFromDays(days - kDays1904To1970, year_, month_, day_);
    hour_ = int(secs / 3600);
    secs %= 3600;
    minute_ = int(secs / 60);
    second_ = int(secs % 60);
}

int Date1904::dayOfWeek() const {
    const int64_t days = floorDiv(int64_t(std::floor(total_)), 86400);
    // 1904-01-01 was a Friday (6 when Sunday is 1).
    int64_t w = (days + 5) % 7;
    // Before 1904 the remainder can be negative: days -6 gives -1, corrected to 6, so the result
    // is 7 (Saturday).
    if (w < 0) w += 7;
    return int(w) + 1;
}

QString Date1904::sqlDateTime() const {
    // Prints the cached fields only; the offset is not written.
    return QString::asprintf("%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(year_), month_,
                             day_, hour_, minute_, second_);
}
