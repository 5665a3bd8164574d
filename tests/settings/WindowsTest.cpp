// The three windows as the menus open them and as a user works them.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "SettingsFixture.h"
#include "tests/support/Contrast.h"
#include "tests/support/DecimalCommaLocale.h"
#include "tests/support/ScaledAppFont.h"
#include "tests/support/TextRects.h"
#include "ui/shared/FocusFrame.h"
#include "ui/main/TabPanel.h"
#include "ui/messages/WindowHighlightingText.h"

namespace {
// Counts the main windows made: each one is shown by its opening.
class MainWindowsMade final : public QObject {
public:
    int made = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<Window1*>(watched)) ++made;
        return false;
    }
};

QStringList tabFields(const Window1& w) {
    QStringList out;
    for (const QLineEdit* f : w.TextFieldFrequency) out << f->text();
    return out;
}
}  // namespace

class PreferencesWindow : public SettingsTest {};

TEST_F(PreferencesWindow, OpensFromTheMenuShowingThePreferences) {
    app_.prefs.prefsNumDecoders = 7;
    app_.prefs.prefsBandwidthPercent = 0;
    app_.prefs.prefsUtcOffset = -5;
    app_.prefs.prefsDataOffset = 12;
    app_.prefs.prefsRollingLogHours = 6;
    app_.prefs.dataFeedDelay = 100;
    app_.prefs.prefsAgcHang = true;
    app_.prefs.prefsSuppressParityErrors = true;
    app_.prefs.prefsMonitorOnLaunch = true;
    ASSERT_TRUE(bar().choose(MenuCommand::EditSettings));
    WindowPreferences* w = WindowPreferences::existing();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Settings");
    EXPECT_EQ(w->client->size(), QSize(600, 514));
    EXPECT_EQ(w->PopupMenuNumDecoders->count(), 30);
    EXPECT_EQ(w->PopupMenuNumDecoders->currentText(), "7");
    EXPECT_EQ(w->TextFieldBandwidthPercent->text(), "");
    EXPECT_EQ(w->TextFieldUtcOffset->text(), "-5");
    EXPECT_EQ(w->TextFieldDataOffset->text(), "12");
    EXPECT_EQ(w->TextFieldRollHours->text(), "6");
    EXPECT_EQ(w->TextFieldFeedDelay->text(), "100");
    EXPECT_EQ(w->TextFieldIFWidth->text(), "3500");
    EXPECT_EQ(w->TextFieldAgcThreshold->text(), "-360");
    EXPECT_TRUE(w->CheckBoxAgcOn->isChecked());
    EXPECT_TRUE(w->CheckBoxAgcHang->isChecked());
    EXPECT_TRUE(w->CheckBoxSuppressParityErrors->isChecked());
    EXPECT_TRUE(w->CheckBoxMonitorOnLaunch->isChecked());
    EXPECT_FALSE(w->CheckBoxStartRollingLaunch->isChecked());
    EXPECT_EQ(w->LabelRollingLogsDirectory->text(), "");  // not "-"
    EXPECT_EQ(w->Label27->text(), "msec  (to slow down processing)");
    EXPECT_EQ(w->Label2->text(), "Tabs change when this window is closed");  // what closing it does
    // A second command brings the same window, with what was typed in it.
    w->TextFieldUtcOffset->setText("3");
    ASSERT_TRUE(bar().choose(MenuCommand::EditSettings));
    EXPECT_EQ(WindowPreferences::existing(), w);
    EXPECT_EQ(w->TextFieldUtcOffset->text(), "3");

    // The file-watch delay shows the nearest row.
    for (auto [stored, shown] : std::initializer_list<std::pair<int, const char*>>{{0, "1"}, {15, "10"}, {3, "3"}}) {
        delete WindowPreferences::existing();
        app_.prefs.prefsFileWaitTime = stored;
        EXPECT_EQ(WindowPreferences::instance().PopupMenuFileWaitTime->currentText(), shown) << stored;
    }
    // A locale with a decimal comma shows and reads its own numbers.
    delete WindowPreferences::existing();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    app_.prefs.prefsBandwidthPercent = 75.5;
    w = &WindowPreferences::instance();
    EXPECT_EQ(w->TextFieldBandwidthPercent->text(), "75,5");
    retype(w->TextFieldAgcGain, "12,5");
    EXPECT_EQ(app_.prefs.prefsAgcGain, 12.5);
    QLocale::setDefault(QLocale::c());
}

TEST_F(PreferencesWindow, LiveControlsStoreAtOnceAndTheLibraryHearsOnlyAtClose) {
    openMain(1);
    library_->demod.clear();
    WindowPreferences& w = WindowPreferences::instance();
    QTest::mouseClick(w.CheckBoxAgcOn, Qt::LeftButton);
    EXPECT_FALSE(app_.prefs.prefsAgcOn);
    w.TextFieldAgcThreshold->clear();
    std::vector<double> seen;
    for (QChar c : QStringLiteral("-360")) {
        QTest::keyClick(w.TextFieldAgcThreshold, c.toLatin1());
        seen.push_back(app_.prefs.prefsAgcThreshold);
    }
    EXPECT_EQ(seen, std::vector<double>({0, -3, -36, -360}));
    retype(w.TextFieldIFWidth, "8000");
    w.TextFieldAgcGain->clear();
    EXPECT_TRUE(library_->demod.empty());

    closeNow(&w);
    EXPECT_FALSE(WindowPreferences::existing());
    ASSERT_EQ(library_->demod.size(), 1u);
    const DemodCall& d = library_->demod[0];
    EXPECT_EQ(d.agcOn, 0);
    EXPECT_EQ(d.ifWidth, 8000);
    EXPECT_EQ(d.threshold, -360);
    EXPECT_EQ(d.gain, 0);
    EXPECT_TRUE(Window1::existing()->services().driver.willNeedToSetFrequenciesDueToChange);
    EXPECT_TRUE(prefsWritten());
    EXPECT_TRUE(prompt_->messages.isEmpty());
}

