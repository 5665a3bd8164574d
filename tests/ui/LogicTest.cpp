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
