#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cmath>

#include "core/App.h"
#include "ui/placement/ScreenFit.h"
#include "ui/placement/WindowPlacement.h"

using placement::Placement;
using placement::RestoreDecision;
using placement::decideRestore;

namespace {

const std::vector<QRect> kOneScreen{QRect(0, 0, 1440, 900)};

struct Case {
    const char* what;
    Placement saved;
    int64_t leftMargin;
    bool left, top, width, height;
};

// One screen at (0, 0) sized 1440 x 900.
const Case kCases[] = {
    {"x 1340 applied", {1340, 100, 500, 400}, 100, true, true, true, true},
    {"x 1341 rejects", {1341, 100, 500, 400}, 100, false, false, false, false},
    {"x -100 applied", {-100, 100, 500, 400}, 100, true, true, true, true},
    {"x -101 rejects", {-101, 100, 500, 400}, 100, false, false, false, false},
    {"y 800 applied", {10, 800, 500, 400}, 100, true, true, true, true},
    {"y 801 rejects", {10, 801, 500, 400}, 100, false, false, false, false},
    {"y 39 leaves top", {10, 39, 500, 400}, 100, true, false, true, true},
    {"y 40 applies top", {10, 40, 500, 400}, 100, true, true, true, true},
    {"y -100 leaves top", {10, -100, 500, 400}, 100, true, false, true, true},
    {"y -101 rejects", {10, -101, 500, 400}, 100, false, false, false, false},
    {"main window x 0 applied", {0, 100, 500, 400}, 0, true, true, true, true},
    {"main window x -1 rejects", {-1, 100, 500, 400}, 0, false, false, false, false},
    {"width and height 100 not applied", {10, 100, 100, 100}, 100, true, true, false, false},
    {"width and height 101 applied", {10, 100, 101, 101}, 100, true, true, true, true},
};

}  // namespace

TEST(PlacementRule, OneScreenTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const RestoreDecision d = decideRestore(c.saved, kOneScreen, c.leftMargin);
        EXPECT_FALSE(d.storeCurrent);
        EXPECT_EQ(d.setLeft, c.left);
        EXPECT_EQ(d.setTop, c.top);
        EXPECT_EQ(d.setWidth, c.width);
        EXPECT_EQ(d.setHeight, c.height);
        if (c.left) { EXPECT_EQ(d.values, c.saved); }
    }
}

TEST(PlacementRule, EmptySlotWhenEitherSizeIsZero) {
    EXPECT_TRUE(decideRestore({10, 10, 0, 0}, kOneScreen, 100).storeCurrent);
    EXPECT_TRUE(decideRestore({10, 10, 0, 300}, kOneScreen, 100).storeCurrent);
    EXPECT_TRUE(decideRestore({10, 10, 300, 0}, kOneScreen, 100).storeCurrent);
}

TEST(PlacementRule, ScreenToTheLeftWidensTheBox) {
    const std::vector<QRect> two{QRect(0, 0, 1440, 900), QRect(-1920, 0, 1920, 1080)};
    const RestoreDecision d = decideRestore({-1900, 500, 800, 600}, two, 100);
    EXPECT_TRUE(d.setLeft && d.setTop && d.setWidth && d.setHeight);
    // Without the second screen the same slot is rejected.
    EXPECT_FALSE(decideRestore({-1900, 500, 800, 600}, kOneScreen, 100).setLeft);
}

TEST(PlacementRule, ScreenAboveGivesBackAllButTop) {
    const std::vector<QRect> two{QRect(0, 0, 1440, 900), QRect(0, -1080, 1920, 1080)};
    const RestoreDecision d = decideRestore({200, -900, 800, 600}, two, 100);
    EXPECT_TRUE(d.setLeft);
    EXPECT_FALSE(d.setTop);
    EXPECT_TRUE(d.setWidth && d.setHeight);
}

