// The messages-per-minute window: tick steps fitted to the canvas, the choice of
// counter, the drawing, and the window's single life.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QRegularExpression>
#include <cmath>
#include <set>
#include <QTimer>
#include <QtTest/QTest>

#include "tests/graphs/RecordingGraphics.h"
#include "core/App.h"
#include "core/Date1904.h"
#include "graphs/GTGraph.h"
#include "graphs/GTQPainterGraphics.h"
#include "graphs/GTSeries.h"
#include "ui/graphs/MessagesPerMinuteWindow.h"
#include "ui/graphs/PerMinuteGraph.h"
#include "ui/graphs/RegisterGraphWindows.h"
#include "ui/placement/WindowPlacement.h"

namespace {

// A counter with a graph and series set up as message processing sets them up.
TimesReceivedClass counterFor(double frequency, std::initializer_list<std::pair<double, double>> minutes) {
    TimesReceivedClass c;
    c.frequency = frequency;
    c.timesReceivedGraph = std::make_shared<GTGraph>();
    c.timesReceivedGraph->titleVisible = true;
    c.timesReceivedGraph->text(QStringLiteral("ACARS Messages Per Minute All Frequencies"));
    c.timesReceivedGraph->textSize(24);
    c.timesReceivedGraph->titleBottomMargin(10);
    c.timesReceivedGraph->marginRight = 20;
    c.timesReceivedGraph->hasBackColor = true;
    c.timesReceivedSeries = std::make_shared<GTSeries>(GTSeries::kScatter);
    c.timesReceivedSeries->PenColor(QColor(0, 0, 255));
    c.timesReceivedSeries->PlotSymbol(3);
    c.timesReceivedSeries->PlotSymbolSize(3);
    c.timesReceivedSeries->XGridVisible(true);
    c.timesReceivedSeries->YGridVisible(true);
    c.timesReceivedSeries->XAxis().text(QStringLiteral("Time"));
    c.timesReceivedSeries->XAxis().myTickType = 2;
    c.timesReceivedSeries->YAxis().text(QStringLiteral("ACARS Messages Per Minute"));
    c.timesReceivedGraph->addSeries(c.timesReceivedSeries);
    for (auto [x, y] : minutes) c.timesReceivedSeries->AddDataValue(x, y);
    return c;
}

TEST(PerMinuteFit, StepsThatFitTheCanvas) {
    struct Size {
        int64_t width, height, nX, nY;
    };
    // below the window's minimum the counts stay at 1: no division by zero or less
    for (const Size& s : {Size{600, 400, 5, 10}, Size{676, 415, 6, 10}, Size{1600, 1000, 18, 30}, Size{100, 50, 1, 1},
                          Size{0, 0, 1, 1}}) {
        EXPECT_EQ(perminute::ticksAcross(s.width), s.nX) << s.width;
        EXPECT_EQ(perminute::ticksDown(s.height), s.nY) << s.height;
    }
    struct Step {
        double span;
        int64_t steps, step;
    };
    for (const Step& s : {Step{1800, 5, 360}, Step{35, 10, 4}, Step{9, 10, 2}, Step{20, 10, 2}, Step{0, 10, 0},
                          Step{std::nan(""), 5, 0}}) {
        EXPECT_EQ(perminute::evenStep(s.span, s.steps), s.step) << s.span;
    }
}

TEST(PerMinuteFit, IncrementsStayRangesRunOverWholeStepsAroundThePoints) {
    TimesReceivedClass c = counterFor(0, {{3600, 2}, {4200, 37}, {5400, 9}});
    GTSeries& s = *c.timesReceivedSeries;
    const perminute::Fit f = perminute::fitAxes(s, 600, 400);
    EXPECT_EQ(f.stepX, 360);
    EXPECT_EQ(f.stepY, 4);
    EXPECT_EQ(s.XAxis().tickIncrement(), 360);
    EXPECT_EQ(s.YAxis().tickIncrement(), 4);
    EXPECT_EQ(s.XMin(), 3600);
    EXPECT_EQ(s.XMax(), 5400);
    EXPECT_EQ(s.YMin(), 0);
    EXPECT_EQ(s.YMax(), 40);

    // emptied: ranges centred on the last ones, as wide as the steps that fit
    s.myDataPoints.clear();
    s.fixRanges();
    perminute::fitAxes(s, 600, 400);
    EXPECT_EQ(s.XMin(), 4500 - 900);
    EXPECT_EQ(s.XMax(), 4500 + 900);
    EXPECT_EQ(s.YMin(), 20 - 20);
    EXPECT_EQ(s.YMax(), 20 + 20);

    TimesReceivedClass fresh = counterFor(0, {});
    const perminute::Fit none = perminute::fitAxes(*fresh.timesReceivedSeries, 600, 400);
    EXPECT_EQ(none.stepX, 0);
    EXPECT_EQ(none.stepY, 2);  // a count axis from 0 to 2, waiting for the first minute
    EXPECT_EQ(fresh.timesReceivedSeries->XMax(), 0);
    EXPECT_EQ(fresh.timesReceivedSeries->YMin(), 0);
    EXPECT_EQ(fresh.timesReceivedSeries->YMax(), 2);

    // flat, and a single point: a step on either side
    TimesReceivedClass flat = counterFor(0, {{60, 5}, {120, 5}});
    const perminute::Fit ff = perminute::fitAxes(*flat.timesReceivedSeries, 600, 400);
    EXPECT_EQ(ff.stepY, 2);
    EXPECT_EQ(flat.timesReceivedSeries->YMin(), 4);
    EXPECT_EQ(flat.timesReceivedSeries->YMax(), 6);
    TimesReceivedClass one = counterFor(0, {{7200, 6}});
    const perminute::Fit f1 = perminute::fitAxes(*one.timesReceivedSeries, 600, 400);
    EXPECT_EQ(f1.stepX, 60);
    EXPECT_EQ(one.timesReceivedSeries->XMin(), 7140);
    EXPECT_EQ(one.timesReceivedSeries->XMax(), 7260);
    EXPECT_EQ(one.timesReceivedSeries->YMin(), 4);
    EXPECT_EQ(one.timesReceivedSeries->YMax(), 8);

    // steps across are whole minutes
    for (auto [in, out] : {std::pair<int64_t, int64_t>{0, 60}, {2, 60}, {60, 60}, {62, 120}, {360, 360}, {17268, 17280}})
        EXPECT_EQ(perminute::minuteStep(in), out) << in;
}

// Where each tick label of a drawn chart stands, against where its value is
// plotted. The plot body is where the series' picture goes.
struct Drawn {
    double left = 0, top = 0, width = 0, height = 0;
    struct Label {
        QString text;
        double at;  // the label's anchor along its axis: an X label's middle, a Y label's baseline
    };
    std::vector<Label> xLabels, yLabels;
    std::vector<QPointF> symbols;  // in the body
};

Drawn drawAndRead(TimesReceivedClass& c, int width, int height, double openMinute = 0) {
    GTSetScratchFactory([] { return std::make_unique<RecordingGraphics>(); });
    RecordingGraphics g(width, height);
    std::vector<TimesReceivedClass> counters{c};
    EXPECT_TRUE(perminute::drawCounter(counters, 0, g, width, height, openMinute));
    GTSetScratchFactory({});
    Drawn d;
    // the body, filled before anything is drawn in it (the only sign of it without points)
    if (const auto fills = g.of("fill"); !fills.empty()) d = Drawn{fills[0].v[0], fills[0].v[1], fills[0].v[2], fills[0].v[3], {}, {}, {}};
    for (const RecordedOp& op : g.of("picture")) {
        bool series = false;
        for (const GTShape& s : op.shapes)
            if (s.kind == GTShape::Rectangle) {
                series = true;
                d.symbols.emplace_back(s.x, s.y);
            }
        if (series) d = Drawn{op.v[0], op.v[1], op.v[2], op.v[3], {}, {}, d.symbols};
    }
    for (const RecordedOp& op : g.of("string")) {
        const double w = RecordingGraphics::widthOf(op.text, op.size);
        if (op.text == "Time" || op.v[1] < d.top) continue;  // the titles
        if (op.v[1] > d.top + d.height) d.xLabels.push_back({op.text, op.v[0] + w / 2});
        else if (op.v[0] + w <= d.left) d.yLabels.push_back({op.text, op.v[1]});
    }
    return d;
}

// Every label at its value's pixel, within one, on both axes; no label twice.
void expectLabelsAtTheirValues(TimesReceivedClass& c, int width, int height, const std::string& what) {
    const Drawn d = drawAndRead(c, width, height);
    const GTSeries& s = *c.timesReceivedSeries;
    ASSERT_GT(d.width, 0) << what;
    EXPECT_GE(d.xLabels.size(), 2u) << what;
    EXPECT_GE(d.yLabels.size(), 2u) << what;
    QStringList seen;
    for (const Drawn::Label& l : d.xLabels) {
        const auto pixel = [&](double v) { return d.left + (v - s.XMin()) * d.width / (s.XMax() - s.XMin()); };
        double expected = pixel(l.text.toDouble());
        const GTAxis& x = c.timesReceivedSeries->XAxis();
        if (x.myTickType != 0) {
            // a label naming a minute: the minute within a pixel of the label that reads so
            const double perPixel = (s.XMax() - s.XMin()) / d.width;
            const double from = std::floor((s.XMin() + (l.at - d.left - 1) * perPixel) / 60) * 60;
            for (double v = from; v <= s.XMin() + (l.at - d.left + 1) * perPixel + 60; v += 60)
                if (x.formatTickLabel(v) == l.text && std::fabs(pixel(v) - l.at) < std::fabs(expected - l.at))
                    expected = pixel(v);
        }
        EXPECT_NEAR(l.at, expected, 1.0) << what << ": X label " << l.text.toStdString();
        EXPECT_FALSE(seen.contains(l.text)) << what << ": X label " << l.text.toStdString() << " twice";
        seen << l.text;
    }
    seen.clear();
    EXPECT_GE(s.YMin(), 0) << what;
    for (const Drawn::Label& l : d.yLabels) {
        const double v = l.text.toDouble();
        const double expected = d.top + d.height - (v - s.YMin()) * d.height / (s.YMax() - s.YMin());
        EXPECT_NEAR(l.at, expected, 1.0) << what << ": Y label " << l.text.toStdString();
        EXPECT_FALSE(seen.contains(l.text)) << what << ": Y label " << l.text.toStdString() << " twice";
        seen << l.text;
    }
    // whole steps over each axis, no more of them than fit
    const double across = (s.XMax() - s.XMin()) / c.timesReceivedSeries->XAxis().tickIncrement();
    const double down = (s.YMax() - s.YMin()) / c.timesReceivedSeries->YAxis().tickIncrement();
    EXPECT_EQ(across, std::floor(across)) << what;
    EXPECT_EQ(down, std::floor(down)) << what;
    EXPECT_LE(across, double(std::max<int64_t>(2, perminute::ticksAcross(width)))) << what;
    EXPECT_LE(down, double(std::max<int64_t>(2, perminute::ticksDown(height)))) << what;
    // every point in the plot
    for (const QPointF& p : d.symbols) {
        EXPECT_TRUE(p.x() >= 0 && p.x() <= d.width && p.y() >= 0 && p.y() <= d.height) << what;
    }
}

TimesReceivedClass minutesFrom(double start, const std::vector<double>& counts, int64_t tickType = 2) {
    TimesReceivedClass c = counterFor(0, {});
    for (size_t i = 0; i < counts.size(); ++i) c.timesReceivedSeries->AddDataValue(start + 60.0 * double(i), counts[i]);
    c.timesReceivedSeries->XAxis().myTickType = tickType;
    return c;
}

TEST(PerMinuteDrawing, EveryTickLabelStandsWhereItsValueIsPlotted) {
    const double noon = 40000.0 * 86400 + 12 * 3600;
    std::vector<double> rising, day, hour;
    for (int i = 0; i < 30; ++i) rising.push_back(2 + i * 35 / 29);  // counts 2 to 37
    for (int i = 0; i < 1440; ++i) day.push_back(double((i * 7919) % 41));
    for (int i = 0; i < 60; ++i) hour.push_back(double(i % 13));
    struct Case {
        const char* what;
        double start;
        std::vector<double> counts;
        int width, height;
        int64_t tickType;
    };
    const std::vector<Case> cases = {
        {"counts 2-37, minimum size", noon, rising, 600, 400, 2},
        {"counts 2-37, 760 x 500", noon + 21 * 60, rising, 760, 500, 2},
        {"counts 2-37, large", noon, rising, 1600, 1000, 2},
        {"six minutes", noon, {3, 9, 4, 7, 12, 5}, 600, 400, 2},
        {"six minutes, large", noon, {3, 9, 4, 7, 12, 5}, 1600, 1000, 2},
        {"a day from noon", noon, day, 600, 400, 2},
        {"a day from noon, large", noon, day, 1600, 1000, 2},
        {"a day from midnight", noon - 12 * 3600, day, 1000, 700, 2},
        {"an hour, number labels", 0, hour, 1000, 700, 0},
        {"an hour over midnight", noon + 11.5 * 3600, hour, 676, 415, 2},
    };
    for (const Case& k : cases) {
        TimesReceivedClass c = minutesFrom(k.start, k.counts, k.tickType);
        expectLabelsAtTheirValues(c, k.width, k.height, k.what);
    }
}

// What a run leaves in a series: recordings days or a year apart, a week of
// minutes, and a series emptied by Clear All Summaries after it was drawn.
TEST(PerMinuteDrawing, LabelsStayDistinctAndAtTheirValuesOverDaysAndAfterAClear) {
    const double march14 = Date1904::fromFields(2026, 3, 14, 10, 14).totalSeconds();
    const auto hourFrom = [](double start, std::vector<std::pair<double, double>>& points) {
        for (int i = 0; i < 60; ++i) points.emplace_back(start + 60.0 * i, double(i * 7 % 23));
    };
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> points;
        int width, height;
        const char* labels;  // what every X label reads like
    };
    const char* dayAndClock = R"(\d\d-\d\d \d\d:\d\d)";
    std::vector<Case> cases;
    cases.push_back({"three minutes", {{march14, 0}, {march14 + 60, 12}, {march14 + 120, 5}}, 600, 400, "10:1[456]"});
    cases.push_back({"an hour on the 14th and one on the 18th", {}, 600, 400, dayAndClock});
    hourFrom(march14, cases.back().points);
    hourFrom(march14 + 4 * 86400, cases.back().points);
    cases.push_back({"the same, large", cases.back().points, 1600, 1000, dayAndClock});
    cases.push_back({"an hour a year apart", {}, 676, 415, dayAndClock});
    hourFrom(march14 - 365 * 86400, cases.back().points);
    hourFrom(march14, cases.back().points);
    cases.push_back({"a week of minutes", {}, 600, 400, dayAndClock});
    for (int i = 0; i < 7 * 1440; ++i) cases.back().points.emplace_back(march14 + 60.0 * i, double(i * 7919 % 41));
    cases.push_back({"a week of minutes, large", cases.back().points, 1600, 1000, dayAndClock});

