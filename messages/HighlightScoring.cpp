/*
 * Scores a message against the highlight settings and gives the styled run it is shown with. The
 * two body rules and the weighted highlight-word counts are added in saturating 64-bit arithmetic.
 * The body rules look only past the first ")" and the 12 characters after it. Highlight words are
 * searched for in the whole text, without regard to case. HighlightDecodeText then beeps, puts the
 * score line in front when asked, and drops messages below the hide threshold.
 */
#include "messages/HighlightScoring.h"

#include <cmath>
#include <limits>

#include "core/Preferences.h"
#include "core/TextUtil.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Overflow can only happen when both operands share a sign, so the sign of b says which end to
// clamp to.
int64_t addSat(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
    return r;
}

// An overflowing product clamps by the operands' signs: differing signs go to kMin, equal ones to
// kMax.
int64_t mulSat(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kMin : kMax;
    return r;
}

// The part of the text after its first ")" and the 12 characters that follow it;
// none when the text holds no ")".
std::optional<QString> scoredBody(const QString& text) {
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    if (close < 0) return std::nullopt;
    // Example: a 30-character text with ")" at index 5 keeps 30 - 6 - 12 = 12 characters, its last
    // 12. A body of 12 characters or fewer gives an empty string, not none.
    const qsizetype keep = text.size() - (close + 1) - 12;
    return keep > 0 ? text.right(keep) : QString();
}

// "0.000", a half rounded away from zero.
QString formatRatio(double r) {
    // Past 9e12 the value is printed as it stands, so r * 1000 stays well inside long long for
    // llround. Example: -0.25 is -250 thousandths and prints "-0.250". -0.0004 rounds to 0 and
    // prints "0.000", with no sign.
    if (!std::isfinite(r) || std::fabs(r) > 9.0e12) return QString::number(r, 'f', 3);
    const long long thousandths = std::llround(r * 1000.0);
    const long long whole = std::llabs(thousandths) / 1000;
    const long long frac = std::llabs(thousandths) % 1000;
    return QStringLiteral("%1%2.%3")
        .arg(thousandths < 0 ? QStringLiteral("-") : QString())
        .arg(whole)
        .arg(frac, 3, 10, QLatin1Char('0'));
}

}  // namespace

int64_t FindMsgMaxWordLength(const QString& text) {
    const auto body = scoredBody(text);
    if (!body) return 0;
    // The added blank ends the last word, and line ends count as blanks. Each blank measures the
    // stretch since the previous one, blank included. So "AB CDE" gives 3, then 4, and returns 4,
    // and an empty body returns 1.
    QString extended = *body + QLatin1Char(' ');
    extended.replace(QLatin1Char('\n'), QLatin1Char(' '));
    extended.replace(QLatin1Char('\r'), QLatin1Char(' '));
    int64_t prev = 0, longest = 0;
    for (qsizetype i = 1; i <= extended.size(); ++i) {
        if (extended.at(i - 1) != QLatin1Char(' ')) continue;
        if (i - prev > longest) longest = i - prev;
        prev = i;
    }
    return longest;
}

double FindMsgNumberLetterRatio(const QString& text) {
    const auto body = scoredBody(text);
    if (!body) return 0;
    int64_t digits = 0, letters = 0;
    for (QChar c : *body) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') ++digits;
        else if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) ++letters;
    }
    return letters == 0 ? 1.0 : double(digits) / double(letters);
}

int64_t countOccurrences(const QString& text, const QString& word) {
    if (word.isEmpty()) return 0;
    int64_t n = 0;
    qsizetype from = 0;
    // Going on after the whole match keeps matches from overlapping: "AA" is found twice in
    // "AAAA", not three times.
    while ((from = text.indexOf(word, from)) >= 0) {
        ++n;
        from += word.size();
    }
    return n;
}

HighlightSettings highlightSettings(const Preferences& p) {
    HighlightSettings s;
    s.words = p.prefsHighlightWords;
    s.wordScores = p.prefsHighlightWordScores;
    s.maxWordLenSize = p.prefsMaxWordLenSize;
    s.maxWordLenScore = p.prefsMaxWordLenScore;
    s.numLetRatioSize = p.prefsNumLetRatioSize;
    s.numLetRatioScore = p.prefsNumLetRatioScore;
    s.hideBelowScore = p.prefsHideBelowScore;
    s.minimumScore = p.prefsMinimumHighlightScore;
    s.highlightText = p.prefsHighlightText;
    s.alertText = p.prefsAlertText;
    s.displayScore = p.prefsDisplayScore;
    s.textFont = p.prefsTextFont;
    s.textSize = p.prefsTextSize;
    s.textColour = p.prefsTextColor;
    s.highlightColour = p.prefsHighlightColor;
    return s;
}

HighlightScore scoreMessage(const HighlightSettings& s, const QString& text) {
    HighlightScore r;
    // Both the text and each word are uppercased, so a word matches in any case, anywhere in the
    // text.
    const QString search = text.toUpper();
    r.maxWordLength = FindMsgMaxWordLength(text);
    r.numberLetterRatio = FindMsgNumberLetterRatio(text);

    // An empty field turns its rule off with a threshold no real message reaches. Otherwise the
    // field's leading number is the threshold.
    const int64_t lengthThreshold =
        s.maxWordLenSize.isEmpty() ? 999999999 : text::leadingInteger(s.maxWordLenSize);
    const double ratioThreshold =
        s.numLetRatioSize.isEmpty() ? 999999999.0 : text::leadingNumber(s.numLetRatioSize);
    if (r.maxWordLength >= lengthThreshold) r.score = addSat(r.score, text::leadingInteger(s.maxWordLenScore));
    if (r.numberLetterRatio >= ratioThreshold)
        r.score = addSat(r.score, text::leadingInteger(s.numLetRatioScore));

    for (qsizetype i = 0; i < s.words.size(); ++i) {
        // A word with no score, or a score of 0, is skipped without being searched for.
        const int64_t weight = i < s.wordScores.size() ? s.wordScores.at(i) : 0;
        if (weight == 0) continue;
        const int64_t n = countOccurrences(search, s.words.at(i).toUpper());
        r.score = addSat(r.score, mulSat(weight, n));
    }
    return r;
}

std::optional<StyledRun> HighlightDecodeText(const HighlightSettings& s, const QString& text,
                                             const std::function<void()>& beep) {
    const int64_t hideBelow =
        s.hideBelowScore.isEmpty() ? int64_t(-9999999999LL) : text::leadingInteger(s.hideBelowScore);
    const HighlightScore r = scoreMessage(s, text);

    const bool reaches = r.score >= s.minimumScore;
    const bool highlighted = reaches && s.highlightText;
    // The beep comes before the hide test, so a message that reaches the minimum score alerts even
    // when it is hidden.
    if (reaches && s.alertText && beep) beep();

    QString shown = text;
    // Example: score 12, longest word 5 and ratio 0.5 put "{ 12 5 0.500 }  " in front of the text.
    if (s.displayScore)
        shown = QStringLiteral("{ %1 %2 %3 }  ").arg(r.score).arg(r.maxWordLength).arg(formatRatio(r.numberLetterRatio)) +
                text;

    if (r.score < hideBelow) return std::nullopt;

    StyledRun run;
    run.text = shown;
    run.font = s.textFont;
    run.size = s.textSize;
    run.colour = highlighted ? s.highlightColour : s.textColour;
    run.bold = highlighted;
    return run;
}
