/*
 * Pure helpers for the main window's menu commands, taking texts and numbers and returning texts
 * and indices without touching a widget. One fixed list supplies the channel captions, and
 * channelFrequencyText turns a chosen caption into the text a tab's frequency field gets.
 * sortedTabFrequencies rebuilds all tab fields at once. The page helpers keep tab stepping and the
 * reopened page inside the page count, and appearanceLine formats the diagnostic text.
 */
#include "ui/shared/MainWindowLogic.h"

#include <algorithm>

#include "core/TextUtil.h"

namespace mainwindow {

const QStringList& acarsChannelCaptions() {
    // A function-local static, built on the first call and returned by reference, so every caller
    // shares this one list.
    static const QStringList captions{
        "128.975 SITA",
        "129.125 Additional channel for USA & Canada",
        "129.350 USA",
        "129.525 USA",
        "130.025 Secondary channel for USA and Canada",
        "130.425 Additional channel for USA",
        "130.450 Additional channel for USA & Canada",
        "130.825 USA",
        "130.875 SITA",
        "131.000 SITA",
        "131.075 ARINC",
        "131.125 Additional channel for USA",
        "131.425 USA",
        "131.450 Primary channel for Japan",
        "131.475 Air Canada company channel",
        "131.525 European secondary",
        "131.550 Primary Channel worldwide",
        "131.650 SITA",
        "131.700 ARINC",
        "131.725 Primary channel in Europe",
        "131.825 Europe",
        "131.850 USA",
    };
    return captions;
}

std::vector<QString> sortedTabFrequencies(const std::vector<QString>& texts) {
    constexpr double kEmpty = 999999;  // an empty field sorts after every frequency
    std::vector<double> values;
    values.reserve(texts.size());
    for (const QString& t : texts) {
        const double v = text::leadingNumber(t);
        // Values below 1 are parked at kEmpty so that they sort after every real frequency.
        values.push_back(v < 1 ? kEmpty : v);
    }
    std::sort(values.begin(), values.end());
    std::vector<QString> out;
    out.reserve(values.size());
    // Anything above 9999 comes back empty, which covers both the parked kEmpty entries and typed
    // values that are too large. For {"131.55", "", "129.125"} the values are {131.55, 999999,
    // 129.125}, which sort to {129.125, 131.55, 999999} and are written as two formatted
    // frequencies followed by one empty text. The output has as many entries as the input, but the
    // order follows the values, not the tabs.
    for (double v : values) out.push_back(v > 9999 ? QString() : text::formatHashDot000(v));
    return out;
}

QString channelFrequencyText(const QString& caption) {
    return text::formatZeroDot000(text::leadingNumber(caption));
}

// With count 3, page 2 steps to 0; previousPage steps page 0 to 2.
int nextPage(int selected, int count) {
    const int k = selected + 1;
    return k >= count ? 0 : k;
}

int previousPage(int selected, int count) {
    const int k = selected - 1;
    return k < 0 ? count - 1 : k;
}

int openingPage(int64_t stored, int pageCount) {
    // The int64 value is range-checked before it is narrowed, so a large stored value cannot wrap
    // into range.
    return stored >= 0 && stored < pageCount ? int(stored) : 0;
}

QString appearanceLine(const QString& font, int64_t size, const QColor& text, const QColor& background) {
    // Each colour is written as three decimal components, and alpha is dropped.
    auto rgb = [](const QColor& c) { return QStringLiteral("%1 %2 %3").arg(c.red()).arg(c.green()).arg(c.blue()); };
    return QStringLiteral("Font: ") + font + QStringLiteral(" ") + QString::number(size) + QStringLiteral("  (") +
           rgb(text) + QStringLiteral(") ") + QStringLiteral("  Background: (") + rgb(background) +
           QStringLiteral(") ");
}

}  // namespace mainwindow
