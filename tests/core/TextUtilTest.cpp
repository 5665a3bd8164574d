#include <gtest/gtest.h>

#include "core/StandardError.h"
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

// Outside text (a file name) stays on one line wherever the program writes a
// line: what would end a line or show as nothing is written as an escape, the
// rest as it is.
TEST(TextUtil, OneLineEscapesWhatWouldBreakOrHideALine) {
    struct Case { QString in; const char* out; };
    const Case cases[] = {
        {QStringLiteral("Deleted file /rec/a.wav"), "Deleted file /rec/a.wav"},
        {QStringLiteral("/rec/a\nStarting file b.wav"), "/rec/a\\nStarting file b.wav"},
        {QStringLiteral("cr\r lf\r\n tab\t"), "cr\\r lf\\r\\n tab\\t"},
        {QStringLiteral("esc\x1b[2J del\x7f"), "esc\\x1b[2J del\\x7f"},
        {QString::fromUtf16(u"nel\u0085 ls\u2028 ps\u2029"), "nel\\x85 ls\\u2028 ps\\u2029"},
        {QString::fromUtf16(u"\u00e9t\u00e9 \u65e5\u672c"), "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::oneLine(c.in), QString::fromUtf8(c.out)) << c.out;
}

TEST(TextUtil, StandardErrorGetsOneLinePerLine) {
    testing::internal::CaptureStderr();
    writeStandardError(QStringLiteral("Kept file /rec/a\nb.wav: it is shorter than its header states"));
    writeStandardError(QStringLiteral("next"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Kept file /rec/a\\nb.wav: it is shorter than its header states\nnext\n");
}
