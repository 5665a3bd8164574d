#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <vector>

#include "UiFixture.h"
#include "core/NullDecoderLibrary.h"

namespace {

// Counts the library's quit calls.
class QuitCountingLibrary final : public NullDecoderLibrary {
public:
    explicit QuitCountingLibrary(int* quits) : quits_(quits) {}
    void QuitTessareneAcarsStuff() override { ++*quits_; }

private:
    int* quits_;
};

// Counts the show and hide events of the main window.
class MainWindowShows final : public QObject {
public:
    int shows = 0, hides = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (qobject_cast<Window1*>(watched)) {
            if (event->type() == QEvent::Show) ++shows;
            if (event->type() == QEvent::Hide) ++hides;
        }
        return false;
    }
};

// Has its window ask for the focus once the window is on the screen, as every
// window does under X11, where a window is activated only once it is mapped.
class ActivatesWhenOnScreen final : public QObject {
public:
    explicit ActivatesWhenOnScreen(QWidget* window) : QObject(window), window_(window) {
        window->createWinId();
        window->windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
            window_->windowHandle()->removeEventFilter(this);
            window_->activateWindow();
        }
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

class RunTest : public UiTest {
protected:
    // The program's own data folder in a fresh temporary XDG data folder.
    void SetUp() override {
        UiTest::SetUp();
        oldDataHome_ = qgetenv("XDG_DATA_HOME");
        hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(false);
        QApplication::setQuitOnLastWindowClosed(true);
    }
    void TearDown() override {
        QApplication::setQuitOnLastWindowClosed(false);
        QStandardPaths::setTestModeEnabled(true);
        if (hadDataHome_) qputenv("XDG_DATA_HOME", oldDataHome_);
        else qunsetenv("XDG_DATA_HOME");
        UiTest::TearDown();
    }
    QString prefsFile() const { return dataHome_.path() + "/VornakSystems/VKQ Pexarin ACARS Prefs"; }

private:
    QTemporaryDir dataHome_;
    QByteArray oldDataHome_;
    bool hadDataHome_ = false;
};

// The run as the program makes it: start-up opens the main window; closing it,
// the last window, ends the event loop, and the quit path runs once and saves
// the preferences.
TEST_F(RunTest, ClosingTheLastWindowQuitsOnce) {
    int libraryQuits = 0, workerStops = 0;
    app_.services.setDecoderLibrary(std::make_unique<QuitCountingLibrary>(&libraryQuits));
    app_.services.versionCheckUrl = QUrl("http://127.0.0.1:9/");  // refused at once, silently
    app_.registry.hooks.startStatisticsWorker = [] {};
    app_.registry.hooks.stopStatisticsWorker = [&] { ++workerStops; };
    app_.connectQuitPath();

    bool sawMainWindow = false;
    bool timedOut = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (Window1* w = Window1::existing(); w && w->isVisible()) {
            sawMainWindow = true;
            closer.stop();
            w->close();
        }
    });
    closer.start(10);
    // Whatever listens for the end of the run later finds the quit path done.
    bool doneForLaterListeners = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &closer,
                     [&] { doneForLaterListeners = app_.quitHandled(); });
    // A guard that ends with the test (one left running would end a later test's
    // event loop and write to this test's variables).
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(20000);
    const int rc = app_.run();

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(sawMainWindow);
    EXPECT_TRUE(doneForLaterListeners);
    EXPECT_EQ(libraryQuits, 1);
    EXPECT_EQ(workerStops, 1);
    EXPECT_EQ(Window1::existing(), nullptr);
    EXPECT_FALSE(app_.prefs.prefsOpenIqFilesToProcessWindow);
    EXPECT_GT(QFileInfo(prefsFile()).size(), 0);
}

// Start-up as a user who quit with list windows open, one of which reads the main
// window while it opens (as the frequencies list and the queue window do). A
// window manager can lose a window that is hidden and shown again at once, so
// the main window is shown exactly once and never hidden. The windows that
// reopened ask for the focus as they come on the screen, after start-up has
// shown them all; the main window still ends up the active one.
TEST_F(RunTest, StartUpShowsTheMainWindowOnceAndLeavesItActive) {
    std::vector<std::unique_ptr<QWidget>> reopened;
    auto standIn = [&reopened](bool readsMainWindow) {
        return WindowAccessor{[&reopened, readsMainWindow] {
                                  if (readsMainWindow) Window1::instance();
                                  auto w = std::make_unique<QWidget>();
                                  new ActivatesWhenOnScreen(w.get());
                                  w->show();
                                  w->raise();
                                  w->activateWindow();
                                  reopened.push_back(std::move(w));
                              },
                              {}, {}};
    };
    app_.registry.registerWindow(AppWindow::Planes, standIn(false));
    app_.registry.registerWindow(AppWindow::FrequencyList, standIn(true));
    app_.registry.registerWindow(AppWindow::PlaneModels, standIn(false));
    app_.CreateVkqFolderIfNeeded();
    app_.prefs.prefsOpenPlanesWindow = app_.prefs.prefsOpenFrequencyListWindow = app_.prefs.prefsOpenPlaneModelsWindow = true;
    app_.prefs.noUpdateCheck = true;
    ASSERT_TRUE(app_.WritePrefs());

    MainWindowShows main;
    qApp->installEventFilter(&main);
    app_.Event_Open();
    for (int turn = 0; turn < 10; ++turn) QApplication::processEvents();

    EXPECT_EQ(reopened.size(), 3u);
    ASSERT_TRUE(Window1::existing());
    EXPECT_EQ(main.shows, 1);
    EXPECT_EQ(main.hides, 0);
    EXPECT_TRUE(Window1::existing()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), Window1::existing());
}
