#pragma once
// The frame of one chart: a title, outer margins, an optional fill of the plot
// body, its series (each drawing itself and its axes) and free text labels.
#include <QColor>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class GTGraphics;
class GTLabel;
class GTPicture;
class GTSeries;

class GTGraph {
public:
    GTGraph();
    virtual ~GTGraph() = default;

    // Lays the chart out on the surface and draws it; the surface is not cleared.
    void Draw(GTGraphics& g);
    void addSeries(std::shared_ptr<GTSeries> series);
    void addLabel(std::shared_ptr<GTLabel> label);
    void Resolution(int64_t r);
    int64_t Resolution() const { return myResolution; }
    void textSize(int64_t v) { myTextSize = v; }
    int64_t textSize() const { return myTextSize; }
    // The first series of that name (letter case ignored), or null.
    std::shared_ptr<GTSeries> Series(const QString& name) const;
    void NormalizeRanges();
    std::shared_ptr<GTSeries> Series(int64_t index) const;  // null outside the list
    int64_t count() const { return int64_t(mySeries.size()); }
    void titleTopMargin(int64_t v) { myTopTitleMargin = v; }
    int64_t titleTopMargin() const { return myTopTitleMargin; }
    void titleBottomMargin(int64_t v) { myBottomTitleMargin = v; }
    int64_t titleBottomMargin() const { return myBottomTitleMargin; }
    void text(const QString& t) { myTitleText = t; }
    QString text() const { return myTitleText; }
    int64_t measureMyTitleWidth() const;

    QColor backColor = Qt::white;
    QString textFont = QStringLiteral("System");
    QColor textColor = Qt::black;
    bool hasBackColor = false;
    int64_t marginTop = 0;
    int64_t marginBottom = 0;
    int64_t marginLeft = 0;
    int64_t marginRight = 0;
    bool titleVisible = false;
    std::shared_ptr<GTPicture> backdrop;  // a picture for the frame's owner to keep; not drawn
    int64_t bodyLeft = 0;   // left edge of the plot body of the latest drawing
    int64_t bodywidth = 0;  // its width

private:
    int64_t measureMyTitleHeight() const;
    void RenderMyTitle(GTGraphics& g, int64_t x, int64_t y, int64_t w, int64_t h) const;

    QString myTitleText;
    int64_t myTextSize = 12;
    std::vector<std::shared_ptr<GTSeries>> mySeries;
    std::vector<std::shared_ptr<GTLabel>> myLabels;
    int64_t myResolution = 72;
    int64_t myTopTitleMargin = 0;
    int64_t myBottomTitleMargin = 0;
};