    for (const Case& k : cases) {
        TimesReceivedClass c = counterFor(0, {});
        for (auto [x, y] : k.points) c.timesReceivedSeries->AddDataValue(x, y);
        expectLabelsAtTheirValues(c, k.width, k.height, k.what);
        const QStringList before = [&] {
            QStringList texts;
            for (const Drawn::Label& l : drawAndRead(c, k.width, k.height).xLabels) texts << l.text;
            return texts;
        }();
        const QRegularExpression reads(QRegularExpression::anchoredPattern(k.labels));
        for (const QString& label : before) EXPECT_TRUE(reads.match(label).hasMatch()) << k.what << ": " << label.toStdString();

        // Emptied: the same whole steps and labels, nothing below 0.
        const std::string cleared = std::string(k.what) + ", cleared";
        c.timesReceivedSeries->myDataPoints.clear();
        expectLabelsAtTheirValues(c, k.width, k.height, cleared);
        QStringList after;
        for (const Drawn::Label& l : drawAndRead(c, k.width, k.height).xLabels) after << l.text;
        EXPECT_EQ(after, before) << cleared;
    }
}

TEST(PerMinuteDrawing, AFlatSeriesAndASinglePointGetReadableLabelsAndStayInside) {
    const double noon = 40000.0 * 86400 + 12 * 3600;
    struct Case {
        const char* what;
        std::vector<double> counts;
        int width, height;
    };
    for (const Case& k : {Case{"one finished minute", {7}, 600, 400}, Case{"one minute of none", {0}, 600, 400},
                          Case{"flat", {5, 5, 5, 5}, 600, 400}, Case{"flat, large", {5, 5, 5, 5}, 1600, 1000}}) {
        TimesReceivedClass c = minutesFrom(noon, k.counts);
        expectLabelsAtTheirValues(c, k.width, k.height, k.what);
        const Drawn d = drawAndRead(c, k.width, k.height);
        for (const QPointF& p : d.symbols) {  // off the plot's edges (a count of 0 on the axis), and across for one point
            EXPECT_TRUE(p.y() > 0 && (p.y() < d.height || k.counts.front() == 0)) << k.what;
            if (k.counts.size() == 1) {
                EXPECT_TRUE(p.x() > 0 && p.x() < d.width) << k.what;
            }
        }
        for (const Drawn::Label& l : d.yLabels) EXPECT_GE(l.at, 0) << k.what;
        GTSetScratchFactory([] { return std::make_unique<RecordingGraphics>(); });
        RecordingGraphics g(k.width, k.height);
        std::vector<TimesReceivedClass> counters{c};
        perminute::drawCounter(counters, 0, g, k.width, k.height);
        GTSetScratchFactory({});
        for (const RecordedOp& op : g.of("string")) EXPECT_GE(op.v[0], 0) << k.what << " " << op.text.toStdString();
    }
}

