/*
 * Tests the menu bar's commands against the UiTest fixture: each test sets preferences or registry
 * hooks on `app_`, picks a command with `bar().choose`, lets the scripted `prompt_` answer any
 * dialog, and checks preferences, check marks, the Debug tab's lines and which windows exist. The
 * main window is reached through `Window1::existing()`, which can change inside a test, so it is
 * looked up again after each close. Closing a window only queues its deletion, so each close is
 * followed by a flush of deferred deletes before anything that depends on the window being gone.
 */
#include <algorithm>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/NullDecoderLibrary.h"
#include "tests/support/KiwiRecording.h"

#include "ui/pipeline/WindowIqFilesToProcess.h"

#include "UiFixture.h"

class AppMenuTest : public UiTest {};

TEST_F(AppMenuTest, AboutBoxVisitsTheWebsiteOnlyWhenAsked) {
    QList<QUrl> opened;
    // The registry's openUrl hook records the URL instead of opening it; askAnswer picks the
    // button the notice returns, and only answer 1 visits the download page.
    app().registry.menus.openUrl = [&](const QUrl& u) { opened << u; };
    prompt_->askAnswer = 0;
    EXPECT_TRUE(bar().choose(MenuCommand::EditAboutVornakACARS));
    ASSERT_EQ(prompt_->asked.size(), 1);
    EXPECT_TRUE(prompt_->asked[0].startsWith("Vornak Pexarin ACARS 1.1.0b1"));
    EXPECT_EQ(prompt_->informed, prompt_->asked);  // a notice, with the information icon
    EXPECT_TRUE(opened.isEmpty());
    prompt_->askAnswer = 1;
    EXPECT_TRUE(bar().choose(MenuCommand::EditAboutVornakACARS));
    EXPECT_EQ(opened, QList<QUrl>{app_.services.downloadPageUrl});
}

TEST_F(AppMenuTest, MonitoredDirectoryDialog) {
    Window1& w = openMain(1);
    QTemporaryDir dir;
    // Short or empty: no initial directory and no line before the dialog.
    app_.prefs.prefsIqMonitorDirectory = "ab";
    // An empty folder answer acts as a cancelled dialog, so the preference keeps "ab".
    prompt_->folder.clear();
    const QString before = w.debugTextArea->toPlainText();
    bar().choose(MenuCommand::FileSetDirectoryToMonitorForNewIQFiles);
    EXPECT_EQ(prompt_->folderStart, "");
    EXPECT_EQ(w.debugTextArea->toPlainText(), before);
    EXPECT_EQ(app_.prefs.prefsIqMonitorDirectory, "ab");  // cancelled

    // A directory that is gone: two lines, and the dialog still opens.
    app_.prefs.prefsIqMonitorDirectory = dir.path() + "/gone";
    // The old path does not exist, so the command writes a failure line and an error line before
    // the confirmation; those are the last three non-empty lines, which is why the test counts
    // from the end.
    prompt_->folder = dir.path();
    bar().choose(MenuCommand::FileSetDirectoryToMonitorForNewIQFiles);
    const QStringList lines = w.debugTextArea->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 3], "Could not set old monitor directory gone");
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("Error: 2 "));
    EXPECT_EQ(lines.back(), "Monitor diredtory set to " + dir.path());
    EXPECT_EQ(app_.prefs.prefsIqMonitorDirectory, dir.path());

    // An existing one is the dialog's starting place.
    bar().choose(MenuCommand::FileSetDirectoryToMonitorForNewIQFiles);
    EXPECT_EQ(prompt_->folderStart, dir.path());
}

