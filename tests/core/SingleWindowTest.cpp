#include <QWidget>
#include <gtest/gtest.h>

#include "ui/shared/SingleWindow.h"

namespace {

// A window that counts its openings and can make itself the open one as it is built.
class Probe : public QWidget {
public:
    explicit Probe(SingleWindow<Probe>* adoptBy = nullptr) {
        if (adoptBy) adoptBy->adopt(this);
    }
    void Event_Open() { ++opened; }
    int opened = 0;
};

TEST(SingleWindowTest, SecondGetGivesTheFirstWindowMadeAndOpenedOnce) {
    SingleWindow<Probe> one;
    EXPECT_EQ(one.existing(), nullptr);
    int made = 0;
    Probe* seenWhileOpening = nullptr;
    auto make = [&] { ++made; return new Probe; };
    auto open = [&](Probe& w) { seenWhileOpening = one.existing(); w.Event_Open(); };
    Probe& first = one.get(make, open);
    Probe& second = one.get(make, open);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first.opened, 1);
    EXPECT_EQ(seenWhileOpening, &first);  // already the open one while it is set up
    EXPECT_EQ(one.existing(), &first);
    delete &first;
}

TEST(SingleWindowTest, DeletedOrReleasedWindowMakesRoomForANewOne) {
    SingleWindow<Probe> one;
    auto make = [] { return new Probe; };
    Probe* first = &one.get(make, [](Probe&) {});
    delete first;  // no release: the pointer forgets it by itself
    EXPECT_EQ(one.existing(), nullptr);

    Probe* second = &one.get(make, [](Probe&) {});
    EXPECT_NE(second, nullptr);
    Probe stranger;
    one.release(&stranger);  // not the open one: nothing changes
    EXPECT_EQ(one.existing(), second);
    one.release(second);  // closed but still alive, as a window whose close was accepted
    EXPECT_EQ(one.existing(), nullptr);
    Probe* third = &one.get(make, [](Probe&) {});
    EXPECT_NE(third, second);
    delete second;  // the old one going later leaves the new one in place
    EXPECT_EQ(one.existing(), third);
    delete third;
}

TEST(SingleWindowTest, WindowAdoptedFromItsConstructorIsTheOpenOne) {
    SingleWindow<Probe> one;
    auto* built = new Probe(&one);  // made outside get()
    EXPECT_EQ(one.existing(), built);
    int made = 0;
    EXPECT_EQ(&one.get([&] { ++made; return new Probe(&one); }, [](Probe&) {}), built);
    EXPECT_EQ(made, 0);
    delete built;
    EXPECT_EQ(one.existing(), nullptr);
}

}  // namespace
