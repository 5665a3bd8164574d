// Columns, bars and pies: geometry of every part, the ranges they widen, their
// value labels and colours.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cmath>
#include <numbers>

#include "RecordingGraphics.h"
#include "graphs/GTColorTableProvider.h"
#include "graphs/GTGeneralPurpose.h"
#include "graphs/GTSeries.h"

namespace {

// Records the indexes it is asked for; colour k is (k, k, k).
class CountingProvider : public GTColorTableProvider {
public:
    // Records each requested index in call order, so a test can check which value indexes a
    // renderer colours and how often; the grey (k, k, k) lets a recorded fill be traced back to
    // its index, as the pie test does with (1, 1, 1).
    QColor getColor(int64_t index) override {
        asked.push_back(index);
        return QColor(int(index), int(index), int(index));
    }
    std::vector<int64_t> asked;
};

// A point at x with the Y values given (columns) or at y with the X values given (bars).
std::shared_ptr<GTDataPoint> column(double x, std::initializer_list<double> ys) {
    // The first value becomes the point's own Y and the rest are added as extra Y values in order,
    // so ys must hold at least one value; bar below does the same with X values.
    auto it = ys.begin();
    auto p = std::make_shared<GTDataPoint>(x, *it);
    for (++it; it != ys.end(); ++it) p->extraYValue(*it);
    return p;
}
std::shared_ptr<GTDataPoint> bar(double y, std::initializer_list<double> xs) {
    auto it = xs.begin();
    auto p = std::make_shared<GTDataPoint>(*it, y);
    for (++it; it != xs.end(); ++it) p->extraXValue(*it);
    return p;
}

// One chart for expectFills: type picks the chart kind by number, the ranges are set before
// rendering, and width and height are the body size passed to Render.
struct ChartCase {
    const char* name;
    int64_t type;
    std::vector<std::shared_ptr<GTDataPoint>> points;
    double xMin, xMax, yMin, yMax;  // the ranges before the drawing
    int64_t width, height;
    QStringList fills;              // x y w h
};

void expectFills(const ChartCase& c) {
    RecordingGraphics g(1000, 1000);
    GTSeries s(c.type);
    for (const auto& p : c.points) s.AddDataPoint(p);
    s.SetXRange(c.xMin, c.xMax);
    s.SetYRange(c.yMin, c.yMax);
    // A fixed provider keeps the colours predictable; without one, each drawing picks random
    // colours, as the colour test shows.
    s.colorTable(std::make_shared<CountingProvider>());
    int64_t l = 0, t = 0, r = 0, b = 0;
    // Hidden axes leave the whole width and height to the parts, so every recorded fill and rect
    // comes from a part.
    for (GTAxis* a : {&s.XAxis(), &s.YAxis()}) a->visible(false);
    s.Render(g, 0, 0, l, t, r, b, c.width, c.height);
    EXPECT_EQ(g.calls("fill"), c.fills) << c.name;
    EXPECT_EQ(g.calls("rect"), c.fills) << c.name;  // each part outlined where it is filled
}

TEST(ColumnCharts, PartsStackSitSideBySideOrShareOneHundred) {
    // A column at X k fills the band from k-1 to k. Stacked 2 and 3 on 0..10 in 200 pixels is 20
    // pixels a unit: 40 pixels from y 160, then 60 more from y 100. Percent 1 and 3 gives 50 and
    // 150 pixels. Clustered members split the 100-pixel band into truncated thirds at x 0, 33 and
    // 66, leaving pixel 99 empty. A height of 49.9 pixels truncates to 49, and -0.5 to 0.
    const ChartCase cases[] = {
        {"stacked 2 and 3 over 0..10", 3, {column(1, {2, 3})}, 0, 1, 0, 10, 100, 200, {"0 160 100 40", "0 100 100 60"}},
        {"stacked from the Y minimum", 3, {column(1, {2, 3})}, 0, 1, 1, 11, 100, 200, {"0 180 100 20", "0 140 100 40"}},
        {"percent 1 and 3", 4, {column(1, {1, 3})}, 0, 1, 0, 100, 100, 200, {"0 150 100 50", "0 0 100 150"}},
        {"percent: a zero total draws nothing, the rest as ever", 4, {column(1, {0, 0}), column(2, {1, 1})}, 0, 2, 0, 100, 200, 100,
         {"100 50 100 50", "100 0 100 50"}},
        {"clustered: three members, the last pixel empty", 5, {column(1, {1, 2, 3})}, 0, 1, 0, 3, 100, 90,
         {"0 60 33 30", "33 30 33 60", "66 0 33 90"}},
        {"edge to edge", 3, {column(1, {1}), column(2, {1}), column(3, {1}), column(4, {1})}, 0, 4, 0, 1, 400, 10,
         {"0 0 100 10", "100 0 100 10", "200 0 100 10", "300 0 100 10"}},
        {"heights truncate toward zero", 3, {column(1, {49.9, -0.5})}, 0, 1, 0, 1000, 10, 1000, {"0 951 10 49", "0 951 10 0"}},
        {"one X value and no width: one pixel", 5, {column(3, {2}), column(3, {4})}, 3, 3, 0, 4, 50, 40, {"-1 20 1 20", "-1 0 1 40"}},
    };
    for (const ChartCase& c : cases) expectFills(c);
}

TEST(ColumnCharts, RangesWidenAndTheTickCountFollowsThePoints) {
    struct Case {
        int64_t type;
        double yMin, yMax;  // stored before
        double newYMin, newYMax;
    };
    // Percent widens Y 10..50 to 0..100 but keeps the wider -20..150, total keeps 0..0, and
    // clustered lowers 2 to 0; every type lowers X min 2 to 0 and keeps X max 3.
    const Case cases[] = {{4, 10, 50, 0, 100}, {4, -20, 150, -20, 150}, {3, 0, 0, 0, 0}, {5, 2, 3, 0, 3}};
    for (const Case& c : cases) {
        RecordingGraphics g(1000, 1000);
        GTSeries s(c.type);  // no points
        s.SetXRange(2, 3);
        s.SetYRange(c.yMin, c.yMax);
        // With zero width the ranges stay as set, so X min is still 2.
        s.renderTotalColumn(g, 0, 0, 0, 100);  // no room: nothing changes
        EXPECT_EQ(s.XMin(), 2);
        if (c.type == 3) s.renderTotalColumn(g, 0, 0, 100, 100);
        if (c.type == 4) s.renderPercentColumn(g, 0, 0, 100, 100);
        if (c.type == 5) s.renderClusteredColumn(g, 0, 0, 100, 100);
        EXPECT_TRUE(g.ops.empty());
        EXPECT_EQ(s.XMin(), 0) << c.type;
        EXPECT_EQ(s.XMax(), 3) << c.type;
        EXPECT_EQ(s.YMin(), c.newYMin) << c.type;
        EXPECT_EQ(s.YMax(), c.newYMax) << c.type;
        // With no points the X axis counts a single tick over 100 pixels.
        EXPECT_EQ(s.XAxis().tickStep(100).count, 1) << c.type;
    }
}

TEST(ColumnCharts, ValueLabelsInTheMiddleOrAgainstTheBottomOfShortParts) {
    RecordingGraphics g(1000, 1000);
    GTSeries s(GTSeries::kPercentColumn);
    s.AddDataPoint(column(1, {1, 3}));
    s.SetXRange(0, 1);
    s.SetYRange(0, 100);
    s.dataLabelsVisible = true;
    s.PenColor(Qt::darkRed);
    s.renderPercentColumn(g, 0, 0, 100, 200);
    // The 1 part spans y 150..200 and the 3 part spans 0..150, so the labels sit at their middles,
    // 175 and 75, centred on x 50, with one decimal and in the pen colour.
    EXPECT_EQ(g.calls("string"), QStringList({"25.0@50,175", "75.0@50,75"}));
    EXPECT_EQ(g.of("string")[0].color, QColor(Qt::darkRed));

    // size 8: ascent 6, line 8. A part exactly twice the ascent tall goes to the bottom.
    for (auto [h, baseline] : {std::pair<double, double>{12, 98}, std::pair<double, double>{13, 93.5}}) {
        RecordingGraphics t(1000, 1000);
        GTSeries stacked(GTSeries::kTotalColumn);
        stacked.AddDataValue(1, h);
        stacked.SetXRange(0, 1);
        stacked.SetYRange(0, 100);
        stacked.textSize = 8;
        stacked.dataLabelsVisible = true;
        stacked.renderTotalColumn(t, 0, 0, 10, 100);
        ASSERT_EQ(t.of("string").size(), 1u);
        // A part h pixels tall on 0..100 in 100: 12 is not more than twice the ascent, so the
        // baseline sits against the bottom at 98; 13 is centred on the part's middle, 100 - 6.5 =
        // 93.5.
        EXPECT_EQ(t.of("string")[0].v[1], baseline) << h;
    }

    RecordingGraphics none(1000, 1000);
    GTSeries clustered(GTSeries::kClusteredColumn);
    clustered.AddDataPoint(column(1, {1, 3}));
    clustered.dataLabelsVisible = true;
    clustered.renderClusteredColumn(none, 0, 0, 100, 200);
    // Clustered columns draw no value labels even when labels are turned on.
    EXPECT_TRUE(none.calls("string").isEmpty());
}

TEST(ColumnCharts, ColoursByValueIndexOrRandomAtEveryDrawing) {
    RecordingGraphics g(1000, 1000);
    GTSeries s(GTSeries::kTotalColumn);
    s.AddDataPoint(column(1, {1, 2}));
    s.AddDataPoint(column(2, {3, 4}));
    auto provider = std::make_shared<CountingProvider>();
    s.colorTable(provider);
    s.renderTotalColumn(g, 0, 0, 100, 100);
    // Colour indexes follow each value's place within its point and start again at 0 for each
    // point, so two points of two values ask for 0, 1, 0, 1.
    EXPECT_EQ(provider->asked, std::vector<int64_t>({0, 1, 0, 1}));

    QRandomGenerator random(15);
    // A seeded generator makes the random colours reproducible; the second drawing still differs
    // from the first because colours are picked again at each rendering.
    GTSetRandomGenerator(&random);
    GTSeries r(GTSeries::kTotalColumn);
    r.AddDataPoint(column(1, {1, 2}));
    RecordingGraphics first(1000, 1000), second(1000, 1000);
    r.renderTotalColumn(first, 0, 0, 100, 100);
    r.renderTotalColumn(second, 0, 0, 100, 100);
    // Uninstalls the local generator before it goes out of scope.
    GTSetRandomGenerator(nullptr);
    EXPECT_NE(first.of("fill")[0].color, second.of("fill")[0].color);
    // Random colours are fully opaque.
    EXPECT_EQ(first.of("fill")[0].color.alpha(), 255);
}

TEST(BarCharts, ValuesRunFromTheLeftEdgeInBandsOfOneYUnit) {
    // A bar at Y k fills the band from k to k+1 and grows rightward from x 0. Total 2, 3, 5 on
    // 0..10 in 100 pixels gives widths 20, 30 and 50 at x 0, 20 and 50. Percent 1, 1, 2 in 200
    // pixels gives 50, 50 and 100, a fifth of that when X max is 500. Clustered bars take a third
    // of the 30-pixel band each, the first at the bottom. A value of -2 gives width -20, and the
    // next part starts at x -20.
    const ChartCase cases[] = {
        {"total 2, 3, 5 over 0..10", 6, {bar(0, {2, 3, 5})}, 0, 10, 0, 1, 100, 50, {"0 0 20 50", "20 0 30 50", "50 0 50 50"}},
        {"total from the X minimum", 6, {bar(0, {2, 3, 5})}, 2, 10, 0, 1, 100, 50, {"0 0 0 50", "0 0 12 50", "12 0 37 50"}},
        {"percent 1, 1, 2", 7, {bar(0, {1, 1, 2})}, 0, 100, 0, 1, 200, 50, {"0 0 50 50", "50 0 50 50", "100 0 100 50"}},
        {"percent after an X maximum of 500", 7, {bar(0, {1, 1, 2})}, 0, 500, 0, 1, 200, 50, {"0 0 10 50", "10 0 10 50", "20 0 20 50"}},
        {"percent: a zero total draws nothing", 7, {bar(0, {0, 0})}, 0, 100, 0, 1, 200, 50, {}},
        {"clustered: three bars a third of the band each", 8, {bar(1, {1, 2, 3})}, 0, 3, 0, 1, 90, 30,
         {"0 20 30 10", "0 10 60 10", "0 0 90 10"}},
        {"one Y value: one pixel above the bottom", 6, {bar(4, {1}), bar(4, {2})}, 0, 2, 4, 4, 100, 50, {"0 49 50 1", "0 49 100 1"}},
        {"total bars band by band", 6, {bar(0, {1}), bar(1, {1})}, 0, 1, 0, 2, 10, 100, {"0 50 10 50", "0 0 10 50"}},
        {"a negative value pulls the next part back", 6, {bar(0, {-2, 5})}, 0, 5, 0, 1, 50, 10, {"0 0 -20 10", "-20 0 50 10"}},
    };
    for (const ChartCase& c : cases) expectFills(c);
}

TEST(BarCharts, EmptySeriesWidenTheRangesAndCountOneTick) {
    for (int64_t type : {6, 7, 8}) {
        RecordingGraphics g(1000, 1000);
        GTSeries s(type);
        s.SetXRange(5, 6);
        s.SetYRange(5, 6);
        int64_t l = 0, t = 0, r = 0, b = 0;
        s.Render(g, 0, 0, l, t, r, b, 0, 0);
        EXPECT_EQ(s.XMin(), 5);  // no room: untouched
        if (type == 6) s.renderTotalBar(g, 0, 0, 10, 10);
        if (type == 7) s.renderPercentBar(g, 0, 0, 10, 10);
        if (type == 8) s.renderClusteredBar(g, 0, 0, 10, 10);
        EXPECT_TRUE(g.calls("fill").isEmpty());
        // Every bar type moves the Y and X minimums to 0; percent sets X max to 100 and the others
        // keep 6.
        EXPECT_EQ(s.YMin(), 0) << type;
        EXPECT_EQ(s.XMin(), 0) << type;
        EXPECT_EQ(s.XMax(), type == 7 ? 100 : 6) << type;
        EXPECT_EQ(s.YAxis().tickStep(100).count, 1) << type;
    }
}

TEST(PieChart, SlicesClockwiseFromThreeOClockWithTheirLabels) {
    struct Case {
        const char* name;
        std::vector<double> values;
        int64_t left, width, height;
        QStringList centres;  // x y of each slice's shape
        std::vector<double> starts, arcs;
        double diameter;
        QStringList labels;
    };
    const double pi = std::numbers::pi;
    // The diameter is the smaller side and the centre is the middle of the area, truncated: 101 by
    // 300 gives centre (50, 150) and diameter 101. Each slice starts where the previous arc ended
    // and spans value/total of 2π, so 12.34 of 12.84 takes almost the whole disc. A total of zero
    // draws no slice and no label.
    const Case cases[] = {
        {"one value: the whole disc", {5}, 0, 200, 100, {"100 50"}, {0}, {2 * pi}, 100, {"5.0@62,50"}},
        {"a quarter and three quarters", {1, 3}, 0, 100, 100, {"50 50", "50 50"}, {0, pi / 2}, {pi / 2, 3 * pi / 2}, 100,
         {"1.0@76,76", "3.0@23,23"}},
        {"taller than wide; odd width", {12.34, 0.5}, 0, 101, 300, {"50 150", "50 150"}, {0, 12.34 / 12.84 * 2 * pi},
         {12.34 / 12.84 * 2 * pi, 0.5 / 12.84 * 2 * pi}, 101, {"12.3@12,154", ".5@87,145"}},
        {"values adding up to nothing: no pie", {1, -1}, 0, 100, 100, {}, {}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        RecordingGraphics g(1000, 1000);
        GTSeries s(GTSeries::kPie);
        // Each value goes in as a point's X, with Y 0.
        for (double v : c.values) s.AddDataValue(v, 0);
        s.dataLabelsVisible = true;
        const double xMax = s.XMax();
        int64_t l = 0, t = 0, r = 0, b = 0;
        s.Render(g, c.left, 0, l, t, r, b, c.width, c.height);
        EXPECT_EQ(g.calls("shape"), c.centres) << c.name;
        const auto shapes = g.of("shape");
        for (size_t i = 0; i < shapes.size(); ++i) {
            EXPECT_DOUBLE_EQ(shapes[i].shapes[0].startAngle, c.starts[i]) << c.name;
            EXPECT_DOUBLE_EQ(shapes[i].shapes[0].arcAngle, c.arcs[i]) << c.name;
            EXPECT_EQ(shapes[i].shapes[0].width, c.diameter) << c.name;
        }
        EXPECT_EQ(g.calls("string"), c.labels) << c.name;
        EXPECT_EQ(s.XMax(), xMax);  // ranges untouched
    }
}

TEST(PieChart, TheProviderIsAskedTwicePerSlice) {
    RecordingGraphics g(1000, 1000);
    GTSeries s(GTSeries::kPie);
    s.AddDataValue(1, 0);
    s.AddDataValue(2, 0);
    auto provider = std::make_shared<CountingProvider>();
    s.colorTable(provider);
    s.renderPie(g, 0, 0, 100, 100);
    // Each slice asks the provider twice for its own index, and the second slice is filled with
    // colour 1.
    EXPECT_EQ(provider->asked, std::vector<int64_t>({0, 0, 1, 1}));
    EXPECT_EQ(g.of("shape")[1].shapes[0].fillColor, QColor(1, 1, 1));

    RecordingGraphics none(1000, 1000);
    // Zero width, or a series without values, draws nothing at all.
    s.renderPie(none, 0, 0, 0, 100);
    GTSeries empty(GTSeries::kPie);
    empty.renderPie(none, 0, 0, 100, 100);
    EXPECT_TRUE(none.ops.empty());
}

}  // namespace