// A counter whose first minute has not closed: no time is named, and each
// count label reads as the number it stands at ("0.0" at the bottom, not ".0"
// alone at the top). Once minutes come, the time labels are there again.
TEST(PerMinuteDrawing, AChartWithoutPointsNamesNoTimeAndItsCountsAtTheirValues) {
    TimesReceivedClass c = counterFor(0, {});
    for (const QSize size : {QSize(600, 400), QSize(1600, 1000)}) {
        const Drawn d = drawAndRead(c, size.width(), size.height());
        EXPECT_TRUE(d.xLabels.empty());
        ASSERT_EQ(d.yLabels.size(), 2u);
        EXPECT_EQ(d.yLabels[0].text, "0.0");
        EXPECT_EQ(d.yLabels[1].text, "2.0");
        EXPECT_NEAR(d.yLabels[0].at, d.top + d.height, 1.0);
        EXPECT_LE(d.yLabels[1].at, d.top + RecordingGraphics::ascentAt(12) + 1);
    }
    const double noon = 40000.0 * 86400 + 12 * 3600;
    c.timesReceivedSeries->AddDataValue(noon, 3);
    c.timesReceivedSeries->AddDataValue(noon + 60, 5);
    expectLabelsAtTheirValues(c, 600, 400, "the first minutes");
}

