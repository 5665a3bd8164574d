#pragma once
// Puts the main window and the menus in place at start-up: binds the
// application-wide menu commands and registers the main window's accessor.
class App;

void registerMainWindows(App& app);
