#pragma once
// Registers the messages-per-minute window with the application's window
// registry, so that the File menu and start-up can open it.
class App;

void registerGraphWindows(App& app);
