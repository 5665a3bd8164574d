#include "messages/HighlightScoring.h"

#include <cmath>
#include <limits>

#include "core/App.h"
#include "core/TextUtil.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t addSat(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
    return r;
}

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
    const qsizetype keep = text.size() - (close + 1) - 12;
    return keep > 0 ? text.right(keep) : QString();
}

// "0.000", a half rounded away from zero.
QString formatRatio(double r) {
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
    while ((from = text.indexOf(word, from)) >= 0) {
        ++n;
        from += word.size();
    }
    return n;
}

HighlightScore scoreMessage(const App& s, const QString& text) {
    HighlightScore r;
    const QString search = text.toUpper();
    r.maxWordLength = FindMsgMaxWordLength(text);
    r.numberLetterRatio = FindMsgNumberLetterRatio(text);

    const int64_t lengthThreshold =
        s.prefsMaxWordLenSize.isEmpty() ? 999999999 : text::leadingInteger(s.prefsMaxWordLenSize);
    const double ratioThreshold =
        s.prefsNumLetRatioSize.isEmpty() ? 999999999.0 : text::leadingNumber(s.prefsNumLetRatioSize);
    if (r.maxWordLength >= lengthThreshold) r.score = addSat(r.score, text::leadingInteger(s.prefsMaxWordLenScore));
    if (r.numberLetterRatio >= ratioThreshold)
        r.score = addSat(r.score, text::leadingInteger(s.prefsNumLetRatioScore));

    for (qsizetype i = 0; i < s.prefsHighlightWords.size(); ++i) {
        const int64_t weight = i < s.prefsHighlightWordScores.size() ? s.prefsHighlightWordScores.at(i) : 0;
        if (weight == 0) continue;
        const int64_t n = countOccurrences(search, s.prefsHighlightWords.at(i).toUpper());
        r.score = addSat(r.score, mulSat(weight, n));
    }
    return r;
}

std::optional<StyledRun> HighlightDecodeText(const App& s, const QString& text,
                                             const std::function<void()>& beep) {
    const int64_t hideBelow =
        s.prefsHideBelowScore.isEmpty() ? int64_t(-9999999999LL) : text::leadingInteger(s.prefsHideBelowScore);
    const HighlightScore r = scoreMessage(s, text);

    const bool reaches = r.score >= s.prefsMinimumHighlightScore;
    const bool highlighted = reaches && s.prefsHighlightText;
    if (reaches && s.prefsAlertText && beep) beep();

    QString shown = text;
    if (s.prefsDisplayScore)
        shown = QStringLiteral("{ %1 %2 %3 }  ").arg(r.score).arg(r.maxWordLength).arg(formatRatio(r.numberLetterRatio)) +
                text;

    if (r.score < hideBelow) return std::nullopt;

    StyledRun run;
    run.text = shown;
    run.font = s.prefsTextFont;
    run.size = s.prefsTextSize;
    run.colour = highlighted ? s.prefsHighlightColor : s.prefsTextColor;
    run.bold = highlighted;
    return run;
}
