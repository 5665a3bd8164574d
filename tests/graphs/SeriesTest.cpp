// Series and points: ranges, the drawing entry point, and the line, area and
// scatter renderers with their plot symbols.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "RecordingGraphics.h"
#include "graphs/GTSeries.h"

namespace {

// The first value of each vector is the point's main value and the rest are added as extra values,
// so both vectors must be non-empty.
std::shared_ptr<GTDataPoint> point(std::vector<double> xs, std::vector<double> ys) {
    auto p = std::make_shared<GTDataPoint>(xs[0], ys[0]);
    for (size_t i = 1; i < xs.size(); ++i) p->extraXValue(xs[i]);
    for (size_t i = 1; i < ys.size(); ++i) p->extraYValue(ys[i]);
    return p;
}

TEST(Series, NewSeriesDefaults) {
    GTSeries s(GTSeries::kScatter);
    // kScatter is type 2.
    EXPECT_EQ(s.Type(), 2);
    EXPECT_TRUE(s.Name().startsWith("Series "));
    EXPECT_EQ(s.PenSize(), 1);
    EXPECT_EQ(s.PenColor(), QColor(Qt::black));
    EXPECT_EQ(s.PlotSymbol(), 0);
    EXPECT_EQ(s.PlotSymbolSize(), 2);
    EXPECT_FALSE(s.XGridVisible() || s.YGridVisible());
    EXPECT_EQ(s.XAxis().GridPenSize(), 1);
    EXPECT_EQ(s.YAxis().kind(), 1);
    EXPECT_EQ(s.XMin() + s.XMax() + s.YMin() + s.YMax(), 0);
    EXPECT_EQ(s.Count(), 0);
    // Symbol and pen sizes are scaled against this resolution of 72; the symbol tests double it to
    // 144.
    EXPECT_EQ(s.Resolution(), 72);
}

TEST(Series, RangesCoverEveryValueOfEveryPoint) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<GTDataPoint>> points;
        double xMin, xMax, yMin, yMax;
    };
    // In the second case the first point has no second Y value, and the Y minimum stays 2 instead
    // of dropping to 0; in the third case an extra X value of -2 lowers XMin below the main
    // values.
    const Case cases[] = {
        {"one point", {point({3}, {7})}, 3, 3, 7, 7},
        {"a value a point lacks is no 0", {point({1, 4}, {2}), point({5}, {3})}, 1, 5, 2, 3},
        {"later values lower the minimum", {point({3}, {1}), point({5, -2}, {1, 9})}, -2, 5, 1, 9},
    };
    for (const Case& c : cases) {
        GTSeries s;
        for (const auto& p : c.points) s.AddDataPoint(p);
        EXPECT_EQ(s.XMin(), c.xMin) << c.name;
        EXPECT_EQ(s.XMax(), c.xMax) << c.name;
        EXPECT_EQ(s.YMin(), c.yMin) << c.name;
        EXPECT_EQ(s.YMax(), c.yMax) << c.name;
        // Adding points updates the axes' own ranges as well as the series' ranges.
        EXPECT_EQ(s.XAxis().minimum(), c.xMin) << c.name;
        EXPECT_EQ(s.YAxis().maximum(), c.yMax) << c.name;
    }
}

