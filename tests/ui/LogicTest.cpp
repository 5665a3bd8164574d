#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "ui/shared/Anchors.h"
#include "ui/shared/MainWindowLogic.h"

using namespace mainwindow;

TEST(TabFrequencySort, MixedFieldsEndUpAscendingWithEmptiesLast) {
    EXPECT_EQ(sortedTabFrequencies({"131.725", "", "129.125", "abc", "0.5", "130.025"}),
              (std::vector<QString>{"129.125", "130.025", "131.725", "", "", ""}));
}

TEST(TabFrequencySort, OutOfRangeAndReformatting) {
    EXPECT_EQ(sortedTabFrequencies({"12000", "1"}), (std::vector<QString>{"1.000", ""}));
    EXPECT_EQ(sortedTabFrequencies({"131.55", "131.725"}), (std::vector<QString>{"131.550", "131.725"}));
}

TEST(ChannelMenu, TwentyTwoChannelsAndTheirFrequencyText) {
    const QStringList& c = acarsChannelCaptions();
    ASSERT_EQ(c.size(), 22);
    EXPECT_EQ(c.front(), "128.975 SITA");
    EXPECT_EQ(c[16], "131.550 Primary Channel worldwide");
    EXPECT_EQ(c.back(), "131.850 USA");
    EXPECT_EQ(channelFrequencyText("131.000 SITA"), "131.000");
    EXPECT_EQ(channelFrequencyText("128.975 SITA"), "128.975");
}

TEST(PageStepping, WrapsAtBothEnds) {
    // One tab: pages "1", Combined, Debug.
    EXPECT_EQ(nextPage(0, 3), 1);
    EXPECT_EQ(nextPage(1, 3), 2);
    EXPECT_EQ(nextPage(2, 3), 0);
    EXPECT_EQ(previousPage(0, 3), 2);
    // Five tabs: "5" is page 4, Combined page 5.
    EXPECT_EQ(nextPage(4, 7), 5);
    EXPECT_EQ(previousPage(5, 7), 4);
}

TEST(OpeningPage, OutOfRangeSelectsTheFirst) {
    EXPECT_EQ(openingPage(3, 6), 3);
    EXPECT_EQ(openingPage(5, 6), 5);
    EXPECT_EQ(openingPage(6, 6), 0);
    EXPECT_EQ(openingPage(-1, 6), 0);
    EXPECT_EQ(openingPage(int64_t(1) << 40, 6), 0);
}

TEST(AppearanceLine, ExactText) {
    EXPECT_EQ(appearanceLine("", 14, QColor(0, 0, 0), QColor(255, 255, 255)),
              "Font:  14  (0 0 0)   Background: (255 255 255) ");
    EXPECT_EQ(appearanceLine("Monaco", 9, QColor(1, 2, 3), QColor(40, 50, 60)),
              "Font: Monaco 9  (1 2 3)   Background: (40 50 60) ");
}

TEST(Anchors, LocksFollowTheEdges) {
    const QSize design(890, 518), small(890, 350), wide(1290, 518);
    using namespace anchors;
    EXPECT_EQ(anchoredRect({0, 0, 890, 452}, design, small, All), QRect(0, 0, 890, 284));
    EXPECT_EQ(anchoredRect({20, 464, 860, 20}, design, small, Left | Bottom), QRect(20, 296, 860, 20));
    EXPECT_EQ(anchoredRect({442, 491, 428, 20}, design, wide, Left | Right | Bottom), QRect(442, 491, 828, 20));
    EXPECT_EQ(anchoredRect({790, 38, 80, 20}, design, wide, Left | Top), QRect(790, 38, 80, 20));
}