// The turned count title and the count labels beside it do not overlap, a
// label at the top wider than those below it ("10.0" over "8.0") included, on a
// chart low enough for the title to reach the top;
// nor do the time title and the time labels.
TEST(PerMinuteDrawing, AxisTitlesKeepClearOfTheTickLabels) {
    const double noon = 40000.0 * 86400 + 12 * 3600;
    for (const std::vector<double>& counts : std::vector<std::vector<double>>{{1, 9, 10}, {3, 99, 100}, {0, 1}}) {
        for (const QSize size : {QSize(600, 400), QSize(1000, 700), QSize(600, 200)}) {
            TimesReceivedClass c = minutesFrom(noon, counts);
            GTSetScratchFactory([] { return std::make_unique<RecordingGraphics>(); });
            RecordingGraphics g(size.width(), size.height());
            std::vector<TimesReceivedClass> counters{c};
            ASSERT_TRUE(perminute::drawCounter(counters, 0, g, size.width(), size.height()));
            GTSetScratchFactory({});
            std::vector<std::pair<QString, QRectF>> texts;
            for (const RecordedOp& op : g.of("string"))
                texts.push_back({op.text, QRectF(op.v[0], op.v[1] - RecordingGraphics::ascentAt(op.size),
                                                 RecordingGraphics::widthOf(op.text, op.size), op.size)});
            for (const RecordedOp& op : g.of("picture"))
                for (const GTShape& s : op.shapes)
                    if (s.kind == GTShape::Text) texts.push_back({s.text, QRectF(op.v[0], op.v[1], op.v[2], op.v[3])});
            ASSERT_GT(texts.size(), 6u);
            for (size_t i = 0; i < texts.size(); ++i)
                for (size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(texts[i].second.intersects(texts[j].second))
                        << counts.back() << " at " << size.width() << ": \"" << texts[i].first.toStdString() << "\" and \""
                        << texts[j].first.toStdString() << "\"";
        }
    }
}

// Where the chart's texts land as the program draws them, with the real fonts:
// each drawn text's box (its advance by its line height; a turned text turned).
class TextBoxes final : public GTForwardingGraphics {
public:
    using GTForwardingGraphics::GTForwardingGraphics;
    std::vector<std::pair<QString, QRectF>> boxes;

    void setTextFont(const QString& name) override {
        font_ = name;
        GTForwardingGraphics::setTextFont(name);
    }
    void setTextSize(float size) override {
        size_ = size;
        GTForwardingGraphics::setTextSize(size);
    }
    void drawString(const QString& text, double x, double y) override {
        const QFontMetricsF m(GTQPainterGraphics::fontFor(font_, size_ * GTQPainterGraphics::textScale()));
        boxes.push_back({text, QRectF(x, y - m.ascent(), m.horizontalAdvance(text), m.height())});
        GTForwardingGraphics::drawString(text, x, y);
    }
    void drawPicture(const GTPicture& picture, double x, double y) override {
        for (const GTShape& s : picture.shapes()) {
            if (s.kind != GTShape::Text) continue;
            const QFontMetricsF m(GTQPainterGraphics::fontFor(s.font, s.textSize * GTQPainterGraphics::textScale()));
            const double cx = x + s.x, cy = y + s.y, w = m.horizontalAdvance(s.text);
            if (std::fabs(std::fabs(s.rotation) - M_PI / 2) < 1e-6) {
                const double left = s.rotation < 0 ? cx - m.ascent() : cx - m.descent();
                boxes.push_back({s.text, QRectF(left, cy - w / 2, m.height(), w)});
            } else {
                boxes.push_back({s.text, QRectF(cx - w / 2, cy - m.ascent(), w, m.height())});
            }
        }
        GTForwardingGraphics::drawPicture(picture, x, y);
    }

private:
    QString font_ = QStringLiteral("System");
    double size_ = 12;
};

// Each text of the chart at least a pixel clear of every other and of the
// canvas's edges; one line per fault.
QStringList textFaults(const std::vector<std::pair<QString, QRectF>>& boxes, QSizeF canvas) {
    QStringList faults;
    const QRectF inside = QRectF(QPointF(0, 0), canvas).adjusted(1, 1, -1, -1);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto& [text, box] = boxes[i];
        if (!inside.contains(box)) faults << QStringLiteral("\"%1\" at the edge").arg(text);
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (box.adjusted(-1, -1, 1, 1).intersects(boxes[j].second))
                faults << QStringLiteral("\"%1\" and \"%2\"").arg(text, boxes[j].first);
    }
    return faults;
}

