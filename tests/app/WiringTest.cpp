// The whole program put together as the executable does it: every registry entry
// is set and every menu command has the handler its owner binds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "app/ProgramParts.h"
#include "tests/ui/UiFixture.h"
#include "ui/lists/PlanesWindow.h"
#include "ui/views/MessagesWindow.h"

namespace {

class ProgramWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        prefsfile::setDefaults(app_.prefs);
        app_.services.setPrompt(std::make_unique<ScriptedPrompt>());
        placement::setScreenProvider([] { return std::vector<QRect>{QRect(0, 0, 1600, 1000)}; });
        parts_ = std::make_unique<ProgramParts>(app_);
    }
    void TearDown() override {
        std::vector<MessagesWindow*> messages;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<MessagesWindow*>(w)) messages.push_back(m);
        for (MessagesWindow* m : messages) delete m;
        delete PlanesWindow::existing();
        delete Window1::existing();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainMenuBar::destroyInstance();
        parts_.reset();
        placement::setScreenProvider({});
    }

    App app_;
    std::unique_ptr<ProgramParts> parts_;
};

TEST_F(ProgramWiringTest, EveryRegistryEntryIsSetOnceThePartsAreRegistered) {
    EXPECT_EQ(app_.registry.unset(), QStringList());
    // Without the main window its commands are reported, and only those.
    for (const QString& fault : parts_->faults()) EXPECT_TRUE(fault.endsWith("(main window)")) << fault.toStdString();

    // A part that did not register is named.
    app_.registry.menus.showKiosk = nullptr;
    EXPECT_TRUE(parts_->faults().contains("nothing registered for menus.showKiosk"));
}

TEST_F(ProgramWiringTest, EveryMenuCommandHasItsHandler) {
    app_.registry.show(AppWindow::Main);
    ASSERT_TRUE(app_.registry.isOpen(AppWindow::Main));
    EXPECT_EQ(parts_->faults(), QStringList());

    // The commands left to the list and messages windows: each of them binds them.
    app_.registry.show(AppWindow::Planes);
    app_.registry.menus.openMessagesForPlane(QStringLiteral(".N1"));
    std::vector<QWidget*> windows{PlanesWindow::existing()};
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MessagesWindow*>(w)) windows.push_back(w);
    ASSERT_EQ(windows.size(), 2u);
    ASSERT_NE(windows[0], nullptr);
    for (QWidget* w : windows) {
        for (size_t i = 0; i < size_t(MenuCommand::Count); ++i) {
            if (menucommands::owner(MenuCommand(i)) != MenuCommandOwner::ListWindows) continue;
            EXPECT_TRUE(MainMenuBar::instance().windowHandles(w, MenuCommand(i)))
                << w->metaObject()->className() << " " << menucommands::name(MenuCommand(i));
        }
    }
}

}  // namespace
