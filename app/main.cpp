// Vornak ACARS: decodes ACARS aircraft datalink messages from SDR I/Q recordings.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <chrono>
#include <csignal>
#include <memory>

#include "core/App.h"
#include "core/AppIdentity.h"
#include "core/ExitDeadline.h"
#include "core/QtPrompt.h"
#include "core/SignalQuit.h"

#ifdef VK_HAVE_DECODER_BINDING
#include "pipeline/DecoderLibrary.h"
#endif
#ifdef VK_HAVE_MESSAGES
#include "messages/NewLogsThread.h"
#endif
#if defined(VK_HAVE_MAINUI) && __has_include("ui/main/RegisterWindows.h")
#include "ui/main/RegisterWindows.h"
#define VK_REGISTER_MAIN_WINDOWS 1
#endif
#ifdef VK_HAVE_VIEWS
#include "ui/views/RegisterViews.h"
#endif
#ifdef VK_HAVE_GRAPHWINDOW
#include "ui/graphs/RegisterGraphWindows.h"
#endif
#if defined(VK_HAVE_LISTS) && defined(VK_REGISTER_MAIN_WINDOWS)
#include "ui/lists/RegisterListWindows.h"
#define VK_REGISTER_LIST_WINDOWS 1
#endif
#ifdef VK_HAVE_SETTINGS
#include "ui/settings/RegisterSettingsWindows.h"
#endif

namespace {

// Stands in for the main window while the program is built without one.
void registerPlaceholderMainWindow(App& a) {
    auto window = std::make_shared<QPointer<QWidget>>();
    auto ensure = [window]() -> QWidget* {
        if (!*window) {
            auto* w = new QWidget;
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->setWindowTitle(QStringLiteral("Vornak ACARS"));
            auto* layout = new QVBoxLayout(w);
            layout->addWidget(new QLabel(QStringLiteral("Vornak ACARS"), w));
            w->resize(480, 200);
            *window = w;
        }
        return *window;
    };
    a.windows.registerWindow(AppWindow::Main, WindowAccessor{
        [ensure] {
            QWidget* w = ensure();
            w->show();
            w->raise();
            w->activateWindow();
        },
        [ensure] { ensure()->hide(); },
        [window] { return !window->isNull(); },
    });
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a pipe whose reader has gone (a decode log on a named pipe)
    // fails with an error to report instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication qapp(argc, argv);
    // Once all below has gone, Qt's own teardown gets half a second (see the class).
    ExitDeadline exitDeadline(std::chrono::milliseconds(500));
    setApplicationIdentity();

    App theApp;
    theApp.setPrompt(std::make_unique<QtPrompt>());
#ifdef VK_HAVE_DECODER_BINDING
    // A missing library is reported once by the binding; processing is then off
    // and everything else works.
    {
        auto library = std::make_unique<DecoderLibrary>(DecoderLibrary::defaultPath());
        library->setReporter([&theApp](const QString& text) { theApp.reportProblem(text); });
        theApp.setDecoderLibrary(std::move(library));
    }
#endif

    // However the run ends (Quit command, last window closed, SIGTERM, SIGINT,
    // SIGHUP), the event loop quits and the quit path runs once, before anything
    // else that listens for the end of the run.
    SignalQuit signalQuit;
    theApp.connectQuitPath();

#ifdef VK_HAVE_MESSAGES
    NewLogsThread statisticsWorker(theApp);
    theApp.hooks.startStatisticsWorker = [&] { statisticsWorker.start(); };
    theApp.hooks.stopStatisticsWorker = [&] { statisticsWorker.stop(); };
#endif

#ifdef VK_REGISTER_MAIN_WINDOWS
    registerMainWindows(theApp);
#endif
#ifdef VK_HAVE_VIEWS
    registerViewWindows(theApp);
#endif
#ifdef VK_HAVE_GRAPHWINDOW
    registerGraphWindows(theApp);
#endif
#ifdef VK_REGISTER_LIST_WINDOWS
    registerListWindows(theApp);
#endif
#ifdef VK_HAVE_SETTINGS
    registerSettingsWindows(theApp);
#endif
    if (!theApp.windows.isRegistered(AppWindow::Main)) registerPlaceholderMainWindow(theApp);

    const int rc = theApp.run();
    exitDeadline.setExitCode(rc);
    return rc;
}
