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
#include <QTest>

#include "app/ProgramParts.h"
#include "tests/app/EveryWindow.h"
#include "tests/ui/UiFixture.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/PlanesWindow.h"
#include "ui/settings/WindowAddFrequencies.h"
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
    // The look runs on the monitor's thread; its label comes back through the event loop.
    const auto look = [&] {
        main.services().driver.monitor.CheckForNewFIleTimer_Action();
        EXPECT_TRUE(QTest::qWaitFor([&] { return main.services().driver.monitor.idle(); }, 30000));
    };
    look();
    EXPECT_EQ(main.CheckingForNewFilesLabel->text(), "Checking for new I/Q files in " + watched);
    QFile file(QDir(watched).filePath(recording));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    look();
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

// Whichever window is in front, Ctrl+W closes it (the main window excepted,
// which closes by its title bar), Escape closes the settings windows, and the
// kiosk keeps Escape for its full screen. The main window's commands that act
// on the program are on in every window.
TEST_F(ProgramWiringTest, EveryWindowInFrontClosesByKeyboard) {
    app_.registry.show(AppWindow::Main);
    Window1& main = *Window1::existing();
    openEveryWindow(app_, QStringLiteral(".N1"));
    QApplication::processEvents();
    QList<QPointer<QWidget>> opened;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isWindow() && top != &main) opened << top;
    EXPECT_GE(opened.size(), 14);

    // once the main window has been brought to the front as it opened
    ASSERT_TRUE(QTest::qWaitFor([&main] {
        return !main.findChild<QObject*>(QStringLiteral("frontwindow::FrontWhenShown"), Qt::FindDirectChildrenOnly);
    }));
    const auto front = [](QWidget* w) {
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    };
    const auto closed = [](const QPointer<QWidget>& w) {
        QApplication::processEvents();
        return w.isNull() || !w->isVisible();
    };
    const auto press = [](QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, key, modifiers);
    };
    const QStringList escapes{"WindowPreferences", "WindowAddFrequencies", "WindowFrequenciesInPassband",
                              "WindowHighlightingText"};
    int escaped = 0;
    for (const QPointer<QWidget>& w : opened) {
        if (w.isNull()) continue;
        const QString name = QString::fromLatin1(w->metaObject()->className());
        SCOPED_TRACE(name.toStdString() + " \"" + w->windowTitle().toStdString() + "\"");
        ASSERT_TRUE(front(w));
        MainMenuBar::instance().updateEnabling();
        for (MenuCommand c : {MenuCommand::FileOpenIQFile, MenuCommand::FileStartLogging, MenuCommand::FileClose})
            EXPECT_TRUE(MainMenuBar::instance().item(c)->isEnabled()) << menucommands::name(c);
        if (escapes.contains(name)) {
            press(w, Qt::Key_Escape);
            EXPECT_TRUE(closed(w));
            ++escaped;
            continue;
        }
        if (name == QLatin1String("WindowKiosk")) {
            press(w, Qt::Key_Escape);
            EXPECT_TRUE(w->isVisible());  // full screen, not closed
            EXPECT_TRUE(w->isFullScreen());
            press(w, Qt::Key_Escape);
        }
        press(w, Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(closed(w));
    }
    EXPECT_EQ(escaped, escapes.size());
    // The settings windows close with Ctrl+W too, with or without the menu bar.
    ASSERT_TRUE(MainMenuBar::instance().choose(MenuCommand::EditSettings));
    app_.registry.menus.showAddFrequencies();
    for (const QPointer<QWidget>& w : {QPointer<QWidget>(WindowPreferences::existing()),
                                      QPointer<QWidget>(WindowAddFrequencies::existing())}) {
        ASSERT_TRUE(w && front(w));
        press(w, Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(closed(w));
    }
    // The main window stays open under Ctrl+W.
    ASSERT_TRUE(front(&main));
    press(&main, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(main.isVisible());
}

}  // namespace
