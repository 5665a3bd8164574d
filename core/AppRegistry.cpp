/*
 * Lists by name every registry entry still empty, so the start-up check can name each part that
 * was never registered.
 */
#include "core/AppRegistry.h"

QStringList AppRegistry::unset() const {
    QStringList names;
    // A window counts as unset when any one of its three accessors is missing, although
    // isRegistered looks only at show; names follow AppWindow order, e.g. "window Planes".
    for (size_t i = 0; i < slots_.size(); ++i) {
        const WindowAccessor& s = slots_[i];
        if (!s.show || !s.hide || !s.isOpen) names << QStringLiteral("window ") + QLatin1String(appwindows::name(AppWindow(i)));
    }
    // Each hook and menu entry must be listed below by hand: a member added to AppHooks or
    // MenuWindows without its own line here is never reported.
    auto need = [&names](bool set, const char* name) {
        if (!set) names << QLatin1String(name);
    };
    need(bool(hooks.startStatisticsWorker), "hooks.startStatisticsWorker");
    need(bool(hooks.stopStatisticsWorker), "hooks.stopStatisticsWorker");
    need(bool(hooks.abortProcessing), "hooks.abortProcessing");
    need(bool(hooks.startMonitoring), "hooks.startMonitoring");
    need(bool(hooks.debugLine), "hooks.debugLine");
    need(bool(hooks.menuBarFor), "hooks.menuBarFor");
    need(bool(hooks.shortcutsFor), "hooks.shortcutsFor");
    need(bool(menus.showKiosk), "menus.showKiosk");
    need(bool(menus.showPassband), "menus.showPassband");
    need(bool(menus.showSettings), "menus.showSettings");
    need(bool(menus.showHighlightingWords), "menus.showHighlightingWords");
    need(bool(menus.showAddFrequencies), "menus.showAddFrequencies");
    need(bool(menus.kioskTextArea), "menus.kioskTextArea");
    need(bool(menus.refreshQueueWindow), "menus.refreshQueueWindow");
    need(bool(menus.openMessagesForPlane), "menus.openMessagesForPlane");
    need(bool(menus.openMessagesForFlight), "menus.openMessagesForFlight");
    need(bool(menus.openMessagesForLabel), "menus.openMessagesForLabel");
    need(bool(menus.openMessagesForFrequency), "menus.openMessagesForFrequency");
    need(bool(menus.openUrl), "menus.openUrl");
    return names;
}
