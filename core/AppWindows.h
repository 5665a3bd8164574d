#pragma once
// How start-up and quit reach windows that other parts of the program build.
// Each window that exists at most once registers an accessor here; a window
// nobody registered is simply never open and its calls do nothing.
#include <array>
#include <functional>

enum class AppWindow {
    Main,                  // the main window
    Planes,                // planes list
    Flights,               // flights list
    MessageList,           // message-types window
    MessagesPerMinute,     // messages-per-minute graphs
    FrequencyList,         // frequencies list
    IqFilesToProcess,      // queued recordings
    PlaneModels,           // aircraft-models list
    Count
};

struct WindowAccessor {
    // Returns the window, creating it (which opens and shows it) when none exists,
    // and shows it and brings it to the front.
    std::function<void()> show;
    // Hides the window, creating it first when none exists.
    std::function<void()> hide;
    // True while the window exists (open, even when hidden behind others).
    std::function<bool()> isOpen;
};

class AppWindows {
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

private:
    static size_t index(AppWindow w) { return static_cast<size_t>(w); }
    std::array<WindowAccessor, static_cast<size_t>(AppWindow::Count)> slots_;
};
