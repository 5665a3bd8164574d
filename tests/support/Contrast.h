#pragma once
// What a reader sees of two colours together: their contrast ratio as the
// accessibility guidelines define it, from 1 (alike) to 21 (black on white), and
// how many pixels of a picture are in a given colour.
#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace contrast {

inline double relativeLuminance(const QColor& colour) {
    auto linear = [](int c8) {
        const double c = c8 / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

inline double ratio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixels of `image` inside `area` whose colour is `colour` (alpha left aside).
inline int pixelsOf(const QImage& image, const QRect& area, const QColor& colour) {
    const QRgb wanted = colour.rgb() & 0xffffff;
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += (image.pixel(x, y) & 0xffffff) == wanted;
    return n;
}

}  // namespace contrast