TEST_F(AppMenuTest, ColourPickers) {
    Window1& w = openMain(1);
    const int linesBefore = w.debugTextArea->toPlainText().count('\n');
    // Pickers take these answers in order, one per command: nullopt cancels the text colour, and
    // the other three go to background, selection and highlight.
    prompt_->colours = {std::nullopt, QColor(1, 2, 3), QColor(9, 9, 9), QColor(200, 10, 10)};
    EXPECT_TRUE(bar().choose(MenuCommand::EditSetTextColor));  // cancelled: nothing
    EXPECT_EQ(app_.prefs.prefsTextColor, QColor(0, 0, 0));
    EXPECT_EQ(w.debugTextArea->toPlainText().count('\n'), linesBefore);
    EXPECT_TRUE(bar().choose(MenuCommand::EditSetBackgroundColor));
    EXPECT_EQ(app_.prefs.prefsBackgroundColor, QColor(1, 2, 3));
    EXPECT_EQ(w.combinedTextArea->palette().color(QPalette::Base), QColor(1, 2, 3));
    // Only the background change adds a Debug line; the selection and highlight changes below
    // leave the count at linesBefore + 1.
    EXPECT_EQ(w.debugTextArea->toPlainText().count('\n'), linesBefore + 1);
    EXPECT_TRUE(bar().choose(MenuCommand::EditSetSelectionColor));
    EXPECT_TRUE(bar().choose(MenuCommand::EditSetHighlightColor));
    EXPECT_EQ(app_.prefs.prefsSelectionColor, QColor(9, 9, 9));
    EXPECT_EQ(app_.prefs.prefsHighlightColor, QColor(200, 10, 10));
    EXPECT_EQ(w.debugTextArea->toPlainText().count('\n'), linesBefore + 1);
    EXPECT_EQ(prompt_->colourTitles,
              (QStringList{"Select the text color", "Select the background color", "Select the row selection color",
                           "Select the highlight color"}));
}

TEST_F(AppMenuTest, TogglesFlipCheckMarkAndPreference) {
    app_.prefs.prefsUpdateMessagesWindows = true;
    openMain(1);
    QWidget other;  // any window in front
    // A plain widget in front makes the toggle come from a window other than the main one; each
    // choice flips the preference and the check mark together, starting from true.
    bar().setFrontWindowProvider([&other] { return &other; });
    EXPECT_TRUE(bar().choose(MenuCommand::EditUpdateMessagesWindows));
    EXPECT_FALSE(app_.prefs.prefsUpdateMessagesWindows);
    EXPECT_FALSE(bar().item(MenuCommand::EditUpdateMessagesWindows)->isChecked());
    EXPECT_TRUE(bar().choose(MenuCommand::EditUpdateMessagesWindows));
    EXPECT_TRUE(app_.prefs.prefsUpdateMessagesWindows);
    EXPECT_TRUE(bar().item(MenuCommand::EditUpdateMessagesWindows)->isChecked());
}

TEST_F(AppMenuTest, WindowCommandsReachTheirWindows) {
    int planes = 0, kiosk = 0;
    // Only the first function of the accessor is given, and it counts how often the Planes window
    // is shown.
    app_.registry.registerWindow(AppWindow::Planes, WindowAccessor{[&] { ++planes; }, {}, {}});
    app().registry.menus.showKiosk = [&] { ++kiosk; };
    EXPECT_TRUE(bar().choose(MenuCommand::FilePlanesWindow));
    EXPECT_TRUE(bar().choose(MenuCommand::FileKioskWindow));
    // Windows not built yet: the commands are there and do nothing.
    EXPECT_TRUE(bar().choose(MenuCommand::FileFlightsListWindow));
    EXPECT_TRUE(bar().choose(MenuCommand::EditSettings));
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(kiosk, 1);
}

TEST_F(AppMenuTest, MonitorSwitchFollowsTheDirectory) {
    openMain(1);
    QTemporaryDir dir;
    app_.prefs.prefsIqMonitorDirectory = dir.path();
    bar().choose(MenuCommand::FileMonitorIQFileDirectory);
    EXPECT_TRUE(bar().item(MenuCommand::FileMonitorIQFileDirectory)->isChecked());
    bar().choose(MenuCommand::FileMonitorIQFileDirectory);
    EXPECT_FALSE(bar().item(MenuCommand::FileMonitorIQFileDirectory)->isChecked());
    // A directory that does not exist cannot be monitored, so choosing the switch leaves it
    // unchecked.
    app_.prefs.prefsIqMonitorDirectory = dir.path() + "/none";
    bar().choose(MenuCommand::FileMonitorIQFileDirectory);
    EXPECT_FALSE(bar().item(MenuCommand::FileMonitorIQFileDirectory)->isChecked());
}

