/*
 * Checks that a display backlog whose clock moves a set step at each reading hands on items oldest
 * first until a time share runs out, drops a discarded area's items and shows at least one item
 * per call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "messages/DisplayBacklog.h"

namespace {

using namespace std::chrono_literals;

TEST(DisplayBacklog, ShowsOldestFirstWithinItsShareAndAlwaysMovesOn) {
    std::chrono::steady_clock::time_point now{};
    auto perReading = 1ms;
    // Each clock reading moves now on by perReading, so at 1 ms a 3 ms share ends after three
    // items.
    DisplayBacklog backlog([&] { return now += perReading; });
    for (int i = 0; i < 12; ++i) {
        backlog.append(i % 2 ? DisplayBacklog::kCombined : 0, StyledRun{QString::number(i), {}, 0, {}, false});
        if (i % 4 == 3) backlog.scrollToEnd(DisplayBacklog::kCombined);
    }
    backlog.discard(0);  // the even ones: a cleared tab

    QStringList shown;
    auto show = [&](const DisplayBacklog::Item& item) {
        shown << (item.scroll ? QStringLiteral("scroll") : item.run.text);
        EXPECT_EQ(item.area, DisplayBacklog::kCombined);
    };
    EXPECT_EQ(backlog.showFor(3ms, show), 3u);
    EXPECT_EQ(shown, QStringList({"1", "3", "scroll"}));
    perReading = 50ms;  // one item takes longer than the share: still one a call
    EXPECT_EQ(backlog.showFor(3ms, show), 1u);
    perReading = 1ms;
    // Five remain (7, scroll, 9, 11, scroll), so a large share empties the backlog.
    EXPECT_EQ(backlog.showFor(100ms, show), 5u);
    EXPECT_EQ(shown, QStringList({"1", "3", "scroll", "5", "7", "scroll", "9", "11", "scroll"}));
    EXPECT_TRUE(backlog.empty());
    EXPECT_EQ(backlog.showFor(3ms, show), 0u);
}

}  // namespace
