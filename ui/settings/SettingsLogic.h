#pragma once
// The rules of the settings window and the two frequency tools that need no
// window: how typed texts are read back, which popup row is nearest a value,
// which channels lie in a passband and which tab each ticked channel goes to.
#include <QLocale>
#include <QString>
#include <QStringList>
#include "core/SettingLimits.h"
#include <cstdint>
#include <utility>
#include <vector>

namespace settings {

// ---- numbers typed into fields ----

// The text's leading decimal number, read with the locale's decimal separator
// (a "." in a decimal-comma locale ends the number); empty or non-numeric is 0.
double localeNumber(const QString& text, const QLocale& locale);
// A double written with the locale's decimal separator, shortest form that reads
// back to the same value, whole numbers without a fraction ("3500", "-360").
QString localeText(double value, const QLocale& locale);
// The fraction dropped toward zero, saturated to the 64-bit range.
int64_t truncated(double value);
// The row of `rows` whose leading number is nearest `value`; the first of equally
// near rows wins and a row that is no number counts as 0. Rows must not be empty.
int nearestRow(const QStringList& rows, int64_t value);

// ---- read-back of the settings window at close ----

// What the user left in the controls that are read when the window closes.
// Each text starts as its setting's first-start value, which the close takes
// as it stands: a caller that fills some fields hears of no others.
struct TypedSettings {
    QString fileWaitTime = QStringLiteral("3");  // selected row of the file-watch delay popup
    QString numDecoders = QStringLiteral("1");   // selected row of the decoder popup
    QString utcOffset = QStringLiteral("0");     // hours, leading number
    QString dataOffset = QStringLiteral("0");    // bytes, leading number
    QString bandwidthPercent;                    // per cent, locale number; blank: the recording's own
    QString feedDelay = QStringLiteral("100");   // ms, locale number
    QString rollHours = QStringLiteral("0");     // hours, leading number
    // The demodulator fields, each a locale number; their preferences take the
    // text (within its range) at every change, the close only lists adjustments.
    QString ifWidth = QStringLiteral("3500"), agcDecay = QStringLiteral("250"),
            agcThreshold = QStringLiteral("-360"), agcSlope = QStringLiteral("10"), agcGain = QStringLiteral("10");
    bool deleteAfterProcessing = false;
    bool startRollingLogOnLaunch = false;
    bool monitorOnLaunch = false;
};

// Values the rest of the program can use; each is kept inside its bounds in
// core/SettingLimits.h.
struct ReadBack {
    int64_t fileWaitTime = 0;
    int64_t numDecoders = 1;
    int64_t utcOffset = 0;
    int64_t dataOffset = 0;
    double bandwidthPercent = 0;
    int64_t feedDelay = 0;
    int64_t rollHours = 0;
    // One sentence for each value that was out of bounds and was replaced.
    QStringList adjusted;
};

ReadBack readBack(const TypedSettings& typed, const QLocale& locale);

// A demodulator field's text as its preference holds it: the locale number, kept
// within the range.
double demodNumber(const QString& text, const QLocale& locale, const demodlimits::Range& range);

// ---- passband calculator ----

struct Passband {
    int64_t lowerHz = 0;
    int64_t upperHz = 0;
    std::vector<bool> inside;  // per channel text
    QString rangeText;         // "128.950 - 131.950 MHz"
};

// The range a recording of that centre (MHz), rate and bandwidth (kHz; all
// leading numbers) decodes its channels in, and which channels (texts starting
// with their MHz) it decodes, as the decoding decides it: centre +/- bandwidth
// / 2, no wider than the rate holds, both ends included, the distance to the
// centre taken to the hertz. At a rate too low for an ACARS signal, none.
Passband passband(const QString& centreText, const QString& rateText, const QString& bandwidthText,
                  const QStringList& channels);
// A frequency in MHz as whole Hz, saturated to the 64-bit range.
int64_t wholeHz(double mhz);
// The percentages of the centre field's menu, and the bandwidth text an item gives.
const std::vector<int>& bandwidthPercents();
QString bandwidthPercentItem(int percent);
QString bandwidthForPercent(const QString& sampleRateText, int percent);

// ---- channel assignment ----

// The tab (from 0) and frequency text each ticked channel is written to: ticked
// rows in order, from the starting decoder's tab on; rows beyond the last tab
// are passed over.
std::vector<std::pair<int, QString>> channelAssignments(const QStringList& channels, const std::vector<bool>& checked,
                                                        const QString& startingDecoderText, int numberDecoderTabs);

}  // namespace settings
