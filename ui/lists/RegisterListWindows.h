#pragma once
// Registers the planes, flights, frequencies and aircraft-models lists with the
// application's window registry, so that their File-menu items, the reopening
// at start-up and the record at quit reach them. Called once at start-up, after
// the main window's registration.
class App;

void registerListWindows(App& app);
