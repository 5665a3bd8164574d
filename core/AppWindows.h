#pragma once
// The windows the program reaches by name, one row each: the registry's window
// (`AppWindow` and its name), the placement slot it remembers its position in,
// the preference that reopens it at the next start, and the menu command that
// opens it. Everything else that lists these windows is made from this table:
// the registry's slots and names, start-up's reopening and quit's record of the
// open windows (in table order), the windows' placement slots and the binding of
// their menu commands (ui/shared/MenuCommands.h).
//
// The windows opened once per key (the messages of one plane, flight, label or
// frequency; the planes of one model) have no row: they are not reached by name.
// Their slots are placement::kMessages and placement::kPlanesOfModel.
#include <array>
#include <cstddef>
#include <string_view>

#include "core/Preferences.h"

// id, placement slot, reopen preference (a member of Preferences, or nullptr),
// the menu command that opens it (a MenuCommand, or NoCommand). Start-up
// reopens the windows in this order, then shows the main window.
#define VK_APP_WINDOWS(X)                                                                              \
    X(Main, 0, nullptr, NoCommand)                                                                     \
    X(Planes, 2, &Preferences::prefsOpenPlanesWindow, FilePlanesWindow)                                \
    X(Flights, 8, &Preferences::prefsOpenFlightsWindow, FileFlightsListWindow)                         \
    X(MessageList, 3, &Preferences::prefsOpenMessageListWindow, FileMessagesWindow)                    \
    X(MessagesPerMinute, 5, &Preferences::prefsOpenMessagePerMinuteWindow, FileMessagesPerMinuteWindow) \
    X(FrequencyList, 7, &Preferences::prefsOpenFrequencyListWindow, FileFrequencyListWindow)           \
    X(IqFilesToProcess, 6, &Preferences::prefsOpenIqFilesToProcessWindow, FileShowIQFilesAwaitingProcessing) \
    X(PlaneModels, 9, &Preferences::prefsOpenPlaneModelsWindow, FileAircraftModelsWindow)

enum class AppWindow {
#define VK_APP_WINDOW_ENUM(id, slot, reopen, command) id,
    VK_APP_WINDOWS(VK_APP_WINDOW_ENUM)
#undef VK_APP_WINDOW_ENUM
    Count
};

namespace appwindows {

struct Info {
    std::string_view name;     // "Planes"
    int slot;                  // placement slot
    bool Preferences::*reopen;  // null: not reopened
};

inline constexpr std::array<Info, size_t(AppWindow::Count)> kAll{{
#define VK_APP_WINDOW_INFO(id, slot, reopen, command) {#id, slot, reopen},
    VK_APP_WINDOWS(VK_APP_WINDOW_INFO)
#undef VK_APP_WINDOW_INFO
}};

inline constexpr const char* name(AppWindow w) { return kAll[size_t(w)].name.data(); }
inline constexpr int slot(AppWindow w) { return kAll[size_t(w)].slot; }
inline constexpr bool Preferences::*reopenFlag(AppWindow w) { return kAll[size_t(w)].reopen; }

}  // namespace appwindows