// Demodulator values of any size are kept within their ranges as they are typed,
// the library hears only those, and the close lists what was adjusted. Typed
// numbers follow the locale's separator also where the C library's numeric
// locale writes a comma.
TEST_F(PreferencesWindow, DemodulatorValuesStayWithinTheirRanges) {
    DecimalCommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no decimal-comma locale could be made";
    openMain(1);
    library_->demod.clear();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    WindowPreferences& w = WindowPreferences::instance();
    retype(w.TextFieldAgcSlope, "50,5");
    EXPECT_EQ(app_.prefs.prefsAgcSlope, 50.5);
    retype(w.TextFieldAgcDecay, "1e999");
    retype(w.TextFieldAgcThreshold, "-1e999");
    retype(w.TextFieldAgcGain, "1e999");
    retype(w.TextFieldIFWidth, "3500.5");  // a "." ends a number in this locale
    EXPECT_EQ(app_.prefs.prefsAgcDecay, 3600000);
    EXPECT_EQ(app_.prefs.prefsAgcThreshold, -1000);
    EXPECT_EQ(app_.prefs.prefsAgcGain, 1000);
    EXPECT_EQ(app_.prefs.prefsIfWidth, 3500);
    closeNow(&w);
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(library_->demod.size(), 1u);
    const DemodCall& d = library_->demod[0];
    EXPECT_EQ(d.decay, 3600000);
    EXPECT_EQ(d.threshold, -1000);
    EXPECT_EQ(d.gain, 1000);
    EXPECT_EQ(d.slope, 50.5);
    ASSERT_EQ(prompt_->messages.size(), 1);
    EXPECT_EQ(prompt_->messages[0],
              "Settings\n\n"
              "Threshold: \"-1e999\" is outside -1000 to 1000 dB; -1000 is used.\n"
              "Gain: \"1e999\" is outside -1000 to 1000 dB; 1000 is used.\n"
              "Decay: \"1e999\" is outside 0 to 3600000 ms; 3600000 is used.");
}

TEST_F(PreferencesWindow, RollingLogFolderIsStoredWhenChosenAndKeptWhenCancelled) {
    app_.prefs.prefsRollingLogDirectory = "/old";
    WindowPreferences& w = WindowPreferences::instance();
    prompt_->folder = "";
    QTest::mouseClick(w.PushButtonSetRollingLogsDirectory, Qt::LeftButton);
    EXPECT_EQ(w.LabelRollingLogsDirectory->text(), "/old");
    EXPECT_EQ(app_.prefs.prefsRollingLogDirectory, "/old");
    prompt_->folder = "/tmp/logs";
    QTest::mouseClick(w.PushButtonSetRollingLogsDirectory, Qt::LeftButton);
    EXPECT_EQ(w.LabelRollingLogsDirectory->text(), "/tmp/logs");
    EXPECT_EQ(app_.prefs.prefsRollingLogDirectory, "/tmp/logs");
}

TEST_F(PreferencesWindow, CloseAddsAndRemovesTheMainWindowsTabs) {
    for (int i = 0; i < 30; ++i) app_.prefs.prefsFrequency[size_t(i)] = QString::number(130 + i * 0.025, 'f', 3);
    Window1& main = openMain(1);
    ASSERT_EQ(main.numberDecoderTabs(), 1);
    main.services().driver.willNeedToSetFrequenciesDueToChange = false;

    WindowPreferences* w = &WindowPreferences::instance();
    w->PopupMenuNumDecoders->setCurrentIndex(3);  // "4"
    closeNow(w);
    ASSERT_EQ(Window1::existing(), &main);
    EXPECT_EQ(main.numberDecoderTabs(), 4);
    EXPECT_EQ(main.TabPanel1->count(), 6);  // and Combined, Debug
    EXPECT_EQ(main.TabPanel1->caption(3), "4");
    EXPECT_EQ(main.TabPanel1->caption(4), "Combined");
    EXPECT_EQ(tabFields(main), QStringList({"130.000", "130.025", "130.050", "130.075"}));
    EXPECT_TRUE(main.services().driver.willNeedToSetFrequenciesDueToChange);
    EXPECT_EQ(app_.prefs.prefsNumDecoders, 4);

    main.TabPanel1->setValue(3);
    w = &WindowPreferences::instance();
    EXPECT_EQ(w->PopupMenuNumDecoders->currentText(), "4");
    w->PopupMenuNumDecoders->setCurrentIndex(1);  // "2"
    closeNow(w);
    EXPECT_EQ(main.numberDecoderTabs(), 2);
    EXPECT_EQ(main.TabPanel1->count(), 4);
    EXPECT_EQ(main.TextAreaDecode.size(), 2u);
    EXPECT_EQ(main.TabPanel1->caption(2), "Combined");
    EXPECT_LT(main.TabPanel1->value(), 4);
    // The removed tabs' frequencies stay in the preferences for when they come back.
    EXPECT_EQ(app_.prefs.prefsFrequency[3], "130.075");
    EXPECT_TRUE(prompt_->messages.isEmpty());
}

