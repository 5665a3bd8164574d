/*
 * Turns the settings window's typed texts into bounded numbers and computes the answers of the two
 * frequency tools. Whole-number fields are read with text::leadingNumber and cut by truncated.
 * Fields that take a fraction go through localeNumber, and localeText writes numbers back in the
 * same locale. readBack bounds each value against settinglimits and adds one sentence per replaced
 * value; demodulator fields are only checked and noted. passband applies recordingband's rule to
 * the channel texts, and channelAssignments maps ticked rows to tabs.
 */
#include "ui/settings/SettingsLogic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/TextUtil.h"
#include "pipeline/RecordingBand.h"

namespace settings {

double localeNumber(const QString& text, const QLocale& locale) {
    const QString point = locale.decimalPoint();
    if (point == QLatin1String(".")) return text::leadingNumber(text);
    // Only the locale's separator is a decimal point: a "." stops the number.
    QString s = text;
    // Dots are hidden before the separator is swapped in, so in a comma locale "1.5" reads as 1
    // and "1,5" as 1.5; swapping first would let a typed dot count as a decimal point.
    s.replace(QLatin1Char('.'), QLatin1Char('x'));
    s.replace(point, QLatin1String("."));
    return text::leadingNumber(s);
}

QString localeText(double value, const QLocale& locale) {
    // The C locale gives the shortest form that reads back, with a '.' that the locale's separator
    // then replaces, so 2.5 in a comma locale becomes "2,5".
    QString s = QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
    const QString point = locale.decimalPoint();
    if (point != QLatin1String(".")) s.replace(QLatin1Char('.'), point);
    return s;
}

int64_t truncated(double value) {
    const double v = std::trunc(value);
    // NaN is the only value unequal to itself and gives 0; values at or beyond plus or minus 2^63
    // saturate instead of overflowing the conversion.
    if (!(v == v)) return 0;
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

int nearestRow(const QStringList& rows, int64_t value) {
    // best starts above any real distance, so the first row is taken, and the strict < below keeps
    // the first of equally near rows. For example, rows "1", "5", "10" and value 7 give distances
    // 6, 2 and 3, so row 1 is chosen.
    constexpr int64_t kFar = int64_t(1) << 60;
    int64_t best = kFar;
    int chosen = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const int64_t distance = truncated(std::fabs(text::leadingNumber(rows[i]) - double(value)));
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    return chosen;
}

namespace {

// Keeps `value` within `range`; says so when it had to.
int64_t bounded(int64_t value, const settinglimits::IntRange& range, const char* field, const QString& typed,
                const char* unit, QStringList& adjusted) {
    // A value outside the range is replaced by the bound it passed, and one sentence names the
    // field, the trimmed typed text, both bounds with the unit, and the value used.
    const int64_t used = range.clamp(value);
    if (used != value)
        adjusted << QStringLiteral("%1: \"%2\" is outside %3 to %4%5; %6 is used.")
                        .arg(QLatin1String(field), typed.trimmed(), QString::number(range.low),
                             QString::number(range.high), QLatin1String(unit), QString::number(used));
    return used;
}

// Says so when a number with a fraction lies outside its range; the bounds and
// the value used are written in the locale.
void noteIfOutside(double value, const demodlimits::Range& range, const char* field, const QString& typed,
                   const char* unit, const QLocale& locale, QStringList& adjusted) {
    // Returns nothing: the demodulator preferences take their value through demodNumber, so here
    // only the note is added.
    const double used = range.clamp(value);
    if (used != value)
        adjusted << QStringLiteral("%1: \"%2\" is outside %3 to %4%5; %6 is used.")
                        .arg(QLatin1String(field), typed.trimmed(), localeText(range.low, locale),
                             localeText(range.high, locale), QLatin1String(unit), localeText(used, locale));
}

}  // namespace

double demodNumber(const QString& text, const QLocale& locale, const demodlimits::Range& range) {
    return range.clamp(localeNumber(text, locale));
}

ReadBack readBack(const TypedSettings& t, const QLocale& locale) {
    ReadBack r;
    QStringList& adj = r.adjusted;
    using namespace settinglimits;
    // truncated drops any fraction before the bounds apply, so "2.9" counts as 2 decoders.
    r.fileWaitTime = bounded(truncated(text::leadingNumber(t.fileWaitTime)), kFileWaitSec, "File watch delay",
                             t.fileWaitTime, " sec", adj);
    r.numDecoders = bounded(truncated(text::leadingNumber(t.numDecoders)), kNumDecoders, "Number of decoders",
                            t.numDecoders, "", adj);
    r.utcOffset =
        bounded(truncated(text::leadingNumber(t.utcOffset)), kUtcOffsetHours, "UTC Offset", t.utcOffset, " hours", adj);
    r.dataOffset = bounded(truncated(text::leadingNumber(t.dataOffset)), kDataOffsetBytes, "I/Q file data offset",
                           t.dataOffset, " bytes", adj);

    // The bandwidth keeps its fraction; blank (0) means the recording's own.
    const double percent = localeNumber(t.bandwidthPercent, locale);
    // Clamped as a double, so a fraction typed here survives, and the message writes it in the
    // locale.
    r.bandwidthPercent = kBandwidthPercent.clamp(percent);
    if (r.bandwidthPercent != percent)
        adj << QStringLiteral("Bandwidth: \"%1\" is outside %2 to %3 % of the sample rate; %4 is used.")
                   .arg(t.bandwidthPercent.trimmed(), localeText(kBandwidthPercent.low, locale),
                        localeText(kBandwidthPercent.high, locale), localeText(r.bandwidthPercent, locale));

    // The feed delay alone among the whole-number fields is read with the locale separator, then
    // truncated to whole milliseconds.
    r.feedDelay = bounded(truncated(localeNumber(t.feedDelay, locale)), kFeedDelayMs, "Data feed delay", t.feedDelay,
                          " msec", adj);
    r.rollHours =
        bounded(truncated(text::leadingNumber(t.rollHours)), kRollHours, "Roll log every", t.rollHours, " hours", adj);
    // Each demodulator text only adds a note when it is out of range; none of them changes r.
    auto demod = [&](const QString& typed, const demodlimits::Range& range, const char* field, const char* unit) {
        noteIfOutside(localeNumber(typed, locale), range, field, typed, unit, locale, adj);
    };
    demod(t.agcThreshold, demodlimits::kThresholdDb, "Threshold", " dB");
    demod(t.agcGain, demodlimits::kGainDb, "Gain", " dB");
    demod(t.agcSlope, demodlimits::kSlopeDbPerMs, "Slope", " dB/ms");
    demod(t.agcDecay, demodlimits::kDecayMs, "Decay", " ms");
    demod(t.ifWidth, demodlimits::kIfWidthHz, "IF Width", " Hz");
    return r;
}

int64_t wholeHz(double mhz) {
    // Rounding to the nearest hertz absorbs binary error in the product, so 129.125 MHz gives
    // 129125000 rather than one hertz less.
    const double hz = std::round(mhz * 1e6);
    if (hz >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (hz <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return int64_t(hz);
}

Passband passband(const QString& centreText, const QString& rateText, const QString& bandwidthText,
                  const QStringList& channels) {
    // The centre is in MHz, the rate and the bandwidth in kHz; the channels are
    // judged as the decoding judges them.
    const double centreHz = text::leadingNumber(centreText) * 1e6;
    const double rateHz = text::leadingNumber(rateText) * 1e3;
    const double bandwidthHz = text::leadingNumber(bandwidthText) * 1e3;
    // decodedRange gives both ends in Hz. They pass through wholeHz after division by 1e6, and
    // each channel is tested separately with decodes on its own MHz times 1e6.
    const recordingband::Range range = recordingband::decodedRange(centreHz, rateHz, bandwidthHz);
    Passband p;
    p.lowerHz = wholeHz(range.lowHz / 1e6);
    p.upperHz = wholeHz(range.highHz / 1e6);
    p.inside.reserve(size_t(channels.size()));
    for (const QString& c : channels)
        p.inside.push_back(recordingband::decodes(text::leadingNumber(c) * 1e6, centreHz, rateHz, bandwidthHz));
    // When range.none is set, the fixed sentence replaces the range; lowerHz and upperHz still
    // hold what decodedRange returned.
    p.rangeText = range.none ? QStringLiteral("No channel decodes at this rate")
                             : text::formatHashDot000(double(p.lowerHz) / 1e6) + QStringLiteral(" - ") +
                                   text::formatHashDot000(double(p.upperHz) / 1e6) + QStringLiteral(" MHz");
    return p;
}

const std::vector<int>& bandwidthPercents() {
    static const std::vector<int> percents{75, 80, 85, 90, 95, 100};
    return percents;
}

QString bandwidthPercentItem(int percent) {
    return QStringLiteral("Set bandwidth to ") + QString::number(percent) + QStringLiteral(" % of sample rate");
}

QString bandwidthForPercent(const QString& sampleRateText, int percent) {
    // The bandwidth is the rate times percent / 100, so a rate of "2400" at 90 gives 2160,
    // formatted by formatHashDot with 3.
    return text::formatHashDot(text::leadingNumber(sampleRateText) * percent / 100.0, 3);
}

std::vector<std::pair<int, QString>> channelAssignments(const QStringList& channels, const std::vector<bool>& checked,
                                                        const QString& startingDecoderText, int numberDecoderTabs) {
    std::vector<std::pair<int, QString>> out;
    // A starting text of "1" is tab 0; a text with no number gives -1, so the first ticked row is
    // passed over.
    int64_t tab = truncated(text::leadingNumber(startingDecoderText)) - 1;
    for (int row = 0; row < channels.size(); ++row) {
        // Rows beyond the end of checked count as unticked.
        if (size_t(row) >= checked.size() || !checked[size_t(row)]) continue;
        if (tab >= 0 && tab < numberDecoderTabs)
            out.emplace_back(int(tab), text::formatHashDot000(text::leadingNumber(channels[row])));
        // The tab advances for every ticked row, even one out of range, so rows past the last tab
        // are dropped, not wrapped. For example, a start of 3 with 4 tabs and five ticked rows
        // fills only tabs 2 and 3.
        ++tab;
    }
    return out;
}

}  // namespace settings
