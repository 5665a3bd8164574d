/*
 * Tests the App's start-up and quit against fake windows, a recording decoder library and hook
 * lambdas that all append to one shared log, so the order of calls made by `Event_Open` and
 * `Event_CancelClose` can be compared as a list of strings. Each test works in a `ScopedDataHome`,
 * where the marker file and the preferences land. Persistence is checked by writing preferences
 * with one App and reading them back with another. Further tests cover a throwing library, no
 * library, a data folder that cannot be made or is spoiled before quit, problem lines sent before
 * anyone listens, and the registry's list of unset entries.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/App.h"
#include "core/AppPaths.h"
#include "core/NullDecoderLibrary.h"

namespace {

using Log = std::vector<std::string>;

// Indexed by `AppWindow` value, so the order must follow the enum for logged names to match
// windows; the `static_assert` checks only the count.
const char* kNames[] = {"main", "planes", "flights", "messageList", "perMinute", "frequencies", "queue", "models"};
static_assert(std::size(kNames) == size_t(AppWindow::Count), "a test name for every window of the table");

// Fake windows: each records its shows and hides and can be marked open.
struct FakeWindows {
    Log* log;
    // `isOpen` reports this vector; the quit test sets it directly to choose which windows quit
    // records as open.
    std::vector<bool> open = std::vector<bool>(size_t(AppWindow::Count), false);

    void install(App& a) {
        for (int i = 0; i < int(AppWindow::Count); ++i) {
            const std::string name = kNames[i];
            // Each accessor captures `this` and the window index, so the `FakeWindows` object must
            // stay in place while the registry can call them.
            a.registry.registerWindow(AppWindow(i), WindowAccessor{
                [this, i, name] { log->push_back("show " + name); open[i] = true; },
                [this, i, name] { log->push_back("hide " + name); open[i] = true; },
                [this, i] { return bool(open[i]); },
            });
        }
    }
};

// A file that cannot be opened reads as an empty array, so a missing file compares unequal to any
// expected content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An App wired to fakes that log into one list, and never asking the network.
struct Harness {
    // Members are built in declaration order, so the scoped data home exists before the App, and
    // the log exists before the windows that point at it.
    ScopedDataHome home;
    Log log;
    App a;
    FakeWindows windows{&log};

    explicit Harness(bool throwingLibrary = false) {
        a.services.setDecoderLibrary(std::make_unique<RecordingLibrary>(&log, throwingLibrary));
        a.services.versionCheckUrl = QUrl("http://127.0.0.1:9/");  // discard port: refused at once, silently
        windows.install(a);
        // Logging the text size shows whether the preferences had been read when the worker
        // started; 14 is the value every test here expects.
        a.registry.hooks.startStatisticsWorker = [this] { log.push_back("worker start, text size " + std::to_string(a.prefs.prefsTextSize)); };
        a.registry.hooks.stopStatisticsWorker = [this] { log.push_back("worker stop"); };
        a.registry.hooks.startMonitoring = [this] { log.push_back("monitor"); };
    }
};

}  // namespace

TEST(AppLife, FirstStartCreatesTheFolderAndShowsTheMainWindow) {
    Harness h;
    h.a.Event_Open();
    // A first start writes the marker file holding `temp\n` but writes no preferences file.
    EXPECT_EQ(readAll(h.home.vendor() + "/temp"), QByteArray("temp\n"));
    EXPECT_FALSE(QFileInfo::exists(h.home.prefs()));
    EXPECT_EQ(h.a.wavType.name, "WAV File (*.wav)");
    EXPECT_EQ(h.a.wavType.extensions, "wav");
    // Library flag first; the worker starts after the preferences were read.
    const Log expected = {"set_debug_build 1", "worker start, text size 14", "show main"};
    EXPECT_EQ(h.log, expected);
    EXPECT_NE(h.a.services.versionCheck(), nullptr);
    EXPECT_NE(h.a.SleepDisableHandle, nullptr);
}

TEST(AppLife, AnExistingMarkerIsLeftAlone) {
    Harness h;
    h.home.makeVendor();
    QFile f(h.home.vendor() + "/temp");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("something else");
    f.close();
    h.a.Event_Open();
    EXPECT_EQ(readAll(h.home.vendor() + "/temp"), QByteArray("something else"));
}

// A separate App writes the preferences into the same home before `h` opens. The expected log
// shows the saved windows in `AppWindow` order, then main, then the monitor start that
// `prefsMonitorOnLaunch` asks for.
TEST(AppLife, ReopensTheWindowsOfTheLastRunInOrderThenTheMainWindow) {
    Harness h;
    h.home.makeVendor();
    App writer;
    writer.ReadPrefs();
    writer.prefs.prefsOpenPlanesWindow = writer.prefs.prefsOpenFlightsWindow = writer.prefs.prefsOpenMessageListWindow = true;
    writer.prefs.prefsOpenMessagePerMinuteWindow = writer.prefs.prefsOpenFrequencyListWindow = true;
    writer.prefs.prefsOpenIqFilesToProcessWindow = writer.prefs.prefsOpenPlaneModelsWindow = true;
    writer.prefs.prefsMonitorOnLaunch = true;
    writer.prefs.noUpdateCheck = true;
    ASSERT_TRUE(writer.WritePrefs());

    h.a.Event_Open();
    const Log expected = {"set_debug_build 1", "worker start, text size 14", "show planes", "show flights",
                          "show messageList", "show perMinute", "show frequencies", "show queue",
                          "show models", "show main", "monitor"};
    EXPECT_EQ(h.log, expected);
    EXPECT_EQ(h.a.services.versionCheck(), nullptr);  // noUpdateCheck: no request
}

// Flights is set as open in the preferences but closed in the fakes. Quit stores what `isOpen`
// reports, not what the preferences held, so Flights reads back as false.
TEST(AppLife, QuitRecordsTheOpenWindowsAndWritesThePreferencesOnce) {
    Harness h;
    h.a.Event_Open();
    h.a.prefs.prefsOpenFlightsWindow = true;  // reopened at start, closed since
    h.windows.open.assign(h.windows.open.size(), false);
    h.windows.open[size_t(AppWindow::Planes)] = true;
    h.windows.open[size_t(AppWindow::IqFilesToProcess)] = true;
    h.log.clear();

    EXPECT_FALSE(h.a.Event_CancelClose());
    EXPECT_FALSE(h.a.Event_CancelClose());  // a second request (signal after Quit) does nothing more
    const Log expected = {"AbortDataFeedTask 1", "QuitTessareneAcarsStuff", "worker stop"};
    EXPECT_EQ(h.log, expected);

    App reader;
    reader.ReadPrefs();
    EXPECT_TRUE(reader.prefs.prefsOpenPlanesWindow);
    EXPECT_TRUE(reader.prefs.prefsOpenIqFilesToProcessWindow);
    EXPECT_FALSE(reader.prefs.prefsOpenFlightsWindow);
    EXPECT_FALSE(reader.prefs.prefsOpenMessageListWindow);
    EXPECT_FALSE(reader.prefs.prefsOpenPlaneModelsWindow);
    // The byte count of the written preferences file is pinned, so any added or changed preference
    // changes it.
    EXPECT_EQ(readAll(h.home.prefs()).size(), 2693);
}

TEST(AppLife, AbortGoesThroughThePipelineWhenThereIsOne) {
    Harness h;
    // With no pipeline hook the library's abort is logged; once the hook is set only the hook's
    // line appears, so the second call does not reach the library.
    h.a.AbortAnyProcessing();  // no pipeline: the library still hears of it
    h.a.registry.hooks.abortProcessing = [&] { h.log.push_back("pipeline abort"); };
    h.a.AbortAnyProcessing();
    const Log expected = {"AbortDataFeedTask 1", "pipeline abort"};
    EXPECT_EQ(h.log, expected);
}

TEST(AppLife, AFailingLibraryStopsNeitherStartNorQuit) {
    // With a library that throws, start still writes the marker and shows the main window last,
    // and quit still writes a preferences file of the usual size.
    Harness h(/*throwingLibrary=*/true);
    h.a.Event_Open();
    EXPECT_TRUE(QFileInfo::exists(h.home.vendor() + "/temp"));
    EXPECT_EQ(h.log.back(), "show main");
    h.a.Event_CancelClose();
    EXPECT_EQ(readAll(h.home.prefs()).size(), 2693);
}

