/*
 * The constructor stores x and y as given; only the setters clamp them to 0..1. The text size is
 * in points at 72 dots per inch and is scaled by the resolution, which an owning graph resets at
 * each Draw.
 */
#pragma once
// A free text on a graph's plot body, placed by fractions of the body's width
// and height.
#include <QColor>
#include <QString>
#include <cstdint>

class GTGraphics;

class GTLabel {
public:
    GTLabel(double x, double y, const QString& text);

    void x(double v) { myX = clampFraction(v); }
    void y(double v) { myY = clampFraction(v); }
    double x() const { return myX; }
    double y() const { return myY; }
    void Render(GTGraphics& g, int64_t left, int64_t top, int64_t width, int64_t height) const;
    void Resolution(int64_t r) { myResolution = r; }
    int64_t Resolution() const { return myResolution; }
    void textSize(int64_t v) { myTextSize = v; }
    int64_t textSize() const { return myTextSize; }

    QString textFont = QStringLiteral("System");
    QColor textColor = Qt::black;
    QString text;

private:
    // For example, 1.3 becomes 1 and -0.2 becomes 0; NaN fails both tests and is returned
    // unchanged.
    static double clampFraction(double v) { return v > 1 ? 1 : v < 0 ? 0 : v; }

    int64_t myTextSize = 12;
    double myX;
    double myY;
    int64_t myResolution = 72;
};
