#include "ui/settings/RegisterSettingsWindows.h"

#include <QCoreApplication>

#include "core/App.h"
#include "ui/settings/WindowAddFrequencies.h"
#include "ui/settings/WindowFrequenciesInPassband.h"
#include "ui/settings/WindowPreferences.h"

void registerSettingsWindows(App& app) {
    MenuWindows& w = app.registry.menus;
    w.showSettings = [] { WindowPreferences::showSingle(); };
    w.showPassband = [] { WindowFrequenciesInPassband::showSingle(); };
    w.showAddFrequencies = [] { WindowAddFrequencies::showSingle(); };
    // A settings window still open when the program quits keeps what was typed
    // in it: its close runs after the application's quit path, as a quitting
    // close (no main window is made, the preferences file is written again).
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &app, [] {
        if (WindowPreferences* s = WindowPreferences::existing()) s->close();
    });
}
