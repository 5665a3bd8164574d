#include <set>
#include <vector>

#include "UiFixture.h"

class WindowTableTest : public UiTest {};

// Each row of the window table names what the others are made from: a slot of
// its own (not one the per-key windows share), a reopen flag of its own, and a
// command of its own that shows that very window. Only the main window has no
// flag and no command.
TEST_F(WindowTableTest, EveryWindowHasItsOwnSlotReopenFlagAndCommand) {
    std::set<int> slotsTaken{placement::kMessages, placement::kPlanesOfModel};
    std::vector<bool Preferences::*> flags;
    std::set<MenuCommand> commands;
    std::vector<AppWindow> shown;
    for (int i = 0; i < int(AppWindow::Count); ++i) {
        const AppWindow w = AppWindow(i);
        app_.registry.registerWindow(w, WindowAccessor{[&shown, w] { shown.push_back(w); }, [] {}, [] { return false; }});
    }

    for (int i = 0; i < int(AppWindow::Count); ++i) {
        const AppWindow w = AppWindow(i);
        SCOPED_TRACE(appwindows::name(w));
        const int slot = appwindows::slot(w);
        EXPECT_TRUE(slot >= 0 && slot < Preferences::kListSize) << slot;
        EXPECT_TRUE(slotsTaken.insert(slot).second) << "slot " << slot << " taken twice";

        bool Preferences::*flag = appwindows::reopenFlag(w);
        const std::optional<MenuCommand> command = menucommands::opening(w);
        if (w == AppWindow::Main) {
            EXPECT_EQ(flag, nullptr);
            EXPECT_FALSE(command.has_value());
            continue;
        }
        ASSERT_NE(flag, nullptr);
        for (bool Preferences::*other : flags) EXPECT_NE(flag, other) << "reopen flag taken twice";
        flags.push_back(flag);

        ASSERT_TRUE(command.has_value());
        EXPECT_TRUE(commands.insert(*command).second) << menucommands::name(*command) << " taken twice";
        EXPECT_EQ(menucommands::owner(*command), MenuCommandOwner::App) << menucommands::name(*command);
        shown.clear();
        EXPECT_TRUE(bar().choose(*command)) << menucommands::name(*command);
        EXPECT_EQ(shown, std::vector<AppWindow>{w}) << menucommands::name(*command);
    }
}
