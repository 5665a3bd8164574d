#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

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
    app_.setDecoderLibrary(std::make_unique<QuitCountingLibrary>(&libraryQuits));
    app_.versionCheckUrl = QUrl("http://127.0.0.1:9/");  // refused at once, silently
    app_.hooks.startStatisticsWorker = [] {};
    app_.hooks.stopStatisticsWorker = [&] { ++workerStops; };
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
    QTimer::singleShot(20000, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    const int rc = app_.run();

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(sawMainWindow);
    EXPECT_TRUE(doneForLaterListeners);
    EXPECT_EQ(libraryQuits, 1);
    EXPECT_EQ(workerStops, 1);
    EXPECT_EQ(Window1::existing(), nullptr);
    EXPECT_FALSE(app_.prefsOpenIqFilesToProcessWindow);
    EXPECT_GT(QFileInfo(prefsFile()).size(), 0);
}