TEST_F(PreferencesWindow, CloseSurvivesAMissingLibraryAndAnUnwritablePreferencesFile) {
    app_.services.setDecoderLibrary(nullptr);  // nothing bound
    QDir().mkpath(apppaths::preferencesFile());  // a folder where the file should go
    Window1& main = openMain(1);
    WindowPreferences* w = &WindowPreferences::instance();
    w->PopupMenuNumDecoders->setCurrentIndex(2);  // "3"
    retype(w->TextFieldFeedDelay, "-5");
    closeNow(w);

    EXPECT_FALSE(WindowPreferences::existing());
    EXPECT_EQ(main.numberDecoderTabs(), 3);
    EXPECT_EQ(app_.prefs.dataFeedDelay, 0);
    ASSERT_EQ(prompt_->messages.size(), 1);
    const QString message = prompt_->messages[0];
    EXPECT_TRUE(message.contains("Data feed delay: \"-5\" is outside 0 to 60000 msec; 0 is used."));
    EXPECT_TRUE(message.contains("decoding library is not loaded"));
    EXPECT_TRUE(message.contains("The preferences file could not be written: Not a regular file (" +
                                 apppaths::preferencesFile() + ")."))
        << message.toStdString();
    const QString debug = main.debugTextArea->toPlainText();
    EXPECT_EQ(debug.count("decoding library is not loaded"), 1);
    EXPECT_EQ(debug.count("Could not write the preferences file"), 1);
}

TEST_F(PreferencesWindow, QuittingCloseNeverMakesAMainWindowButAUserCloseDoes) {
    openMain(1);
    delete Window1::existing();
    library_->demod.clear();
    WindowPreferences* w = &WindowPreferences::instance();
    retype(w->TextFieldRollHours, "12");
    app_.Event_CancelClose();  // the program's quit path has run
    closeNow(w);
    EXPECT_FALSE(Window1::existing());
    EXPECT_EQ(app_.prefs.prefsRollingLogHours, 12);
    EXPECT_TRUE(prefsWritten());
    EXPECT_TRUE(library_->demod.empty());
    EXPECT_TRUE(prompt_->messages.isEmpty());
}

