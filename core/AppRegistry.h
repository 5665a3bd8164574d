#pragma once
// The one place where the parts of the program built on top of the application
// object make themselves reachable: the accessors of the windows that exist at
// most once, the hooks the application object calls, and the windows and
// services the menus and the other windows open.
//
// Each entry is set by the part that implements it when the executable is put
// together. Until then an entry does nothing (a window is never open), which
// lets a test run one part without the others; the program itself checks at
// start-up, through unset(), that every entry has been set.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <cstdint>
#include <functional>

#include "core/AppWindows.h"

class QMenuBar;
class QWidget;
class RunTextArea;

struct WindowAccessor {
    // Returns the window, creating it (which opens and shows it) when none exists,
    // and shows it and brings it to the front.
    std::function<void()> show;
    // Hides the window, creating it first when none exists.
    std::function<void()> hide;
    // True while the window exists (open, even when hidden behind others).
    std::function<bool()> isOpen;
};

// What the application object calls of subsystems built on top of it.
struct AppHooks {
    // Starts the statistics worker (once, at start-up) and stops and joins it (once, at quit).
    std::function<void()> startStatisticsWorker;
    std::function<void()> stopStatisticsWorker;

    // Empties the queue of recordings, tells the decoding library to abort its
    // data-feed task and refreshes the queue window when it is open. Unset, the
    // application object tells the library itself.
    std::function<void()> abortProcessing;

    // Switches the directory monitor on (after a successful snapshot of the
    // directory) or off, and sets the menu item's check mark.
    std::function<void()> startMonitoring;

    // Receives the lines meant for the debug tab. Until it is installed such
    // lines go to standard error (install it with App::installDebugLine, which
    // also hands over the lines reported before).
    std::function<void(const QString&)> debugLine;

    // Makes a menu bar showing the application's shared menus for a window that
    // carries them (see MenuBarHost); unset, such windows have no menu bar.
    std::function<QMenuBar*(QWidget*)> menuBarFor;
    // Gives a window that carries no menu bar the keyboard shortcuts of the
    // shared menus but Close, which such a window binds itself (CloseKeys);
    // unset, the window has none of them.
    std::function<void(QWidget*)> shortcutsFor;
};

// Windows that the menus open but that have no accessor (kiosk, passband
// calculator, settings, highlight words, channel assignment), and the services
// the main window and the list windows need of them.
struct MenuWindows {
    std::function<void()> showKiosk;              // WindowKiosk
    std::function<void()> showPassband;           // WindowFrequenciesInPassband
    std::function<void()> showSettings;           // WindowPreferences
    std::function<void()> showHighlightingWords;  // WindowHighlightingText
    std::function<void()> showAddFrequencies;     // WindowAddFrequencies
    // The kiosk's text area while the kiosk is open, else null.
    std::function<RunTextArea*()> kioskTextArea;
    // Has the queue window, when one is open, rebuild its rows.
    std::function<void()> refreshQueueWindow;
    // A new messages window on one key of the statistics store; the list windows
    // and the message-types window call these on a double-click and keep no
    // reference to the window.
    std::function<void(const QString& tail)> openMessagesForPlane;
    std::function<void(const QString& flight)> openMessagesForFlight;
    std::function<void(const QString& label, const QString& description)> openMessagesForLabel;
    std::function<void(int64_t kHz)> openMessagesForFrequency;
    // Opens a web page in the default browser (replaced in tests).
    std::function<void(const QUrl&)> openUrl;
};

class AppRegistry {
public:
    void registerWindow(AppWindow w, WindowAccessor accessor) { slots_[index(w)] = std::move(accessor); }
    bool isRegistered(AppWindow w) const { return bool(slots_[index(w)].show); }

    void show(AppWindow w) const {
        if (const auto& f = slots_[index(w)].show) f();
    }
    void hide(AppWindow w) const {
        if (const auto& f = slots_[index(w)].hide) f();
    }
    bool isOpen(AppWindow w) const {
        const auto& f = slots_[index(w)].isOpen;
        return f ? f() : false;
    }

    AppHooks hooks;
    MenuWindows menus;

    // The entries nobody has set, by name ("window Planes", "hooks.debugLine",
    // "menus.showKiosk"); empty once every part of the program is registered.
    QStringList unset() const;

private:
    static size_t index(AppWindow w) { return static_cast<size_t>(w); }
    std::array<WindowAccessor, static_cast<size_t>(AppWindow::Count)> slots_;
};

// Runs `f` when it is set.
template <typename F, typename... A>
inline void callIfSet(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}
