// Vornak Pexarin ACARS: decodes ACARS aircraft datalink messages from SDR I/Q recordings.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/ProgramParts.h"
#include "core/App.h"
#include "core/AppIdentity.h"
#include "core/AppPaths.h"
#include "core/ExitDeadline.h"
#include "core/InstanceLock.h"
#include "core/RegularFile.h"
#include "ui/shared/QtPrompt.h"
#include "core/SignalQuit.h"
#include "core/StandardError.h"
#include "pipeline/DecoderLibrary.h"

namespace {
// The exit status of a copy that ended because another runs on its data folder.
constexpr int kAlreadyRunningExitCode = 1;
}  // namespace

int main(int argc, char** argv) {
    // A write to a pipe whose reader has gone (a decode log on a named pipe),
    // or past a file-size limit (ulimit -f), fails with an error to report
    // instead of ending the program: the decode log pauses and says so, and
    // the preferences are still saved, or the reason given, as on a full disk.
    SignalQuit::ignoreWriteSignals();
    QApplication qapp(argc, argv);
    // Once all below has gone, Qt's own teardown gets half a second (see the class).
    ExitDeadline exitDeadline(std::chrono::milliseconds(500));
    setApplicationIdentity();

    // SIGTERM, SIGINT and SIGHUP end the run like the Quit command (see below).
    SignalQuit signalQuit;

    App theApp;
    theApp.services.setPrompt(std::make_unique<QtPrompt>());
    // One copy per data folder, settled before the settings are read or
    // anything is written: a second copy says so and ends, touching nothing.
    InstanceLock instanceLock(apppaths::vendorFolder());
    if (instanceLock.state() == InstanceLock::State::HeldElsewhere) {
        const QString text = instanceLock.alreadyRunningText();
        writeStandardError(text);
        // A termination signal while the box waits closes it, and this copy
        // still ends as it would have.
        QObject::connect(&signalQuit, &SignalQuit::quitRequested, [] { QApplication::closeAllWindows(); });
        theApp.services.prompt().message(text);
        exitDeadline.setExitCode(kAlreadyRunningExitCode);
        return kAlreadyRunningExitCode;
    }
    if (instanceLock.state() == InstanceLock::State::NotLocked) theApp.reportProblem(instanceLock.notLockedText());
    if (const auto partial = instanceLock.partialText()) theApp.reportProblem(*partial);
    // A preferences write cut off (SIGKILL, a power cut) leaves its new file
    // beside the old one; with the folder locked, no copy is writing one now.
    if (instanceLock.state() == InstanceLock::State::Held) {
        QStringList failures, leftAlone;
        const QStringList removed =
            regularfile::removeLeftoversOfReplace(apppaths::preferencesFile(), &failures, &leftAlone);
        if (!removed.isEmpty())
            theApp.reportProblem(QStringLiteral("Removed %1 unfinished preferences files left by an earlier run in %2")
                                     .arg(QString::number(removed.size()), apppaths::vendorFolder()));
        for (const QString& failure : failures)
            theApp.reportProblem(QStringLiteral("Could not remove an unfinished preferences file %1").arg(failure));
        for (const QString& file : leftAlone)
            theApp.reportProblem(QStringLiteral("%1 is left alone: it may be an unfinished preferences file of an "
                                                "earlier version, or a copy you made; delete it if you did not.")
                                     .arg(file));
    }
    // The lock file deleted or replaced while the program runs is made and
    // locked again, so that a copy reaching the folder by another path still
    // finds it held.
    QTimer keepLock;
    QObject::connect(&keepLock, &QTimer::timeout, [&instanceLock, &theApp] {
        if (const auto line = instanceLock.keep()) theApp.reportProblem(*line);
    });
    if (instanceLock.state() == InstanceLock::State::Held) keepLock.start(std::chrono::seconds(1));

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