// The chart's texts stay whole, clear of one another and of the edges, with the
// desktop's text at 1, 1.5 and 2 times, at the smallest canvas, the opening one
// and a large one, before the first message and with data of every width.
TEST(PerMinuteDrawing, TextsClearOfEachOtherAndOfTheEdgesAtEveryScale) {
    const double morning = 40000.0 * 86400 + 8 * 3600 + 30 * 60;
    struct Data {
        const char* name;
        std::vector<double> counts;
        double minutes = 1;  // between points
    };
    const Data data[] = {
        {"before the first minute", {}},
        {"a quarter hour up to 26", {3, 7, 26, 12, 9, 14, 20, 18, 11, 4, 6, 8, 13, 22, 17, 5}},
        {"three hours up to 1000", {1000, 40, 3, 999, 12}, 45},
        {"two days", {5, 8, 2, 9}, 900},
    };
    for (const double scale : {1.0, 1.5, 2.0}) {
        GTQPainterGraphics::setTextScale(scale);
        const QSize smallest(int(std::lround(perminute::kSmallestCanvas.width() * scale)),
                             int(std::lround(perminute::kSmallestCanvas.height() * scale)));
        for (const QSize size : {smallest, QSize(600, 400) * scale, QSize(1900, 1000)}) {
            for (const Data& d : data) {
                std::vector<TimesReceivedClass> counters{TimesReceivedClass::withGraph(0)};
                for (size_t i = 0; i < d.counts.size(); ++i)
                    counters[0].timesReceivedSeries->AddDataValue(morning + double(i) * d.minutes * 60, d.counts[i]);
                QImage image(size * 2, QImage::Format_RGB32);
                image.setDevicePixelRatio(2);
                QPainter painter(&image);
                GTQPainterGraphics surface(painter, size.width(), size.height());
                TextBoxes g(surface);
                ASSERT_TRUE(perminute::drawCounter(counters, 0, g, size.width(), size.height()));
                const std::string what = std::string(d.name) + " at " + std::to_string(size.width()) + "x" +
                                         std::to_string(size.height()) + ", text x" + std::to_string(scale);
                const QStringList faults = textFaults(g.boxes, size);
                EXPECT_TRUE(faults.isEmpty()) << what << ": " << faults.join("; ").toStdString();
                // the title, both axis titles and at least two count labels
                EXPECT_GE(g.boxes.size(), 5u) << what;
                if (d.counts.empty()) {
                    QStringList texts;
                    for (const auto& b : g.boxes) texts << b.first;
                    EXPECT_TRUE(texts.contains("0.0") && texts.contains("2.0")) << what << texts.join("|").toStdString();
                }
            }
        }
    }
    GTQPainterGraphics::setTextScale(1);
}

TEST(PerMinuteDrawing, NothingWithoutACounterElseTheWholeChart) {
    GTSetScratchFactory([] { return std::make_unique<RecordingGraphics>(); });
    std::vector<TimesReceivedClass> counters;
    RecordingGraphics g(600, 400);
    EXPECT_FALSE(perminute::drawCounter(counters, 0, g, 600, 400));
    counters.push_back(TimesReceivedClass{});  // no graph yet
    EXPECT_FALSE(perminute::drawCounter(counters, 0, g, 600, 400));
    EXPECT_FALSE(perminute::drawCounter(counters, 5, g, 600, 400));
    EXPECT_TRUE(g.ops.empty());

    // a day of minutes from 13:00 on
    const double start = 40000.0 * 86400 + 13 * 3600;
    counters[0] = counterFor(0, {{start, 3}, {start + 60, 12}, {start + 120, 7}});
    ASSERT_TRUE(perminute::drawCounter(counters, 0, g, 600, 400));
    int squares = 0;
    for (const RecordedOp& op : g.of("picture"))
        for (const GTShape& s : op.shapes)
            if (s.kind == GTShape::Rectangle && s.borderColor == QColor(0, 0, 255)) ++squares;
    EXPECT_EQ(squares, 3);
    const QStringList strings = g.calls("string");
    EXPECT_TRUE(strings.first().startsWith("ACARS Messages Per Minute All Frequencies@"));
    const auto has = [&strings](const char* prefix) {
        return std::any_of(strings.begin(), strings.end(), [prefix](const QString& s) { return s.startsWith(prefix); });
    };
    EXPECT_TRUE(has("13:00@")) << strings.join(" | ").toStdString();
    EXPECT_TRUE(has("13:02@"));  // the closing label
    EXPECT_TRUE(has("Time@"));
    GTSetScratchFactory({});
}

