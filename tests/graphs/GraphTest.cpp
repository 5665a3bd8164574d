// The graph frame's layout, and the free and data-point labels.
#include <gtest/gtest.h>

#include "RecordingGraphics.h"
#include "graphs/GTGraph.h"
#include "graphs/GTLabel.h"
#include "graphs/GTSeries.h"

namespace {

TEST(GraphFrame, TitleAndMarginsPushTheBodyDown) {
    struct Case {
        const char* name;
        bool titleVisible;
        QString title;
        int64_t titleTop, titleBottom, marginTop, marginLeft, marginRight, marginBottom, resolution;
        double width, height;
        QStringList fill;
        QStringList strings;
    };
    // Margins 3, 5, 7 and 2 on 200 by 100 leave a body of 190 by 93 at (3, 5). At resolution 72 a
    // title line is 12 pixels, so with bottom margin 10 the body starts at 22 and the baseline is
    // at 9; at 144 both double. ABCD, 24 wide, centred over the body from 40 to 200, starts at
    // 108, and top margin 4 pushes the body down to 26. When less than one pixel of body is left,
    // not even the title is drawn.
    const Case cases[] = {
        {"no title: the body begins at the top margin", false, "X", 0, 10, 5, 3, 7, 2, 72, 200, 100, {"3 5 190 93"}, {}},
        {"an empty title still takes its line", true, "", 0, 10, 0, 0, 0, 0, 72, 200, 100, {"0 22 200 78"}, {"@100,9"}},
        {"twice the resolution, twice the room", true, "", 0, 10, 0, 0, 0, 0, 144, 200, 100, {"0 44 200 56"}, {"@100,18"}},
        {"centred over the body, on the top edge", true, "ABCD", 4, 10, 0, 40, 0, 0, 72, 200, 100, {"40 26 160 74"}, {"ABCD@108,9"}},
        {"a body under one pixel draws nothing", true, "ABCD", 0, 10, 0, 0, 0, 0, 72, 200, 22, {}, {}},
        {"nothing on nothing", true, "ABCD", 0, 10, 0, 0, 0, 0, 72, 0, 0, {}, {}},
        {"margins wider than the surface", false, "", 0, 0, 0, 150, 150, 0, 72, 200, 100, {}, {}},
    };
    for (const Case& c : cases) {
        RecordingGraphics g(c.width, c.height);
        GTGraph graph;
        // The yellow back colour is what the single recorded fill paints, so that fill is the
        // body.
        graph.hasBackColor = true;
        graph.backColor = Qt::yellow;
        graph.titleVisible = c.titleVisible;
        graph.text(c.title);
        graph.titleTopMargin(c.titleTop);
        graph.titleBottomMargin(c.titleBottom);
        graph.marginTop = c.marginTop;
        graph.marginLeft = c.marginLeft;
        graph.marginRight = c.marginRight;
        graph.marginBottom = c.marginBottom;
        graph.Resolution(c.resolution);
        graph.Draw(g);
        EXPECT_EQ(g.calls("fill"), c.fill) << c.name;
        EXPECT_EQ(g.calls("string"), c.strings) << c.name;
        // When no body is drawn, the graph makes no drawing calls at all.
        if (c.fill.isEmpty()) {
            EXPECT_TRUE(g.ops.empty()) << c.name;
        } else {
            EXPECT_EQ(g.of("fill")[0].color, QColor(Qt::yellow));
        }
    }
}

TEST(GraphFrame, AxesOfLaterSeriesStackOutward) {
    RecordingGraphics g(300, 200);
    GTGraph graph;
    for (int i = 0; i < 2; ++i) {
        auto s = std::make_shared<GTSeries>();
        s->AddDataValue(0, 0);
        s->AddDataValue(10, 10);
        s->YAxis().visible(false);
        s->XAxis().tickLabelsVisible(i == 0);
        graph.addSeries(s);
    }
    graph.Draw(g);
    // 200 - (31 + 19): the first axis right below the body, the second below it
    EXPECT_EQ(graph.bodywidth, 300);
    const QStringList lines = g.calls("line");
    // The first X axis line lies on the body's bottom edge at 150, and the second starts 31 pixels
    // lower, the room the first axis takes with its tick labels.
    EXPECT_TRUE(lines.contains("0 150 300 150"));
    EXPECT_TRUE(lines.contains("0 181 300 181"));
}

TEST(GraphFrame, SeriesLookUpsRangesAndResolution) {
    GTGraph graph;
    EXPECT_EQ(graph.count(), 0);
    auto a = std::make_shared<GTSeries>(), b = std::make_shared<GTSeries>();
    a->Name("scroller");
    a->AddDataValue(0, 1);
    a->AddDataValue(10, 2);
    b->AddDataValue(5, -3);
    b->AddDataValue(20, 0);
    graph.addSeries(a);
    graph.addSeries(b);
    // Name look-up ignores case; index look-up counts from zero and gives null outside 0..count-1.
    EXPECT_EQ(graph.Series(QStringLiteral("SCROLLER")), a);
    EXPECT_EQ(graph.Series(QStringLiteral("other")), nullptr);
    EXPECT_EQ(graph.Series(int64_t(1)), b);
    EXPECT_EQ(graph.Series(int64_t(2)), nullptr);
    EXPECT_EQ(graph.Series(int64_t(-1)), nullptr);

    // Every series gets the union of all the ranges: X 0..20 and Y -3..2.
    graph.NormalizeRanges();
    for (const auto& s : {a, b}) {
        EXPECT_EQ(s->XMin(), 0);
        EXPECT_EQ(s->XMax(), 20);
        EXPECT_EQ(s->YMin(), -3);
        EXPECT_EQ(s->YMax(), 2);
    }

    // Series and labels added after a resolution was set draw at the graph's.
    graph.Resolution(144);
    auto late = std::make_shared<GTSeries>();
    late->AddDataValue(1, 1);
    graph.addSeries(late);
    RecordingGraphics g(400, 300);
    // Drawing passes the graph's resolution on to the late series, its points and its axes.
    graph.Draw(g);
    EXPECT_EQ(late->Resolution(), 144);
    EXPECT_EQ(late->myDataPoints[0]->Resolution(), 144);
    EXPECT_EQ(late->XAxis().Resolution(), 144);
}

TEST(GraphFrame, MeasuringTotalColumnsSetsTheirYRange) {
    GTSeries s(GTSeries::kTotalColumn);
    for (double total : {3.0, 7.0, 5.0}) s.AddDataValue(1, total);
    // Measuring the X axis height sets a total column series' Y range to its smallest and largest
    // totals, 3..7; measuring the Y axis width then lowers the minimum to 0.
    s.XAxisHeight(100);
    EXPECT_EQ(s.YMin(), 3);
    EXPECT_EQ(s.YMax(), 7);
    s.YAxisWidth(100);
    EXPECT_EQ(s.YMin(), 0);
    EXPECT_EQ(s.YMax(), 7);

    GTSeries clustered(GTSeries::kClusteredColumn);
    auto p = std::make_shared<GTDataPoint>(1, 4);
    p->extraYValue(-2);
    clustered.AddDataPoint(p);
    clustered.AddDataValue(2, 9);
    clustered.SetYRange(100, 200);
    // For clustered columns the extra Y values count too, and the measured range -2..9 replaces
    // the stored 100..200.
    clustered.XAxisHeight(100);
    EXPECT_EQ(clustered.YMin(), -2);
    EXPECT_EQ(clustered.YMax(), 9);
}

// ---- labels -------------------------------------------------------------------

TEST(Labels, FreeLabelsByFractionsOfTheBody) {
    // The setters clamp to 0..1 but the constructor does not, so 1.5 stays until x(1.5) makes it
    // 1.
    GTLabel wide(1.5, 0.5, "far");
    EXPECT_EQ(wide.x(), 1.5);  // the constructor keeps it
    wide.x(1.5);
    EXPECT_EQ(wide.x(), 1);
    wide.y(-0.2);
    EXPECT_EQ(wide.y(), 0);

    RecordingGraphics g(460, 240);
    GTGraph graph;
    graph.marginLeft = 60;
    graph.marginTop = 40;
    auto mid = std::make_shared<GTLabel>(0.5, 0.5, "mid");
    auto out = std::make_shared<GTLabel>(1.5, 1, "out");
    out->textColor = Qt::red;
    graph.addLabel(mid);
    graph.addLabel(out);
    graph.Draw(g);
    // The body is 400 by 200 at (60, 40). mid lands at 60 + 200, 40 + 100; out, left at 1.5 by its
    // constructor, lands at 60 + 600, 40 + 200, beyond the surface.
    EXPECT_EQ(g.calls("string"), QStringList({"mid@260,140", "out@660,240"}));
    EXPECT_EQ(g.of("string")[1].color, QColor(Qt::red));
    // Label text is size 12 at resolution 72 and doubles to 24 at 144.
    EXPECT_EQ(g.of("string")[0].size, 12);

    RecordingGraphics big(920, 480);
    graph.Resolution(144);
    graph.Draw(big);
    EXPECT_EQ(big.of("string")[0].size, 24);
}

TEST(Labels, APointsLabelGoesWhereTheFirstFittingRulesPutIt) {
    struct Case {
        const char* name;
        QString text;  // at size 12: 6 per character, ascent 9, line 12
        int64_t x, y;
        double W, H;
        QStringList shapes;  // the text shape: the middle of its baseline
    };
    // ABCDE is 30 wide. It runs right of the point if it ends inside the width (10 gives middle
    // 25); otherwise it ends at the point (90 and 100 give 75 and 85); otherwise it is centred on
    // it (20 in 35 spans 5..35); otherwise it is dropped. Near the top the baseline moves down one
    // ascent, 2 + 9 = 11; at 95 it moves up to 86; in height 10 neither fits and it is dropped.
    const Case cases[] = {
        {"runs right from the point", "ABCDE", 10, 50, 100, 100, {"ABCDE@25,50"}},
        {"ends at the point", "ABCDE", 90, 50, 100, 100, {"ABCDE@75,50"}},
        {"on the right edge itself", "ABCDE", 100, 50, 100, 100, {"ABCDE@85,50"}},
        {"centred on the point", "ABCDE", 20, 50, 35, 100, {"ABCDE@20,50"}},
        {"fits nowhere across", "ABCDE", 10, 50, 35, 100, {}},
        {"near the top: below the point", "ABCDE", 10, 2, 100, 100, {"ABCDE@25,11"}},
        {"near the bottom: a line higher", "ABCDE", 10, 95, 100, 100, {"ABCDE@25,86"}},
        {"fits nowhere up or down", "ABCDE", 10, 95, 100, 10, {}},
        {"no text, no label", "", 10, 50, 100, 100, {}},
    };
    for (const Case& c : cases) {
        GTDataPoint p(0, 0);
        p.text = c.text;
        p.textSize = 12;
        GTPicture picture(c.W, c.H);
        p.Render(picture, c.x, c.y);
        EXPECT_EQ(shapeCalls(picture.shapes(), GTShape::Text), c.shapes) << c.name;
    }

    GTDataPoint scaled(0, 0);
    scaled.text = "x";
    scaled.Resolution(144);
    GTPicture picture(100, 100);
    scaled.Render(picture, 10, 50);
    ASSERT_EQ(picture.shapes().size(), 1u);
    // At resolution 144 the label's text size is 20.
    EXPECT_EQ(picture.shapes()[0].textSize, 20);
}

}  // namespace
