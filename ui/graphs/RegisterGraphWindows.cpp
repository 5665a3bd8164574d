/*
 * Gives the registry's MessagesPerMinute entry three callbacks: show the window and bring it to
 * the front, hide it, and report whether one exists.
 */
#include "ui/graphs/RegisterGraphWindows.h"

#include "core/App.h"
#include "ui/graphs/MessagesPerMinuteWindow.h"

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