TEST_F(AppMenuTest, MonitorCheckMarkMeansTheFolderIsWatchedAcrossMainWindows) {
    QTemporaryDir dir;
    app_.prefs.prefsIqMonitorDirectory = dir.path();
    QAction* item = bar().item(MenuCommand::FileMonitorIQFileDirectory);
    // Looked up on each call because the main window is replaced midway; with no main window it
    // reports not watching.
    auto watching = [] { return Window1::existing() && Window1::existing()->services().driver.monitor.checkingForNewFiles; };

    openMain(1);
    bar().choose(MenuCommand::FileMonitorIQFileDirectory);
    ASSERT_TRUE(item->isChecked());
    ASSERT_TRUE(watching());
    Window1::existing()->close();
    // Flushing deferred deletes destroys the closed window, and only then do existing() and the
    // check mark reflect that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(item->isChecked()) << "no window, no monitor";

    openMain(1);  // a new main window starts with the monitor off
    EXPECT_FALSE(watching());
    EXPECT_FALSE(item->isChecked());
    bar().choose(MenuCommand::FileMonitorIQFileDirectory);
    EXPECT_TRUE(watching());
    EXPECT_TRUE(item->isChecked());
}

// Abort Processing empties the main window's queue and the open queue window
// shows it; with the main window closed, the command opens it as the monitor
// switch does. While the program quits, no main window is made for it.
TEST_F(AppMenuTest, AbortProcessingReachesTheMainWindowEvenWhenClosed) {
    QTemporaryDir dir;
    const QString recording = dir.filePath("a.wav");
    // Opening for writing creates an empty file, enough for the queue to list it.
    QFile(recording).open(QIODevice::WriteOnly);
    Window1& w = openMain(1);
    app_.registry.show(AppWindow::IqFilesToProcess);
    WindowIqFilesToProcess* queueWindow = WindowIqFilesToProcess::existing();
    ASSERT_NE(queueWindow, nullptr);
    w.services().driver.queue.append(recording, 1, "desc");
    // The list is refreshed by hand before counting, so the count reflects the appended entry.
    queueWindow->UpdateList();
    ASSERT_EQ(queueWindow->list()->count(), 1);
    EXPECT_TRUE(bar().choose(MenuCommand::FileAbortProcessing));
    EXPECT_EQ(w.services().driver.queue.size(), 0u);
    EXPECT_EQ(queueWindow->list()->count(), 0);

    // Closed: the command comes from another window and opens the main window.
    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Window1::existing(), nullptr);
    QWidget planes;
    // With another widget in front and no main window, the command must make and show a main
    // window to empty its queue.
    bar().setFrontWindowProvider([&planes] { return &planes; });
    EXPECT_TRUE(bar().choose(MenuCommand::FileAbortProcessing));
    ASSERT_NE(Window1::existing(), nullptr);
    EXPECT_TRUE(Window1::existing()->isVisible());
    EXPECT_EQ(queueWindow->list()->count(), 0);

    delete queueWindow;
    delete Window1::existing();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With both windows deleted and deletions flushed, cancelling the close must abort without
    // making a main window.
    app_.Event_CancelClose();  // aborts, and makes no main window to do it
    EXPECT_EQ(Window1::existing(), nullptr);
}

