/*
 * Shared helpers: the resolution scale, the two date-name lists, pixel truncation, number
 * formatting by pattern, and random colours from a generator that can be swapped. GTFormat reads
 * the pattern, turns the value into whole units and decimals held as integers, trims the optional
 * zeros, pads and groups the digits, then adds the sign.
 */
#include "graphs/GTGeneralPurpose.h"

#include <QColor>
#include <QRandomGenerator>
#include <cmath>
#include <limits>

QStringList GTDayNames;
QStringList GTMonthNames;

// For example, 144 dots per inch gives 2.0, so a 12-point text is set at 24 pixels.
double GTResolutionScaleFactor(int64_t resolution) { return double(resolution) / 72.0; }

void GTResetDateNames() {
    GTDayNames.clear();
    GTMonthNames.clear();
}

int64_t GTTrunc(double v) {
    // well inside the range of a 64-bit integer and of a double's exact integers
    constexpr double kLimit = 4.0e15;
    // NaN fails every comparison, so it must be caught before the clamps below.
    if (std::isnan(v)) return 0;
    if (v >= kLimit) return int64_t(kLimit);
    if (v <= -kLimit) return -int64_t(kLimit);
    return int64_t(v);
}

QString GTFormat(double value, const QString& pattern) {
    // Values that are not finite give NaN, INF or -INF and never read the pattern.
    if (!std::isfinite(value)) return std::isnan(value) ? QStringLiteral("NaN") : (value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? pattern : pattern.left(point);
    const QString fraction = point < 0 ? QString() : pattern.mid(point + 1);
    const int minWhole = int(whole.count(QLatin1Char('0')));
    const bool groups = whole.contains(QLatin1Char(','));
    int minDecimals = 0, maxDecimals = 0;
    for (QChar c : fraction) {
        // A "0" raises both counts, so it also makes every "#" before it required. For "-#.0#" the
        // result is 1 and 2: 3.456 gives "3.46", 2.5 gives "2.50" trimmed to "2.5", and 0.4 gives
        // ".4", because "-#" requires no whole digit.
        if (c == QLatin1Char('0')) minDecimals = ++maxDecimals;
        else if (c == QLatin1Char('#')) ++maxDecimals;
    }

    // Whole units and decimals as integers, rounded half away from zero.
    const double scale = std::pow(10.0, maxDecimals);
    const double magnitude = std::round(std::fabs(value) * scale);
    QString digits, decimals;
    bool zero;
    // Below 9e18 the scaled magnitude fits a 64-bit unsigned integer. Larger values keep only
    // their rounded whole units, written with 'f' and followed by zero decimals.
    if (magnitude < 9.0e18) {
        const uint64_t scaled = uint64_t(magnitude);
        const uint64_t scaleInt = uint64_t(scale);
        const uint64_t units = scaled / scaleInt;
        if (maxDecimals > 0) decimals = QString::number(scaled % scaleInt).rightJustified(maxDecimals, QLatin1Char('0'));
        digits = units == 0 ? QString() : QString::number(units);
        zero = scaled == 0;
    } else {
        // too large for decimals to be kept: the whole units alone
        digits = QString::number(std::round(std::fabs(value)), 'f', 0);
        decimals = QString(maxDecimals, QLatin1Char('0'));
        zero = false;
    }
    while (decimals.size() > minDecimals && decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);

    if (digits.size() < minWhole) digits = digits.rightJustified(minWhole, QLatin1Char('0'));
    if (groups)
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));

    QString out = digits;
    if (!decimals.isEmpty()) out += QLatin1Char('.') + decimals;
    // The minus is added only when something nonzero is printed: -0.001 with two decimals rounds
    // to zero and carries no sign.
    if (value < 0 && !zero) out.prepend(QLatin1Char('-'));
    return out;
}

namespace {
QRandomGenerator* gRandom = nullptr;
}  // namespace

QColor GTRandomColor() {
    // When no generator has been set, or null was set, the global one is used.
    QRandomGenerator& r = gRandom ? *gRandom : *QRandomGenerator::global();
    const int red = int(r.bounded(256)), green = int(r.bounded(256)), blue = int(r.bounded(256));
    return QColor(red, green, blue);
}

void GTSetRandomGenerator(QRandomGenerator* generator) { gRandom = generator; }
