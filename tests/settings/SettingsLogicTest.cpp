// The rules of the settings window and the frequency tools, without windows.
#include <gtest/gtest.h>

#include <QLocale>

#include "ui/settings/AcarsChannelList.h"
#include "ui/settings/SettingsLogic.h"

using namespace settings;

namespace {
// The two locales the tables read with: kPoint has a decimal point and kComma a decimal comma, so
// each case shows which separator a field honours.
const QLocale kPoint(QLocale::English, QLocale::UnitedStates);
const QLocale kComma(QLocale::German, QLocale::Germany);

// Turns a QString into std::string so expectations written as C strings compare against it and
// trace messages can include it.
std::string str(const QString& s) { return s.toStdString(); }
}  // namespace

// What the close stores for each typed text, field by field: leading numbers
// ignore the locale, locale numbers take its separator, and values beyond what
// the program can use are replaced with a message.
TEST(ReadBack, TypedTextsTable) {
    // The enumerators double as indices into the target and got arrays below, so their order must
    // stay utcOffset, dataOffset, rollHours, feedDelay.
    enum Field { Utc, DataOffset, RollHours, FeedDelay };
    struct Case {
        Field field;
        const char* typed;
        const QLocale* locale;
        int64_t stored;
        // True when readBack must report exactly one adjustment message for this text; false when
        // it must report none.
        bool adjusted;
    };
    // Examples: Utc "2.9" stores 2 in either locale because only the leading whole number counts;
    // Utc "-25" becomes -24 with a message, and Utc "1e3" becomes 24, so the offset stays within
    // -24 to 24; DataOffset "1e12" becomes 2147483647, RollHours is capped at 8760 and FeedDelay
    // at 60000.
    const Case cases[] = {
        {Utc, "", &kPoint, 0, false},          {Utc, "abc", &kPoint, 0, false},
        {Utc, "1e3", &kPoint, 24, true},       {Utc, "-5", &kPoint, -5, false},
        {Utc, "2.9", &kPoint, 2, false},       {Utc, "-3.7", &kPoint, -3, false},
        {Utc, "5h", &kPoint, 5, false},        {Utc, "2,9", &kComma, 2, false},
        {Utc, "2.9", &kComma, 2, false},       {Utc, "-25", &kPoint, -24, true},
        {DataOffset, "", &kPoint, 0, false},   {DataOffset, "abc", &kPoint, 0, false},
        {DataOffset, "1e3", &kPoint, 1000, false}, {DataOffset, "-5", &kPoint, 0, true},
        {DataOffset, "1e12", &kPoint, 2147483647, true}, {DataOffset, " 44 bytes", &kPoint, 44, false},
        {RollHours, "", &kPoint, 0, false},    {RollHours, "abc", &kPoint, 0, false},
        {RollHours, "1e3", &kPoint, 1000, false}, {RollHours, "-5", &kPoint, 0, true},
        {RollHours, "1e300", &kPoint, 8760, true}, {RollHours, "6,5", &kComma, 6, false},
        {FeedDelay, "", &kPoint, 0, false},    {FeedDelay, "abc", &kPoint, 0, false},
        {FeedDelay, "1e3", &kPoint, 1000, false}, {FeedDelay, "-5", &kPoint, 0, true},
        {FeedDelay, "12.7", &kPoint, 12, false}, {FeedDelay, "12,7", &kComma, 12, false},
        {FeedDelay, "1e9", &kPoint, 60000, true}, {FeedDelay, "-1e300", &kComma, 0, true},
        // A "%" in the typed text is shown as typed.
        {Utc, "99 %1%4", &kPoint, 24, true},   {FeedDelay, "-3 %6 %2", &kPoint, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + str(c.locale->name()) + " field " + std::to_string(c.field));
        TypedSettings t;
        // Both popups get values that lie inside their rows, so only the field under test can add
        // an adjustment; empty popups add messages of their own.
        t.fileWaitTime = "3";
        t.numDecoders = "4";
        // Writes to exactly one of the four fields through this table; the other three stay empty,
        // which reads back as 0 with no message.
        QString* target[] = {&t.utcOffset, &t.dataOffset, &t.rollHours, &t.feedDelay};
        *target[c.field] = QString::fromUtf8(c.typed);
        const ReadBack r = readBack(t, *c.locale);
        const int64_t got[] = {r.utcOffset, r.dataOffset, r.rollHours, r.feedDelay};
        EXPECT_EQ(got[c.field], c.stored);
        // ASSERT ends the case before adjusted[0] is indexed when the count is wrong, and the
        // joined messages show on failure.
        ASSERT_EQ(r.adjusted.size(), c.adjusted ? 1 : 0) << str(r.adjusted.join('|'));
        if (c.adjusted) {
            // The message quotes the typed text without its surrounding spaces, so the trimmed
            // text is what must appear in it.
            EXPECT_TRUE(r.adjusted[0].contains(QString::fromUtf8(c.typed).trimmed()));
        }
    }
}

