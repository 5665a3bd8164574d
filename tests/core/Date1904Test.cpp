/*
 * Tests Date1904, which turns calendar fields into a count of seconds from 1904-01-01 00:00 and
 * back. The cases cover out-of-range fields that normalise by calendar arithmetic, a change of
 * offset that keeps the moment, the weekday and the SQL-style text.
 */
#include <gtest/gtest.h>

#include "core/Date1904.h"

TEST(Date1904, CountsFromFieldsWithoutZoneConversion) {
    // Each total is 2082844800 plus the seconds from 1970 to the date in the fields. 2082844800 is
    // 24107 days times 86400: 66 years from 1904 to 1970, 17 of them leap years.
    struct Case { int64_t y, mo, d, h, mi; double s; double total; };
    const Case cases[] = {
        {1904, 1, 1, 0, 0, 0, 0},
        {1970, 1, 1, 0, 0, 0, 2082844800.0},
        {2024, 2, 29, 23, 59, 59, 2082844800.0 + 1709251199.0},
        // Out-of-range fields normalise by calendar arithmetic.
        {2023, 13, 1, 0, 0, 0, 2082844800.0 + 1704067200.0},   // = 2024-01-01
        {2024, 1, 32, 0, 0, 0, 2082844800.0 + 1706745600.0},   // = 2024-02-01
        {2024, 2, 28, 24, 0, 0, 2082844800.0 + 1709164800.0},  // = 2024-02-29 00:00
        {2024, 1, 1, -1, 0, 0, 2082844800.0 + 1704063600.0},   // = 2023-12-31 23:00
    };
    for (const auto& c : cases) {
        // An offset of 5.5 is passed, yet the totals match dates with no offset applied, so
        // fromFields keeps the offset without shifting the seconds.
        const Date1904 d = Date1904::fromFields(c.y, c.mo, c.d, c.h, c.mi, c.s, 5.5);
        EXPECT_DOUBLE_EQ(d.totalSeconds(), c.total) << c.y << "-" << c.mo << "-" << c.d << " " << c.h;
        // The fields read back from a total rebuild the same total. For a normalised case the
        // fields read back are the canonical ones, for example 2023-13-01 reads back as
        // 2024-01-01.
        const Date1904 back = Date1904::fromTotalSeconds(c.total);
        EXPECT_DOUBLE_EQ(Date1904::fromFields(back.year(), back.month(), back.day(), back.hour(),
                                              back.minute(), back.second()).totalSeconds(), c.total);
    }
}

TEST(Date1904, ZoneOffsetKeepsTheMoment) {
    // The fields are 01:30 on 2024-03-01 at offset 2. Setting offset 0 moves the fields back two
    // hours, across the leap day, to 2024-02-29 23:30.
    Date1904 d = Date1904::fromFields(2024, 3, 1, 1, 30, 0, 2);
    d.setGmtOffset(0);
    EXPECT_EQ(d.sqlDateTime(), "2024-02-29 23:30:00");
    EXPECT_EQ(d.gmtOffset(), 0);
}

TEST(Date1904, WeekdayAndText) {
    const Date1904 d = Date1904::fromFields(2026, 12, 13, 18, 44, 10);
    // A Sunday gives 1, so the week counts from Sunday.
    EXPECT_EQ(d.dayOfWeek(), 1);  // a Sunday
    EXPECT_EQ(d.sqlDateTime(), "2026-12-13 18:44:10");
}
