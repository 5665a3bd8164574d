#include "ui/main/AppMenuHandlers.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/App.h"
#include "core/Prompt.h"
#include "ui/messages/WindowHighlightingText.h"
#include "core/IDecoderLibrary.h"
#include "pipeline/ProgramPipeline.h"
#include "ui/pipeline/WindowIqFilesToProcess.h"
#include "ui/main/FrontWindow.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/MainMenuBar.h"
#include "ui/main/MenuWindows.h"
#include "ui/main/RegisterWindows.h"
#include "ui/main/Window1.h"

MenuWindows& menuWindows() {
    static MenuWindows w;
    return w;
}

namespace appmenu {

namespace {

const char* const kShortVersion = "1.1.0b1";

// A line for the debug tab of the main window, which the line creates when none is open.
void debugLine(const QString& line) { Window1::instance().appendDebugLine(line); }

bool pickColour(QColor& preference, const QString& prompt, bool applyAppearance) {
    QColor chosen = preference;
    if (app().prompt().pickColour(prompt, chosen)) {
        preference = chosen;
        if (applyAppearance) Window1::instance().SetFontsAndStuff();
    }
    return true;
}

bool showRegistered(AppWindow w) {
    app().windows.show(w);
    return true;
}

bool showExtra(const std::function<void()>& f) {
    callIfSet(f);
    return true;
}

}  // namespace

QString aboutText() {
    return QStringLiteral("Vornak Pexarin ACARS ") + QString::fromLatin1(kShortVersion) +
           QStringLiteral("\n\nCopyright Vornak Systems. All rights reserved.");
}

bool _EditAboutVornakACARS_Action() {
    const int choice = app().prompt().ask(aboutText(), {QStringLiteral("OK"), QStringLiteral("Visit Website")}, 0);
    if (choice == 1) {
        const QUrl url = app().downloadPageUrl;
        if (menuWindows().openUrl) menuWindows().openUrl(url);
        else QDesktopServices::openUrl(url);
    }
    return true;
}

bool _FileSetDirectoryToMonitorForNewIQFiles_Action() {
    App& a = app();
    const QString title = QStringLiteral("Select directory to monitor for new I/Q recording files");
    QString start;
    if (a.prefsIqMonitorDirectory.length() > 2) {
        const QFileInfo old(a.prefsIqMonitorDirectory);
        if (old.isDir()) {
            start = a.prefsIqMonitorDirectory;
        } else {
            // The old directory is gone: say so, and let a new one be chosen.
            const int err = old.exists() ? ENOTDIR : ENOENT;
            debugLine(QStringLiteral("Could not set old monitor directory ") + old.fileName());
            debugLine(QStringLiteral("Error: ") + QString::number(err) + QLatin1Char(' ') +
                      QString::fromLocal8Bit(std::strerror(err)));
        }
    }
    const QString chosen = a.prompt().selectFolder(title, start);
    if (chosen.isEmpty()) return true;
    a.prefsIqMonitorDirectory = QDir::toNativeSeparators(chosen);
    debugLine(QStringLiteral("Monitor diredtory set to ") + a.prefsIqMonitorDirectory);
    return true;
}

bool _FileAbortProcessing_Action() {
    app().AbortAnyProcessing();
    return true;
}

bool _FileMonitorIQFileDirectory_Action() {
    app().StartMonitoring();
    return true;
}

bool _EditSetTextColor_Action() {
    return pickColour(app().prefsTextColor, QStringLiteral("Select the text color"), true);
}
bool _EditSetBackgroundColor_Action() {
    return pickColour(app().prefsBackgroundColor, QStringLiteral("Select the background color"), true);
}
bool _EditSetSelectionColor_Action() {
    return pickColour(app().prefsSelectionColor, QStringLiteral("Select the row selection color"), false);
}
bool _EditSetHighlightColor_Action() {
    return pickColour(app().prefsHighlightColor, QStringLiteral("Select the highlight color"), false);
}

bool _EditAutoScrollMessagesWindows_Action() {
    Window1::instance().ToggleAutoScrollMessages();
    return true;
}

bool _EditUpdateMessagesWindows_Action() {
    Window1::instance().ToggleUpdateMessages();
    return true;
}

void install() {
    MainMenuBar& bar = MainMenuBar::instance();
    auto bind = [&](const char* name, std::function<bool()> f) {
        bar.bindApp(QString::fromLatin1(name), [f = std::move(f)](int) { return f(); });
    };
    MenuWindows& extra = menuWindows();
    bind("FileMessagesWindow", [] { return showRegistered(AppWindow::MessageList); });
    bind("FilePlanesWindow", [] { return showRegistered(AppWindow::Planes); });
    bind("FileMessagesPerMinuteWindow", [] { return showRegistered(AppWindow::MessagesPerMinute); });
    bind("FileFrequencyListWindow", [] { return showRegistered(AppWindow::FrequencyList); });
    bind("FileShowIQFilesAwaitingProcessing", [] { return showRegistered(AppWindow::IqFilesToProcess); });
    bind("FileFlightsListWindow", [] { return showRegistered(AppWindow::Flights); });
    bind("FileAircraftModelsWindow", [] { return showRegistered(AppWindow::PlaneModels); });
    bind("FileFrequenciesInPassbandWindow", [&extra] { return showExtra(extra.showPassband); });
    bind("FileKioskWindow", [&extra] { return showExtra(extra.showKiosk); });
    bind("EditSettings", [&extra] { return showExtra(extra.showSettings); });
    bind("EditHighlightingWords", [&extra] { return showExtra(extra.showHighlightingWords); });
    bind("EditAboutVornakACARS", &_EditAboutVornakACARS_Action);
    bind("FileSetDirectoryToMonitorForNewIQFiles", &_FileSetDirectoryToMonitorForNewIQFiles_Action);
    bind("FileAbortProcessing", &_FileAbortProcessing_Action);
    bind("FileMonitorIQFileDirectory", &_FileMonitorIQFileDirectory_Action);
    bind("EditSetTextColor", &_EditSetTextColor_Action);
    bind("EditSetBackgroundColor", &_EditSetBackgroundColor_Action);
    bind("EditSetSelectionColor", &_EditSetSelectionColor_Action);
    bind("EditSetHighlightColor", &_EditSetHighlightColor_Action);
    bind("EditAutoScrollMessagesWindows", &_EditAutoScrollMessagesWindows_Action);
    bind("EditUpdateMessagesWindows", &_EditUpdateMessagesWindows_Action);
    // The quit item asks the application to quit; its quit path answers (once).
    bind("FileQuit", [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    });

    app().windows.registerWindow(AppWindow::Main, WindowAccessor{
        [] {
            Window1& w = Window1::instance();
            w.show();
            frontwindow::bringToFront(&w);
        },
        [] { Window1::instance().hide(); },
        [] { return Window1::existing() != nullptr; },
    });
    // Lines for the debug tab reach it while a main window is open.
    // Before the window exists they wait for its opening (those reported before this
    // point were already written to standard error).
    app().installDebugLine([](const QString& line) {
        if (Window1* w = Window1::existing()) w->appendDebugLine(line);
        else Window1::pendingDebugLines().append(line);
    });
    // The queue window shows the main window's queue; the highlight-words window.
    app().windows.registerWindow(AppWindow::IqFilesToProcess, WindowAccessor{
        [] {
            WindowIqFilesToProcess& q =
                WindowIqFilesToProcess::instance([]() -> ProcessingDriver& { return Window1::instance().services().driver; });
            q.show();
            q.raise();
            q.activateWindow();
        },
        [] {
            if (WindowIqFilesToProcess* q = WindowIqFilesToProcess::existing()) q->hide();
        },
        [] { return WindowIqFilesToProcess::existing() != nullptr; },
    });
    if (!extra.refreshQueueWindow)
        extra.refreshQueueWindow = [] {
            if (WindowIqFilesToProcess* q = WindowIqFilesToProcess::existing()) q->UpdateList();
        };
    if (!extra.showHighlightingWords) extra.showHighlightingWords = [] { WindowHighlightingText::showSingle(app()); };

    // The pipeline lives with the main window; the settings reach it through this
    // accessor, which makes the main window when none is open.
    programpipeline::install([]() -> IPipelineSettings& { return Window1::instance().services(); });
    // The queue and the directory monitor live in the main window.
    app().hooks.abortProcessing = [] {
        if (Window1* w = Window1::existing()) w->services().driver.AbortAnyProcessing();
        else app().decoderLibrary().AbortDataFeedTask(1);
    };
    app().hooks.startMonitoring = [] {
        const bool on = Window1::instance().services().driver.StartMonitoring();
        MainMenuBar::instance().item(QStringLiteral("FileMonitorIQFileDirectory"))->setChecked(on);
    };
    // The other windows that carry the menu bar get theirs through the application object.
    app().hooks.menuBarFor = [](QWidget* window) { return MainMenuBar::instance().createMenuBarFor(window); };
    // The menus go before the application object's widgets do.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { MainMenuBar::destroyInstance(); });
}

}  // namespace appmenu

void registerMainWindows(App&) { appmenu::install(); }
