#pragma once
// Scores a message against the highlight words and the two body rules, and
// gives the styled run it is shown with, or none when its score hides it.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <optional>

#include "messages/MessageInterfaces.h"

struct Preferences;

// The settings scoring and showing a message read. The size and score fields
// are kept as typed: an empty field switches its rule off, any other is read
// for its leading number.
struct HighlightSettings {
    QStringList words;
    QVector<int64_t> wordScores;  // one per word; a missing one counts 0
    QString maxWordLenSize, maxWordLenScore;
    QString numLetRatioSize, numLetRatioScore;
    QString hideBelowScore;
    int64_t minimumScore = 0;
    bool highlightText = false;
    bool alertText = false;
    bool displayScore = false;
    QString textFont;
    int64_t textSize = 0;
    QColor textColour;
    QColor highlightColour;
};
HighlightSettings highlightSettings(const Preferences& prefs);

// Length of the longest word of the message body plus 1 (0 when there is no ")").
int64_t FindMsgMaxWordLength(const QString& text);
// Digits per letter (A-Z either case) of the message body; 1.0 with no letters,
// 0 when there is no ")".
double FindMsgNumberLetterRatio(const QString& text);
// Occurrences of `word` in `text`, counted without overlap; an empty word counts 0.
int64_t countOccurrences(const QString& text, const QString& word);

// The score and its parts, as the score line shows them.
struct HighlightScore {
    int64_t score = 0;
    int64_t maxWordLength = 0;
    double numberLetterRatio = 0;
};
HighlightScore scoreMessage(const HighlightSettings& settings, const QString& text);

// The run for `text` (the annotated message followed by two line ends), or none
// when its score is below the hide threshold. `beep` is called once when the
// message reaches the minimum score and alerts are on, hidden or not.
std::optional<StyledRun> HighlightDecodeText(const HighlightSettings& settings, const QString& text,
                                             const std::function<void()>& beep);
