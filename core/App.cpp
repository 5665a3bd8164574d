#include "core/App.h"

#include <utility>

#include "core/ActivityInhibitor.h"
#include "core/StandardError.h"

namespace {
App* gApp = nullptr;
}  // namespace

App& app() {
    Q_ASSERT(gApp);
    return *gApp;
}

App::App() { gApp = this; }

App::~App() {
    // A run that never saw the quit request still stops its worker.
    stopStatisticsWorker();
    services.stopVersionCheck();
    SleepDisableHandle.reset();
    if (gApp == this) gApp = nullptr;
}

void App::reportProblem(const QString& text) {
    // While the program quits its windows are closing or gone: a debug-tab line
    // then would be seen by nobody, so standard error hears of it as well.
    if (!registry.hooks.debugLine || quitting()) writeStandardError(text);
    if (registry.hooks.debugLine) {
        registry.hooks.debugLine(text);
        return;
    }
    earlyProblems_.append(text);
}

void App::installDebugLine(std::function<void(const QString&)> receiver) {
    registry.hooks.debugLine = std::move(receiver);
    if (!registry.hooks.debugLine) return;
    const QStringList early = std::exchange(earlyProblems_, {});
    for (const QString& line : early) registry.hooks.debugLine(line);
}