namespace {

// A library that decodes one channel, one second at a time as the test says,
// until it is told to stop.
class SecondsLibrary final : public NullDecoderLibrary {
public:
    // Seconds decoded so far, as reported by TessareneAcarsGetStatus; the test sets it between
    // ticks.
    int64_t second = 0;
    bool busy = false;
    bool available() const override { return true; }
    // Writes one frequency into the block and returns 1, so the driver sees a single channel.
    int64_t SetTessareneAcarsDecoders(double* block, double, double, double) override {
        block[0] = 131.55;
        return 1;
    }
    void ProcessAcarsIqFile(const char*, int64_t, int64_t, double, double) override {
        busy = true;
        second = 0;
    }
    int64_t TessareneAcarsGetStatus(int64_t) override { return second; }
    // Returns 0 while decoding is under way and 1 once the file is done or aborted, so an abort
    // makes the feed task look finished.
    int64_t GetDataFeedTaskStatus() override { return busy ? 0 : 1; }
    void AbortDataFeedTask(int64_t) override { busy = false; }
};

}  // namespace

// Ctrl+. a second into a 20-second recording, another one queued: the Debug
// tab's end line says the recording was aborted and where, and the Debug tab
// and standard error name it and the one dropped from the queue, as at quit.
TEST_F(AppMenuTest, AbortSaysWhatItStoppedAndDropped) {
    QTemporaryDir dir;
    // Names follow the KiwiSDR form so the program reads the 131550 centre from them; each
    // recording holds 20 seconds, 20 × 48000 bytes of data.
    const QString first = dir.filePath("first_2024-03-15T12_30_00Z_131550.00_iq.wav");
    const QString second = dir.filePath("second_2024-03-15T12_31_00Z_131550.00_iq.wav");
    writeKiwiRecording(first, 20);
    writeKiwiRecording(second, 20);
    auto library = std::make_unique<SecondsLibrary>();
    SecondsLibrary& lib = *library;
    app_.services.setDecoderLibrary(std::move(library));
    // The first tab's frequency matches the recordings' centre and the library's channel.
    app_.prefs.prefsFrequency[0] = "131.550";
    Window1& w = openMain(1);
    ProcessingDriver& driver = w.services().driver;
    ASSERT_TRUE(driver.AddIqFile(first));
    ASSERT_TRUE(driver.AddIqFile(second));
    // The first tick starts the first file; setting second to 1 before the next tick makes the
    // driver record one second decoded, the "1 of 20" in the lines checked below.
    driver.tick();
    ASSERT_TRUE(driver.haveStartedProcessingFile);
    lib.second = 1;
    driver.tick();

    w.activateWindow();
    // The shortcut reaches the window only while it is active; the key goes to the focused widget
    // when there is one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Capture starts before the key, so lines written while aborting are caught.
    testing::internal::CaptureStderr();
    QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Period, Qt::ControlModifier);
    // This tick carries out the abort that the shortcut asked for.
    driver.tick();
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(driver.haveStartedProcessingFile);
    EXPECT_TRUE(driver.queue.empty());

    const QString stopped = "Not decoded to its end (stopped at 1 of 20 seconds): " + QDir::toNativeSeparators(first);
    const QString dropped = "Not decoded (still queued): " + QDir::toNativeSeparators(second);
    const QStringList debug = w.debugTextArea->toPlainText().split('\n', Qt::SkipEmptyParts);
    const auto ending = std::find_if(debug.begin(), debug.end(), [](const QString& l) { return l.startsWith("Ending file"); });
    ASSERT_NE(ending, debug.end());
    EXPECT_TRUE(ending->startsWith("Ending file " + QFileInfo(first).fileName() +
                                   " of length 20 seconds, aborted at second 1, at "))
        << ending->toStdString();
    for (const QString& line : {stopped, dropped}) {
        EXPECT_TRUE(debug.contains(line)) << line.toStdString() << "\n" << debug.join('\n').toStdString();
        // Each line must also appear on standard error, whole and ending in a newline.
        EXPECT_TRUE(err.contains(line + '\n')) << err.toStdString();
    }
    // Neither is named again when the window closes.
    testing::internal::CaptureStderr();
    w.close();
    EXPECT_FALSE(QString::fromStdString(testing::internal::GetCapturedStderr()).contains("Not decoded"));
}