TEST(Series, PointsComeAndGo) {
    GTSeries s;
    s.AddDataValue(60, 4);
    s.AddDataValue(120, 9);
    s.SetXRange(-1, 1);
    // With two points, indices -1 and 2 are out of range: nothing is removed, so the XMax of 1 set
    // by hand survives.
    s.RemoveDataValue(-1);
    s.RemoveDataValue(2);
    EXPECT_EQ(s.XMax(), 1);  // nothing removed, nothing recomputed
    // Removing a real point recomputes the ranges from what is left, which is the point at 120.
    s.RemoveDataValue(0);
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(s.XMin(), 120);

    // Emptied from outside: the ranges stay and are handed to the axes again.
    s.myDataPoints.clear();
    s.XAxis().SetRange(0, 0);
    // fixRanges keeps the series' last ranges when there are no points and copies them back into
    // the axis that was zeroed.
    s.fixRanges();
    EXPECT_EQ(s.XMin(), 120);
    EXPECT_EQ(s.XAxis().minimum(), 120);

    auto p = point({1}, {10});
    s.AddDataPoint(p);
    // The same pointer added twice counts as two points.
    s.AddDataPoint(p);
    EXPECT_EQ(s.Count(), 2);
    s.AddDataValue(2, 20);
    // SwapXY exchanges each point's X and Y values but does not recompute the ranges.
    s.SwapXY();
    EXPECT_EQ(s.myDataPoints[2]->XValue(), 20);
    EXPECT_EQ(s.myDataPoints[2]->YValue(), 2);
    EXPECT_EQ(s.XMax(), 2);  // until the ranges are worked out again

    const auto q = point({0}, {1, 2, 3.5});
    // YTotal sums all three Y values, 1 + 2 + 3.5; an index outside 0..2 reads 0.
    EXPECT_EQ(q->YTotal(), 6.5);
    EXPECT_EQ(q->YValue(3), 0);
    EXPECT_EQ(q->YValue(-1), 0);
}

TEST(SeriesRender, PieTakesNoRoomAndAnUnknownTypeStillHasItsGridsAndAxes) {
    RecordingGraphics g(1000, 1000);
    int64_t l = 1, t = 2, r = 3, b = 4;
    GTSeries pie(GTSeries::kPie);
    // Render takes the four margins by reference and adds the room it uses; a pie uses none.
    pie.Render(g, 100, 100, l, t, r, b, 200, 200);
    EXPECT_EQ(std::vector<int64_t>({l, t, r, b}), std::vector<int64_t>({1, 2, 3, 4}));

    GTSeries other(12);
    other.AddDataValue(0, 0);
    other.AddDataValue(10, 10);
    other.XGridVisible(true);
    other.YAxis().visible(false);
    // Type 12 matches no renderer, so no data is drawn, but the grid and axes still are.
    other.Render(g, 100, 100, l, t, r, b, 200, 200);
    EXPECT_TRUE(g.of("picture").empty());  // no data drawn
    // The visible X axis adds 31 to the bottom margin.
    EXPECT_EQ(b, 4 + 31);
    EXPECT_EQ(l, 1);  // the hidden Y axis takes nothing
    // the grid line at the body's left edge, then the X axis line below the first axes
    EXPECT_EQ(g.calls("line").first(), "100 100 100 300");
    // The X axis line lies at y 304, which is the body's bottom (100 + 200) plus the 4 already in
    // b.
    EXPECT_TRUE(g.calls("line").contains("100 304 300 304"));
}

TEST(SeriesRender, BaselinesOnlyWithTheirAxisGrid) {
    RecordingGraphics g(1000, 1000);
    GTSeries s;
    s.SetXRange(-10, 10);
    s.SetYRange(-10, 10);
    for (GTAxis* a : {&s.XAxis(), &s.YAxis()}) {
        a->baseLineVisible(true);
        a->baseLineColor(Qt::green);
        a->visible(false);  // no grid lines, no axes: the baselines alone
    }
    s.XGridVisible(true);
    int64_t l = 0, t = 0, r = 0, b = 0;
    s.Render(g, 0, 0, l, t, r, b, 200, 100);
    // Only the X grid is on, so only the X baseline appears: value 0 in the range -10..10 maps to
    // the middle of the 200-wide body, giving a vertical line at x 100 that runs the body's full
    // height.
    EXPECT_EQ(g.calls("line"), QStringList({"100 0 100 100"}));
}

// ---- line, area, scatter ----------------------------------------------------

GTSeries seriesOf(int64_t type, std::initializer_list<std::pair<double, double>> pts) {
    // Every series made here gets symbol 3 at size 3, which draws a 3 by 3 rectangle at each
    // point.
    GTSeries s(type);
    for (auto [x, y] : pts) s.AddDataValue(x, y);
    s.PlotSymbol(3);
    s.PlotSymbolSize(3);
    return s;
}