TEST(AppLife, WithoutALibraryTheProgramStartsAndSavesItsSettings) {
    ScopedDataHome home;
    App a;  // the null library: nothing bound
    a.services.versionCheckUrl = QUrl("http://127.0.0.1:9/");
    EXPECT_FALSE(a.services.decoderLibrary().available());
    a.Event_Open();
    a.Event_CancelClose();
    EXPECT_EQ(readAll(home.prefs()).size(), 2693);
}

// `XDG_DATA_HOME` is pointed at a plain file. Start keeps the defaults (text size 14, one decoder)
// and reports one problem; a later `WritePrefs` returns false and reports a second line naming the
// vendor path and the system's reason.
TEST(AppLife, AFolderThatCannotBeMadeLeavesTheDefaults) {
    ScopedDataHome home;
    // The data folder is a file, so nothing can be made inside it.
    const QString blocked = home.path() + "/blocked";
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_DATA_HOME", blocked.toUtf8());
    Log log;
    App a;
    a.services.versionCheckUrl = QUrl("http://127.0.0.1:9/");
    std::vector<QString> problems;
    a.registry.hooks.debugLine = [&](const QString& s) { problems.push_back(s); };
    a.Event_Open();
    EXPECT_EQ(a.prefs.prefsTextSize, 14);
    EXPECT_EQ(a.prefs.prefsNumDecoders, 1);
    ASSERT_EQ(problems.size(), 1u);  // the folder, reported once
    EXPECT_FALSE(a.WritePrefs());
    ASSERT_EQ(problems.size(), 2u);  // and the settings that were not saved
    EXPECT_EQ(problems[1], "Could not write the preferences file in " + blocked + "/VornakSystems: Not a directory");
}

