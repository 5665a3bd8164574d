/*
 * Registers the four list windows with the application's window registry. Each gets an accessor of
 * three functions: one shows the window (making it when none is open, then raising and activating
 * it), one hides it, and one tests for an open window without making one. The frequencies list is
 * also given the main window's decoder tabs: a reader of their frequencies, statuses and packet
 * counts, and a switcher to a frequency.
 */
#include "ui/lists/RegisterListWindows.h"

#include "core/App.h"
#include "ui/lists/FrequenciesWindow.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/PlanesWindow.h"
#include "ui/shared/MainWindowState.h"

namespace {

// The decoder tabs as the main window shows them now; reading them opens the
// main window when none is open.
lists::DecoderTabsState mainWindowDecoderTabs() {
    lists::DecoderTabsState s;
    const IMainWindowState* w = mainWindow();
    // With no main window the state stays as constructed: no tabs, and the packet counts left as
    // DecoderTabsState starts them.
    if (!w) return s;
    const int tabs = w->numberDecoderTabs();
    for (int i = 0; i < tabs; ++i) {
        s.frequencyTexts << w->tabFrequencyText(i);
        s.statusTexts << w->tabStatusText(i);
    }
    s.good = w->goodPackets();
    s.bad = w->badPackets();
    return s;
}

FrequenciesWindow::MainWindowAccess mainWindowAccess() {
    // The switcher does nothing when no main window is open.
    return {&mainWindowDecoderTabs, [](const QString& f) {
                if (IMainWindowState* w = mainWindow()) w->SetTabToFrequency(f);
            }};
}

template <typename W, typename Make>
WindowAccessor accessorFor(Make make) {
    return WindowAccessor{
        [make] {
            W& w = make();
            w.show();
            w.raise();
            w.activateWindow();
        },
        [make] { make().hide(); },
        [] { return W::existing() != nullptr; },
    };
}

}  // namespace

void registerListWindows(App& a) {
    a.registry.registerWindow(AppWindow::Planes, accessorFor<PlanesWindow>([]() -> PlanesWindow& { return PlanesWindow::instance(); }));
    a.registry.registerWindow(AppWindow::Flights, accessorFor<FlightsWindow>([]() -> FlightsWindow& { return FlightsWindow::instance(); }));
    a.registry.registerWindow(AppWindow::FrequencyList, accessorFor<FrequenciesWindow>([]() -> FrequenciesWindow& {
        return FrequenciesWindow::instance(mainWindowAccess());
    }));
    a.registry.registerWindow(AppWindow::PlaneModels, accessorFor<PlaneModelsWindow>([]() -> PlaneModelsWindow& {
        return PlaneModelsWindow::instance();
    }));
}
