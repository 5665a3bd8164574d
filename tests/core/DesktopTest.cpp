/*
 * Tests the program's desktop helpers: dark-palette detection and relabelling, tooltips, revealing
 * a file with its fallbacks, the activity inhibitor on the real buses, ending the event loop on
 * termination signals, and the message boxes of QtPrompt. Most checks need the running
 * QApplication and its event loop. Where a box would appear, a zero-delay timer reads it and
 * closes it; where a URL would open, a catcher receives it.
 */
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/ActivityInhibitor.h"
#include "core/App.h"
#include "ui/shared/QtPrompt.h"
#include "core/SignalQuit.h"

TEST(Desktop, DarkAppearanceFollowsThePalette) {
    // The application palette is restored at the end so later tests see the one they started with.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    EXPECT_TRUE(App::IsDarkModeCheck());
    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, QColor(0, 0, 0));
    QApplication::setPalette(light);
    EXPECT_FALSE(App::IsDarkModeCheck());
    QApplication::setPalette(saved);
}

TEST(Desktop, MakeWindowDarkWhitensEveryLabelOnly) {
    // MakeWindowDark reaches labels nested inside a group box and turns their window text white.
    // It leaves a button's text colour as it was.
    App::MakeWindowDark(nullptr);  // nothing to do, no crash
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* top = new QLabel("top", &window);
    auto* group = new QGroupBox("group", &window);
    auto* inner = new QLabel("inner", group);
    auto* button = new QPushButton("button", &window);
    layout->addWidget(top);
    layout->addWidget(group);
    layout->addWidget(button);
    const QColor buttonText = button->palette().color(QPalette::ButtonText);
    App::MakeWindowDark(&window);
    EXPECT_EQ(top->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(inner->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), buttonText);
}

TEST(Desktop, TooltipsCanBeSwitchedOff) {
    App a;
    a.prefs.prefsHideTooltips = true;
    a.MyShowToolTip("hidden");
    // The tooltip text is read back, so a tooltip hidden by the preference must not carry the
    // text.
    EXPECT_NE(QToolTip::text(), "hidden");
    a.prefs.prefsHideTooltips = false;
    a.MyShowToolTip("shown");
    EXPECT_EQ(QToolTip::text(), "shown");
    // Text that looks like markup is shown as it is.
    const QString odd = "<h1><font color=red>BIG <img width=20000 height=20000 src=x>.wav";
    a.MyShowToolTip(odd);
    // Parsing the shown tooltip as HTML gives back the odd string character for character, so none
    // of its tags take effect.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), odd);
    QToolTip::hideText();
}

TEST(Desktop, RevealFallsBackToOpeningTheFolder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A real file manager would answer the reveal, and then no fallback would reach the catcher.
    if (bus.isConnected() && bus.interface()->isServiceRegistered("org.freedesktop.FileManager1"))
        GTEST_SKIP() << "a real file manager is listening";
    ScopedDataHome home;
    home.makeVendor();
    // The semicolon, quotes and $(x) in the name must leave the result untouched: exactly the
    // containing folder's URL.
    const QString file = home.vendor() + "/a file; with 'quotes' $(x)";
    QFile(file).open(QIODevice::WriteOnly);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    App a;
    // An empty path opens nothing, so the one URL caught comes from the second call.
    a.mShowFile("");  // no file: nothing
    a.mShowFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.urls.size(), 1, 10000);
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(home.vendor()));
}

// With no file manager and nothing that opens folders, the user who asked is
// told so, and where the folder is: in a message box and on the debug tab.
TEST(Desktop, RevealThatCannotBeDoneSaysWhereTheFolderIs) {
    ScopedDataHome home;
    home.makeVendor();
    App a;
    auto prompt = std::make_unique<ScriptedPrompt>();
    ScriptedPrompt* said = prompt.get();
    a.services.setPrompt(std::move(prompt));
    QStringList debug;
    a.installDebugLine([&debug](const QString& line) { debug << line; });
    QList<QUrl> tried;
    // This opener fails and records what it was given, so the case where no program opens folders
    // can be checked.
    a.openFolder = [&tried](const QUrl& folder) {
        tried << folder;
        return false;
    };
    a.mShowFile(home.vendor() + "/temp", QDBusConnection(QString()));  // no session bus
    // The folder is written with native separators, and the same text goes both to the prompt and
    // to the debug line.
    const QString text = QDir::toNativeSeparators(home.vendor()) +
                         " cannot be shown: no file manager, nor any other program that opens folders, was found.";
    EXPECT_EQ(tried, QList<QUrl>{QUrl::fromLocalFile(home.vendor())});
    EXPECT_EQ(said->asked, std::vector<QString>{text});
    EXPECT_EQ(debug, QStringList{text});
}

