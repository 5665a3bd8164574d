/*
 * Tests highlight scoring of decoded messages. It covers the two body measures (longest word and
 * number-to-letter ratio), non-overlapping counting of highlight words, score sums that saturate
 * at the int64 bounds, and rules whose thresholds are read from text fields. It also checks how
 * the final score decides hiding, bold highlight colour and beeping. The Scoring fixture fills a
 * Preferences with a known colour, font and size, converts it with highlightSettings and runs
 * HighlightDecodeText, counting each call of the beep callback. withBody builds texts whose body
 * begins exactly where the measures start reading.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/Preferences.h"
#include "messages/HighlightScoring.h"

namespace {

// A body starts 13 characters after the first ")".
QString withBody(const QString& body) { return QStringLiteral("N1 (131.550)") + QString(12, QLatin1Char('x')) + body; }

class Scoring : public ::testing::Test {
protected:
    // Minimum 1 means a score of 0 stays plain; the two colours differ so a highlighted run can be
    // told apart by colour alone.
    void SetUp() override {
        a.prefsMinimumHighlightScore = 1;
        a.prefsTextColor = QColor(0, 0, 0);
        a.prefsHighlightColor = QColor(255, 0, 0);
        a.prefsTextFont = QStringLiteral("Courier");
        a.prefsTextSize = 14;
    }
    // Gives nullopt when the message is hidden; beeps counts the alert callback, which can fire
    // even for a hidden message.
    std::optional<StyledRun> run(const QString& text) {
        return HighlightDecodeText(highlightSettings(a), text, [this] { ++beeps; });
    }
    Preferences a;
    int beeps = 0;
};

// In every case with a body, L is one more than the longest blank-separated word ("AB12" gives 5,
// "BCD" gives 4), and an empty body still gives 1. R is digits over letters: "AB12 C" has 2 digits
// and 3 letters, so 2/3. R is 1.0 when the body has no ASCII letters, and 0 when no closing
// bracket is found.
TEST(ScoringMeasures, BodyLengthAndRatio) {
    struct Case { QString text; int64_t L; double R; };
    const Case cases[] = {
        {QStringLiteral("no closing bracket AB12 C"), 0, 0.0},
        {QStringLiteral("X)") + QString(12, QLatin1Char('y')), 1, 1.0},   // ends within the 12 characters
        {withBody(QStringLiteral("AB12 C")), 5, 2.0 / 3.0},
        {withBody(QStringLiteral("A\r\nBCD  E")), 4, 0.0},                 // line ends count as blanks
        {withBody(QStringLiteral("1234")), 5, 1.0},                        // no letters
        {withBody(QStringLiteral("\u00e9\u00e9 1")), 3, 1.0},              // accented letters are no letters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindMsgMaxWordLength(c.text), c.L) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(FindMsgNumberLetterRatio(c.text), c.R) << c.text.toStdString();
    }
}

// Counting runs left to right without reusing characters, so "AA" occurs once in "AAA" and twice
// in "AAAA"; an empty word counts zero instead of matching everywhere.
TEST(ScoringMeasures, OccurrencesWithoutOverlapAndEmptyWord) {
    EXPECT_EQ(countOccurrences(QStringLiteral("AAA"), QStringLiteral("AA")), 1);
    EXPECT_EQ(countOccurrences(QStringLiteral("AAAA"), QStringLiteral("AA")), 2);
    EXPECT_EQ(countOccurrences(QStringLiteral("ABC"), QString()), 0);
    EXPECT_EQ(countOccurrences(QStringLiteral("XWXY"), QStringLiteral("WX")), 1);
}

TEST_F(Scoring, NothingSetScoresZeroShownPlain) {
    // With no words or rules set the score is 0, below the fixture minimum of 1, so the run keeps
    // the plain colour, font and size, and nothing beeps.
    const auto r = run(withBody(QStringLiteral("HELLO 123")));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->bold);
    EXPECT_EQ(r->colour, QColor(0, 0, 0));
    EXPECT_EQ(r->font, QStringLiteral("Courier"));
    EXPECT_EQ(r->size, 14);
    EXPECT_EQ(beeps, 0);
}

TEST_F(Scoring, WordsAnyCaseWeightedAndSubtracting) {
    a.prefsHighlightWords = {QStringLiteral("wx"), QStringLiteral("bad")};
    a.prefsHighlightWordScores = {5, -2};
    // Case is ignored and each occurrence adds its word's weight: three "wx" at 5 plus one "bad"
    // at -2 gives 13.
    EXPECT_EQ(scoreMessage(highlightSettings(a), QStringLiteral("WX wx WX BAD")).score, 15 - 2);
    // "xWxw" contains one non-overlapping "wx".
    EXPECT_EQ(scoreMessage(highlightSettings(a), QStringLiteral("xWxw")).score, 5);  // inside longer words too
}

TEST_F(Scoring, ScoresSaturate) {
    // Two max-weight A hits plus a max-weight B would overflow; the sum sticks at int64 max, and
    // min weights stick at int64 min.
    a.prefsHighlightWords = {QStringLiteral("A"), QStringLiteral("B")};
    a.prefsHighlightWordScores = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()};
    EXPECT_EQ(scoreMessage(highlightSettings(a), QStringLiteral("AAB")).score, std::numeric_limits<int64_t>::max());
    a.prefsHighlightWordScores = {std::numeric_limits<int64_t>::min(), 0};
    EXPECT_EQ(scoreMessage(highlightSettings(a), QStringLiteral("AAB")).score, std::numeric_limits<int64_t>::min());
    // A threshold typed beyond 64 bits saturates instead of wrapping.
    a.prefsHideBelowScore = QStringLiteral("99999999999999999999999");
    a.prefsHighlightWordScores = {std::numeric_limits<int64_t>::max(), 0};
    // Score and threshold both saturate to max, and the message is still shown, so only a score
    // strictly below the threshold hides.
    EXPECT_TRUE(run(QStringLiteral("A")));
}

TEST_F(Scoring, RulesAndThresholds) {
    // Non-numeric size fields read 0, so their rules add to every message.
    a.prefsMaxWordLenSize = QStringLiteral("x");
    a.prefsMaxWordLenScore = QStringLiteral("3");
    a.prefsNumLetRatioSize = QStringLiteral("abc");
    a.prefsNumLetRatioScore = QStringLiteral("4");
    // With no closing bracket, L and R are both 0, which still reach size 0, so 3 + 4 = 7.
    EXPECT_EQ(scoreMessage(highlightSettings(a), QStringLiteral("no bracket")).score, 7);

    a.prefsMaxWordLenSize = QStringLiteral("5");
    a.prefsNumLetRatioSize = QStringLiteral("0.7");
    // L = 5 reaches size 5 and adds 3, while R = 0.667 falls short of 0.7; lowering the size to
    // 0.6 lets both rules add, giving 7.
    EXPECT_EQ(scoreMessage(highlightSettings(a), withBody(QStringLiteral("AB12 C"))).score, 3);  // L = 5, R = 0.667
    a.prefsNumLetRatioSize = QStringLiteral("0.6");
    EXPECT_EQ(scoreMessage(highlightSettings(a), withBody(QStringLiteral("AB12 C"))).score, 7);
}

// One table row: the hide field text, the minimum highlight score, the highlight and alert
// switches, and the expected visibility, boldness and beep count.
struct ShowCase {
    const char* name;
    QString hideBelow;
    int64_t minimum;
    bool highlight, alert;
    int64_t wordScore;  // score of the word "HIT", found once
    bool shown, bold;
    int beeps;
};

// A hide field such as "2.9" is read as a fractional number, so a score of 1 hides and 2 shows.
// Beeping is decided apart from hiding, since the first row beeps while hidden. Bold and the
// highlight colour need highlighting on and the minimum reached, so score 0 against minimum 1
// stays plain and silent.
TEST_F(Scoring, HideHighlightBeepTable) {
    const ShowCase cases[] = {
        {"beeps but hidden", QStringLiteral("5"), 1, false, true, 3, false, false, 1},
        {"hide 0 shows 0", QStringLiteral("0"), 1, false, false, 0, true, false, 0},
        {"hide 0 hides negative", QStringLiteral("0"), 1, false, false, -1, false, false, 0},
        {"hide 2.9 hides below 2", QStringLiteral("2.9"), 1, false, false, 1, false, false, 0},
        {"hide 2.9 shows 2", QStringLiteral("2.9"), 1, false, false, 2, true, false, 0},
        {"minimum 0 highlights score 0", QString(), 0, true, false, 0, true, true, 0},
        {"below minimum plain", QString(), 1, true, true, 0, true, false, 0},
        {"reaches minimum", QString(), 1, true, true, 1, true, true, 1},
        {"empty hide field never hides", QString(), 1, false, false, -1000000, true, false, 0},
    };
    for (const ShowCase& c : cases) {
        a.prefsHideBelowScore = c.hideBelow;
        a.prefsMinimumHighlightScore = c.minimum;
        a.prefsHighlightText = c.highlight;
        a.prefsAlertText = c.alert;
        a.prefsHighlightWords = {QStringLiteral("hit")};
        a.prefsHighlightWordScores = {c.wordScore};
        // The fixture counter outlives each row, so it is cleared before every run.
        beeps = 0;
        const auto r = run(QStringLiteral("a HIT b"));
        EXPECT_EQ(bool(r), c.shown) << c.name;
        if (r) {
            EXPECT_EQ(r->bold, c.bold) << c.name;
            EXPECT_EQ(r->colour, c.bold ? QColor(255, 0, 0) : QColor(0, 0, 0)) << c.name;
        }
        EXPECT_EQ(beeps, c.beeps) << c.name;
    }
}

TEST_F(Scoring, ScoreLineInFrontIsNotScored) {
    // With the score displayed, "{ score L R }" and two blanks go in front of the text. The word
    // "}" appears only in that prefix, yet the score is 0, so the prefix is added after scoring.
    a.prefsDisplayScore = true;
    a.prefsHighlightWords = {QStringLiteral("}")};
    a.prefsHighlightWordScores = {1};
    const QString text = withBody(QStringLiteral("AB12 C")) + QStringLiteral("\n\n");
    const auto r = run(text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, QStringLiteral("{ 0 5 0.667 }  ") + text);

    a.prefsHighlightWords = {QStringLiteral("C")};
    a.prefsHighlightWordScores = {-7};
    // "C" occurs once in the body at -7; R is shown to three decimals.
    EXPECT_TRUE(run(text)->text.startsWith(QStringLiteral("{ -7 5 0.667 }  N1")));
}

}  // namespace