TEST(LineSeries, ValuesMapOntoTheBodyAndSymbolsSitOnWholePixels) {
    RecordingGraphics g(1000, 1000);
    GTSeries s = seriesOf(GTSeries::kLine, {{25, 40}, {100, 100}, {150, 0}});
    s.SetXRange(0, 100);
    s.SetYRange(0, 100);
    // Shapes are relative to the picture placed at (30,40). X 25 of 0..100 over a width of 200
    // maps to 50, and Y 40 maps to 100 − 40 = 60. The point (150,0) lands at 300, outside the
    // body, and is kept.
    s.renderLine(g, 30, 40, 200, 100);
    const auto pictures = g.of("picture");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(RecordingGraphics::join(pictures[0].v), "30 40 200 100");
    EXPECT_EQ(shapeCalls(pictures[0].shapes, GTShape::Segment),
              QStringList({"50 60 50 60", "50 60 200 0", "200 0 300 100"}));  // nothing clipped
    EXPECT_EQ(shapeCalls(pictures[0].shapes, GTShape::Rectangle), QStringList({"50 60 3 3", "200 0 3 3", "300 100 3 3"}));
    // segment, then the point's symbol, in that order
    EXPECT_EQ(pictures[0].shapes[1].kind, GTShape::Rectangle);

    RecordingGraphics t(1000, 1000);
    GTSeries fractions = seriesOf(GTSeries::kScatter, {{10.9, 0}, {-0.5, 0}});
    fractions.SetXRange(0, 100);
    fractions.renderScatter(t, 0, 0, 100, 100);
    // Positions are cut to whole pixels toward zero, so 10.9 becomes 10 and -0.5 becomes 0; both Y
    // values are 0, so the range is empty and the points sit on the bottom edge at 100.
    EXPECT_EQ(shapeCalls(t.of("picture")[0].shapes, GTShape::Rectangle), QStringList({"10 100 3 3", "0 100 3 3"}));
}

TEST(LineSeries, EdgeCasesOfTheMapping) {
    // one point: the scale is 1 and the point lies at the bottom-left corner
    RecordingGraphics g(1000, 1000);
    GTSeries one = seriesOf(GTSeries::kLine, {{3, 7}});
    // A single point gives empty ranges; the scale is taken as 1, and the point maps to (0,100).
    one.renderLine(g, 0, 0, 200, 100);
    EXPECT_EQ(shapeCalls(g.of("picture")[0].shapes, GTShape::Segment), QStringList({"0 100 0 100"}));

    // no room, no drawing; no points, nothing to see
    for (int64_t w : {0, 200}) {
        RecordingGraphics e(1000, 1000);
        GTSeries s = seriesOf(GTSeries::kScatter, {});
        if (w == 0) s.AddDataValue(1, 1);
        // A width of 0 with a point draws nothing at all, and a width of 200 with no points may
        // draw only empty pictures; renderScatter1 is held to the same rule.
        s.renderScatter(e, 0, 0, w, 100 * (w != 0));
        s.renderScatter1(e, 0, 0, w, 100 * (w != 0));
        for (const RecordedOp& op : e.of("picture")) EXPECT_TRUE(op.shapes.empty());
        if (w == 0) {
            EXPECT_TRUE(e.ops.empty());
        }
    }
}

