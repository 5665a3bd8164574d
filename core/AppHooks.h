#pragma once
// What the application object calls of subsystems built on top of it. Each hook
// is installed by the part that implements it (usually when the executable or
// the main window is put together); a hook nobody installed does nothing.
#include <QString>
#include <functional>

class QMenuBar;
class QWidget;

struct AppHooks {
    // Starts the statistics worker (once, at start-up) and stops and joins it (once, at quit).
    std::function<void()> startStatisticsWorker;
    std::function<void()> stopStatisticsWorker;

    // Empties the queue of recordings, tells the decoding library to abort its
    // data-feed task and refreshes the queue window when it is open. When no
    // pipeline is installed the application object tells the library itself.
    std::function<void()> abortProcessing;

    // Switches the directory monitor on (after a successful snapshot of the
    // directory) or off, and sets the menu item's check mark.
    std::function<void()> startMonitoring;

    // Receives the lines meant for the debug tab. Until it is installed such
    // lines go to standard error (install it with App::installDebugLine, which
    // also hands over the lines reported before).
    std::function<void(const QString&)> debugLine;

    // Makes a menu bar showing the application's shared menus for a window that
    // carries them (see MenuBarHost); without it such windows have no menu bar.
    std::function<QMenuBar*(QWidget*)> menuBarFor;
};
