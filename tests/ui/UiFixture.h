#pragma once
// A fresh application object, scripted dialogs, one fixed screen and the menus
// installed, for each GUI test; the main window and the menu bar go afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <deque>

#include "core/App.h"
#include "core/PrefsFile.h"
#include "core/Prompt.h"
#include "ui/main/AppMenuHandlers.h"
#include "ui/shared/MainMenuBar.h"
#include "ui/messages/RunTextArea.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/Window1.h"
#include "ui/placement/WindowPlacement.h"

class ScriptedPrompt final : public IPrompt {
public:
    std::deque<std::optional<QColor>> colours;  // none: cancelled
    QString folder;
    int askAnswer = 0;
    QStringList asked, informed, messages, colourTitles;  // a notice is answered, and listed, as a question
    QString folderStart = QStringLiteral("<none>");

    void message(const QString& text) override { messages << text; }
    int ask(const QString& text, const QStringList&, int) override {
        asked << text;
        return askAnswer;
    }
    int inform(const QString& text, const QStringList& buttons, int cancelIndex) override {
        informed << text;
        return ask(text, buttons, cancelIndex);
    }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString savePath;  // the file chosen in a save dialog; empty: cancelled
    QString saveFile(const QString&, const QString&, const QString&) override { return savePath; }
    QString selectFolder(const QString&, const QString& start) override {
        folderStart = start;
        return folder;
    }
    bool pickColour(const QString& title, QColor& colour) override {
        colourTitles << title;
        if (colours.empty() || !colours.front()) {
            if (!colours.empty()) colours.pop_front();
            return false;
        }
        colour = *colours.front();
        colours.pop_front();
        return true;
    }
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        prefsfile::setDefaults(app_.prefs);
        prompt_ = new ScriptedPrompt;
        app_.services.setPrompt(std::unique_ptr<IPrompt>(prompt_));
        placement::setScreenProvider([] { return std::vector<QRect>{QRect(0, 0, 1600, 1000)}; });
        appmenu::install();
    }
    void TearDown() override {
        delete Window1::existing();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainMenuBar::destroyInstance();
        placement::setScreenProvider({});
    }
    Window1& openMain(int tabs) {
        app_.prefs.prefsNumDecoders = tabs;
        Window1& w = Window1::instance();
        MainMenuBar::instance().setFrontWindowProvider([] { return static_cast<QWidget*>(Window1::existing()); });
        QApplication::processEvents();
        return w;
    }
    // Shows everything queued for the main window's text areas, however long
    // each share takes (one share shows at least one message).
    static void showQueuedText(Window1& main) {
        while (!main.displayBacklog().empty()) main.showWaitingText();
    }
    MainMenuBar& bar() { return MainMenuBar::instance(); }
    QString lastDebugLine(Window1& w) {
        QStringList lines = w.debugTextArea->toPlainText().split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.back();
    }

    App app_;
    ScriptedPrompt* prompt_ = nullptr;
};
