#pragma once
// Opens every window of the program as a user can: each one a menu command
// opens, Set Frequencies, and the windows opened from a row (the messages of
// one plane, the planes of one model), both on `key`.
#include <gtest/gtest.h>

#include <QString>

#include "core/App.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/shared/MainMenuBar.h"

inline void openEveryWindow(App& app, const QString& key) {
    const MenuCommand opening[] = {
        MenuCommand::FileMessagesWindow,          MenuCommand::FilePlanesWindow,
        MenuCommand::FileMessagesPerMinuteWindow, MenuCommand::FileFrequencyListWindow,
        MenuCommand::FileFrequenciesInPassbandWindow, MenuCommand::FileShowIQFilesAwaitingProcessing,
        MenuCommand::FileFlightsListWindow,       MenuCommand::FileKioskWindow,
        MenuCommand::FileAircraftModelsWindow,    MenuCommand::EditSettings,
        MenuCommand::EditHighlightingWords,
    };
    for (MenuCommand c : opening) EXPECT_TRUE(MainMenuBar::instance().choose(c)) << menucommands::name(c);
    app.registry.menus.showAddFrequencies();
    app.registry.menus.openMessagesForPlane(key);
    WindowPlanesFromModels::open(key);
}
