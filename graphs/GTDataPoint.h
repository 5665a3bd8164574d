#pragma once
// One point of a series: its X values and Y values (one of each unless more
// are appended) and an optional text label. Value index k is one part of a
// stacked or clustered column or bar and the key of its colour.
#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

class GTPicture;

class GTDataPoint {
public:
    GTDataPoint(double x, double y);
    virtual ~GTDataPoint() = default;

    double XValue() const { return myXValue.front(); }
    double YValue() const { return myYvalue.front(); }
    void Resolution(int64_t r) { myResolution = r; }
    int64_t Resolution() const { return myResolution; }
    // Adds the label to a picture of the plot body's size at the point's pixel
    // position, when it fits there.
    virtual void Render(GTPicture& picture, int64_t x, int64_t y) const;
    int64_t XValueCount() const { return int64_t(myXValue.size()); }
    int64_t YValueCount() const { return int64_t(myYvalue.size()); }
    double XValue(int64_t index) const;  // 0 outside the values
    double YValue(int64_t index) const;
    double YTotal() const;
    double XTotal() const;
    void extraYValue(double v) { myYvalue.push_back(v); }
    void extraXValue(double v) { myXValue.push_back(v); }
    void swapXY() { myXValue.swap(myYvalue); }

    QString textFont = QStringLiteral("System");
    QString text;  // empty: no label
    int64_t textSize = 10;
    QColor textColor = Qt::black;

private:
    std::vector<double> myXValue;
    std::vector<double> myYvalue;
    int64_t myResolution = 72;
};
