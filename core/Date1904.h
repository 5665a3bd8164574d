#pragma once
// A calendar date and time counted in seconds since 1904-01-01 00:00:00.
//
// The count is taken from the calendar fields as they stand, whatever the zone
// offset: setting the fields and reading the count (or the other way round) never
// converts between time zones, so a date set from a count shows the same fields
// on every machine. Fields out of range (month 13, day 32, hour 24) are
// normalised by calendar arithmetic, which QDate would refuse.
#include <cstdint>
#include <QString>

class Date1904 {
public:
    static constexpr int64_t kUnixEpochOffset = 2082844800;  // 1970-01-01 in seconds since 1904

    Date1904() = default;  // 1904-01-01 00:00:00, offset 0
    static Date1904 fromFields(int64_t year, int64_t month, int64_t day, int64_t hour = 0,
                               int64_t minute = 0, double second = 0, double gmtOffset = 0);
    static Date1904 fromTotalSeconds(double seconds, double gmtOffset = 0);
    static Date1904 fromUnixSeconds(double seconds, double gmtOffset = 0);
    // The machine's current local date and time, with the local zone's offset.
    static Date1904 now();
    // The current UTC date and time (offset 0).
    static Date1904 nowUtc();

    double totalSeconds() const { return total_; }
    void setTotalSeconds(double seconds);
    double unixSeconds() const { return total_ - double(kUnixEpochOffset); }
    void addSeconds(double seconds) { setTotalSeconds(total_ + seconds); }

    // Sets the fields, normalising any that are out of range.
    void setFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, double second);

    // Keeps the moment: the fields (and the count) move by the change of offset.
    void setGmtOffset(double hours);
    double gmtOffset() const { return offset_; }

    int64_t year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int second() const { return second_; }
    int dayOfWeek() const;  // 1 = Sunday … 7 = Saturday

    // "YYYY-MM-DD HH:MM:SS"
    QString sqlDateTime() const;

    bool operator==(const Date1904& o) const { return total_ == o.total_ && offset_ == o.offset_; }

    // Days from 1970-01-01 for a proleptic Gregorian date; month and day may be out of range.
    static int64_t daysFromCivil(int64_t y, int64_t m, int64_t d);
    static void civilFromDays(int64_t z, int64_t& y, int& m, int& d);

private:
    void fieldsFromTotal();
    double total_ = 0;
    double offset_ = 0;
    int64_t year_ = 1904;
    int month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0;
};