TEST(PerMinuteDrawing, ThePictureShowsThePointsAndLetsWhiteThrough) {
    const double start = 40000.0 * 86400;
    std::vector<TimesReceivedClass> counters{counterFor(0, {{start, 1}, {start + 60, 20}, {start + 120, 10}})};
    const QColor background(200, 180, 160);
    const QImage image = perminute::canvasPicture(counters, 0, 600, 400, background);
    int blue = 0, shown = 0, dark = 0, white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == background) ++shown;
            else if (c == QColor(Qt::white)) ++white;
            else if (c.blue() > 200 && c.red() < 80) ++blue;
            else if (c.value() < 80) ++dark;
        }
    EXPECT_GT(blue, 20);       // segments and squares
    EXPECT_GT(dark, 500);      // title, axes, labels, grid
    EXPECT_GT(shown, 100000);  // the white body and the untouched margins
    EXPECT_EQ(white, 0);
    EXPECT_EQ(perminute::canvasPicture({}, 0, 600, 400, background).pixelColor(300, 200), background);
}

// On a screen of two device pixels per unit the chart is drawn on all of them,
// not drawn at one and doubled: the picture says its ratio, has twice the
// pixels each way, and its text and lines have detail finer than 2 x 2 blocks.
// A larger desktop font makes the chart's texts larger by as much.
TEST(PerMinuteDrawing, DrawnOnEveryDevicePixelAndWithTheDesktopsTextSize) {
    const double start = 40000.0 * 86400;
    std::vector<TimesReceivedClass> counters{counterFor(0, {{start, 1}, {start + 60, 20}, {start + 120, 10}})};
    const QColor background(200, 180, 160);
    const QImage sharp = perminute::canvasPicture(counters, 0, 600, 400, background, 2.0);
    EXPECT_EQ(sharp.size(), QSize(1200, 800));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    int finer = 0;
    for (int y = 0; y + 1 < sharp.height(); y += 2)
        for (int x = 0; x + 1 < sharp.width(); x += 2) {
            const QRgb p = sharp.pixel(x, y);
            if (sharp.pixel(x + 1, y) != p || sharp.pixel(x, y + 1) != p || sharp.pixel(x + 1, y + 1) != p) ++finer;
        }
    EXPECT_GT(finer, 1000);
    EXPECT_EQ(perminute::canvasPicture(counters, 0, 600, 400, background).devicePixelRatio(), 1.0);

    EXPECT_EQ(perminute::textScale(96), 1.0);
    EXPECT_EQ(perminute::textScale(72), 1.0);
    EXPECT_EQ(perminute::textScale(144), 1.5);
    // measured and drawn alike: the room the count labels take beside the plot
    const auto labelRoom = [&] {
        GTSeries& s = *counters[0].timesReceivedSeries;
        perminute::fitAxes(s, 800, 500);
        return double(s.YAxis().width(500));
    };
    const double plain = labelRoom();
    GTQPainterGraphics::setTextScale(1.5);
    const double larger = labelRoom();
    GTQPainterGraphics::setTextScale(1);
    EXPECT_NEAR(larger / plain, 1.5, 0.15) << plain;
}

// The window as the File menu's command opens it.
MessagesPerMinuteWindow* openWindow(App& a) {
    registerGraphWindows(a);
    a.registry.show(AppWindow::MessagesPerMinute);
    return MessagesPerMinuteWindow::existing();
}

// The points drawn for a counter, as the values they stand for: each square's
// centre read back through the ranges the drawing used, to the minute and the
// message (a pixel is less than either).
std::vector<std::pair<double, double>> drawnPoints(TimesReceivedClass& c, double openMinute) {
    const Drawn d = drawAndRead(c, 600, 400, openMinute);
    const GTSeries& s = *c.timesReceivedSeries;
    std::vector<std::pair<double, double>> points;
    for (const QPointF& p : d.symbols)
        points.emplace_back(std::round((s.XMin() + p.x() * (s.XMax() - s.XMin()) / d.width) / 60) * 60,
                            std::round(s.YMin() + (d.height - p.y()) * (s.YMax() - s.YMin()) / d.height));
    return points;
}

// A recording of `seconds` from `start` with `messages` spread over it on the
// counter at `channel`, counted as the program counts them: each message in
// the minute of its own recording time, on all channels and on its own; after
// each second's messages, the minute of the recording time opened.
void countRecording(AppStatistics& stats, double start, int seconds, int messages, size_t channel = 1) {
    int counted = 0;
    for (int second = 0; second <= seconds; ++second) {
        for (; counted < messages && counted * seconds < second * messages; ++counted) {
            const double at = start + double(counted * seconds) / messages;
            stats.countMessage(stats.timesReceived[0], at);
            stats.countMessage(stats.timesReceived[channel], at);
        }
        stats.openMinute(AppStatistics::minuteStartOf(start + second));
    }
}

// Every message counted is on the chart from the moment it is counted: one
// recording gives its minute's point, still open as it is; a second recording
// half an hour later adds its own; and one that goes on in the same minute adds
// to that minute's point, never a second point for it.
TEST(PerMinuteDrawing, TheMinuteStillBeingCountedIsDrawnWithItsCountSoFar) {
    const double half12 = Date1904::fromFields(2024, 3, 15, 12, 30).totalSeconds();
    using Points = std::vector<std::pair<double, double>>;
    AppStatistics stats;
    stats.timesReceived = {TimesReceivedClass::withGraph(0), TimesReceivedClass::withGraph(131.55),
                           TimesReceivedClass::withGraph(131.725)};
    countRecording(stats, half12, 30, 24);
    EXPECT_EQ(stats.timesReceived[0].timesReceivedSeries->Count(), 0);  // no minute closed
    const double open = stats.timeStampForCurrentMinute;
    EXPECT_EQ(drawnPoints(stats.timesReceived[0], open), (Points{{half12, 24}}));
    EXPECT_EQ(drawnPoints(stats.timesReceived[1], open), (Points{{half12, 24}}));
    EXPECT_EQ(drawnPoints(stats.timesReceived[2], open), (Points{{half12, 0}}));
    EXPECT_EQ(stats.timesReceived[0].timesReceivedSeries->Count(), 0);  // the drawing added nothing

    // The next recording goes on in the same minute: its messages add to that point.
    countRecording(stats, half12 + 30, 20, 6, 2);
    EXPECT_EQ(drawnPoints(stats.timesReceived[0], stats.timeStampForCurrentMinute), (Points{{half12, 30}}));
    EXPECT_EQ(drawnPoints(stats.timesReceived[2], stats.timeStampForCurrentMinute), (Points{{half12, 6}}));

    // Half an hour later: 12:30 closed with every message once, 13:00 open.
    countRecording(stats, half12 + 1800, 30, 10);
    EXPECT_EQ(drawnPoints(stats.timesReceived[0], stats.timeStampForCurrentMinute),
              (Points{{half12, 30}, {half12 + 1800, 10}}));
    EXPECT_EQ(drawnPoints(stats.timesReceived[1], stats.timeStampForCurrentMinute),
              (Points{{half12, 24}, {half12 + 1800, 10}}));
    ASSERT_EQ(stats.timesReceived[0].timesReceivedSeries->Count(), 1);
    EXPECT_EQ(stats.timesReceived[0].timesReceivedSeries->myDataPoints[0]->YValue(), 30);
}

