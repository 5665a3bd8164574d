#pragma once
// Hooks the settings window and the two frequency tools into the menus.
class App;

void registerSettingsWindows(App& app);
