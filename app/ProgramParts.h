#pragma once
// Every part of the program, registered with the application object: the
// statistics worker, the main window with the menus, the message views, the
// graph window, the list windows and the settings windows; and the keys that
// open any window's context menus.
#include <QStringList>
#include <memory>

class App;
class ContextMenuKeys;
class NewLogsThread;

class ProgramParts {
public:
    explicit ProgramParts(App& app);
    ~ProgramParts();
    ProgramParts(const ProgramParts&) = delete;
    ProgramParts& operator=(const ProgramParts&) = delete;

    // What is not wired: the registry entries nobody set and the menu commands
    // without the handler their owner binds (the main window's as the window
    // is now). Empty in a complete program once the main window is open.
    QStringList faults() const;
    // Reports each fault on standard error and in the debug tab.
    void reportFaults() const;

private:
    App& app_;
    std::unique_ptr<NewLogsThread> statisticsWorker_;
    std::unique_ptr<ContextMenuKeys> contextMenuKeys_;
};
