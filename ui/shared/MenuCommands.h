#pragma once
// The commands of the menu bar. Each has a constant here, the object name its
// menu item carries, and who answers it; handlers are bound and items looked up
// by the constant, so a misspelt command does not compile.
#include <QString>
#include <array>
#include <optional>
#include <string_view>

#include "core/AppWindows.h"

// name, who binds its handler (see MenuCommandOwner)
#define VK_MENU_COMMANDS(X)                           \
    X(FileOpenIQFile, MainWindow)                     \
    X(FileAbortProcessing, App)                       \
    X(FileSetDirectoryToMonitorForNewIQFiles, App)    \
    X(FileMonitorIQFileDirectory, App)                \
    X(FileShowIQFilesAwaitingProcessing, App)         \
    X(FileStartLogging, MainWindow)                   \
    X(FileStartRollingLog, MainWindow)                \
    X(FileStopLogging, MainWindow)                    \
    X(FileFrequencyListWindow, App)                   \
    X(FilePlanesWindow, App)                          \
    X(FileFlightsListWindow, App)                     \
    X(FileMessagesWindow, App)                        \
    X(FileMessagesPerMinuteWindow, App)               \
    X(FileAircraftModelsWindow, App)                  \
    X(FileFrequenciesInPassbandWindow, App)           \
    X(FileKioskWindow, App)                           \
    X(FileClose, ListWindows)                         \
    X(FileQuit, App)                                  \
    X(EditSettings, App)                              \
    X(EditAboutVornakACARS, App)                      \
    X(EditDownloadaircraftcsv, MainWindow)            \
    X(EditUndo, TextControl)                          \
    X(EditCut, TextControl)                           \
    X(EditCopy, TextControl)                          \
    X(EditPaste, TextControl)                         \
    X(EditClear, TextControl)                         \
    X(EditSelectAll, TextControl)                     \
    X(EditCopyDecodeText, MainWindow)                 \
    X(EditClearDecodes, MainWindow)                   \
    X(EditClearAllDecodes, MainWindow)                \
    X(EditClearSummaries, MainWindow)                 \
    X(EditSortDecoderTabFrequencies, MainWindow)      \
    X(EditClearDecoderTabFrequencies, MainWindow)     \
    X(EditAddFrequencies, MainWindow)                 \
    X(EditSetTextColor, App)                          \
    X(EditSetBackgroundColor, App)                    \
    X(EditSetSelectionColor, App)                     \
    X(EditAutoScrollMessagesWindows, App)             \
    X(EditUpdateMessagesWindows, App)                 \
    X(EditSetHighlightColor, App)                     \
    X(EditHighlightingWords, App)                     \
    X(EditNextTab, MainWindow)                        \
    X(EditPreviousTab, MainWindow)                    \
    X(FrequencyItem, MainWindow)

enum class MenuCommand {
#define VK_MENU_COMMAND_ENUM(name, owner) name,
    VK_MENU_COMMANDS(VK_MENU_COMMAND_ENUM)
#undef VK_MENU_COMMAND_ENUM
    Count
};

// Who binds a command's handler.
enum class MenuCommandOwner {
    App,          // application-wide, at start-up
    MainWindow,   // the main window, as it opens
    ListWindows,  // the list and messages windows; any other window but the main one is closed by the menu bar
    TextControl,  // none needed: the menu bar acts on the focused text control (a window may bind it)
};

namespace menucommands {

struct Info {
    std::string_view name;
    MenuCommandOwner owner;
};

inline constexpr std::array<Info, size_t(MenuCommand::Count)> kAll{{
#define VK_MENU_COMMAND_INFO(name, owner) {#name, MenuCommandOwner::owner},
    VK_MENU_COMMANDS(VK_MENU_COMMAND_INFO)
#undef VK_MENU_COMMAND_INFO
}};

inline constexpr const char* name(MenuCommand c) { return kAll[size_t(c)].name.data(); }
inline constexpr MenuCommandOwner owner(MenuCommand c) { return kAll[size_t(c)].owner; }

// The main window's commands that act on the program rather than on the main
// window's pages (opening a recording, the decode log, the aircraft file): they
// stay enabled, and go to the main window, whichever window is in front.
inline constexpr bool answeredFromEveryWindow(MenuCommand c) {
    using enum MenuCommand;
    return c == FileOpenIQFile || c == FileStartLogging || c == FileStartRollingLog || c == FileStopLogging ||
           c == EditDownloadaircraftcsv;
}

// The command whose item carries `objectName`, if any.
inline std::optional<MenuCommand> named(const QString& objectName) {
    for (size_t i = 0; i < kAll.size(); ++i)
        if (objectName == QLatin1String(kAll[i].name.data(), qsizetype(kAll[i].name.size()))) return MenuCommand(i);
    return std::nullopt;
}

// The command that opens each window of the window table (core/AppWindows.h);
// none for the main window.
inline constexpr std::array<std::optional<MenuCommand>, size_t(AppWindow::Count)> kWindowCommands = [] {
    using enum MenuCommand;
    constexpr std::nullopt_t NoCommand = std::nullopt;
    return std::array<std::optional<MenuCommand>, size_t(AppWindow::Count)>{{
#define VK_APP_WINDOW_COMMAND(id, slot, reopen, command) std::optional<MenuCommand>(command),
        VK_APP_WINDOWS(VK_APP_WINDOW_COMMAND)
#undef VK_APP_WINDOW_COMMAND
    }};
}();
inline constexpr std::optional<MenuCommand> opening(AppWindow w) { return kWindowCommands[size_t(w)]; }

}  // namespace menucommands