// Narrower than its design, the main window's decoder page closes the wide gap
// between "MHz" and the statistics, so that Reset ends where the text area
// does; the row below the panel, which fits, stays; a lone label narrows down to
// its text; past what the gaps give, the row runs out, and the narrowest width
// says where that begins.
TEST(Anchors, ANarrowContainerClosesTheGapsOfItsRows) {
    using namespace anchors;
    const QSize design(890, 452);
    const std::vector<Placed> page{
        {{28, 38, 75, 20}, Left | Top, 75},    {{105, 37, 80, 22}, Left | Top, 80},
        {{197, 37, 35, 20}, Left | Top, 35},   {{525, 38, 240, 20}, Left | Top, 240},
        {{790, 38, 80, 20}, Left | Top, 80},   {{20, 70, 850, 362}, All, 60},
        {{20, 400, 180, 20}, Left | Bottom, 180}, {{20, 430, 860, 20}, Left | Bottom, 10},
    };
    const int edge = 20, gap = 6;
    EXPECT_EQ(anchoredRects(page, design, design, edge, gap)[4], QRect(790, 38, 80, 20));
    const std::vector<QRect> narrow = anchoredRects(page, design, QSize(690, 452), edge, gap);
    EXPECT_EQ(narrow[0], QRect(28, 38, 75, 20));
    EXPECT_EQ(narrow[2], QRect(197, 37, 35, 20));
    EXPECT_EQ(narrow[3], QRect(325, 38, 240, 20));
    EXPECT_EQ(narrow[4], QRect(590, 38, 80, 20));
    EXPECT_EQ(narrow[5], QRect(20, 70, 650, 362));
    EXPECT_EQ(narrow[4].right() + 1, narrow[5].right() + 1);  // Reset ends where the text area does
    EXPECT_EQ(narrow[6], QRect(20, 400, 180, 20));
    EXPECT_EQ(narrow[7], QRect(20, 430, 860 - 200, 20));
    // The gaps give 8 (to the edge margin) + 6 + 287 + 19; the next one closes
    // after the widest.
    const std::vector<QRect> narrower = anchoredRects(page, design, QSize(580, 452), edge, gap);
    EXPECT_EQ(narrower[3].left() - (narrower[2].right() + 1), gap);
    EXPECT_EQ(narrower[4].right() + 1, 560);
    EXPECT_GE(narrower[0].left(), edge);
    EXPECT_EQ(narrowestContainer(page, design, edge, gap), 870 - (8 + 6 + 287 + 19) + 20);
    // A row with room on its left only moves left as a whole, down to the margin.
    const std::vector<Placed> combined{{{376, 38, 240, 20}, Left | Top, 240}, {{649, 38, 80, 20}, Left | Top, 80}};
    const std::vector<QRect> moved = anchoredRects(combined, design, QSize(600, 452), edge, gap);
    EXPECT_EQ(moved[0], QRect(376 - 149, 38, 240, 20));
    EXPECT_EQ(moved[1].right() + 1, 600 - edge);
    const std::vector<QRect> tooNarrow = anchoredRects(page, design, QSize(500, 452), edge, gap);
    EXPECT_GT(tooNarrow[4].right() + 1, 500 - edge);
    for (size_t i = 0; i + 1 < 5; ++i) EXPECT_LT(tooNarrow[i].right(), tooNarrow[i + 1].left()) << i;
}

// A status line that stretches with the window and is left narrower than its
// text takes the empty room before it, down to the gap a row keeps; one whose
// text fits stays where the design puts it, and so do its neighbours.
TEST(Anchors, AStretchingLabelCutShortTakesTheRoomBeforeIt) {
    using namespace anchors;
    const QSize design(890, 518);
    const int edge = 20, gap = 6;
    for (int text : {428, 250, 40}) {
        SCOPED_TRACE(text);
        const std::vector<Placed> row{{{20, 491, 175, 20}, Left | Bottom, 175},
                                      {{207, 491, 167, 20}, Left | Bottom, 167},
                                      {{442, 491, 428, 20}, Left | Right | Bottom, text}};
        const std::vector<QRect> narrow = anchoredRects(row, design, QSize(683, 518), edge, gap);
        EXPECT_EQ(narrow[0], QRect(20, 491, 175, 20));
        EXPECT_EQ(narrow[1], QRect(207, 491, 167, 20));
        EXPECT_EQ(narrow[2].right() + 1, 683 - 20);
        EXPECT_EQ(narrow[2].left(), text == 428 ? 374 + gap : text == 250 ? 663 - 250 : 442);
        EXPECT_EQ(anchoredRects(row, design, design, edge, gap)[2], QRect(442, 491, 428, 20));
    }
}

// The design's coordinates at the platform's font (the design font) stay as they
// are; a larger font scales them by how much larger it is, and controls side by
// side in the design stay side by side whatever the rounding.
TEST(Anchors, DesignCoordinatesGrowWithTheFont) {
    using namespace anchors;
    const QFont platform = QApplication::font();
    EXPECT_EQ(designScale(platform), 1.0);
    QFont small = platform, large = platform;
    small.setPointSizeF(platform.pointSizeF() * 0.8);
    large.setPointSizeF(platform.pointSizeF() * 1.5);
    EXPECT_EQ(designScale(small), 1.0);
    EXPECT_NEAR(designScale(large), 1.5, 0.03);
    EXPECT_EQ(scaled(QRect(20, 20, 140, 20), 1.0), QRect(20, 20, 140, 20));
    EXPECT_EQ(scaled(QSize(600, 514), 1.5), QSize(900, 771));
    for (double scale : {1.1, 1.248, 1.333, 1.5, 2.25}) {
        const QRect label = scaled(QRect(20, 20, 152, 20), scale), field = scaled(QRect(172, 19, 80, 22), scale);
        EXPECT_EQ(label.right() + 1, field.left()) << scale;  // touching, never overlapping
        EXPECT_NEAR(field.width(), 80 * scale, 1.0) << scale;
    }
}