TEST(LineSeries, SymbolsByNumberAndResolution) {
    struct Case {
        int64_t symbol;
        int64_t resolution;
        int kind;  // -1: none
        double size, border, fillOpacity, segmentWidth;
    };
    // At 144 the symbol size and border double to 6 and 2 and the segment width to 2. Symbols 4
    // and 2 are filled versions of the rectangle and the oval. Symbols 7 and 0 draw nothing, so
    // only the two segments remain.
    const Case cases[] = {
        {3, 72, GTShape::Rectangle, 3, 1, 0, 1},   {3, 144, GTShape::Rectangle, 6, 2, 0, 2},
        {4, 72, GTShape::Rectangle, 3, 1, 100, 1}, {1, 72, GTShape::Oval, 3, 1, 0, 1},
        {2, 72, GTShape::Oval, 3, 1, 100, 1},      {7, 72, -1, 0, 0, 0, 1},
        {0, 72, -1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        RecordingGraphics g(1000, 1000);
        GTSeries s = seriesOf(GTSeries::kScatter, {{0, 0}, {10, 10}});
        s.PenColor(QColor(0, 0, 255));
        s.PlotSymbol(c.symbol);
        s.Resolution(c.resolution);
        s.renderScatter(g, 0, 0, 100, 100);
        const auto shapes = g.of("picture")[0].shapes;
        // shapes[0] is always the first segment, so its width is checked whether or not a symbol
        // follows.
        EXPECT_EQ(shapes[0].borderWidth, c.segmentWidth) << c.symbol << "@" << c.resolution;
        if (c.kind < 0) {
            EXPECT_EQ(shapes.size(), 2u) << c.symbol;
            continue;
        }
        ASSERT_EQ(shapes.size(), 4u);
        const GTShape& sym = shapes[1];
        EXPECT_EQ(sym.kind, c.kind) << c.symbol;
        EXPECT_EQ(sym.width, c.size) << c.symbol << "@" << c.resolution;
        EXPECT_EQ(sym.height, c.size);
        EXPECT_EQ(sym.borderWidth, c.border);
        EXPECT_EQ(sym.fillOpacity, c.fillOpacity) << c.symbol;
        EXPECT_EQ(sym.borderColor, QColor(0, 0, 255));
    }
}

TEST(LineSeries, APictureSymbolIsDrawnCentredOnEachPointBesideTheNumberedOne) {
    auto symbol = std::make_shared<GTPicture>(10, 6);
    GTShape dot;
    dot.kind = GTShape::Oval;
    dot.x = 5;
    dot.y = 3;
    dot.width = dot.height = 4;
    symbol->append(dot);
    GTShape cross;
    cross.kind = GTShape::Segment;
    cross.x2 = 10;
    cross.y2 = 6;
    symbol->append(cross);
    GTShape outline;
    outline.kind = GTShape::Figure;
    outline.lines = {QLineF(0, 0, 10, 0), QLineF(10, 0, 10, 6)};
    symbol->append(outline);

    // Area is included to check that it places a picture symbol the same way as scatter.
    for (int64_t type : {GTSeries::kScatter, GTSeries::kArea}) {
        RecordingGraphics g(1000, 1000);
        GTSeries s = seriesOf(type, {{25, 40}, {100, 100}});
        s.SetXRange(0, 100);
        s.SetYRange(0, 100);
        s.PlotSymbol(symbol);
        // Setting a picture symbol keeps numbered symbol 3 as well, so each point gets both the
        // picture and the rectangle.
        EXPECT_EQ(s.PlotSymbol(), 3);  // the numbered symbol stays
        if (type == GTSeries::kScatter) s.renderScatter(g, 30, 40, 200, 100);
        else s.renderArea(g, 30, 40, 200, 100);
        const auto shapes = g.of("picture")[0].shapes;
        // The 10 by 6 picture is centred on each point: the point (50,60) puts its corner at
        // (45,57), so the dot at (5,3) lands on (50,60) and the cross runs from (45,57) to
        // (55,63).
        EXPECT_EQ(shapeCalls(shapes, GTShape::Oval), QStringList({"50 60 4 4", "200 0 4 4"})) << type;
        EXPECT_EQ(shapeCalls(shapes, GTShape::Rectangle), QStringList({"50 60 3 3", "200 0 3 3"})) << type;
        QStringList crosses = shapeCalls(shapes, GTShape::Segment);
        // Scatter also draws the connecting segments, so only the crosses, found by their starting
        // corners, are kept.
        if (type == GTSeries::kScatter) crosses = crosses.filter(QRegularExpression("^(45 57|195 -3) "));
        EXPECT_EQ(crosses, QStringList({"45 57 55 63", "195 -3 205 3"})) << type;
        int outlines = 0;
        for (const GTShape& f : shapes)
            if (f.kind == GTShape::Figure && f.lines.size() == 2) {
                EXPECT_TRUE(f.lines[0] == QLineF(45, 57, 55, 57) || f.lines[0] == QLineF(195, -3, 205, -3)) << type;
                ++outlines;
            }
        EXPECT_EQ(outlines, 2) << type;
    }
    // the symbol picture itself is not moved
    EXPECT_EQ(symbol->shapes()[0].x, 5);
}

TEST(LineSeries, LineAndScatterDrawAlike) {
    RecordingGraphics a(1000, 1000), b(1000, 1000);
    GTSeries line = seriesOf(GTSeries::kLine, {{0, 5}, {4, 1}, {9, 9}});
    GTSeries scatter = seriesOf(GTSeries::kScatter, {{0, 5}, {4, 1}, {9, 9}});
    line.renderLine(a, 5, 5, 90, 90);
    scatter.renderScatter(b, 5, 5, 90, 90);
    // With the same points and body, the line and scatter renderers must give the same segments
    // and rectangles.
    EXPECT_EQ(shapeCalls(a.of("picture")[0].shapes, GTShape::Segment), shapeCalls(b.of("picture")[0].shapes, GTShape::Segment));
    EXPECT_EQ(shapeCalls(a.of("picture")[0].shapes, GTShape::Rectangle),
              shapeCalls(b.of("picture")[0].shapes, GTShape::Rectangle));
}

TEST(AreaSeries, OnePolygonFromCornerToCornerOverTheSymbols) {
    RecordingGraphics g(1000, 1000);
    GTSeries s = seriesOf(GTSeries::kArea, {{0, 50}, {100, 100}});
    s.SetYRange(0, 100);
    s.PenSize(2);
    s.Resolution(144);
    s.renderArea(g, 10, 10, 200, 100);
    const auto shapes = g.of("picture")[0].shapes;
    // The two symbols come first and the polygon last, so the area is drawn over them.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].kind, GTShape::Rectangle);
    EXPECT_EQ(shapes[1].kind, GTShape::Rectangle);
    const GTShape& figure = shapes[2];
    ASSERT_EQ(figure.kind, GTShape::Figure);
    EXPECT_EQ(figure.borderWidth, 2);  // the pen size itself, not scaled
    QStringList lines;
    for (const QLineF& l : figure.lines) lines << RecordingGraphics::join({l.x1(), l.y1(), l.x2(), l.y2()});
    // From the bottom-left corner (0,100) up to the first point (0,50), a zero-length step from
    // that point to itself, on to (200,0), down to (200,100) and back along the bottom.
    EXPECT_EQ(lines, QStringList({"0 100 0 50", "0 50 0 50", "0 50 200 0", "200 0 200 100", "200 100 0 100"}));
}

TEST(AreaSeries, NoPointsNoArea) {
    RecordingGraphics g(1000, 1000);
    GTSeries s(GTSeries::kArea);
    s.renderArea(g, 0, 0, 200, 100);
    // With no points the area renderer draws nothing, not even an empty picture.
    EXPECT_TRUE(g.ops.empty());
}

TEST(SeriesLabels, AreasAlwaysLabelTheirPointsLinesOnlyWhenAsked) {
    struct Case {
        int64_t type;
        bool labelsVisible;
        int labels;
    };
    // Only the middle point has text. Areas draw one text with labels off and two with them on.
    // Lines draw one only when labels are on. The scatter case also goes through renderLine, so
    // only its type differs.
    const Case cases[] = {{GTSeries::kArea, false, 1}, {GTSeries::kArea, true, 2}, {GTSeries::kLine, false, 0},
                          {GTSeries::kLine, true, 1}, {GTSeries::kScatter, true, 1}};
    for (const Case& c : cases) {
        RecordingGraphics g(1000, 1000);
        GTSeries s = seriesOf(c.type, {{0, 0}, {5, 5}, {10, 10}});
        s.myDataPoints[1]->text = "hi";
        s.dataLabelsVisible = c.labelsVisible;
        if (c.type == GTSeries::kArea) s.renderArea(g, 0, 0, 100, 100);
        else s.renderLine(g, 0, 0, 100, 100);
        int texts = 0;
        // Texts are counted across all the pictures drawn.
        for (const RecordedOp& op : g.of("picture")) texts += int(shapeCalls(op.shapes, GTShape::Text).size());
        EXPECT_EQ(texts, c.labels) << c.type << c.labelsVisible;
    }
}

}  // namespace
