#pragma once
// The whole program put together as the executable does it, on a screen of
// 1600 x 1000, with a scripted prompt; every window it opened goes at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QStandardPaths>

#include "app/ProgramParts.h"
#include "tests/ui/UiFixture.h"

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        prefsfile::setDefaults(app_.prefs);
        app_.services.setPrompt(std::make_unique<ScriptedPrompt>());
        placement::setScreenProvider([] { return std::vector<QRect>{QRect(0, 0, 1600, 1000)}; });
        parts_ = std::make_unique<ProgramParts>(app_);
    }
    void TearDown() override {
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::Window) windows << w;
        for (const QPointer<QWidget>& w : windows) delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainMenuBar::destroyInstance();
        parts_.reset();
        placement::setScreenProvider({});
    }

    App app_;
    std::unique_ptr<ProgramParts> parts_;
};