TEST(ReadBack, BandwidthKeepsItsFractionInTheLocaleAndStaysWithin0To100) {
    struct Case {
        const char* typed;
        const QLocale* locale;
        double stored;
        bool adjusted;
    };
    // "75.5" under kComma stores 75 because the point ends the number there; 100 is the top of the
    // range and is kept without a message.
    const Case cases[] = {
        {"", &kPoint, 0, false},      {"abc", &kPoint, 0, false},   {"75.5", &kPoint, 75.5, false},
        {"75,5", &kComma, 75.5, false}, {"75.5", &kComma, 75, false}, {"75,5", &kPoint, 75, false},
        {"150", &kPoint, 100, true},  {"1e3", &kPoint, 100, true},  {"-20", &kPoint, 0, true},
        {"-5", &kComma, 0, true},     {"100", &kPoint, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + str(c.locale->name()));
        TypedSettings t;
        t.fileWaitTime = "3";
        t.numDecoders = "1";
        t.bandwidthPercent = QString::fromUtf8(c.typed);
        const ReadBack r = readBack(t, *c.locale);
        EXPECT_DOUBLE_EQ(r.bandwidthPercent, c.stored);
        EXPECT_EQ(r.adjusted.size(), c.adjusted ? 1 : 0);
    }
}

TEST(ReadBack, PopupsAreReadAsLeadingNumbersAndKeptToTheirRows) {
    TypedSettings t;
    t.fileWaitTime = "7";
    t.numDecoders = "30";
    ReadBack r = readBack(t, kPoint);
    EXPECT_EQ(r.fileWaitTime, 7);
    EXPECT_EQ(r.numDecoders, 30);
    EXPECT_TRUE(r.adjusted.isEmpty());
    // Empty popups read as the first row, 1, and each adds its own message, which makes two.
    t.numDecoders = "";  // no row selected
    t.fileWaitTime = "";
    r = readBack(t, kPoint);
    EXPECT_EQ(r.numDecoders, 1);
    EXPECT_EQ(r.fileWaitTime, 1);
    EXPECT_EQ(r.adjusted.size(), 2);
}

TEST(LocaleText, ShowsWholeNumbersBareAndReadsBackToTheSameValue) {
    struct Case {
        double v;
        const char* point;
        const char* comma;
    };
    // Whole numbers come out without a fraction, and 1e20 comes out in exponent form in both
    // locales.
    const Case cases[] = {{3500, "3500", "3500"}, {-360, "-360", "-360"}, {75.5, "75.5", "75,5"},
                          {0.1, "0.1", "0,1"},    {0, "0", "0"},           {1e20, "1e+20", "1e+20"}};
    for (const Case& c : cases) {
        EXPECT_EQ(str(localeText(c.v, kPoint)), c.point);
        EXPECT_EQ(str(localeText(c.v, kComma)), c.comma);
        // Plain EXPECT_EQ on doubles, because the round trip through localeText must be exact
        // rather than merely close.
        EXPECT_EQ(localeNumber(localeText(c.v, kComma), kComma), c.v);
        EXPECT_EQ(localeNumber(localeText(c.v, kPoint), kPoint), c.v);
    }
    // Typing -360 one key at a time.
    QStringList seen;
    // A lone "-" reads as 0, so typing a negative number passes through 0 before the first digit
    // arrives.
    for (const char* t : {"-", "-3", "-36", "-360"}) seen << QString::number(localeNumber(t, kComma));
    EXPECT_EQ(seen, QStringList({"0", "-3", "-36", "-360"}));
}

