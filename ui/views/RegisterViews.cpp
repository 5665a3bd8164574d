/*
 * Fills the registry's window accessor and menu callbacks with lambdas. These reach the views
 * through their singletons or by creating new windows.
 */
#include "ui/views/RegisterViews.h"

#include "core/App.h"
#include "ui/views/MessageListWindow.h"
#include "ui/views/MessagesWindow.h"
#include "ui/views/WindowKiosk.h"

namespace {
void bringToFront(QWidget& w) {
    w.show();
    w.raise();
    w.activateWindow();
}
}  // namespace

void registerViewWindows(App& theApp) {
    // Showing creates the list window when needed, hiding keeps it, and the existence test never
    // creates one.
    theApp.registry.registerWindow(AppWindow::MessageList, WindowAccessor{
        [] { bringToFront(MessageListWindow::instance()); },
        [] { MessageListWindow::instance().hide(); },
        [] { return MessageListWindow::existing() != nullptr; },
    });

    MenuWindows& m = theApp.registry.menus;
    m.showKiosk = [] { bringToFront(WindowKiosk::instance()); };
    m.kioskTextArea = []() -> RunTextArea* {
        WindowKiosk* k = WindowKiosk::existing();
        // A kiosk that is being closed still exists but has already cleared the flag in its
        // closeEvent, so null is answered for it.
        return k && app().KioskWindowIsOpen ? k->TextArea1 : nullptr;
    };
    // Each opens a new window; the caller keeps no reference to it.
    m.openMessagesForPlane = [](const QString& tail) { (new MessagesWindow)->init(tail); };
    m.openMessagesForFlight = [](const QString& flight) { (new MessagesWindow)->initFlight(flight); };
    m.openMessagesForLabel = [](const QString& label, const QString& description) {
        (new MessagesWindow)->initType(label, description);
    };
    m.openMessagesForFrequency = [](int64_t kHz) { (new MessagesWindow)->initFreqkHz(kHz); };
}
