/*
 * Checks the static label table and the dictionary that buildLabelDictionary makes from it. The
 * first test compares the two sizes and looks up sample codes. Lookup ignores letter case, and
 * each description must match exactly, leading space included. The second test walks the raw table
 * and checks the shape of every code.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "ui/views/MessageLabels.h"

TEST(LabelTable, HoldsEveryLabelOnceWithItsDescriptionAsWritten) {
    const LabelDictionary labels = buildLabelDictionary();
    EXPECT_EQ(messageLabelTable().size(), 121u);
    EXPECT_EQ(labels.size(), 121);  // no two codes differ only in letter case

    struct Case { const char* code; const char* description; };
    const Case cases[] = {
        {"_", "General Response"},
        {"_ ", "General Response"},
        {"00", "Emergency Situation Report"},
        {"1L", "Atlantic Coast Airlines/United Express QF OFF message"},
        {"2U", "Weather"},
        {"5P", "Temporary Suspension of ACARS Service (reponse to Q6)"},
        {"84", " S.A.S. Free Text Message"},
        {"89", "Aircrew Addressed Downlink - Airline Specific"},
        {"A0", "ATIS Facilities Notification"},
        {"B9", "Flight Plan Information Receipt Message or ATIS Info Req"},
        {"F3", "Dedicated Transceover Advisory"},
        {"H1", "Message to/from terminal"},
        {"Q4", "Voice Circuit Busy - Reply to 54"},
        {"qf", "OFF (Off/destination report) / Out Fuel"},  // small letters find the capitals
        {"WX", "Weather Report"},
    };
    for (const Case& c : cases) {
        const QString* d = labels.find(QString::fromUtf8(c.code));
        ASSERT_NE(d, nullptr) << c.code;
        EXPECT_EQ(*d, QString::fromUtf8(c.description)) << c.code;
    }
    // Lookup is by exact code apart from letter case, so "_A" is absent here even though the
    // message types view's description cell treats every underscore code as General Response.
    for (const char* missing : {"SQ", "H3", "_A", "", "_  "}) EXPECT_FALSE(labels.has(QString::fromUtf8(missing))) << missing;
}

TEST(LabelTable, CodesAreTwoDigitsOrCapitalsApartFromTheUnderscores) {
    int underscores = 0;
    for (const MessageLabel& l : messageLabelTable()) {
        const QString code = QString::fromUtf8(l.code);
        // Underscore codes are skipped before the length check because "_" is a single character;
        // the final count expects exactly the two underscore entries.
        if (code.startsWith(QLatin1Char('_'))) {
            ++underscores;
            continue;
        }
        ASSERT_EQ(code.size(), 2) << l.code;
        for (QChar c : code) EXPECT_TRUE(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) << l.code;
        EXPECT_FALSE(QString::fromUtf8(l.description).isEmpty()) << l.code;
    }
    EXPECT_EQ(underscores, 2);
}
