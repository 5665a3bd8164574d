#include <gtest/gtest.h>

#include "core/TextUtil.h"
#include "tests/support/DecimalCommaLocale.h"

TEST(TextUtil, LeadingNumber) {
    struct Case { const char* in; double out; };
    const Case cases[] = {{"", 0}, {"abc", 0}, {"131.550", 131.55}, {"  -12.5xyz", -12.5},
                          {"7e2", 700}, {"7e", 7}, {".5", 0.5}, {"+3", 3}, {"-", 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(text::leadingNumber(c.in), c.out) << c.in;
    EXPECT_EQ(text::leadingInteger("-7.9"), -7);
    EXPECT_EQ(text::leadingInteger("1e300"), INT64_MAX);
}

// The program's own numbers (tab frequencies, the library's texts) keep their
// point when the user's numeric locale writes a comma.
TEST(TextUtil, LeadingNumberIgnoresTheNumericLocale) {
    DecimalCommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no decimal-comma locale could be made";
    struct Case { const char* in; double out; };
    const Case cases[] = {{"131.550", 131.55}, {"131,550", 131}, {" -0.25e1", -2.5}, {"1e999", 1.7976931348623157e308}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(text::leadingNumber(c.in), c.out) << c.in;
    EXPECT_EQ(text::formatHashDot000(131.725), "131.725");
}

TEST(TextUtil, FrequencyFormats) {
    EXPECT_EQ(text::formatHashDot000(0.5), ".500");
    EXPECT_EQ(text::formatHashDot000(131.55), "131.550");
    EXPECT_EQ(text::formatHashDot000(0), ".000");
    EXPECT_EQ(text::formatZeroDot000(0.5), "000.500");
    EXPECT_EQ(text::formatZeroDot000(131.725), "131.725");
}

TEST(TextUtil, Utf8CutKeepsWholeCharacters) {
    const QByteArray s = QString::fromUtf8("ab\xC3\xA9" "c").toUtf8();  // a b é c
    EXPECT_EQ(text::truncateUtf8(s, 3), QByteArray("ab"));
    EXPECT_EQ(text::truncateUtf8(s, 4), QByteArray("ab\xC3\xA9"));
    EXPECT_EQ(text::truncateUtf8(s, 10), s);
    EXPECT_TRUE(text::truncateUtf8(s, 0).isEmpty());
}
