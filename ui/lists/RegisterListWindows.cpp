#include "ui/lists/RegisterListWindows.h"

#include <QLabel>
#include <QLineEdit>

#include "core/App.h"
#include "ui/lists/FrequenciesWindow.h"
#include "ui/lists/PlaneModelsWindow.h"
#include "ui/lists/PlanesWindow.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/Window1.h"

namespace {

// The decoder tabs as the main window shows them now; reading them opens the
// main window when it is not open yet.
lists::DecoderTabsState mainWindowDecoderTabs() {
    Window1& w = Window1::instance();
    lists::DecoderTabsState s;
    const int tabs = w.numberDecoderTabs();
    for (int i = 0; i < tabs; ++i) {
        const size_t k = size_t(i);
        s.frequencyTexts << (k < w.TextFieldFrequency.size() ? w.TextFieldFrequency[k]->text() : QString());
        s.statusTexts << (k < w.LabelStatus.size() ? w.LabelStatus[k]->text() : QString());
    }
    s.good = w.services().driver.goodPacketsForDecoder;
    s.bad = w.services().driver.badPacketsForDecoder;
    return s;
}

FrequenciesWindow::MainWindowAccess mainWindowAccess() {
    return {&mainWindowDecoderTabs, [](const QString& f) { Window1::instance().SetTabToFrequency(f); }};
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
