#pragma once
// Windows that the menus open but that the application object's registry does
// not list (kiosk, passband calculator, settings, highlight words, channel
// assignment), and the services the main window needs of them. Each is
// registered by the part that builds the window; one nobody registered does nothing.
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

class RunTextArea;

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

MenuWindows& menuWindows();

// Runs `f` when it is set.
template <typename F, typename... A>
inline void callIfSet(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}