// A window belongs on the screen that holds its centre, else on the nearest one,
// and comes whole into that screen's free area, moved as little as possible.
TEST(ScreenFit, AWindowComesWholeOntoTheScreenItIsNearest) {
    using placement::areaFor;
    using placement::keptInside;
    const QRect left(0, 0, 1024, 740), right(1024, 0, 1600, 1200);  // 28 taken by a panel on the left one
    const std::vector<QRect> areas{left, right};
    EXPECT_EQ(areaFor(QRect(900, 100, 400, 300), areas), right);  // centre at 1100
    EXPECT_EQ(areaFor(QRect(700, 100, 400, 300), areas), left);
    EXPECT_EQ(areaFor(QRect(100, 800, 400, 300), areas), left);  // below the left one, nearer to it
    EXPECT_EQ(areaFor(QRect(3000, 2000, 400, 300), areas), right);
    EXPECT_EQ(areaFor(QRect(0, 0, 10, 10), {}), QRect());

    const struct {
        QRect frame;
        QPoint to;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100}},   // inside: stays
        {{924, 668, 400, 300}, {624, 440}},   // beyond the right and bottom edges
        {{-100, -50, 400, 300}, {0, 0}},      // beyond the left and top edges
        {{300, 100, 1100, 800}, {0, 0}},      // larger than the area: its top left corner
    };
    for (const auto& c : cases) EXPECT_EQ(keptInside(c.frame, left), c.to) << c.frame.x() << "," << c.frame.y();
    EXPECT_EQ(placement::roomInside(left, QMargins(1, 20, 1, 5)), QSize(1022, 715));
}

// A window as large as the screen allows, on a screen scaled by a ratio that is
// not whole: worked out in units, then put on the screen's device pixels as Qt
// does (each position and size scaled and rounded), its frame (the window
// manager's, in device pixels) stays within the screen; with a whole ratio the
// area is used to its last unit.
TEST(ScreenFit, FramesStayOnScreensOfFractionalScale) {
    const QMargins native(1, 20, 1, 5);  // the window manager's frame, in device pixels
    for (const QSize screen : {QSize(1024, 768), QSize(1280, 800), QSize(1366, 768)}) {
        for (double ratio : {1.0, 1.25, 1.5, 2.0}) {
            const auto units = [ratio](int pixels) { return int(std::lround(pixels / ratio)); };
            const auto pixels = [ratio](int count) { return int(std::lround(count * ratio)); };
            const QRect area(0, 0, units(screen.width()), units(screen.height()));
            const QMargins frame(units(native.left()), units(native.top()), units(native.right()), units(native.bottom()));
            const QRect usable = placement::usableArea(area, ratio);
            const QSize room = placement::roomInside(usable, frame);
            const QPoint at = placement::keptInside(QRect(QPoint(400, 300), room.grownBy(frame)), usable);
            // the window's own area on the device, and its frame around it
            const int left = pixels(at.x() + frame.left()), top = pixels(at.y() + frame.top());
            const int right = left + pixels(room.width()) + native.right();
            const int bottom = top + pixels(room.height()) + native.bottom();
            const std::string what = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + " at " +
                                     std::to_string(ratio);
            EXPECT_GE(left - native.left(), 0) << what;
            EXPECT_GE(top - native.top(), 0) << what;
            EXPECT_LE(right, screen.width()) << what;
            EXPECT_LE(bottom, screen.height()) << what;
            if (ratio == std::floor(ratio)) {
                EXPECT_EQ(usable, area) << what;
            }
        }
    }
}

class PlacementWindowTest : public ::testing::Test {
protected:
    void SetUp() override { placement::setScreenProvider([] { return kOneScreen; }); }
    void TearDown() override { placement::setScreenProvider({}); }
    App app_;
};

TEST_F(PlacementWindowTest, FirstRunStoresDesignPlacementAndMovesNothing) {
    QWidget w;
    w.setGeometry(50, 60, 300, 200);
    placement::WindowPlacement p(&w, appwindows::slot(AppWindow::Planes));
    p.SetOurPositionFromSaved();
    EXPECT_EQ(placement::readSlot(appwindows::slot(AppWindow::Planes)), (Placement{w.x(), w.y(), 300, 200}));
    EXPECT_EQ(w.size(), QSize(300, 200));
}

