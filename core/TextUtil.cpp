/*
 * Text helpers for numbers the user types or the program shows, for byte limits and for one-line
 * display. Parsing scans the leading decimal by hand and only then passes that slice to strtod_l
 * under a fixed C locale, so the user's locale never changes the point. The formatters start from
 * QString::number's fixed notation, then trim or pad characters around the point.
 */
#include "core/TextUtil.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace text {

namespace {
// The program's own numbers always have a "." for a point, whatever numeric
// locale the user chose (Qt hands the C library the user's locale at start).
locale_t cLocale() {
    // Made once, on the first call, and kept for the program's life. Every later parse shares it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}
}  // namespace

double leadingNumber(const QString& s) {
    const QByteArray b = s.toLatin1();
    int i = 0;
    const int n = b.size();
    while (i < n && (b[i] == ' ' || b[i] == '\t')) ++i;
    // The slice starts after the blanks, so it includes the sign: "  -1.5e3x" is read as "-1.5e3",
    // which gives -1500.
    const int start = i;
    if (i < n && (b[i] == '+' || b[i] == '-')) ++i;
    bool digits = false;
    while (i < n && b[i] >= '0' && b[i] <= '9') { ++i; digits = true; }
    if (i < n && b[i] == '.') {
        ++i;
        while (i < n && b[i] >= '0' && b[i] <= '9') { ++i; digits = true; }
    }
    // A sign or a point with no digit ("+", ".", "-.") reads as 0, like a non-numeric text.
    if (!digits) return 0.0;
    // The exponent is taken only when a digit follows it. "2e+" keeps i at the 'e', so it reads as
    // 2.
    if (i < n && (b[i] == 'e' || b[i] == 'E')) {
        int j = i + 1;
        if (j < n && (b[j] == '+' || b[j] == '-')) ++j;
        if (j < n && b[j] >= '0' && b[j] <= '9') {
            while (j < n && b[j] >= '0' && b[j] <= '9') ++j;
            i = j;
        }
    }
    const QByteArray num = b.mid(start, i - start);
    const double v = strtod_l(num.constData(), nullptr, cLocale());
    // An overflow such as "1e999" saturates to the largest finite double of that sign instead of
    // an infinity.
    return std::isfinite(v) ? v : (v > 0 ? std::numeric_limits<double>::max()
                                         : std::numeric_limits<double>::lowest());
}

int64_t leadingInteger(const QString& s) {
    const double v = std::trunc(leadingNumber(s));
    // 9.2233720368547758e18 is 2^63, which int64_t cannot hold, so that value and anything larger
    // maps to the maximum. -2^63 is exactly the minimum.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

QString formatHashDot(double v, int decimals) {
    QString s = QString::number(v, 'f', decimals);
    // "0.500" becomes ".500" and "-0.500" becomes "-.500". Other leading digits are kept.
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0."))) s.remove(1, 1);
    return s;
}

QString formatHashDot000(double v) { return formatHashDot(v, 3); }

QString plainNumber(double v, int decimals) {
    QString s = QString::number(v, 'f', decimals);
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.'))) s.chop(1);
    return s;
}

QString formatZeroDot000(double v) {
    const bool neg = v < 0;
    QString s = QString::number(std::fabs(v), 'f', 3);
    const int dot = s.indexOf(QLatin1Char('.'));
    // The integer part is padded to three digits before the sign is added: 0.5 gives "0.500", then
    // "000.500", then "-000.500" when negative.
    if (dot >= 0 && dot < 3) s.prepend(QString(3 - dot, QLatin1Char('0')));
    return neg ? QLatin1Char('-') + s : s;
}

QByteArray truncateUtf8(const QByteArray& utf8, int maxBytes) {
    if (maxBytes <= 0) return {};
    if (utf8.size() <= maxBytes) return utf8;
    int cut = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    return utf8.left(cut);
}

}  // namespace text

namespace text {

QString oneLine(const QString& s) {
    auto plain = [](char16_t c) {
        return !(c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029);
    };
    // Returns the text unchanged when nothing needs escaping.
    if (std::all_of(s.begin(), s.end(), [&](QChar c) { return plain(c.unicode()); })) return s;
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar qc : s) {
        const char16_t c = qc.unicode();
        if (plain(c)) {
            out += qc;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c < 0x100) {
            // Other characters below 0x100 (the C0 and C1 controls and DEL) become two lowercase
            // hex digits, for example ESC gives "\x1b".
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

}  // namespace text
