/*
 * Registers the messages-per-minute window with the app's registry as three callbacks. One shows,
 * raises and activates the window through instance(). One hides it. One reports whether it exists
 * through existing().
 */
#include "graphs/window/RegisterGraphWindows.h"

#include "core/App.h"
#include "graphs/window/MessagesPerMinuteWindow.h"

void registerGraphWindows(App& a) {
    a.registry.registerWindow(AppWindow::MessagesPerMinute, WindowAccessor{
        [] {
            MessagesPerMinuteWindow& w = MessagesPerMinuteWindow::instance();
            w.show();
            w.raise();
            w.activateWindow();
        },
        [] { MessagesPerMinuteWindow::instance().hide(); },
        [] { return MessagesPerMinuteWindow::existing() != nullptr; },
    });
}