TEST(Desktop, InhibitorSettlesWithoutBlocking) {
    // The default buses are used, so the state may already be settled or still Pending. The wait,
    // of up to fifteen seconds, happens only when it is Pending.
    ActivityInhibitor inhibitor("Sync running");
    EXPECT_EQ(inhibitor.reason(), "Sync running");
    if (inhibitor.state() == ActivityInhibitor::State::Pending) {
        QSignalSpy settled(&inhibitor, &ActivityInhibitor::settled);
        EXPECT_TRUE(settled.wait(15000));
    }
    EXPECT_NE(inhibitor.state(), ActivityInhibitor::State::Pending);
}

TEST(Desktop, TerminationSignalsQuitTheEventLoop) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SignalQuit quitter;
        QSignalSpy spy(&quitter, &SignalQuit::quitRequested);
        // The raise is queued on a zero-delay timer so the signal arrives inside exec. SignalQuit
        // then ends the loop with 0 and emits quitRequested once.
        QTimer::singleShot(0, [sig] { std::raise(sig); });
        // A guard that ends with the test: one left running would end the event
        // loop of whatever test runs ten seconds later.
        QTimer guard;
        guard.setSingleShot(true);
        // If the signal is never turned into a quit, exit code 99 ends exec instead of leaving it
        // hanging.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_EQ(quitter.lastSignal(), sig);
        EXPECT_EQ(spy.count(), 1);
    }
}

// Every kind of box is titled with the program's name, shows the icon of its
// kind and its text as it is, markup and all.
TEST(Desktop, PromptBoxesShowTheProgramsNameTheirIconAndPlainText) {
    QtPrompt prompt;
    const QString odd = "<h1><font color=red>BIG <img width=20000 height=20000 src=x>.wav does not exist";
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
    };
    Seen seen;
    // The timer is queued before the box opens and fires inside the box's own modal loop. It
    // records what the box shows and rejects it so the call returns.
    const auto readAndClose = [&seen] {
        QTimer::singleShot(0, [&seen] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    seen = Seen{box->windowTitle(), box->text(), box->icon(), box->textFormat()};
                    box->reject();
                }
        });
    };
    struct Case {
        const char* kind;
        std::function<void()> show;
        QMessageBox::Icon icon;
    };
    // message shows a Warning box, ask a Question box and inform an Information box.
    const Case cases[] = {
        {"error", [&] { prompt.message(odd); }, QMessageBox::Warning},
        {"question", [&] { prompt.ask(odd, {"Yes", "No"}, 1); }, QMessageBox::Question},
        {"notice", [&] { prompt.inform(odd, {"OK", "Visit Website"}, 0); }, QMessageBox::Information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Clearing seen makes a box that never appeared fail every check.
        seen = Seen{};
        readAndClose();
        c.show();
        EXPECT_EQ(seen.title, "Vornak Pexarin ACARS");
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.text, odd);
    }
}

TEST(Desktop, PromptAnswersWithTheButtonChosen) {
    QtPrompt prompt;
    // Press the third button of the box as soon as it is up.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                EXPECT_EQ(box->textFormat(), Qt::PlainText);
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == "Skip This Version") b->click();
            }
    });
    // ask returns the index of the button pressed in its list, so the third button gives 2.
    EXPECT_EQ(prompt.ask("<b>new</b>", {"Yes", "Not Now", "Skip This Version"}, 1), 2);
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->reject();
    });
    // Rejecting the box yields 1, which equals the third argument passed here.
    EXPECT_EQ(prompt.ask("cancel me", {"Yes", "Not Now", "Skip This Version"}, 1), 1);
}