// The window draws the minute being counted: after one recording its point
// shows; after a second one half an hour on, the two stand at either end of the
// chart.
TEST(PerMinuteWindow, ThePointsOfTheLastRecordingAreDrawn) {
    const double half12 = Date1904::fromFields(2024, 3, 15, 12, 30).totalSeconds();
    App a;
    a.stats.timesReceived = {TimesReceivedClass::withGraph(0), TimesReceivedClass::withGraph(131.55)};
    MessagesPerMinuteWindow* w = openWindow(a);
    ASSERT_NE(w, nullptr);
    // How far apart the chart's blue (its points and the segments between them) reaches, in pixels; -1: none.
    const auto blueSpan = [w] {
        const QImage shot = w->Canvas1()->grab().toImage();
        int left = shot.width(), right = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c(shot.pixel(x, y));
                if (c.blue() > 200 && c.red() < 80 && c.green() < 80) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        return right < 0 ? -1 : right - left;
    };
    countRecording(a.stats, half12, 30, 24);
    const int one = blueSpan();
    EXPECT_GE(one, 2);
    EXPECT_LT(one, 20);
    countRecording(a.stats, half12 + 1800, 30, 10);
    EXPECT_GT(blueSpan(), w->Canvas1()->width() / 2);
    delete w;
}

// The box round the chart's blue (its points and the lines between them), and
// whether every pixel in it is blue.
std::pair<QRect, bool> blueBlock(const QImage& image) {
    const auto blue = [&image](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.blue() > 200 && c.red() < 80 && c.green() < 80;
    };
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (blue(x, y)) box |= QRect(x, y, 1, 1);
    bool solid = !box.isEmpty();
    for (int y = box.top(); solid && y <= box.bottom(); ++y)
        for (int x = box.left(); solid && x <= box.right(); ++x) solid = blue(x, y);
    return {box, solid};
}

// A first recording's one minute is seen at once: a solid square over the grid
// crossing it stands on, larger with the desktop's text (144 dpi) and on every
// device pixel of a sharper screen; the same once the minute is closed. A day
// of minutes keeps its points within a minute's room, down to the series' own
// three pixels, and the series keeps its own symbol.
TEST(PerMinuteDrawing, AMinuteIsASquareSeenAtEveryScale) {
    const double noon = 40000.0 * 86400 + 12 * 3600;
    const QColor background(239, 239, 239);
    const struct {
        double textScale, ratio;
        int side;  // in device pixels, at least
    } scales[] = {{1, 1, 7}, {1.5, 1, 10}, {1, 2, 14}, {1.5, 2, 21}};
    for (const auto& k : scales) {
        for (const bool open : {true, false}) {
            SCOPED_TRACE(std::to_string(k.textScale) + " text, " + std::to_string(k.ratio) + " ratio" +
                         (open ? ", open minute" : ", closed minute"));
            GTQPainterGraphics::setTextScale(k.textScale);
            std::vector<TimesReceivedClass> counters{TimesReceivedClass::withGraph(0)};
            if (open) counters[0].messagesThisMinute = 6;
            else counters[0].timesReceivedSeries->AddDataValue(noon, 6);
            const QSize canvas = QSize(600, 400) * k.textScale;
            const QImage image = perminute::canvasPicture(counters, 0, canvas.width(), canvas.height(), background,
                                                          k.ratio, open ? noon : 0);
            GTQPainterGraphics::setTextScale(1);
            const auto [box, solid] = blueBlock(image);
            EXPECT_TRUE(solid) << box.width() << "x" << box.height();
            EXPECT_GE(std::min(box.width(), box.height()), k.side) << box.width() << "x" << box.height();
            EXPECT_LE(std::max(box.width(), box.height()), k.side + 2 * k.ratio);
            // on a crossing of the grid, whose lines go on either side of it
            const QPoint c = box.center();
            for (const QPoint beside : {QPoint(box.left() - 3, c.y()), QPoint(box.right() + 3, c.y()),
                                        QPoint(c.x(), box.top() - 3), QPoint(c.x(), box.bottom() + 3)}) {
                const int dark = [&] {
                    int n = 0;
                    for (int d = -1; d <= 1; ++d)
                        n += image.pixelColor(beside + (beside.x() == c.x() ? QPoint(d, 0) : QPoint(0, d))).value() < 100;
                    return n;
                }();
                EXPECT_GT(dark, 0) << "no grid line at " << beside.x() << "," << beside.y();
            }
        }
    }

    // Sparse minutes get the whole square; closer ones keep a pixel between
    // them, down to the series' own hollow three pixels.
    for (const int minutes : {6, 60, 90, 1440}) {
        SCOPED_TRACE(std::to_string(minutes) + " minutes");
        TimesReceivedClass c = counterFor(0, {});
        for (int i = 0; i < minutes; ++i) c.timesReceivedSeries->AddDataValue(noon + 60.0 * i, double(i % 9));
        const Drawn d = drawAndRead(c, 600, 400);
        ASSERT_EQ(d.symbols.size(), size_t(minutes));
        const double apart = d.symbols[1].x() - d.symbols[0].x();
        GTSetScratchFactory([] { return std::make_unique<RecordingGraphics>(); });
        RecordingGraphics g(600, 400);
        std::vector<TimesReceivedClass> counters{c};
        ASSERT_TRUE(perminute::drawCounter(counters, 0, g, 600, 400));
        GTSetScratchFactory({});
        std::set<std::pair<double, int>> squares;  // size, fill
        for (const RecordedOp& op : g.of("picture"))
            for (const GTShape& s : op.shapes)
                if (s.kind == GTShape::Rectangle) squares.insert({s.width, s.fillOpacity});
        ASSERT_EQ(squares.size(), 1u);
        const auto [size, fill] = *squares.begin();
        EXPECT_EQ(fill, size > 3 ? 100 : 0) << size;
        EXPECT_GE(size, 3);
        EXPECT_LE(size, 7);
        if (apart >= 9) EXPECT_EQ(size, 7) << apart;
        else EXPECT_LE(size, std::max(3.0, apart - 2)) << apart;  // its outline takes a pixel more
        EXPECT_EQ(c.timesReceivedSeries->PlotSymbol(), 3);
        EXPECT_EQ(c.timesReceivedSeries->PlotSymbolSize(), 3);
    }
}