// Settings that cannot be saved at quit are said on standard error (the main
// window is closing and its debug tab goes with it) as well as in the debug
// tab, with the system's reason; the quit still goes ahead.
TEST(AppLife, SettingsNotSavedAtQuitAreSaidOnStandardError) {
    // Each case spoils the vendor folder after a successful open. Quit must then give the same
    // line, with the path and the reason, on standard error and as the last debug line.
    struct Case {
        const char* what;
        void (*spoil)(const QString& vendor);
        const char* reason;
    };
    const Case cases[] = {
        {"the data folder removed", [](const QString& vendor) { QDir(vendor).removeRecursively(); },
         "No such file or directory"},
        {"a file in the data folder's place",
         [](const QString& vendor) {
             QDir(vendor).removeRecursively();
             QFile f(vendor);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         "not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        std::vector<QString> lines;
        h.a.installDebugLine([&](const QString& l) { lines.push_back(l); });
        h.a.Event_Open();
        ASSERT_TRUE(QFileInfo::exists(h.home.vendor()));
        c.spoil(h.home.vendor());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(h.a.Event_CancelClose());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string said = ("Could not write the preferences file in " + h.home.vendor() + ": " + c.reason).toStdString();
        EXPECT_NE(err.find(said), std::string::npos) << err;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().toStdString(), said);
    }
}

// A problem reported before any listener is installed is held and delivered first when one is,
// followed by later ones in order.
TEST(AppLife, ProblemsReportedBeforeTheDebugTabReachItWhenItListens) {
    App a;
    a.reportProblem("library missing");
    std::vector<QString> lines;
    a.installDebugLine([&](const QString& s) { lines.push_back(s); });
    a.reportProblem("later");
    EXPECT_EQ(lines, (std::vector<QString>{"library missing", "later"}));
}

// Quit without a prior `Event_Open` leaves the saved preferences file byte for byte.
TEST(AppLife, AQuitBeforeStartUpKeepsTheSavedSettings) {
    ScopedDataHome home;
    home.makeVendor();
    QFile f(home.prefs());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("saved settings");
    f.close();
    App a;  // ended (say by SIGTERM) before its open event ran
    a.Event_CancelClose();
    EXPECT_EQ(readAll(home.prefs()), QByteArray("saved settings"));
}

// The registry names each entry nobody set; a window counts as set only with its
// three accessor functions.
TEST(AppRegistryCheck, UnsetNamesEveryEntryUntilItIsSet) {
    AppRegistry r;
    const QStringList fresh = r.unset();
    // A fresh registry names one entry per window plus a fixed set of hook and menu entries.
    EXPECT_EQ(fresh.size(), int(AppWindow::Count) + 7 + 12);
    for (const char* name : {"window Main", "window PlaneModels", "hooks.debugLine", "hooks.menuBarFor",
                             "hooks.shortcutsFor", "menus.showKiosk", "menus.openUrl"})
        EXPECT_TRUE(fresh.contains(QLatin1String(name))) << name;

    // Registering Planes with only its show function leaves it listed; once all three are given it
    // drops out. Setting Planes, `debugLine` and `openUrl` lowers the count by exactly 3.
    r.registerWindow(AppWindow::Planes, WindowAccessor{[] {}, {}, {}});
    EXPECT_TRUE(r.unset().contains("window Planes"));
    r.registerWindow(AppWindow::Planes, WindowAccessor{[] {}, [] {}, [] { return false; }});
    EXPECT_FALSE(r.unset().contains("window Planes"));
    r.hooks.debugLine = [](const QString&) {};
    r.menus.openUrl = [](const QUrl&) {};
    EXPECT_FALSE(r.unset().contains("hooks.debugLine"));
    EXPECT_FALSE(r.unset().contains("menus.openUrl"));
    EXPECT_EQ(r.unset().size(), fresh.size() - 3);

    // An entry nobody set does nothing when used: a test may run one part alone.
    r.show(AppWindow::Flights);
    r.hide(AppWindow::Flights);
    EXPECT_FALSE(r.isOpen(AppWindow::Flights));
}
