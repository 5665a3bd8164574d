// Vornak ACARS: decodes ACARS aircraft datalink messages from SDR I/Q recordings.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <memory>

#include "app/ProgramParts.h"
#include "core/App.h"
#include "core/AppIdentity.h"
#include "core/ExitDeadline.h"
#include "ui/shared/QtPrompt.h"
#include "core/SignalQuit.h"
#include "pipeline/DecoderLibrary.h"

int main(int argc, char** argv) {
    // A write to a pipe whose reader has gone (a decode log on a named pipe)
    // fails with an error to report instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication qapp(argc, argv);
    // Once all below has gone, Qt's own teardown gets half a second (see the class).
    ExitDeadline exitDeadline(std::chrono::milliseconds(500));
    setApplicationIdentity();

    App theApp;
    theApp.services.setPrompt(std::make_unique<QtPrompt>());
    // A missing library is reported once by the binding; processing is then off
    // and everything else works.
    {
        auto library = std::make_unique<DecoderLibrary>(DecoderLibrary::defaultPath());
        library->setReporter([&theApp](const QString& text) { theApp.reportProblem(text); });
        theApp.services.setDecoderLibrary(std::move(library));
    }

    // However the run ends (Quit command, last window closed, SIGTERM, SIGINT,
    // SIGHUP), the event loop quits and the quit path runs once, before anything
    // else that listens for the end of the run.
    SignalQuit signalQuit;
    theApp.connectQuitPath();

    ProgramParts parts(theApp);
    // Once the start-up has run (run() queues it, behind this call), every
    // registry entry and every menu command must have been wired; what was not
    // is reported.
    QTimer::singleShot(0, &theApp, [&theApp, &parts] {
        QTimer::singleShot(0, &theApp, [&parts] { parts.reportFaults(); });
    });

    const int rc = theApp.run();
    exitDeadline.setExitCode(rc);
    return rc;
}
