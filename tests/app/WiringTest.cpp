// The whole program put together as the executable does it: every registry entry
// is set and every menu command has the handler its owner binds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/ProgramParts.h"
#include "tests/app/EveryWindow.h"
#include "tests/ui/UiFixture.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/PlanesWindow.h"
#include "ui/settings/WindowPreferences.h"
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

// A recording or a folder named like markup is shown as it is named: the main
// window's file-watch line and the settings' rolling-log folder show the whole
// name, and every label of every window takes its text as plain text.
TEST_F(ProgramWiringTest, NamesThatLookLikeMarkupAreShownAsTheyAre) {
    const QString recording = "<h1><font color=red>BIG <img width=20000 height=20000 src=x>.wav";
    QTemporaryDir dir;
    const QString watched = dir.filePath("<b>watched</b>");
    const QString roll = dir.filePath("<u>ROLL");
    ASSERT_TRUE(QDir().mkpath(watched) && QDir().mkpath(roll));
    app_.prefs.prefsIqMonitorDirectory = watched;
    app_.prefs.prefsRollingLogDirectory = roll;

    app_.registry.show(AppWindow::Main);
    Window1& main = *Window1::existing();
    app_.StartMonitoring();
    ASSERT_TRUE(main.services().driver.monitor.checkingForNewFiles);
    main.services().driver.monitor.CheckForNewFIleTimer_Action();
    EXPECT_EQ(main.CheckingForNewFilesLabel->text(), "Checking for new I/Q files in " + watched);
    QFile file(QDir(watched).filePath(recording));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    main.services().driver.monitor.CheckForNewFIleTimer_Action();
    EXPECT_EQ(main.CheckingForNewFilesLabel->text(), "Found new file: " + recording);

    // Every window the menus open, and those opened from a row.
    openEveryWindow(app_, recording);

    QList<QPointer<QWidget>> opened;
    bool settingsSeen = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (top != &main) opened << top;
        if (auto* settings = qobject_cast<WindowPreferences*>(top)) {
            settingsSeen = true;
            EXPECT_EQ(settings->LabelRollingLogsDirectory->text(), roll);
        }
        for (const QLabel* label : top->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << top->metaObject()->className() << " label \"" << label->text().toStdString() << "\"";
    }
    EXPECT_TRUE(settingsSeen);
    EXPECT_GE(opened.size(), 14);
    for (const QPointer<QWidget>& w : opened) delete w.data();
}

}  // namespace
