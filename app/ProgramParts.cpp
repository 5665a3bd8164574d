/*
 * Builds the program's parts and wires them into the App. The constructor makes the statistics
 * worker, binds the registry's start and stop hooks to it and runs each window registration
 * function. faults lists the registry entries and menu commands still unwired, and reportFaults
 * sends each one to standard error and to the App's problem report.
 */
#include "app/ProgramParts.h"

#include "core/App.h"
#include "core/StandardError.h"
#include "ui/graphs/RegisterGraphWindows.h"
#include "messages/NewLogsThread.h"
#include "ui/lists/RegisterListWindows.h"
#include "ui/shared/ContextMenuKeys.h"
#include "ui/shared/MainMenuBar.h"
#include "ui/main/RegisterWindows.h"
#include "ui/main/Window1.h"
#include "ui/settings/RegisterSettingsWindows.h"
#include "ui/views/RegisterViews.h"

// The worker works on the application's queue and store; its diagnostics go to WriteDebugMessage.
ProgramParts::ProgramParts(App& app)
    : app_(app),
      statisticsWorker_(
          std::make_unique<NewLogsThread>(app.stats, [&app](const QString& line) { app.WriteDebugMessage(line); })),
      contextMenuKeys_(std::make_unique<ContextMenuKeys>()) {
    // Both hooks capture this, so they must not be called after ProgramParts has been destroyed.
    app.registry.hooks.startStatisticsWorker = [this] { statisticsWorker_->start(); };
    app.registry.hooks.stopStatisticsWorker = [this] { statisticsWorker_->stop(); };
    registerMainWindows(app);
    registerViewWindows(app);
    registerGraphWindows(app);
    registerListWindows(app);
    registerSettingsWindows(app);
}

// Defined here rather than in the header, so the unique_ptr members are destroyed where
// NewLogsThread and ContextMenuKeys are complete types.
ProgramParts::~ProgramParts() = default;

QStringList ProgramParts::faults() const {
    QStringList faults;
    for (const QString& entry : app_.registry.unset()) faults << QStringLiteral("nothing registered for ") + entry;
    // The main window is looked up at call time, so the result depends on when this runs.
    for (const QString& command : MainMenuBar::instance().unansweredCommands(Window1::existing()))
        faults << QStringLiteral("no handler for the menu command ") + command;
    return faults;
}

void ProgramParts::reportFaults() const {
    for (const QString& fault : faults()) {
        // Each fault is both written to standard error and reported through the App, with the same
        // text.
        const QString line = QStringLiteral("Not wired: ") + fault;
        writeStandardError(line);
        app_.reportProblem(line);
    }
}
