#pragma once
// Puts the message views in place at start-up: the message-types window in the
// application's window registry, the kiosk and the messages-window openers in
// the menu services.
class App;

void registerViewWindows(App& app);
