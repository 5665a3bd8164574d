// Start-up and quit of the application object, the maker's folder, the abort
// of all processing and the directory-monitor switch.
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <array>
#include <exception>

#include "core/ActivityInhibitor.h"
#include "core/App.h"
#include "core/AppPaths.h"
#include "core/IDecoderLibrary.h"

namespace {

// The windows that remember across runs whether they were open, in the order
// start-up reopens them (the window table's), each with its flag.
struct Reopenable {
    AppWindow window;
    bool Preferences::*flag;
};
constexpr auto kReopenable = [] {
    constexpr size_t count = [] {
        size_t n = 0;
        for (const appwindows::Info& w : appwindows::kAll) n += w.reopen ? 1 : 0;
        return n;
    }();
    std::array<Reopenable, count> rows{};
    size_t n = 0;
    for (size_t i = 0; i < appwindows::kAll.size(); ++i)
        if (appwindows::kAll[i].reopen) rows[n++] = {AppWindow(i), appwindows::kAll[i].reopen};
    return rows;
}();

// One step of start-up or quit. A failure is reported and the next step still
// runs: neither a missing part nor a file error may keep the program from
// starting or from saving its settings.
template <typename F>
void step(App& a, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        a.reportProblem(QStringLiteral("%1 failed: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    } catch (...) {
        a.reportProblem(QStringLiteral("%1 failed").arg(QLatin1String(what)));
    }
}

}  // namespace

void App::Event_Open() {
    step(*this, "Setting the decoding library's debug flag", [&] { services.decoderLibrary().set_debug_build(1); });
    step(*this, "Creating the application-data folder", [&] { CreateVkqFolderIfNeeded(); });
    wavType = FileType{QStringLiteral("WAV File (*.wav)"), QStringLiteral("WAVE"), QStringLiteral("wav")};
    stats.store.clearAll();
    step(*this, "Reading the preferences", [&] { ReadPrefs(); });
    step(*this, "Starting the statistics worker", [&] {
        if (registry.hooks.startStatisticsWorker && !workerStarted_) {
            registry.hooks.startStatisticsWorker();
            workerStarted_ = true;
        }
    });
    if (!SleepDisableHandle) SleepDisableHandle = std::make_unique<ActivityInhibitor>(QStringLiteral("Sync running"));
    if (!prefs.noUpdateCheck) step(*this, "Checking for a new version", [&] { CheckForTheLatestVersion(); });
    for (const Reopenable& r : kReopenable)
        if (prefs.*r.flag) step(*this, "Reopening a window", [&] { registry.show(r.window); });
    // The main window comes last, in front of the reopened ones and with the focus.
    // It is shown once: hidden and shown again at once, a window manager may lose
    // it, and it then never appears.
    step(*this, "Showing the main window", [&] { registry.show(AppWindow::Main); });
    if (prefs.prefsMonitorOnLaunch) step(*this, "Starting the directory monitor", [&] { StartMonitoring(); });
}

bool App::Event_CancelClose() {
    if (quitHandled_) return false;
    quitHandled_ = true;
    step(*this, "Aborting processing", [&] { AbortAnyProcessing(); });
    step(*this, "Closing the decoding library", [&] { QuitStuff(); });
    for (const Reopenable& r : kReopenable) prefs.*r.flag = false;
    for (const Reopenable& r : kReopenable)
        step(*this, "Recording the open windows", [&] { prefs.*r.flag = registry.isOpen(r.window); });
    if (prefsRead_) step(*this, "Writing the preferences", [&] { WritePrefs(); });
    stopStatisticsWorker();
    return false;
}

void App::connectQuitPath() {
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { Event_CancelClose(); });
    // The quit request reaches the application object before Qt closes the
    // windows, and the windows close before the event loop ends: a window that
    // closes then must already know that the program is quitting.
    qApp->installEventFilter(this);
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == qApp) quitRequested_ = true;
    return QObject::eventFilter(watched, event);
}

int App::run() {
    QTimer::singleShot(0, this, [this] { Event_Open(); });
    const int rc = QCoreApplication::exec();
    Event_CancelClose();  // does nothing when the quit path ran already
    return rc;
}

void App::stopStatisticsWorker() {
    if (!workerStarted_) return;
    workerStarted_ = false;
    step(*this, "Stopping the statistics worker", [&] {
        if (registry.hooks.stopStatisticsWorker) registry.hooks.stopStatisticsWorker();
    });
}

void App::CreateVkqFolderIfNeeded() {
    const QString folder = apppaths::vendorFolder();
    if (folder.isEmpty()) return;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        reportProblem(QStringLiteral("Could not create the folder %1").arg(folder));
        return;
    }
    const QString marker = apppaths::appDataMarkerFile();
    if (QFileInfo::exists(marker)) return;  // left as it is, whatever it holds
    QFile f(marker);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
    f.write("temp\n");
}

void App::AbortAnyProcessing() {
    if (registry.hooks.abortProcessing) {
        registry.hooks.abortProcessing();
        return;
    }
    // No pipeline yet: nothing is queued, but the library still hears of the abort.
    services.decoderLibrary().AbortDataFeedTask(1);
}

void App::StartMonitoring() {
    if (registry.hooks.startMonitoring) registry.hooks.startMonitoring();
}

void App::QuitStuff() { services.decoderLibrary().QuitTessareneAcarsStuff(); }
