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
#include "ui/shared/MainMenuBar.h"
#include "ui/main/RegisterWindows.h"
#include "ui/main/Window1.h"

namespace appmenu {

namespace {

const char* const kShortVersion = "1.1.0b1";

// A line for the debug tab of the main window, which the line creates when none is open.
void debugLine(const QString& line) { Window1::instance().appendDebugLine(line); }

bool pickColour(QColor& preference, const QString& prompt, bool applyAppearance) {
    QColor chosen = preference;
    if (app().services.prompt().pickColour(prompt, chosen)) {
        preference = chosen;
        if (applyAppearance) Window1::instance().SetFontsAndStuff();
    }
    return true;
}

bool showRegistered(AppWindow w) {
    app().registry.show(w);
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
    const int choice =
        app().services.prompt().inform(aboutText(), {QStringLiteral("OK"), QStringLiteral("Visit Website")}, 0);
    if (choice == 1) {
        const QUrl url = app().services.downloadPageUrl;
        callIfSet(app().registry.menus.openUrl, url);
    }
    return true;
}

bool _FileSetDirectoryToMonitorForNewIQFiles_Action() {
    App& a = app();
    const QString title = QStringLiteral("Select directory to monitor for new I/Q recording files");
    QString start;
    if (a.prefs.prefsIqMonitorDirectory.length() > 2) {
        const QFileInfo old(a.prefs.prefsIqMonitorDirectory);
        if (old.isDir()) {
            start = a.prefs.prefsIqMonitorDirectory;
        } else {
            // The old directory is gone: say so, and let a new one be chosen.
            const int err = old.exists() ? ENOTDIR : ENOENT;
            debugLine(QStringLiteral("Could not set old monitor directory ") + old.fileName());
            debugLine(QStringLiteral("Error: ") + QString::number(err) + QLatin1Char(' ') +
                      QString::fromLocal8Bit(std::strerror(err)));
        }
    }
    const QString chosen = a.services.prompt().selectFolder(title, start);
    if (chosen.isEmpty()) return true;
    a.prefs.prefsIqMonitorDirectory = QDir::toNativeSeparators(chosen);
    debugLine(QStringLiteral("Monitor diredtory set to ") + a.prefs.prefsIqMonitorDirectory);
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
    return pickColour(app().prefs.prefsTextColor, QStringLiteral("Select the text color"), true);
}
bool _EditSetBackgroundColor_Action() {
    return pickColour(app().prefs.prefsBackgroundColor, QStringLiteral("Select the background color"), true);
}
bool _EditSetSelectionColor_Action() {
    return pickColour(app().prefs.prefsSelectionColor, QStringLiteral("Select the row selection color"), false);
}
bool _EditSetHighlightColor_Action() {
    return pickColour(app().prefs.prefsHighlightColor, QStringLiteral("Select the highlight color"), false);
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
    auto bind = [&](MenuCommand command, std::function<bool()> f) {
        bar.bindApp(command, [f = std::move(f)](int) { return f(); });
    };
    // The windows of the window table open with their commands.
    for (size_t i = 0; i < size_t(AppWindow::Count); ++i)
        if (const std::optional<MenuCommand> command = menucommands::opening(AppWindow(i)))
            bind(*command, [window = AppWindow(i)] { return showRegistered(window); });
    bind(MenuCommand::FileFrequenciesInPassbandWindow, [] { return showExtra(app().registry.menus.showPassband); });
    bind(MenuCommand::FileKioskWindow, [] { return showExtra(app().registry.menus.showKiosk); });
    bind(MenuCommand::EditSettings, [] { return showExtra(app().registry.menus.showSettings); });
    bind(MenuCommand::EditHighlightingWords, [] { return showExtra(app().registry.menus.showHighlightingWords); });
    bind(MenuCommand::EditAboutVornakACARS, &_EditAboutVornakACARS_Action);
    bind(MenuCommand::FileSetDirectoryToMonitorForNewIQFiles, &_FileSetDirectoryToMonitorForNewIQFiles_Action);
    bind(MenuCommand::FileAbortProcessing, &_FileAbortProcessing_Action);
    bind(MenuCommand::FileMonitorIQFileDirectory, &_FileMonitorIQFileDirectory_Action);
    bind(MenuCommand::EditSetTextColor, &_EditSetTextColor_Action);
    bind(MenuCommand::EditSetBackgroundColor, &_EditSetBackgroundColor_Action);
    bind(MenuCommand::EditSetSelectionColor, &_EditSetSelectionColor_Action);
    bind(MenuCommand::EditSetHighlightColor, &_EditSetHighlightColor_Action);
    bind(MenuCommand::EditAutoScrollMessagesWindows, &_EditAutoScrollMessagesWindows_Action);
    bind(MenuCommand::EditUpdateMessagesWindows, &_EditUpdateMessagesWindows_Action);
    // The quit item asks the application to quit; its quit path answers (once).
    bind(MenuCommand::FileQuit, [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    });

    app().registry.registerWindow(AppWindow::Main, WindowAccessor{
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
    app().registry.registerWindow(AppWindow::IqFilesToProcess, WindowAccessor{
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
    MenuWindows& extra = app().registry.menus;
    if (!extra.refreshQueueWindow)
        extra.refreshQueueWindow = [] {
            if (WindowIqFilesToProcess* q = WindowIqFilesToProcess::existing()) q->UpdateList();
        };
    if (!extra.showHighlightingWords) extra.showHighlightingWords = [] { WindowHighlightingText::showSingle(app()); };
    // Web pages open in the default browser unless a test has put its own opener in place.
    if (!extra.openUrl) extra.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    // The pipeline lives with the main window; the settings reach it through this
    // accessor, which makes the main window when none is open.
    programpipeline::install([]() -> IPipelineSettings& { return Window1::instance().services(); });
    // The queue and the directory monitor live in the main window. The abort
    // reaches it as the monitor switch does, making it when it was closed; while
    // the program quits, none is made for it.
    app().registry.hooks.abortProcessing = [] {
        Window1* w = app().quitting() ? Window1::existing() : &Window1::instance();
        if (w) w->services().driver.AbortAnyProcessing();
        else app().services.decoderLibrary().AbortDataFeedTask(1);
    };
    app().registry.hooks.startMonitoring = [] {
        ProcessingDriver& driver = Window1::instance().services().driver;
        // A slow folder is switched on, and switched off again should it refuse later.
        driver.monitor.switchedOff = [] {
            MainMenuBar::instance().item(MenuCommand::FileMonitorIQFileDirectory)->setChecked(false);
        };
        const bool on = driver.StartMonitoring();
        MainMenuBar::instance().item(MenuCommand::FileMonitorIQFileDirectory)->setChecked(on);
    };
    // The other windows that carry the menu bar get theirs through the application object.
    app().registry.hooks.menuBarFor = [](QWidget* window) { return MainMenuBar::instance().createMenuBarFor(window); };
    // The menus go before the application object's widgets do.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { MainMenuBar::destroyInstance(); });
}

}  // namespace appmenu

void registerMainWindows(App&) { appmenu::install(); }