TEST(NearestRow, FirstOfTheNearestRowsWins) {
    const QStringList rows{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    EXPECT_EQ(nearestRow(rows, 0), 0);
    EXPECT_EQ(nearestRow(rows, 15), 9);
    // 15 lies beyond every row, so the last row wins (index 9); 3 matches "3" exactly at index 2.
    EXPECT_EQ(nearestRow(rows, 3), 2);
    EXPECT_EQ(nearestRow(rows, -1000000), 0);
    EXPECT_EQ(nearestRow({"5", "x", "5"}, 4), 0);  // "x" is 0, four away; the first 5 wins
    // Row 0 ("5") is 4 away from 1 and row 1 ("x", read as 0) is 1 away, so row 1 wins.
    EXPECT_EQ(nearestRow({"5", "x"}, 1), 1);
}

// Which channels a recording decodes: centre +/- bandwidth / 2, both edges
// included, no wider than the rate holds; none at a rate too low for ACARS.
TEST(Passband, EdgesRateAndRangeText) {
    struct Case {
        const char* centre;
        const char* rate;
        const char* bandwidth;
        const char* range;
        std::vector<int> insideRows;  // positions in the channel list, from 1
    };
    // The channel list has 22 rows, numbered from 1 here.
    std::vector<int> all;
    for (int i = 1; i <= 22; ++i) all.push_back(i);
    // Bandwidth and rate are in thousandths of the centre's unit. For example, centre 130.125 with
    // bandwidth 2000 gives 130.125 ± 1.000, which is 129.125 - 131.125. A rate of 2000 caps any
    // bandwidth at ±1.000. Empty texts read as 0, and the edges print without a leading zero
    // (".000"). A negative bandwidth swaps the edges and takes in nothing.
    const Case cases[] = {
        {"130.45", "4000", "3000", "128.950 - 131.950 MHz", all},
        {"130.125", "4000", "2000", "129.125 - 131.125 MHz", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"130", "4000", "2000", "129.000 - 131.000 MHz", {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"130.45", "4000", "", "130.450 - 130.450 MHz", {7}},
        {"130.45", "4000", "0", "130.450 - 130.450 MHz", {7}},
        {"", "4000", "3000", "-1.500 - 1.500 MHz", {}},
        {"", "4000", "", ".000 - .000 MHz", {}},
        {"130.45", "4000", "-3000", "131.950 - 128.950 MHz", {}},
        // The lower edge falls on 128.975 exactly; in doubles it lands 1e-8 Hz above.
        {"130.425", "4000", "2900", "128.975 - 131.875 MHz", all},
        // And here the channel lands below the edge in doubles.
        {"130.875", "4000", "850", "130.450 - 131.300 MHz", {7, 8, 9, 10, 11, 12}},
        {"1e300", "4000", "abc", "9223372036854.775 - 9223372036854.775 MHz", {}},
        // A bandwidth beyond the rate: the samples hold half the rate either side.
        {"130.45", "2000", "3000", "129.450 - 131.450 MHz", {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"131.55", "12", "12", "131.544 - 131.556 MHz", {17}},
        {"131.55", "6", "6", "131.547 - 131.553 MHz", {17}},
        // Too low a rate for an ACARS signal, or none: no channel.
        {"131.55", "5.9", "5.9", "No channel decodes at this rate", {}},
        {"130.45", "", "3000", "No channel decodes at this rate", {}},
        {"130.45", "1e999", "3000", "No channel decodes at this rate", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.centre) + " / " + c.rate + " / " + c.bandwidth);
        // passband takes all three values as the texts a user typed, not as numbers.
        const Passband p = passband(c.centre, c.rate, c.bandwidth, AcarsChannelList());
        EXPECT_EQ(str(p.rangeText), c.range);
        std::vector<int> inside;
        // p.inside holds one flag per channel row; the 1-based positions of the set flags are
        // compared with insideRows.
        for (size_t i = 0; i < p.inside.size(); ++i)
            if (p.inside[i]) inside.push_back(int(i) + 1);
        EXPECT_EQ(inside, c.insideRows);
    }
}

TEST(Passband, PercentItemsOfTheSampleRate) {
    EXPECT_EQ(str(bandwidthPercentItem(75)), "Set bandwidth to 75 % of sample rate");
    EXPECT_EQ(bandwidthPercents(), std::vector<int>({75, 80, 85, 90, 95, 100}));
    // 4000 × 75 / 100 = 3000, written with three decimals; an empty rate reads as 0 and gives
    // ".000".
    EXPECT_EQ(str(bandwidthForPercent("4000", 75)), "3000.000");
    EXPECT_EQ(str(bandwidthForPercent("2400", 90)), "2160.000");
    EXPECT_EQ(str(bandwidthForPercent("", 90)), ".000");
    EXPECT_EQ(str(bandwidthForPercent("250.5", 100)), "250.500");
}

// Results pair a tab index counted from 0 with a channel text; the starting decoder is given as
// its popup text, counted from 1.
TEST(ChannelAssignment, TickedRowsFillConsecutiveTabsFromTheStartingDecoder) {
    const QStringList& channels = AcarsChannelList();
    std::vector<bool> rows125(22, false);
    rows125[0] = rows125[1] = rows125[4] = true;
    const std::vector<bool> none(22, false), every(22, true);
    using Out = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(channelAssignments(channels, none, "1", 30), Out{});
    // Rows 0, 1 and 4 are ticked and the start is "3", so 128.975 goes to tab 2 and 129.125 to tab
    // 3; row 4's channel is dropped because there is no fifth tab.
    EXPECT_EQ(channelAssignments(channels, rows125, "3", 4), (Out{{2, "128.975"}, {3, "129.125"}}));
    // A starting decoder beyond the tab count assigns nothing at all.
    EXPECT_EQ(channelAssignments(channels, every, "5", 4), Out{});
    EXPECT_EQ(channelAssignments(channels, every, "30", 4), Out{});

    const Out first = channelAssignments(channels, every, "1", 30);
    ASSERT_EQ(first.size(), 22u);
    EXPECT_EQ(first.front(), (std::pair<int, QString>{0, "128.975"}));
    EXPECT_EQ(first.back(), (std::pair<int, QString>{21, "131.850"}));

    // Starting at "20" with 30 tabs leaves room for tabs 19 to 29, so only the first 11 channels
    // are assigned, ending at 131.075.
    const Out twenty = channelAssignments(channels, every, "20", 30);
    ASSERT_EQ(twenty.size(), 11u);
    EXPECT_EQ(twenty.front(), (std::pair<int, QString>{19, "128.975"}));
    EXPECT_EQ(twenty.back(), (std::pair<int, QString>{29, "131.075"}));
}