TEST_F(PlacementWindowTest, RestoreAppliesAndRejectionKeepsSlot) {
    QWidget w;
    w.resize(300, 200);
    placement::writeSlot(appwindows::slot(AppWindow::Flights), {120, 130, 640, 480});
    placement::WindowPlacement p(&w, appwindows::slot(AppWindow::Flights), false);
    p.SetOurPositionFromSaved();
    EXPECT_EQ(w.pos(), QPoint(120, 130));
    EXPECT_EQ(w.size(), QSize(640, 480));

    QWidget other;
    other.resize(300, 200);
    const QPoint before = other.pos();
    placement::writeSlot(appwindows::slot(AppWindow::FrequencyList), {5000, 130, 640, 480});
    placement::WindowPlacement q(&other, appwindows::slot(AppWindow::FrequencyList), false);
    q.SetOurPositionFromSaved();
    EXPECT_EQ(other.pos(), before);
    EXPECT_EQ(other.size(), QSize(300, 200));
    EXPECT_EQ(placement::readSlot(appwindows::slot(AppWindow::FrequencyList)), (Placement{5000, 130, 640, 480}));
}

// A size no screen could show (a damaged slot) is neither applied nor kept: the
// window keeps its own size, and no size larger than the screens is stored.
TEST(PlacementRule, SizeLargerThanTheScreensIsNotApplied) {
    struct SizeCase {
        Placement saved;
        bool applied;
    };
    const SizeCase cases[] = {
        {{10, 100, 1440, 900}, true},  {{10, 100, 1441, 900}, false},  {{10, 100, 1440, 901}, false},
        {{10, 100, 100000, 100000}, false}, {{10, 100, 2147483647, 500}, false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.saved.width) + " x " + std::to_string(c.saved.height));
        const RestoreDecision d = decideRestore(c.saved, kOneScreen, 100);
        EXPECT_TRUE(d.setLeft && d.setTop);
        EXPECT_EQ(d.setWidth && d.setHeight, c.applied);
        EXPECT_EQ(d.storeCurrentSize, !c.applied);
    }
    // Two screens side by side hold a window as wide as both.
    const std::vector<QRect> two{QRect(0, 0, 1440, 900), QRect(1440, 0, 1920, 1080)};
    EXPECT_TRUE(decideRestore({10, 100, 3360, 1080}, two, 100).setWidth);
}

TEST_F(PlacementWindowTest, DamagedSizeIsReplacedByTheWindowsOwnAndNeverStoredLarger) {
    QWidget w;
    w.resize(300, 200);
    placement::writeSlot(appwindows::slot(AppWindow::Planes), {120, 130, 100000, 100000});
    placement::WindowPlacement p(&w, appwindows::slot(AppWindow::Planes));
    p.SetOurPositionFromSaved();
    EXPECT_EQ(w.pos(), QPoint(120, 130));
    EXPECT_EQ(w.size(), QSize(300, 200));
    EXPECT_EQ(placement::readSlot(appwindows::slot(AppWindow::Planes)), (Placement{120, 130, 300, 200}));
    // A window made larger than the screens is remembered at their size.
    w.show();
    w.resize(5000, 4000);
    QApplication::processEvents();
    const Placement s = placement::readSlot(appwindows::slot(AppWindow::Planes));
    EXPECT_EQ(s.width, 1440);
    EXPECT_EQ(s.height, 900);
}

TEST_F(PlacementWindowTest, SharedSlotSecondWindowTakesTheFirstsPlacement) {
    QWidget a, b;
    a.setGeometry(70, 80, 350, 250);
    b.setGeometry(10, 10, 200, 150);
    placement::WindowPlacement pa(&a, placement::kMessages);
    placement::WindowPlacement pb(&b, placement::kMessages);
    pa.SetOurPositionFromSaved();
    pb.SetOurPositionFromSaved();
    EXPECT_EQ(b.size(), a.size());
    EXPECT_EQ(b.pos(), a.pos());
}

TEST_F(PlacementWindowTest, MoveAndResizeEventsStoreIntoTheSlot) {
    QWidget w;
    placement::WindowPlacement p(&w, appwindows::slot(AppWindow::IqFilesToProcess));
    w.setGeometry(100, 110, 400, 300);
    w.show();
    QApplication::processEvents();
    w.move(150, 160);
    w.resize(420, 330);
    QApplication::processEvents();
    const Placement s = placement::readSlot(appwindows::slot(AppWindow::IqFilesToProcess));
    EXPECT_EQ(s.left, w.x());
    EXPECT_EQ(s.top, w.y());
    EXPECT_EQ(s.width, 420);
    EXPECT_EQ(s.height, 330);
}

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