// The Quit command, SIGTERM and the last window's close all ask the event loop to
// quit, and Qt then closes every window before the quit path runs. The settings
// window closing then still adjusts and saves what was typed, but shows no box
// (nobody is there to answer it, and the program would wait for ever) and makes
// no main window.
TEST_F(PreferencesWindow, QuitWithTheWindowOpenSavesButShowsNoBoxAndMakesNoMainWindow) {
    app_.connectQuitPath();
    openMain(1);
    delete Window1::existing();
    library_->demod.clear();
    WindowPreferences* w = &WindowPreferences::instance();
    retype(w->TextFieldFeedDelay, "-5");
    retype(w->TextFieldRollHours, "12");

    MainWindowsMade mainWindows;
    qApp->installEventFilter(&mainWindows);
    bool refused = false;
    QTimer::singleShot(0, qApp, [&] {
        QCoreApplication::quit();
        // A quit that a window stood in the way of leaves the loop running.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) refused = true;
        if (refused) QCoreApplication::exit(1);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_FALSE(refused);
    EXPECT_TRUE(prompt_->messages.isEmpty());
    EXPECT_EQ(mainWindows.made, 0);
    EXPECT_TRUE(library_->demod.empty());
    EXPECT_TRUE(app_.quitting());
    EXPECT_EQ(app_.prefs.dataFeedDelay, 0);  // the nearest bound
    EXPECT_EQ(app_.prefs.prefsRollingLogHours, 12);
    ASSERT_TRUE(prefsWritten());
    QFile file(apppaths::preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    app_.prefs.dataFeedDelay = 777;
    app_.prefs.prefsRollingLogHours = 777;
    prefsfile::decode(app_.prefs, file.readAll());
    EXPECT_EQ(app_.prefs.dataFeedDelay, 0);
    EXPECT_EQ(app_.prefs.prefsRollingLogHours, 12);
}

TEST_F(PreferencesWindow, UserCloseAfterTheMainWindowWasClosedOpensANewOne) {
    openMain(1);
    delete Window1::existing();
    library_->demod.clear();
    closeNow(&WindowPreferences::instance());
    ASSERT_TRUE(Window1::existing());
    EXPECT_TRUE(Window1::existing()->isVisible());
    EXPECT_FALSE(library_->demod.empty());
}

// The settings window carries the program's menu bar; the passband calculator
// and Set Frequencies carry none, and open at their design size.
class SettingsWindowsLayout : public SettingsTest {};

TEST_F(SettingsWindowsLayout, OnlyTheSettingsWindowOfTheThreeCarriesOne) {
    openMain(1);  // Set Frequencies is the main window's command
    struct Case {
        MenuCommand item;
        std::function<QWidget*()> existing;
        QSize size;
        bool menuBar;
    };
    const Case cases[] = {
        {MenuCommand::EditSettings, [] { return WindowPreferences::existing(); }, {600, 514}, true},
        {MenuCommand::FileFrequenciesInPassbandWindow, [] { return WindowFrequenciesInPassband::existing(); }, {600, 618}, false},
        {MenuCommand::EditAddFrequencies, [] { return WindowAddFrequencies::existing(); }, {600, 614}, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bar().choose(c.item));
        QWidget* w = c.existing();
        ASSERT_TRUE(w) << menucommands::name(c.item);
        QApplication::processEvents();
        EXPECT_EQ(!w->findChildren<QMenuBar*>().isEmpty(), c.menuBar) << w->windowTitle().toStdString();
        if (!c.menuBar) {
            EXPECT_EQ(w->size(), c.size) << w->windowTitle().toStdString();
        }
    }
}

// Every label of the three windows and of the main window's page is as wide as
// its text at the platform font.
TEST_F(SettingsWindowsLayout, EveryLabelHoldsItsTextAtThePlatformFont) {
    for (double scale : {1.0, 1.3}) {
        const ScaledAppFont font(scale);
        Window1& main = openMain(1);
        for (MenuCommand item : {MenuCommand::EditSettings, MenuCommand::FileFrequenciesInPassbandWindow, MenuCommand::EditAddFrequencies})
            ASSERT_TRUE(bar().choose(item));
        const QList<QWidget*> windows{WindowPreferences::existing(), WindowFrequenciesInPassband::existing(),
                                      WindowAddFrequencies::existing(), &main};
        for (QWidget* w : windows) {
            ASSERT_TRUE(w);
            QApplication::processEvents();
            for (const QLabel* label : w->findChildren<QLabel*>()) {
                if (label->text().isEmpty() || label->text() == "-") continue;  // filled as the program runs
                EXPECT_GE(label->contentsRect().width(), QFontMetrics(label->font()).horizontalAdvance(label->text()))
                    << scale << " " << w->windowTitle().toStdString() << ": " << label->text().toStdString();
            }
        }
        for (QWidget* w : windows) delete w;
    }
}

// At the design's font and at one a quarter and a half larger, no control of the
// three windows or of the main window's pages covers another's text, every
// label, check box and button holds its whole text, and a window grows with
// the font rather than cutting what it shows.
TEST_F(SettingsWindowsLayout, NoTextIsCoveredOrCutAtLargerDesktopFonts) {
    for (double scale : {1.0, 1.25, 1.5}) {
        const ScaledAppFont font(scale);
        // as on a first start: the main window opens at its design size, not
        // where the last turn left it
        placement::writeSlot(appwindows::slot(AppWindow::Main), {});
        Window1& main = openMain(2);
        for (MenuCommand item : {MenuCommand::EditSettings, MenuCommand::FileFrequenciesInPassbandWindow, MenuCommand::EditAddFrequencies})
            ASSERT_TRUE(bar().choose(item));
        struct Shown {
            QWidget* window;
            QWidget* client;
            QSize design;
        };
        const Shown windows[] = {{WindowPreferences::existing(), WindowPreferences::existing()->client, {600, 514}},
                                 {WindowFrequenciesInPassband::existing(), WindowFrequenciesInPassband::existing(), {600, 618}},
                                 {WindowAddFrequencies::existing(), WindowAddFrequencies::existing(), {600, 614}},
                                 {&main, main.client, {890, 518}}};
        for (const Shown& s : windows) {
            const std::string name = s.window->windowTitle().toStdString() + " at " + std::to_string(scale);
            QApplication::processEvents();
            EXPECT_GE(s.client->width(), int(s.design.width() * scale * 0.99)) << name;
            EXPECT_GE(s.client->height(), int(s.design.height() * scale * 0.99)) << name;
            if (scale == 1.0) {
                EXPECT_EQ(s.client->size(), s.design) << name;
            }
            const QStringList faults = textrects::faults(s.window);
            EXPECT_TRUE(faults.isEmpty()) << name << ":\n" << faults.join('\n').toStdString();
        }
        // every page of the main window, the tab bar above each
        for (int page = 0; page < main.TabPanel1->count(); ++page) {
            main.TabPanel1->setValue(page);
            QApplication::processEvents();
            const QStringList faults = textrects::faults(&main);
            EXPECT_TRUE(faults.isEmpty()) << "page " << page << " at " << scale << ":\n" << faults.join('\n').toStdString();
        }
        for (const Shown& s : windows) delete s.window;
    }
}

// The settings' fields stand in columns, their units in one column after
// them, and the controls of one line on one line, at every desktop font.
TEST_F(SettingsWindowsLayout, SettingsFieldsLineUp) {
    for (double scale : {1.0, 1.5}) {
        const ScaledAppFont font(scale);
        ASSERT_TRUE(bar().choose(MenuCommand::EditSettings));
        WindowPreferences* w = WindowPreferences::existing();
        ASSERT_TRUE(w);
        const std::vector<std::vector<QWidget*>> columns = {
            {w->PopupMenuNumDecoders, w->TextFieldFeedDelay, w->PopupMenuFileWaitTime, w->TextFieldUtcOffset,
             w->TextFieldBandwidthPercent, w->TextFieldDataOffset, w->TextFieldRollHours},
            {w->Label2, w->Label27, w->Label25, w->Label24, w->Label16, w->Label29},
            {w->Label8, w->Label7, w->CheckBoxAgcOn},
            {w->TextFieldAgcThreshold, w->TextFieldAgcGain},
            {w->Label6, w->Label28, w->Label3},
            {w->TextFieldAgcSlope, w->TextFieldAgcDecay, w->TextFieldIFWidth},
        };
        const std::vector<std::vector<QWidget*>> lines = {
            {w->TextFieldUtcOffset, w->Label5, w->Label24},
            {w->TextFieldBandwidthPercent, w->Label15, w->Label16},
            {w->TextFieldRollHours, w->Label4, w->Label29},
            {w->TextFieldAgcThreshold, w->Label8, w->TextFieldAgcDecay, w->Label28},
            {w->TextFieldAgcGain, w->Label7, w->TextFieldIFWidth, w->Label3},
        };
        for (const auto& column : columns)
            for (QWidget* c : column) EXPECT_EQ(c->x(), column.front()->x()) << scale << " " << textrects::describe(c).toStdString();
        for (const auto& line : lines)
            for (QWidget* c : line) EXPECT_EQ(c->y(), line.front()->y()) << scale << " " << textrects::describe(c).toStdString();
        // the fields of the first column alike in width
        for (QWidget* c : columns.front()) EXPECT_EQ(c->width(), columns.front().front()->width()) << textrects::describe(c).toStdString();
        delete w;
    }
}

// Made as small as they go, the calculator, Set Frequencies and Text To
// Highlight still show their controls whole above a few rows of their list, at
// the design's font and at half again; their minimum stays within the design.
TEST_F(SettingsWindowsLayout, AtTheirMinimumTheControlsAndAFewRowsShow) {
    openMain(1);
    for (double scale : {1.0, 1.5}) {
        const ScaledAppFont font(scale);
        app_.registry.menus.showPassband();
        app_.registry.menus.showAddFrequencies();
        WindowHighlightingText* words = WindowHighlightingText::showSingle(app_);
        struct Shown {
            QWidget* window;
            QAbstractItemView* list;
            QSize design;
        };
        const Shown windows[] = {
            {WindowFrequenciesInPassband::existing(), WindowFrequenciesInPassband::existing()->Listbox1, {600, 618}},
            {WindowAddFrequencies::existing(), WindowAddFrequencies::existing()->Listbox1, {600, 614}},
            {words, words->ListboxSetup, {390, 496}},
        };
        for (const Shown& s : windows) {
            const std::string name = s.window->windowTitle().toStdString() + " at " + std::to_string(scale);
            const QSize least = s.window->minimumSize();
            EXPECT_GE(least.width(), 300) << name;
            EXPECT_GE(least.height(), 150) << name;
            EXPECT_LE(least.width(), int(s.design.width() * scale) + 1) << name;
            EXPECT_LT(least.height(), int(s.design.height() * scale)) << name;
            s.window->resize(least);
            QApplication::processEvents();
            EXPECT_GE(s.list->viewport()->height(), 3 * QFontMetrics(s.list->font()).height()) << name;
            EXPECT_TRUE(s.window->rect().contains(s.list->geometry().translated(s.list->parentWidget()->mapTo(s.window, QPoint())))) << name;
            const QStringList faults = textrects::faults(s.window);
            EXPECT_TRUE(faults.isEmpty()) << name << ":\n" << faults.join('\n').toStdString();
        }
        for (const Shown& s : windows) delete s.window;
    }
}

// On a screen too low for the settings but wide enough, the window scrolls down
// only: it is as wide as its content and the vertical scroll bar together. On a
// screen of 1024 x 768 (less a panel) at up to half again the design's font
// (144 dpi), the settings give up the blank stretch above the demodulator rows
// and show whole, Gain and IF Width included, with no scroll bar; at the
// design's font they stand where the design puts them.
TEST_F(SettingsWindowsLayout, SmallScreensShowTheSettingsWholeOrScrollDownOnly) {
    struct Case {
        int screenHeight;
        bool scrolls;
    };
    for (const Case c : {Case{420, true}, Case{768 - 24, false}}) {
        placement::setScreenProvider([c] { return std::vector<QRect>{QRect(0, 0, 1024, c.screenHeight)}; });
        const auto restore = qScopeGuard([] { placement::setScreenProvider({}); });
        for (double scale : {1.0, 1.5}) {
            const std::string name = std::to_string(c.screenHeight) + " high at " + std::to_string(scale);
            const ScaledAppFont font(scale);
            ASSERT_TRUE(bar().choose(MenuCommand::EditSettings));
            WindowPreferences* w = WindowPreferences::existing();
            ASSERT_TRUE(w);
            w->show();
            QApplication::processEvents();
            auto* scroller = w->findChild<QScrollArea*>();
            ASSERT_TRUE(scroller);
            EXPECT_EQ(scroller->verticalScrollBar()->isVisible(), c.scrolls) << name;
            EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible()) << name;
            EXPECT_LE(w->frameGeometry().height(), c.screenHeight) << name;
            if (!c.scrolls) {
                for (const QWidget* f : {static_cast<QWidget*>(w->TextFieldAgcGain), static_cast<QWidget*>(w->TextFieldIFWidth)})
                    EXPECT_TRUE(scroller->viewport()->rect().contains(QRect(f->mapTo(scroller->viewport(), QPoint()), f->size())))
                        << name;
                const int gap = w->CheckBoxAgcOn->y() - w->PushButton1->geometry().bottom();
                if (scale == 1.0) {
                    EXPECT_EQ(w->CheckBoxAgcOn->y(), 407) << name;
                } else {
                    EXPECT_GT(gap, QFontMetrics(w->font()).height() / 2) << name;  // still a row's gap
                    EXPECT_LT(gap, int(69 * scale)) << name;
                }
                const QStringList faults = textrects::faults(w);
                EXPECT_TRUE(faults.isEmpty()) << name << ":\n" << faults.join('\n').toStdString();
            }
            delete w;
        }
    }
}

// The lists of the calculator and Set Frequencies show a vertical scroll bar
// only while some rows do not fit.
TEST_F(SettingsWindowsLayout, ChannelListsScrollOnlyWhenRowsAreHidden) {
    openMain(1);
    app_.registry.menus.showPassband();
    app_.registry.menus.showAddFrequencies();
    QAbstractItemView* lists[] = {WindowFrequenciesInPassband::existing()->Listbox1,
                                  WindowAddFrequencies::existing()->Listbox1};
    for (QAbstractItemView* list : lists) {
        QWidget* window = list->window();
        const std::string name = window->windowTitle().toStdString();
        for (int height : {window->height(), window->minimumHeight()}) {
            window->resize(window->width(), height);
            QApplication::processEvents();
            const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
            const bool allShown = list->viewport()->rect().contains(list->visualRect(last));
            EXPECT_EQ(list->verticalScrollBar()->isVisible(), !allShown) << name << " " << height;
            // at the design's size every channel shows; at the least size a few
            EXPECT_EQ(allShown, height != window->minimumHeight()) << name << " " << height;
        }
        delete window;
    }
}

// Tab goes through the settings as they read: row by row from the top, each
// row from the left, and through every control that takes the focus.
TEST_F(SettingsWindowsLayout, TabGoesThroughTheSettingsInReadingOrder) {
    ASSERT_TRUE(bar().choose(MenuCommand::EditSettings));
    WindowPreferences* w = WindowPreferences::existing();
    ASSERT_TRUE(w);
    QList<QWidget*> focusable;
    for (QWidget* c : w->client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c->focusPolicy() & Qt::TabFocus) focusable << c;
    // Every focusable control of the window, however many, is one stop.
    ASSERT_GT(focusable.size(), 1);
    QWidget* first = w->PopupMenuNumDecoders;
    QList<QWidget*> order{first};
    for (QWidget* c = first->nextInFocusChain(); c != first && order.size() <= focusable.size(); c = c->nextInFocusChain())
        if (focusable.contains(c)) order << c;
    EXPECT_EQ(order.size(), focusable.size());
    const int halfLine = QFontMetrics(w->client->font()).height() / 2;
    for (qsizetype i = 1; i < order.size(); ++i) {
        const QRect a = order[i - 1]->geometry(), b = order[i]->geometry();
        const bool sameRow = std::abs(a.center().y() - b.center().y()) <= halfLine;
        EXPECT_TRUE(sameRow ? b.x() > a.x() : b.center().y() > a.center().y())
            << order[i - 1]->objectName().toStdString() << i << " then " << a.x() << "," << a.y() << " -> " << b.x() << "," << b.y();
    }
    EXPECT_EQ(order.value(1), w->TextFieldFeedDelay);
    EXPECT_EQ(order.value(2), w->PopupMenuFileWaitTime);
    EXPECT_EQ(order.value(3), w->CheckBoxDeleteAfterProcessing);
    EXPECT_EQ(order.last(), w->TextFieldIFWidth);
}

class PassbandWindow : public SettingsTest {};

TEST_F(PassbandWindow, OpensWithAllChannelsInsideAndRecomputesAsTheUserTypes) {
    ASSERT_TRUE(bar().choose(MenuCommand::FileFrequenciesInPassbandWindow));
    WindowFrequenciesInPassband* w = WindowFrequenciesInPassband::existing();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Show Frequencies In Passband");
    EXPECT_EQ(w->client->size(), QSize(600, 618));
    ASSERT_EQ(w->Listbox1->count(), 22);
    EXPECT_EQ(w->Label7->text(), "128.950 - 131.950 MHz");
    auto redRows = [w] {
        std::vector<int> rows;
        for (int i = 0; i < w->Listbox1->count(); ++i) {
            const QColor c = w->Listbox1->item(i)->foreground().color();
            const bool red = c.red() >= 200 && c.green() == 0 && c.blue() == 0;
            EXPECT_TRUE(red || (c.red() == c.green() && c.green() == c.blue())) << c.name().toStdString();
            EXPECT_EQ(w->insideMark(i), red ? 1 : 0);
            if (w->insideMark(i)) rows.push_back(i + 1);
        }
        return rows;
    };
    EXPECT_EQ(redRows().size(), 22u);

    retype(w->TextFieldCenter, "130.125");
    retype(w->TextFieldBandwidth, "2000");
    EXPECT_EQ(w->Label7->text(), "129.125 - 131.125 MHz");
    EXPECT_EQ(redRows(), std::vector<int>({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    retype(w->TextFieldSampleRate, "2400");
    EXPECT_EQ(w->Label7->text(), "129.125 - 131.125 MHz");

    EXPECT_EQ(w->TextFieldCenter_ConstructContextualMenu().value(3), "Set bandwidth to 90 % of sample rate");
    w->TextFieldCenter_ContextualMenuAction(3);
    EXPECT_EQ(w->TextFieldBandwidth->text(), "2160.000");
    EXPECT_EQ(w->Label7->text(), "129.045 - 131.205 MHz");

    // The window says what the colours mean.
    EXPECT_TRUE(w->LabelColours->isVisibleTo(w));
    EXPECT_TRUE(w->LabelColours->text().startsWith("Red: inside")) << w->LabelColours->text().toStdString();

    // Growing the window grows the list with it, and the fields stay.
    const QRect list = w->Listbox1->geometry(), centre = w->TextFieldCenter->geometry();
    w->resize(w->width() + 100, w->height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(w->Listbox1->geometry(), list.adjusted(0, 0, 100, 100));
    EXPECT_EQ(w->TextFieldCenter->geometry(), centre);

    closeNow(w);
    ASSERT_TRUE(bar().choose(MenuCommand::FileFrequenciesInPassbandWindow));
    EXPECT_EQ(WindowFrequenciesInPassband::existing()->TextFieldCenter->text(), "130.45");
}

// Inside and outside the range are told apart without their colours, on a
// plain row and on the selected one (whose colours are the selection's): the
// same row, inside and then outside, draws other shapes. Each row's text reads
// at 4.5:1 or better on the list, the selected row's on the selection, and the
// window's own texts on the window.
TEST_F(PassbandWindow, InsideAndOutsideToldApartWithoutColourAndEveryTextReads) {
    ASSERT_TRUE(bar().choose(MenuCommand::FileFrequenciesInPassbandWindow));
    WindowFrequenciesInPassband* w = WindowFrequenciesInPassband::existing();
    ASSERT_TRUE(w);
    w->show();
    QListWidget* list = w->Listbox1;
    const int row = 12;  // 131.425 USA
    // Where ink is in the row, whatever its colour: a pixel unlike the row's background.
    const auto shape = [list, row] {
        QApplication::processEvents();
        const QImage shot = list->viewport()->grab(list->visualItemRect(list->item(row))).toImage();
        const QRgb ground = shot.pixel(1, shot.height() / 2);
        QImage ink(shot.size(), QImage::Format_Mono);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) ink.setPixel(x, y, shot.pixel(x, y) == ground ? 0 : 1);
        return ink;
    };
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        list->setCurrentRow(selected ? row : -1);
        if (!selected) list->clearSelection();
        retype(w->TextFieldCenter, "131.45");
        retype(w->TextFieldBandwidth, "100");
        ASSERT_EQ(w->insideMark(row), 1);
        const QImage inside = shape();
        retype(w->TextFieldBandwidth, "10");
        ASSERT_EQ(w->insideMark(row), 0);
        const QImage outside = shape();
        EXPECT_NE(inside, outside);
        // and the difference is at the row's end too, where each row names its side
        const QRect end(inside.width() * 3 / 4, 0, inside.width() / 4, inside.height());
        EXPECT_NE(inside.copy(end), outside.copy(end));
    }
    for (const bool in : {true, false}) {
        retype(w->TextFieldBandwidth, in ? "100" : "10");
        EXPECT_EQ(list->item(row)->data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("131.425 USA, ") + (in ? "inside" : "outside"));
    }

    const QPalette pal = list->palette();
    retype(w->TextFieldBandwidth, "100");
    std::set<QRgb> colours;
    for (int i = 0; i < list->count(); ++i) colours.insert(list->item(i)->foreground().color().rgb());
    EXPECT_EQ(colours.size(), 2u);  // inside and outside
    for (const QRgb c : colours)
        EXPECT_GE(contrast::ratio(QColor(c), pal.color(QPalette::Base)), 4.5) << QColor(c).name().toStdString();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        EXPECT_GE(contrast::ratio(pal.color(group, QPalette::HighlightedText), pal.color(group, QPalette::Highlight)), 4.5);
    for (const QLabel* label : w->findChildren<QLabel*>())
        EXPECT_GE(contrast::ratio(label->palette().color(QPalette::WindowText), label->palette().color(QPalette::Window)),
                  4.5)
            << label->text().toStdString();

    // As drawn, too: the strongest stroke of a row's channel against what it
    // stands on, the current row's with nothing laid over its text, inside the
    // outline round it.
    const auto drawn = [list](int r, const QColor& ground) {
        QApplication::processEvents();
        const QRect rect = list->visualItemRect(list->item(r));
        const QImage shot = list->viewport()->grab(rect.adjusted(4, 3, -rect.width() / 3, -3)).toImage();  // its channel
        double best = 1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) best = std::max(best, contrast::ratio(shot.pixelColor(x, y), ground));
        return best;
    };
    list->setFocus();
    const QPalette::ColorGroup group = list->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    retype(w->TextFieldBandwidth, "300");  // some rows inside (bold), the others not
    for (int r = 0; r < list->count(); ++r) {
        list->setCurrentRow(r);
        EXPECT_GE(drawn(r, pal.color(group, QPalette::Highlight)), 4.5) << "selected: " << list->item(r)->text().toStdString();
    }
    retype(w->TextFieldBandwidth, "100");
    EXPECT_GE(drawn(row + 1, pal.color(QPalette::Base)), 4.5) << "inside";
    EXPECT_GE(drawn(0, pal.color(QPalette::Base)), 4.5) << "outside";
}

class AddFrequenciesWindow : public SettingsTest {};

// Each channel's tick box stands just before its text, with no empty column
// between them: in a row's picture, no gap wider than a line's height.
TEST_F(AddFrequenciesWindow, TickBoxStandsJustBeforeItsChannel) {
    openMain(1);
    ASSERT_TRUE(bar().choose(MenuCommand::EditAddFrequencies));
    WindowAddFrequencies* w = WindowAddFrequencies::existing();
    ASSERT_TRUE(w);
    w->show();
    w->PopupMenuStartingDecoder->setFocus();  // the list's own focus outline aside,
    w->Listbox1->setCurrentIndex(QModelIndex());  // and its selection
    w->Listbox1->clearSelection();
    QApplication::processEvents();
    w->Listbox1->viewport()->repaint();
    QApplication::processEvents();
    ASSERT_FALSE(showsFocusFrame(w->Listbox1));
    const QRect row(0, w->Listbox1->rowViewportPosition(0), w->Listbox1->viewport()->width(), w->Listbox1->rowHeight(0));
    const QImage shot = w->Listbox1->viewport()->grab(row).toImage();
    const QRgb ground = shot.pixel(shot.width() - 1, shot.height() / 2);
    std::vector<int> inked;  // the picture's columns that hold anything but the ground
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixel(x, y) != ground) {
                inked.push_back(x);
                break;
            }
    ASSERT_GE(inked.size(), 2u);
    int widestGap = 0;
    for (size_t i = 1; i < inked.size(); ++i) widestGap = std::max(widestGap, inked[i] - inked[i - 1] - 1);
    EXPECT_LT(widestGap, QFontMetrics(w->Listbox1->font()).height()) << inked.front() << " to " << inked.back();
    // and a tick still answers for its own channel
    w->setChecked(2, true);
    EXPECT_TRUE(w->isChecked(2));
    EXPECT_EQ(w->Listbox1->item(2, 0)->checkState(), Qt::Checked);
}

TEST_F(AddFrequenciesWindow, SetWritesTheTickedChannelsFromTheStartingDecoder) {
    for (int i = 0; i < 4; ++i) app_.prefs.prefsFrequency[size_t(i)] = QStringLiteral("old%1").arg(i + 1);
    Window1& main = openMain(4);
    ASSERT_TRUE(bar().choose(MenuCommand::EditAddFrequencies));
    WindowAddFrequencies* w = WindowAddFrequencies::existing();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Set Frequencies");
    ASSERT_EQ(w->Listbox1->rowCount(), 22);
    EXPECT_EQ(w->Listbox1->item(1, 0)->text(), "129.125 Additional channel for USA & Canada");
    EXPECT_EQ(w->PopupMenuStartingDecoder->currentText(), "1");
    // every channel in view at the window's size, none behind a scroll
    w->show();
    QApplication::processEvents();
    EXPECT_LE(w->Listbox1->rowViewportPosition(21) + w->Listbox1->rowHeight(21), w->Listbox1->viewport()->height());
    EXPECT_GE(w->Listbox1->rowHeight(21), QFontMetrics(w->Listbox1->font()).height());

    QTest::mouseClick(w->PushButtonSet, Qt::LeftButton);  // nothing ticked
    EXPECT_EQ(tabFields(main), QStringList({"old1", "old2", "old3", "old4"}));

    w->PopupMenuStartingDecoder->setCurrentIndex(2);  // "3"
    for (int row : {0, 1, 4}) w->setChecked(row, true);
    main.services().driver.willNeedToSetFrequenciesDueToChange = false;
    QTest::mouseClick(w->PushButtonSet, Qt::LeftButton);
    EXPECT_EQ(tabFields(main), QStringList({"old1", "old2", "128.975", "129.125"}));
    EXPECT_EQ(app_.prefs.prefsFrequency[2], "128.975");
    EXPECT_TRUE(main.services().driver.willNeedToSetFrequenciesDueToChange);
    EXPECT_TRUE(w->isVisible());

    QTest::mouseClick(w->PushButtonCheckAll, Qt::LeftButton);
    for (int row = 0; row < 22; ++row) EXPECT_TRUE(w->isChecked(row));
    w->PopupMenuStartingDecoder->setCurrentIndex(4);  // "5": beyond the four tabs
    QTest::mouseClick(w->PushButtonSet, Qt::LeftButton);
    EXPECT_EQ(tabFields(main), QStringList({"old1", "old2", "128.975", "129.125"}));
    w->PopupMenuStartingDecoder->setCurrentIndex(0);
    QTest::mouseClick(w->PushButtonSet, Qt::LeftButton);
    EXPECT_EQ(tabFields(main), QStringList({"128.975", "129.125", "129.350", "129.525"}));
    QTest::mouseClick(w->PushButtonUncheckAll, Qt::LeftButton);
    for (int row = 0; row < 22; ++row) EXPECT_FALSE(w->isChecked(row));

    // Closed and opened again: nothing ticked, starting at "1".
    w->setChecked(3, true);
    w->PopupMenuStartingDecoder->setCurrentIndex(6);
    closeNow(w);
    ASSERT_TRUE(bar().choose(MenuCommand::EditAddFrequencies));
    w = WindowAddFrequencies::existing();
    EXPECT_FALSE(w->isChecked(3));
    EXPECT_EQ(w->PopupMenuStartingDecoder->currentText(), "1");
}
