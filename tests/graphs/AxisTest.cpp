// The axis: tick steps, tick-label texts, the room it takes, its drawing, grid
// lines and baseline.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <numbers>

#include "RecordingGraphics.h"
#include "graphs/GTAxis.h"
#include "graphs/GTCustomTickFormatter.h"
#include "graphs/GTDataPoint.h"

namespace {

// Builds one fresh data point per value, in the order given, with the x and y of each point both
// set to that value, so a point's position along either axis is the number passed in.
std::vector<std::shared_ptr<GTDataPoint>> pointsAt(std::initializer_list<double> values) {
    std::vector<std::shared_ptr<GTDataPoint>> out;
    for (double v : values) out.push_back(std::make_shared<GTDataPoint>(v, v));
    return out;
}

// One row of the tick-step table. A manual count of -1 means none is set, and a set increment of 0
// means none is set (the row named "zero" is the exception). The last three fields are the step
// the axis is expected to return.
struct StepCase {
    const char* name;
    double min, max;
    int64_t length;
    int64_t manualCount;  // -1: automatic
    double setIncrement;  // 0: none
    double increment;
    int64_t count;
    double pixelsPerUnit;
};

// Worked rows: automatic over 0..50 in 100 px gives 100 / 20 = 5 ticks, 100 / 50 = 2 px per unit
// and 20 / 2 = 10 units a step; over 0..100 in 50 px, 50 / 20 = 2 ticks at 0.5 px per unit, so a
// step is 20 / 0.5 = 40. A manual count of 5 splits 100 into 5 - 1 = 4 steps of 25. A set
// increment of 3 over 0..10 fits 3 whole steps.
TEST(AxisTickStep, SetIncrementThenManualCountThenOnePer20Pixels) {
    const StepCase cases[] = {
        {"automatic 100 px over 0..50", 0, 50, 100, -1, 0, 10, 5, 2},
        {"automatic 50 px over 0..100", 0, 100, 50, -1, 0, 40, 2, 0.5},
        {"manual count 5", 0, 100, 100, 5, 0, 25, 5, 1},
        {"manual count 2: one step", 0, 100, 100, 2, 0, 100, 2, 1},
        {"manual count 0: one step", 0, 100, 100, 0, 0, 100, 0, 1},
        {"set increment 3 over 0..10", 0, 10, 100, -1, 3, 3, 3, 10},
        {"set increment wins over a manual count", 0, 10, 100, 5, 3, 3, 3, 10},
        {"empty range", 7, 7, 100, -1, 0, 1, 1, 0},
        {"zero set increment has no count", 0, 10, 100, -1, 0, 0, 0, 10},
    };
    for (const StepCase& c : cases) {
        // Kind 2 is the horizontal axis that starts at the bottom, as AxisModel below shows; kind
        // 1 is the vertical one on the left.
        GTAxis axis(2);
        axis.SetRange(c.min, c.max);
        if (c.manualCount >= 0) axis.tickCount(c.manualCount);
        // A zero in the table normally means "not set", so only the row named "zero" passes 0
        // through, to check that an explicitly set zero increment yields a count of 0 rather than
        // the automatic step.
        if (c.setIncrement != 0 || std::string(c.name).starts_with("zero")) axis.tickIncrement(c.setIncrement);
        const GTAxis::TickStep s = axis.tickStep(c.length);
        EXPECT_DOUBLE_EQ(s.increment, c.increment) << c.name;
        EXPECT_EQ(s.count, c.count) << c.name;
        EXPECT_DOUBLE_EQ(s.pixelsPerUnit, c.pixelsPerUnit) << c.name;
    }
}

// Each kind starts with its own side and title direction, and switching its default side off moves
// it to the opposite side. Clearing the increment drops only the custom flag: the stored 5 is
// still read back, yet tickStep is automatic again, 100 px / 20 = 5 steps over 0..100, so 20 units
// a step.
TEST(AxisModel, NewAxesSidesAndClearedIncrement) {
    GTAxis x(2), y(1);
    EXPECT_TRUE(x.horizontalTitle());
    EXPECT_TRUE(x.bottom());
    EXPECT_FALSE(x.top());
    EXPECT_EQ(x.baselinePenSize(), 1);
    EXPECT_TRUE(y.verticalTitle());
    EXPECT_TRUE(y.left());
    x.bottom(false);
    EXPECT_TRUE(x.top());
    y.left(false);
    EXPECT_TRUE(y.right());

    x.tickIncrement(5);
    x.clearTickIncrement();
    EXPECT_FALSE(x.hasCustomTickIncrement());
    EXPECT_EQ(x.tickIncrement(), 5);
    x.SetRange(0, 100);
    EXPECT_DOUBLE_EQ(x.tickStep(100).increment, 20);  // automatic again

    x.SetRange(10, 0);  // stored as given
    EXPECT_EQ(x.minimum(), 10);
    EXPECT_EQ(x.maximum(), 0);
}

// Formats every value as the same text, so a test knows each label's width in advance; the
// recording graphics measure a character as 6 px wide, so "ABCDE" is 30.
class FixedFormatter : public GTCustomTickFormatter {
public:
    explicit FixedFormatter(QString t) : t_(std::move(t)) {}
    QString format(double) override { return t_; }

private:
    QString t_;
};

// The table expects these rules: type 0 rounds to two decimals, keeps at least one and drops a
// leading zero (".25", ".0") unless a pattern is set; type 2 gives hours and minutes of the time
// of day; type 5 gives a percentage with two decimals. Type 99 without a formatter, the unknown
// type 6, and NaN under type 2 all give empty text.
TEST(AxisTickLabels, EachTickTypeFormatsItsWay) {
    struct Case {
        int64_t type;
        QString pattern;  // empty: the default
        double value;
        QString expected;
    };
    // Seconds in a day; the 45000-day row shows that whole days are dropped and only 07:00 of the
    // remaining 7 h 30 s is shown.
    const double day = 86400;
    const Case cases[] = {
        {0, {}, 12, "12.0"},        {0, {}, 0.25, ".25"},       {0, {}, 1.236, "1.24"},    {0, {}, -3, "-3.0"},
        {0, {}, 0, ".0"},           {0, "###.000", 131.55, "131.550"}, {0, "#,###", 1234567, "1,234,567"},
        {2, {}, 0, "00:00"},        {2, {}, 13 * 3600 + 5 * 60, "13:05"}, {2, {}, day - 60, "23:59"},
        {2, {}, 3.8e9 * 0 + 45000 * day + 7 * 3600 + 30, "07:00"},
        {5, {}, 0.256, "25.60%"},   {5, {}, 1, "100.00%"},      {5, {}, 0.5, "50.00%"},
        {99, {}, 1, ""},            {6, {}, 1, ""},             {2, {}, std::nan(""), ""},
    };
    for (const Case& c : cases) {
        GTAxis axis(2);
        axis.tickType(c.type);
        if (!c.pattern.isEmpty()) axis.tickLabelFormat(c.pattern);
        EXPECT_EQ(axis.formatTickLabel(c.value), c.expected) << c.type << " " << c.value;
    }

    // Setting a formatter switches the tick type to 99; setting it to null later keeps that type,
    // so labels become empty.
    GTAxis custom(1);
    custom.CustomFormatter(std::make_shared<FixedFormatter>("up"));
    EXPECT_EQ(custom.tickType(), 99);
    EXPECT_EQ(custom.formatTickLabel(3), "up");
    custom.CustomFormatter(nullptr);
    EXPECT_EQ(custom.formatTickLabel(3), "");

    // Type 4 adds the seconds to type 2's hours and minutes, and again ignores the three whole
    // days.
    GTAxis time(2);
    time.tickType(4);
    EXPECT_EQ(time.formatTickLabel(3 * day + 13 * 3600 + 5 * 60 + 9), "13:05:09");
}

// The recording graphics give a line height of 12 and 6 px per character. A horizontal axis needs
// a title line, 7 px of ticks and a label line across itself, and no width along it. A vertical
// axis with no range stepped needs no height, and its width is the title line, the ticks and its
// widest label.
TEST(AxisRoom, TitleTicksAndLabelsAcrossOrAlongTheAxis) {
    GTAxis x(2);
    EXPECT_EQ(x.height(400), 12 + 7 + 12);  // two line heights and the tick room
    EXPECT_EQ(x.width(400), 0);
    x.visible(false);
    EXPECT_EQ(x.height(400), 0);

    GTAxis y(1);
    EXPECT_EQ(y.height(400), 0);
    y.SetRange(0, 100);
    y.tickIncrement(25);
    // widest of .0, 25.0, 50.0, 75.0 and the closing 100.0, which the axis draws too
    EXPECT_EQ(y.width(400), 12 + 7 + 30);
    EXPECT_EQ(y.tickLabelSize(), 30);
    // Without the closing "100.0" the widest label is "75.0", 4 characters, so 24 px.
    y.skipLastTickLabel = true;  // one left out is not measured
    EXPECT_EQ(y.width(400), 12 + 7 + 24);
    y.skipLastTickLabel = false;
    // With the range reversed no step is taken, so only the closing label of the maximum 0, ".0",
    // is measured, giving 12.
    y.SetRange(10, 0);  // nothing stepped: the closing .0 alone
    EXPECT_EQ(y.width(400), 12 + 7 + 12);
    y.SetRange(0, 100);
    // A horizontal title lies across a vertical axis, so "Messages" adds its 8 × 6 = 48 px width
    // instead of a line height, and the inner margin adds 5 more.
    y.text("Messages");
    y.horizontalTitle(true);
    y.innerMargin(5);
    EXPECT_EQ(y.width(400), 48 + 7 + 30 + 5);

    // A step that does not move ends the measure after the first label.
    for (double increment : {0.0, -5.0}) {
        // Over 0..1e9 the closing label "1000000000.0" has 12 characters, so 72 px is the widest.
        GTAxis z(1);
        z.SetRange(0, 1e9);
        z.tickIncrement(increment);
        EXPECT_EQ(z.width(100), 12 + 7 + 72) << increment;  // ".0", then the closing "1000000000.0"
    }
    // At 1e17 adding 1 leaves a double unchanged, so the measure cannot move past the first label;
    // the closing "200000000000000000.0" has 20 characters, giving 120.
    GTAxis far(1);
    far.SetRange(1e17, 2e17);
    far.tickIncrement(1);  // lost in the value's rounding
    EXPECT_EQ(far.width(100), 12 + 7 + 120);

    // Turned tick labels make a horizontal axis measure label widths for its height instead of one
    // line height.
    GTAxis turned(2);
    turned.tickLabelsVertical(true);
    turned.SetRange(0, 100);
    turned.tickIncrement(50);
    EXPECT_EQ(turned.height(100), 12 + 7 + 30);  // the closing 100.0 the widest
}

// Changes the caller makes to its vector afterwards, both the added point and the replaced first
// point, must not reach the axis, whose list still holds three points starting at 1.
TEST(AxisTickValues, TheAxisKeepsItsOwnListOfThePoints) {
    GTAxis axis(2);
    auto points = pointsAt({1, 2, 3});
    axis.TickValues(points);
    points.push_back(std::make_shared<GTDataPoint>(4, 4));
    points[0] = std::make_shared<GTDataPoint>(9, 9);
    ASSERT_EQ(axis.tickValues().size(), 3u);
    EXPECT_EQ(axis.tickValues()[0]->XValue(), 1);
    axis.ClearTickValues();
    EXPECT_TRUE(axis.tickValues().empty());
}

// ---- drawing ------------------------------------------------------------------

TEST(AxisRender, BottomAxisWithSetIncrement) {
    // render takes the start point (50, 300) and a length of 400. At 25 units per step that is 100
    // px, so ticks fall at 50, 150, 250 and 350, and the closing tick sits one pixel inside the
    // end, at 449. Each label is centred on its tick: ".0" is 12 wide, so it starts at 44; "100.0"
    // is 30 wide and centred on 449, so it starts at 434.
    RecordingGraphics g(1000, 1000);
    GTAxis axis(2);
    axis.SetRange(0, 100);
    axis.tickIncrement(25);
    axis.render(g, 50, 300, 400);
    EXPECT_EQ(g.calls("line"), QStringList({"50 300 450 300", "50 300 50 304", "150 300 150 304", "250 300 250 304",
                                            "350 300 350 304", "449 300 449 304"}));
    // centred on the ticks, the tops of their line boxes at 307
    EXPECT_EQ(g.calls("string"), QStringList({".0@44,316", "25.0@138,316", "50.0@238,316", "75.0@338,316", "100.0@434,316"}));
}

// 410 px give 410 / 20 = 20 automatic steps of 20 px, which is 60 × 20 / 410 ≈ 2.93 units, so 21
// ticks run from 50 to 450. The closing tick at 50 + 410 - 1 = 459 is added after them. Label 20
// reads 20 × 2.93 ≈ 58.54 and is centred on 450.
TEST(AxisRender, AutomaticStepsOf20PixelsWithTheClosingTickAtTheEnd) {
    RecordingGraphics g(1000, 1000);
    GTAxis x(2);
    x.SetRange(0, 60);
    x.render(g, 50, 300, 410);
    const QStringList lines = g.calls("line");
    ASSERT_EQ(lines.size(), 1 + 21 + 1);
    for (int k = 0; k <= 20; ++k) EXPECT_EQ(lines[1 + k], QStringLiteral("%1 300 %1 304").arg(50 + 20 * k)) << k;
    EXPECT_EQ(lines.last(), "459 300 459 304");
    const QStringList labels = g.calls("string");
    EXPECT_EQ(labels[20], "58.54@435,316");
    EXPECT_EQ(labels.last(), "60.0@447,316");  // overlaps the one before

    // skipLastTickLabel removes only the closing label; the stepped ones stay.
    RecordingGraphics skipped(1000, 1000);
    x.skipLastTickLabel = true;
    x.render(skipped, 50, 300, 410);
    EXPECT_EQ(skipped.calls("string").last(), "58.54@435,316");

    // A vertical axis counts up from the bottom, y + length = 510, and ends with its closing tick
    // at the top, 100, without the one-pixel inset of the horizontal axis. Its labels end at x =
    // 12: "2.93" is 24 wide, so it starts at -12.
    RecordingGraphics gy(1000, 1000);
    GTAxis y(1);
    y.SetRange(0, 60);
    y.render(gy, 0, 100, 410);
    const QStringList ylines = gy.calls("line");
    EXPECT_EQ(ylines.first(), "19 100 19 510");  // past an empty vertical title's line height and the ticks
    ASSERT_EQ(ylines.size(), 1 + 21 + 1);
    for (int k = 0; k <= 20; ++k) EXPECT_EQ(ylines[1 + k], QStringLiteral("15 %1 19 %1").arg(510 - 20 * k)) << k;
    EXPECT_EQ(ylines.last(), "15 100 19 100");
    const QStringList ylabels = gy.calls("string");
    EXPECT_EQ(ylabels[0], ".0@0,510");  // ends at the anchor, baseline on the tick
    EXPECT_EQ(ylabels[1], "2.93@-12,490");
    EXPECT_EQ(ylabels[2], "5.85@-12,470");
    EXPECT_EQ(ylabels[20], "58.54@-18,110");
    EXPECT_EQ(ylabels.last(), "60.0@-12,100");
}

// A count of 5 over 0..4 makes steps of one unit, 100 px. On x the fifth tick is the closing one
// at 399; on y it is the closing one at the top, 0.
TEST(AxisRender, ManualCountPutsTicksOnWholeNumbersBothWays) {
    RecordingGraphics gx(1000, 1000), gy(1000, 1000);
    GTAxis x(2), y(1);
    for (GTAxis* a : {&x, &y}) {
        a->SetRange(0, 4);
        a->tickCount(5);
        a->tickLabelsVisible(false);
    }
    x.render(gx, 0, 0, 400);
    y.render(gy, 0, 0, 400);
    EXPECT_EQ(gx.calls("line"), QStringList({"0 0 400 0", "0 0 0 4", "100 0 100 4", "200 0 200 4", "300 0 300 4", "399 0 399 4"}));
    EXPECT_EQ(gy.calls("line"),
              QStringList({"19 0 19 400", "15 400 19 400", "15 300 19 300", "15 200 19 200", "15 100 19 100", "15 0 19 0"}));
    EXPECT_TRUE(gx.calls("string").isEmpty());
}

// With 150, 0 or -5 as the increment, only the start tick and the closing tick at 399 are
// expected.
TEST(AxisRender, TickLoopsEndWhateverTheIncrement) {
    // larger than the range: the start and the end; zero or negative: the same, and it ends
    for (double increment : {150.0, 0.0, -5.0}) {
        RecordingGraphics g(1000, 1000);
        GTAxis x(2);
        x.SetRange(0, 100);
        x.tickIncrement(increment);
        x.render(g, 0, 0, 400);
        EXPECT_EQ(g.calls("line"), QStringList({"0 0 400 0", "0 0 0 4", "399 0 399 4"})) << increment;
    }
    RecordingGraphics g(1000, 1000);
    GTAxis reversed(1);
    reversed.SetRange(10, 0);
    reversed.render(g, 0, 0, 100);
    EXPECT_EQ(g.calls("line"), QStringList({"19 0 19 100", "15 0 19 0"}));  // the closing tick alone
}

// At 2 units the centred 30 px label would start at -13 and is moved to 0; at 95 it would reach
// 110 and is moved back to 100 - 30 = 70.
TEST(AxisRender, LabelsStayOnTheSurface) {
    // horizontal: kept within the width
    RecordingGraphics g(100, 1000);
    GTAxis x(2);
    x.SetRange(0, 100);
    x.ticksAreValues(true);
    x.TickValues(pointsAt({2, 95}));
    x.CustomFormatter(std::make_shared<FixedFormatter>("ABCDE"));  // 30 wide
    x.render(g, 0, 0, 100);
    EXPECT_EQ(g.calls("string"), QStringList({"ABCDE@0,16", "ABCDE@70,16"}));

    // vertical: no regular label within two line heights of the top
    for (int size : {12, 4}) {
        RecordingGraphics gy(1000, 1000);
        GTAxis y(1);
        y.textSize(size);
        y.SetRange(0, 10);
        y.tickIncrement(1);
        y.render(gy, 0, 0, 100);
        const QStringList labels = gy.calls("string");
        const bool nineShown = std::any_of(labels.begin(), labels.end(), [](const QString& s) { return s.startsWith("9.0@"); });
        EXPECT_EQ(nineShown, size == 4) << size;
    }
}

// Only the values 10, 15 and 20 inside the range get ticks, at 0, 50 and 100 px; 5 and 25 are
// dropped. With value ticks no closing tick is added.
TEST(AxisRender, ValueTicksAtTheirValuesWithinTheRange) {
    RecordingGraphics g(1000, 1000);
    GTAxis x(2);
    x.SetRange(10, 20);
    x.ticksAreValues(true);
    x.tickLabelsVisible(false);
    x.TickValues(pointsAt({5, 10, 15, 20, 25}));
    x.render(g, 0, 0, 100);
    EXPECT_EQ(g.calls("line"), QStringList({"0 0 100 0", "0 0 0 4", "50 0 50 4", "100 0 100 4"}));  // no closing tick

    // With an empty range both points at 10 land on position 0, and both ticks are still drawn.
    RecordingGraphics empty(1000, 1000);
    x.SetRange(10, 10);
    x.TickValues(pointsAt({10, 10}));
    x.render(empty, 0, 0, 100);
    EXPECT_EQ(empty.calls("line"), QStringList({"0 0 100 0", "0 0 0 4", "0 0 0 4"}));
}

// Each row expects the title as one picture rectangle (x y w h) holding the turned text, together
// with its rotation. "Count" is 30 wide and 12 high, so on the vertical axis it is centred at 100
// + 410 / 2 = 305, starting at 290.
TEST(AxisRender, TurnedTitlesAndLabelsReadTheRightWay) {
    struct Case {
        int64_t kind;
        bool otherSide;
        double rotation;
        QString picture;  // x y w h
        QString shape;    // text@x,y
    };
    const double q = std::numbers::pi / 2;
    const Case cases[] = {
        {1, false, -q, "0 290 12 30", "Count@9,15"},   // left: bottom to top
        {1, true, q, "7 290 12 30", "Count@3,15"},     // right: top to bottom
        {2, false, -q, "194 7 12 30", "Count@9,15"},   // a turned title on a horizontal axis
    };
    for (const Case& c : cases) {
        RecordingGraphics g(1000, 1000);
        GTAxis axis(c.kind);
        axis.text("Count");
        axis.verticalTitle(true);
        axis.tickLabelsVisible(false);
        if (c.otherSide) axis.right(true);
        // Vertical cases start at y = 100 with a length of 410, matching the 290 in the expected
        // rectangles; horizontal ones start at 0 with a length of 400.
        axis.render(g, 0, 100 * (c.kind == 1), c.kind == 1 ? 410 : 400);
        const auto pictures = g.of("picture");
        ASSERT_EQ(pictures.size(), 1u) << c.kind << c.otherSide;
        EXPECT_EQ(RecordingGraphics::join(pictures[0].v), c.picture) << c.kind << c.otherSide;
        EXPECT_EQ(shapeCalls(pictures[0].shapes, GTShape::Text), QStringList{c.shape});
        EXPECT_DOUBLE_EQ(pictures[0].shapes[0].rotation, c.rotation);
    }

    // Turned tick labels on a right-hand axis must all rotate by -π/2, like the left title in the
    // table.
    RecordingGraphics g(1000, 1000);
    GTAxis right(1);
    right.right(true);
    right.tickLabelsVertical(true);
    right.SetRange(0, 1);
    right.tickIncrement(1);
    right.render(g, 0, 0, 400);
    for (const RecordedOp& op : g.of("picture")) EXPECT_DOUBLE_EQ(op.shapes[0].rotation, -q);
}

// A hidden axis records no drawing and leaves the pen as it was. A visible one draws in textColor
// and afterwards restores the foreground colour; the test expects pen sizes of 2 after the call.
TEST(AxisRender, HiddenDrawsNothingAndTheGraphicsGetsItsPenBack) {
    RecordingGraphics g(1000, 1000);
    g.setForeColor(Qt::red);
    g.setPenWidth(2.5);
    g.setPenHeight(2.5);
    GTAxis axis(2);
    axis.visible(false);
    axis.render(g, 0, 0, 100);
    EXPECT_TRUE(g.ops.empty());
    EXPECT_EQ(g.penWidth(), 2.5);

    axis.visible(true);
    axis.textColor = Qt::blue;
    axis.render(g, 0, 0, 100);
    EXPECT_FALSE(g.ops.empty());
    EXPECT_EQ(g.ops.front().color, QColor(Qt::blue));
    EXPECT_EQ(g.foreColor(), QColor(Qt::red));
    EXPECT_EQ(g.penWidth(), 2);
    EXPECT_EQ(g.penHeight(), 2);
}

// ---- grid lines and baselines -------------------------------------------------

TEST(AxisGrid, LinesFallOnTheTickSteps) {
    struct Case {
        const char* name;
        int64_t kind;
        double min, max;
        int64_t manualCount;  // -1 none
        double increment;     // 0 none
        int64_t width, height;
        QStringList lines;
    };
    const Case cases[] = {
        {"set increment 25 across 200", 2, 0, 100, -1, 25, 200, 50,
         {"10 20 10 70", "60 20 60 70", "110 20 110 70", "160 20 160 70", "210 20 210 70"}},
        {"increment beyond the range", 2, 0, 100, -1, 150, 200, 50, {"10 20 10 70", "210 20 210 70"}},
        {"automatic over 50", 2, 0, 100, -1, 0, 50, 50, {"10 20 10 70", "30 20 30 70", "50 20 50 70", "60 20 60 70"}},
        {"manual count 5", 2, 0, 100, 5, 0, 100, 50,
         {"10 20 10 70", "35 20 35 70", "60 20 60 70", "85 20 85 70", "110 20 110 70"}},
        {"set increment 30 over 100", 2, 0, 100, -1, 30, 100, 50,
         {"10 20 10 70", "43.3333333333 20 43.3333333333 70", "76.6666666667 20 76.6666666667 70", "110 20 110 70",
          "110 20 110 70"}},
        {"rows from the bottom up", 1, 0, 100, -1, 25, 50, 200,
         {"10 220 60 220", "10 170 60 170", "10 120 60 120", "10 70 60 70", "10 20 60 20"}},
        {"a reversed range: the closing line", 2, 10, 0, -1, 0, 100, 50, {"110 20 110 70"}},
        {"a zero increment ends", 2, 0, 100, -1, -1, 100, 50, {"10 20 10 70", "110 20 110 70"}},
        {"no width, no lines", 2, 0, 100, -1, 25, 0, 50, {}},
    };
    for (const Case& c : cases) {
        RecordingGraphics g(1000, 1000);
        GTAxis axis(c.kind);
        axis.SetRange(c.min, c.max);
        if (c.manualCount >= 0) axis.tickCount(c.manualCount);
        if (c.increment > 0) axis.tickIncrement(c.increment);
        // A negative increment in the table stands for an explicitly set zero, because 0 already
        // means "not set".
        if (c.increment < 0) axis.tickIncrement(0);
        axis.GridPenSize(1);
        axis.renderGrid(g, 10, 20, c.width, c.height);
        EXPECT_EQ(g.calls("line"), c.lines) << c.name;
    }
}

// With value ticks set, the increment is ignored: 0, 40 and 100 map to 10, 90 and 210 across 200
// px, while 100.5 and -1 lie outside 0..100 and get no line.
TEST(AxisGrid, ValueTicksAndHiddenAxes) {
    RecordingGraphics g(1000, 1000);
    GTAxis x(2);
    x.SetRange(0, 100);
    x.tickIncrement(30);  // the lines still stand at their values
    x.ticksAreValues(true);
    x.TickValues(pointsAt({0, 40, 100, 100.5, -1}));
    x.renderGrid(g, 10, 20, 200, 50);
    EXPECT_EQ(g.calls("line"), QStringList({"10 20 10 70", "90 20 90 70", "210 20 210 70"}));

    // A hidden axis draws no grid, but its baseline still appears, at the middle of -10..10, in
    // its own colour and pen size.
    RecordingGraphics hidden(1000, 1000);
    GTAxis h(2);
    h.SetRange(-10, 10);
    h.visible(false);
    h.baseLineVisible(true);
    h.baseLineColor(Qt::green);
    h.baseLinePenSize(3);
    h.renderGrid(hidden, 10, 20, 200, 50);
    EXPECT_TRUE(hidden.ops.empty());
    h.renderBaseline(hidden, 10, 20, 200, 50);
    ASSERT_EQ(hidden.calls("line"), QStringList({"110 20 110 70"}));
    EXPECT_EQ(hidden.ops[0].color, QColor(Qt::green));
    EXPECT_EQ(hidden.ops[0].penWidth, 3);
}

// The baseline is drawn only when switched on and when its value lies inside a range that is not
// empty. Value 5 on -10..10 lies three quarters of the way up a 50 px height, 70 - 37.5 = 32.5.
// The pen and colour must come back afterwards either way.
TEST(AxisGrid, BaselineOnlyWithinARangeAndThePenComesBack) {
    struct Case {
        int64_t kind;
        double min, max, value;
        QStringList lines;
    };
    const Case cases[] = {
        {2, -10, 10, 0, {"110 20 110 70"}}, {1, -10, 10, 5, {"10 32.5 210 32.5"}}, {2, 0, 10, 11, {}},
        {2, 5, 5, 5, {}},  // an empty range has no position
    };
    for (const Case& c : cases) {
        RecordingGraphics g(1000, 1000);
        g.setPenWidth(2.5);
        g.setPenHeight(2.5);
        g.setForeColor(Qt::red);
        GTAxis axis(c.kind);
        axis.SetRange(c.min, c.max);
        axis.baseLine(c.value);
        axis.renderBaseline(g, 10, 20, 200, 50);
        EXPECT_TRUE(g.ops.empty());  // not switched on
        axis.baseLineVisible(true);
        axis.renderBaseline(g, 10, 20, 200, 50);
        EXPECT_EQ(g.calls("line"), c.lines) << c.kind << " " << c.value;
        EXPECT_EQ(g.foreColor(), QColor(Qt::red));
        EXPECT_EQ(g.penWidth(), 2);
        EXPECT_EQ(g.penHeight(), 2);
    }
}

}  // namespace