TEST(PerMinuteMenu, OneItemPerCounterInTheirOrder) {
    std::vector<TimesReceivedClass> counters{counterFor(0, {}), counterFor(131.55, {}), counterFor(131.725, {})};
    EXPECT_EQ(perminute::menuTexts(counters), QStringList({"Combined", "131.550", "131.725"}));
    EXPECT_TRUE(perminute::menuTexts({}).isEmpty());
}

// Opened before the first message, the window shows the chart of all channels
// with its title and axes, from its first paint on and at any size.
TEST(PerMinuteWindow, BeforeTheFirstMessageTheEmptyChartIsShown) {
    App a;
    MessagesPerMinuteWindow* w = openWindow(a);
    ASSERT_NE(w, nullptr);
    const auto darkPixels = [w] {
        const QImage shot = w->Canvas1()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (QColor(shot.pixel(x, y)).value() < 80) ++dark;
        return dark;
    };
    EXPECT_GT(darkPixels(), 1000);  // title, axis titles, grid, "0.0" and "2.0"
    w->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(darkPixels(), 1000);
    EXPECT_TRUE(a.stats.timesReceived.empty());  // nothing counted on the window's behalf
    delete w;
}

TEST(PerMinuteWindow, OneWindowThatRepaintsEverySecondAndStartsAtTheCombinedGraph) {
    App a;
    a.stats.timesReceived = {counterFor(0, {{60, 1}}), counterFor(131.55, {{60, 1}})};
    registerGraphWindows(a);
    EXPECT_FALSE(a.registry.isOpen(AppWindow::MessagesPerMinute));
    a.registry.show(AppWindow::MessagesPerMinute);
    MessagesPerMinuteWindow* w = MessagesPerMinuteWindow::existing();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "MessagesPerMinute");
    EXPECT_EQ(w->Timer1()->interval(), 1000);
    EXPECT_TRUE(w->Timer1()->isActive());
    EXPECT_GE(w->Canvas1()->width(), 600);
    EXPECT_EQ(w->graphNumberToDisplay, 0);
    a.registry.show(AppWindow::MessagesPerMinute);
    EXPECT_EQ(MessagesPerMinuteWindow::existing(), w);  // still the one

    w->Canvas1_ContextualMenuAction(1);
    EXPECT_EQ(w->graphNumberToDisplay, 1);
    w->Canvas1()->repaint();

    // its size goes into slot 5
    w->resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.prefs.windowSavedWidth[5], 700);

    w->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(MessagesPerMinuteWindow::existing(), nullptr);
    EXPECT_FALSE(a.registry.isOpen(AppWindow::MessagesPerMinute));
    a.registry.show(AppWindow::MessagesPerMinute);
    EXPECT_EQ(MessagesPerMinuteWindow::existing()->graphNumberToDisplay, 0);
    delete MessagesPerMinuteWindow::existing();
}

TEST(PerMinuteWindow, OpensWhereItsSlotSaysAndGoesNoSmallerThanAChartThatHoldsItsTexts) {
    placement::setScreenProvider([] { return std::vector<QRect>{QRect(0, 0, 1600, 1200)}; });
    App a;
    a.stats.timesReceived = {counterFor(0, {{60, 1}})};
    registerGraphWindows(a);
    const size_t slot = appwindows::slot(AppWindow::MessagesPerMinute);
    a.prefs.windowSavedXPos[slot] = 399;
    a.prefs.windowSavedYPos[slot] = 480;
    a.prefs.windowSavedWidth[slot] = 700;
    a.prefs.windowSavedHeight[slot] = 450;
    a.registry.show(AppWindow::MessagesPerMinute);
    QCoreApplication::processEvents();
    MessagesPerMinuteWindow* w = MessagesPerMinuteWindow::existing();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pos(), QPoint(399, 480));
    EXPECT_EQ(w->size(), QSize(700, 450));
    EXPECT_EQ(a.prefs.windowSavedHeight[slot], 450);  // not overwritten by a first showing at the design size

    // smaller than it opens, down to the smallest chart
    w->resize(500, 340);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->size(), QSize(500, 340));
    w->resize(200, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Canvas1()->size(), perminute::kSmallestCanvas);
    delete w;
    placement::setScreenProvider({});
}

}  // namespace
