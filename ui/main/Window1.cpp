#include "ui/main/Window1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <cmath>
#include <utility>

#include "core/App.h"
#include "core/StandardError.h"
#include "core/SettingLimits.h"
#include "ui/shared/SingleWindow.h"
#include "core/TextUtil.h"
#include "ui/messages/RunTextArea.h"
#include "ui/shared/Anchors.h"
#include "ui/main/FrontWindow.h"
#include "ui/shared/MainMenuBar.h"
#include "ui/shared/MainWindowLogic.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/TabPanel.h"
#include "ui/placement/ScreenFit.h"
#include "ui/placement/WindowPlacement.h"
#include "ui/shared/FocusFrame.h"
#include "ui/shared/WrappingLabel.h"

using anchors::AnchorLayout;
namespace lock = anchors;

namespace {
SingleWindow<Window1> gCurrent;

// The kiosk's text area while the kiosk is open, else null.
RunTextArea* kioskArea() {
    const auto& area = app().registry.menus.kioskTextArea;
    return area ? area() : nullptr;
}

constexpr int kPanelWidth = 890;
constexpr int kPanelHeight = 452;
const QSize kPageDesign(kPanelWidth, kPanelHeight);
const QRect kMonitorPlace(20, 464, 860, 20);
const QRect kLoggingStatusPlace(442, 491, 428, 20);

// A label of the design: single line, left-aligned, not selectable.
QLabel* makeLabel(QWidget* parent, const QString& text, bool opaque) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);  // file names and messages are shown as they are
    l->setText(text);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setAutoFillBackground(opaque);
    return l;
}

// A Reset button: neither the default nor the cancel button.
QPushButton* makeResetButton(QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("Reset"), parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
}  // namespace

// ---------------------------------------------------------------------------
// Creation and the accessor.

Window1& Window1::instance() {
    return gCurrent.get([] { return new Window1(); }, [](Window1& w) { w.Event_Open(); });
}

Window1* Window1::existing() { return gCurrent.existing(); }

Window1::Window1() : QMainWindow(nullptr) {
    gCurrent.adopt(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    services_ = std::make_unique<MainWindowServices>(*this);
    placement_ = new placement::WindowPlacement(this, appwindows::slot(AppWindow::Main), false);
    bindMenuHandlers();
    // The tab bar, the first control, shows that it has the focus.
    drawFocusFromTheStart(this);
}

Window1::~Window1() {
    gCurrent.release(this);
    // The open decode log goes with the window.
    if (services_) services_->closeLog();
}

void Window1::Layout() {
    setMenuBar(MainMenuBar::instance().createMenuBarFor(this));
    // The client area fills the window below the menu bar; it scrolls only on a
    // screen too small for even its narrowest layout.
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    // The scrolled area is no stop of its own: Tab goes from control to control.
    scroller_->setFocusPolicy(Qt::NoFocus);
    client = new QWidget;
    scroller_->setWidget(client);
    // The design's sizes, larger with a larger desktop font; a screen too small
    // for the design's minimum lowers it to what the screen holds.
    const double scale = anchors::designScale(font());
    designMinimum_ = anchors::scaled(QSize(kDesignWidth, kMinHeight), scale);
    scroller_->setMinimumSize(designMinimum_);
    scroller_->setMaximumSize(32000, 32000);
    client->setMinimumHeight(designMinimum_.height());
    setCentralWidget(scroller_);
    placement::keepOnScreen(this, [this](QSize room) {
        const int bar = menuBar() ? std::max(menuBar()->heightForWidth(room.width()), menuBar()->sizeHint().height()) : 0;
        scroller_->setMinimumSize(designMinimum_.boundedTo(QSize(room.width(), std::max(0, room.height() - bar))));
    });
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    QMainWindow::setWindowTitle(QStringLiteral("Vornak Tessarene ACARS"));
    const QSize design = anchors::scaled(QSize(kDesignWidth, kDesignHeight), scale);
    resizeClient(design.width(), design.height());
}

void Window1::resizeClient(int width, int height) {
    const int bar = menuBar() ? menuBar()->heightForWidth(width) : 0;
    resize(width, height + std::max(bar, menuBar() ? menuBar()->sizeHint().height() : 0));
    if (QLayout* l = layout()) l->activate();
}

RunTextArea* Window1::makeTextArea(QWidget* page, bool trimByLines) {
    auto* area = new RunTextArea(trimByLines ? RunTextArea::TrimBy::Lines : RunTextArea::TrimBy::Runs, page);
    // Decoded text is the program's to write: shown, selectable and copyable, never edited.
    area->setReadOnly(true);
    area->setUndoRedoEnabled(false);
    area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    area->setAcceptDrops(false);
    area->setAcceptRichText(false);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setLineWrapMode(QTextEdit::WidgetWidth);
    QPalette pal = area->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    area->setPalette(pal);
    return area;
}

void Window1::CreateControls() {
    // 1: the processing tick, stopped until the opening starts it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { services_->Timer1_Action(); });

    // 2: the tab panel with its three design pages.
    clientAnchors_ = new AnchorLayout(client, QSize(kDesignWidth, kDesignHeight));
    TabPanel1 = new TabPanel(client);
    clientAnchors_->add(TabPanel1, QRect(0, 0, kPanelWidth, kPanelHeight), lock::All);
    QWidget* page1 = TabPanel1->insertPage(0, QStringLiteral("1"));
    QWidget* combined = TabPanel1->insertPage(1, QStringLiteral("Combined"));
    QWidget* debug = TabPanel1->insertPage(2, QStringLiteral("Debug"));
    for (QWidget* p : {page1, combined, debug}) pageAnchors_.push_back(new AnchorLayout(p, kPageDesign));
    connect(TabPanel1, &TabPanel::resized, this, [this] {
        for (AnchorLayout* a : pageAnchors_) a->relayout();
    });
    TabPanel1->setValue(0);
    connect(TabPanel1, &TabPanel::Change, this, [this](int) { TabPanel1_Change(); });

    // 3-8: member 0 of the six decoder-tab arrays.
    addDecoderTabMembers(0, page1);

    // 9-13: the Combined and Debug pages.
    AnchorLayout* combinedAnchors = pageAnchors_[1];
    AnchorLayout* debugAnchors = pageAnchors_[2];
    combinedTextArea = makeTextArea(combined, false);
    combinedAnchors->add(combinedTextArea, QRect(20, 70, 850, 362), lock::All);
    debugTextArea = makeTextArea(debug, true);
    debugAnchors->add(debugTextArea, QRect(20, 38, 850, 394), lock::All);
    LabelStatusCombined = makeLabel(combined, QStringLiteral("-"), true);
    combinedAnchors->add(LabelStatusCombined, QRect(376, 38, 240, 20), lock::Left | lock::Top);
    PushButtonResetCombined = makeResetButton(combined);
    combinedAnchors->add(PushButtonResetCombined, QRect(649, 38, 80, 20), lock::Left | lock::Top);
    connect(PushButtonResetCombined, &QPushButton::clicked, this,
            [this] { services_->driver.PushButtonResetCombined_Action(); });
    QWidget::setTabOrder(PushButtonResetCombined, combinedTextArea);  // Reset stands above the text
    LabelDebugInfo = makeLabel(debug, QStringLiteral("Untitled"), true);
    debugAnchors->add(LabelDebugInfo, QRect(20, 432, 253, 20), lock::Left | lock::Bottom);
    LabelDebugInfo->setVisible(false);  // never shown

    // 14-16, 19: the labels below the panel.
    LabelNumDecoders = makeLabel(client, QStringLiteral("-"), true);
    clientAnchors_->add(LabelNumDecoders, QRect(20, 491, 175, 20), lock::Left | lock::Bottom);
    Label2 = makeLabel(client, QStringLiteral("-"), true);
    clientAnchors_->add(Label2, QRect(207, 491, 167, 20), lock::Left | lock::Bottom);
    CheckingForNewFilesLabel = makeLabel(client, QStringLiteral("-"), true);
    clientAnchors_->add(CheckingForNewFilesLabel, kMonitorPlace, lock::Left | lock::Bottom);

    // 17, 18: the monitor and status timers run from creation.
    CheckForNewFIleTimer = new QTimer(this);
    CheckForNewFIleTimer->setInterval(1000);
    connect(CheckForNewFIleTimer, &QTimer::timeout, this, [this] { services_->CheckForNewFIleTimer_Action(); });
    CheckForNewFIleTimer->start();
    Timer2 = new QTimer(this);
    Timer2->setInterval(2000);
    connect(Timer2, &QTimer::timeout, this, [this] { services_->Timer2_Action(); });
    Timer2->start();

    // A long reason, or a file name longer than the line, takes more lines rather than being cut.
    LabelLoggingStatus = new WrappingLabel(client);
    LabelLoggingStatus->setText(QStringLiteral("-"));
    LabelLoggingStatus->setTextInteractionFlags(Qt::NoTextInteraction);
    LabelLoggingStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LabelLoggingStatus->setAutoFillBackground(true);
    clientAnchors_->add(LabelLoggingStatus, kLoggingStatusPlace, lock::Left | lock::Right | lock::Bottom);
    // 20: the aircraft-metadata download is made on first use (MainWindowServices).

    // Narrower than the design, the rows close their gaps; below the narrowest
    // width that keeps every control whole, the client area scrolls.
    int narrowest = clientAnchors_->minimumWidth();
    for (const AnchorLayout* a : pageAnchors_) narrowest = std::max(narrowest, a->minimumWidth());
    client->setMinimumWidth(narrowest);
    // The window goes as narrow as that too: the design's width, grown with the
    // desktop font, would take most of a small screen for good.
    designMinimum_.setWidth(std::min(designMinimum_.width(), narrowest));
    scroller_->setMinimumWidth(std::min(scroller_->minimumWidth(), designMinimum_.width()));
    client->installEventFilter(this);
    placeBottomLines();
}

bool Window1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client && event->type() == QEvent::Resize) placeBottomLines();
    return QMainWindow::eventFilter(watched, event);
}

void Window1::placeBottomLines() {
    // From the bottom: the status row, whose logging status takes as many lines
    // as its text needs at the width it has; above it the folder monitor's line,
    // while the monitor has something to say; the tab panel takes the rest, with
    // no empty band above the lines.
    const int monitorAboveStatus = kLoggingStatusPlace.top() - kMonitorPlace.top();
    const int panelAboveLine = kMonitorPlace.top() - kPanelHeight;
    QRect status = kLoggingStatusPlace;
    clientAnchors_->move(LabelLoggingStatus, status);
    const QRect room = LabelLoggingStatus->contentsRect();
    const QFontMetrics metrics(LabelLoggingStatus->font());
    const int needed = WrappingLabel::textRect(LabelLoggingStatus->font(), QRect(0, 0, std::max(1, room.width()), 0),
                                               LabelLoggingStatus->text())
                           .height();
    const int lines = std::max(1, (needed + metrics.lineSpacing() - 1) / metrics.lineSpacing());
    if (lines > 1) {
        const double scale = anchors::designScale(client->font());
        status.setTop(status.top() - int(std::ceil((lines - 1) * metrics.lineSpacing() / scale)));
    }
    const bool monitor = !CheckingForNewFilesLabel->text().isEmpty();
    const int monitorTop = status.top() - monitorAboveStatus;
    CheckingForNewFilesLabel->setVisible(monitor);
    const int panelBottom = (monitor ? monitorTop : status.top()) - panelAboveLine;
    clientAnchors_->move(CheckingForNewFilesLabel, kMonitorPlace.translated(0, monitorTop - kMonitorPlace.top()));
    clientAnchors_->move(TabPanel1, QRect(0, 0, kPanelWidth, panelBottom));
    clientAnchors_->move(LabelLoggingStatus, status);
}

void Window1::addDecoderTabMembers(int index, QWidget* page) {
    AnchorLayout* a = pageAnchors_[size_t(index)];
    const int lt = lock::Left | lock::Top;

    auto* labelFrequency = makeLabel(page, QStringLiteral("Frequency:"), false);
    a->add(labelFrequency, QRect(28, 38, 75, 20), lt);
    LabelFrequency.push_back(labelFrequency);

    auto* label1 = makeLabel(page, QStringLiteral("MHz"), false);
    a->add(label1, QRect(197, 37, 35, 20), lt);
    Label1.push_back(label1);

    auto* status = makeLabel(page, QStringLiteral("-"), false);
    a->add(status, QRect(525, 38, 240, 20), lt);
    LabelStatus.push_back(status);

    auto* reset = makeResetButton(page);
    a->add(reset, QRect(790, 38, 80, 20), lt);
    connect(reset, &QPushButton::clicked, this, [this, index] { services_->driver.PushButtonResetStats_Action(index); });
    PushButtonResetStats.push_back(reset);

    auto* field = new QLineEdit(page);
    a->add(field, QRect(105, 37, 80, 22), lt);
    connect(field, &QLineEdit::textChanged, this, [this, index] { TextFieldFrequency_TextChange(index); });
    TextFieldFrequency.push_back(field);

    RunTextArea* area = makeTextArea(page, false);
    a->add(area, QRect(20, 70, 850, 362), lock::All);
    TextAreaDecode.push_back(area);
    // The keyboard goes as the page reads: the frequency field, Reset to its right, the text.
    QWidget::setTabOrder(field, reset);
    QWidget::setTabOrder(reset, area);
}

// ---------------------------------------------------------------------------
// The opening.

QStringList& Window1::pendingDebugLines() {
    static QStringList lines;
    return lines;
}

void Window1::Event_Open() {
    App& a = app();
    for (const QString& line : std::exchange(pendingDebugLines(), {})) appendDebugLine(line);
    if (a.prefs.prefsStartRollingLogOnLaunch) services_->startRollingLogAtOpening();
    services_->ReadPlanes();
    services_->InitStuff();
    services_->newProcessingStats();
    services_->SetDemodParams();
    services_->driver.willNeedToSetFrequenciesDueToChange = true;
    numberDecoderTabs_ = 1;
    SetNumberOfDecoderTabs(settinglimits::kNumDecoders.clamp(a.prefs.prefsNumDecoders));

    // A stored page beyond the last one (fewer tabs than last time) selects the first.
    const int page = mainwindow::openingPage(a.prefs.prefsLastDecoderTab, TabPanel1->count());
    TabPanel1->setValue(page);
    a.prefs.prefsLastDecoderTab = page;

    placement_->SetOurPositionFromSaved();
    show();
    for (int i = 0; i < numberDecoderTabs_; ++i) TextFieldFrequency[size_t(i)]->setText(a.prefs.prefsFrequency[size_t(i)]);
    Timer1->start();
    SetAcarsFrequencyMenu();

    // The font and size menus are filled once per run: a later main window finds them full.
    MainMenuBar& bar = MainMenuBar::instance();
    if (bar.textFontMenu()->actions().isEmpty()) {
        for (const QString& family : QFontDatabase::families())
            bar.appendOwnItem(bar.textFontMenu(), QStringLiteral("AddFontClass"), family, [family] {
                app().prefs.prefsTextFont = family;
                Window1::instance().SetFontsAndStuff();
            });
    }
    if (bar.textSizeMenu()->actions().isEmpty()) {
        for (int k = int(settinglimits::kTextSize.low); k <= int(settinglimits::kTextSize.high); ++k)
            bar.appendOwnItem(bar.textSizeMenu(), QStringLiteral("AddSizeClass"), QString::number(k), [k] {
                app().prefs.prefsTextSize = k;
                Window1::instance().SetFontsAndStuff();
            });
    }
    SetFontsAndStuff();
    bar.item(MenuCommand::EditAutoScrollMessagesWindows)->setChecked(a.prefs.prefsAutoScrollMessagesWindows);
    bar.item(MenuCommand::EditUpdateMessagesWindows)->setChecked(a.prefs.prefsUpdateMessagesWindows);
    // The monitor lives in this window: a new window starts with it off, whatever
    // the check mark said when the last one closed.
    bar.item(MenuCommand::FileMonitorIQFileDirectory)->setChecked(services_->driver.monitor.checkingForNewFiles);
    opened_ = true;
    // Shown once (above) and brought to the front: hidden and shown again at
    // once, a window manager may lose it, and it then never appears.
    frontwindow::bringToFront(this);
}

void Window1::SetNumberOfDecoderTabs(int64_t n) {
    const int64_t d = n - numberDecoderTabs_;
    for (int64_t i = 1; i <= d; ++i) {
        const int index = int(numberDecoderTabs_ + i - 1);
        QWidget* page = TabPanel1->insertPage(index, QString::number(numberDecoderTabs_ + i));
        pageAnchors_.insert(pageAnchors_.begin() + index, new AnchorLayout(page, kPageDesign));
        addDecoderTabMembers(index, page);
    }
    if (d > 0) numberDecoderTabs_ = n;
}

void Window1::ChangeNumberOfDecoderTabs(int64_t n) {
    n = settinglimits::kNumDecoders.clamp(n);
    const int64_t before = numberDecoderTabs_;
    SetNumberOfDecoderTabs(n);
    for (int64_t i = before; i < numberDecoderTabs_; ++i) {
        applyAppearance(TextAreaDecode[size_t(i)]);
        TextFieldFrequency[size_t(i)]->setText(app().prefs.prefsFrequency[size_t(i)]);
    }
    while (numberDecoderTabs_ > n) {
        const int index = int(numberDecoderTabs_ - 1);
        // The page owns the tab's controls and its anchor layout.
        TabPanel1->removePage(index);
        pageAnchors_.erase(pageAnchors_.begin() + index);
        LabelFrequency.pop_back();
        TextFieldFrequency.pop_back();
        Label1.pop_back();
        LabelStatus.pop_back();
        PushButtonResetStats.pop_back();
        TextAreaDecode.pop_back();
        --numberDecoderTabs_;
    }
    app().prefs.prefsLastDecoderTab = TabPanel1->value();
    // Only another number of tabs maps the tabs to the decoders afresh.
    if (numberDecoderTabs_ != before) services_->driver.frequencyFieldChanged();
}

void Window1::Event_EnableMenuItems() {
    MainMenuBar& bar = MainMenuBar::instance();
    const bool logOpen = services_->logOpen();
    bar.item(MenuCommand::FileStartLogging)->setEnabled(!logOpen);
    bar.item(MenuCommand::FileStopLogging)->setEnabled(logOpen);
    // One log at a time, and a rolling log needs its folder: a greyed Start
    // Rolling Log says which holds it back while it is the menu's active item.
    const bool noFolder = app().prefs.prefsRollingLogDirectory.length() < 1;
    const QString why = logOpen    ? QStringLiteral("A log is open: choose Stop Logging first.")
                        : noFolder ? QStringLiteral("Choose a folder with Set Rolling Logs Directory in Settings first.")
                                   : QString();
    QAction* rolling = bar.item(MenuCommand::FileStartRollingLog);
    rolling->setEnabled(why.isEmpty());
    rolling->setStatusTip(why);
}

void Window1::TabPanel1_Change() { app().prefs.prefsLastDecoderTab = TabPanel1->value(); }

void Window1::Event_Resized() {
    for (int i = 0; i < numberDecoderTabs_; ++i) App::ScrollTextAreaToEnd(TextAreaDecode[size_t(i)]);
    App::ScrollTextAreaToEnd(combinedTextArea);
    if (placement_) placement_->storeResized();
}

void Window1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Event_Resized();
}

void Window1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (placement_) placement_->storeMoved();
}

void Window1::closeEvent(QCloseEvent* event) {
    // Closing always goes ahead; the next use of the accessor makes a new window.
    services_->closeLog();
    event->accept();
    gCurrent.release(this);
    // The directory monitor goes with the window; the other windows' menus say so.
    if (MainMenuBar::exists()) MainMenuBar::instance().item(MenuCommand::FileMonitorIQFileDirectory)->setChecked(false);
}

void Window1::bindMenuHandlers() {
    MainMenuBar& bar = MainMenuBar::instance();
    auto bind = [&](MenuCommand command, std::function<bool()> f) {
        bar.bindWindow(this, command, [f = std::move(f)](int) { return f(); });
    };
    bind(MenuCommand::FileOpenIQFile, [this] { return services_->_FileOpenIQFile_Action(); });
    bind(MenuCommand::FileStartLogging, [this] { return services_->_FileStartLogging_Action(); });
    bind(MenuCommand::FileStartRollingLog, [this] { return services_->_FileStartRollingLog_Action(); });
    bind(MenuCommand::FileStopLogging, [this] { return services_->_FileStopLogging_Action(); });
    bind(MenuCommand::EditDownloadaircraftcsv, [this] { return services_->_EditDownloadaircraftcsv_Action(); });
    bind(MenuCommand::EditCopyDecodeText, [this] { return _EditCopyDecodeText_Action(); });
    bind(MenuCommand::EditClearDecodes, [this] { return _EditClearDecodes_Action(); });
    bind(MenuCommand::EditClearAllDecodes, [this] { return _EditClearAllDecodes_Action(); });
    bind(MenuCommand::EditClearSummaries, [this] { return _EditClearSummaries_Action(); });
    bind(MenuCommand::EditSortDecoderTabFrequencies, [this] { return _EditSortDecoderTabFrequencies_Action(); });
    bind(MenuCommand::EditClearDecoderTabFrequencies, [this] { return _EditClearDecoderTabFrequencies_Action(); });
    bind(MenuCommand::EditAddFrequencies, [this] { return _EditAddFrequencies_Action(); });
    bind(MenuCommand::EditNextTab, [this] { return _EditNextTab_Action(); });
    bind(MenuCommand::EditPreviousTab, [this] { return _EditPreviousTab_Action(); });
    bar.bindWindow(this, MenuCommand::FrequencyItem, [this](int index) { return _FrequencyItem_Action(index); });
    bar.setEnableStep(this, [this] { Event_EnableMenuItems(); });
    bar.setMainWindow(this);
}

// ---------------------------------------------------------------------------
// Frequencies.

void Window1::TextFieldFrequency_TextChange(int index) {
    app().prefs.prefsFrequency[size_t(index)] = TextFieldFrequency[size_t(index)]->text();
    services_->driver.frequencyFieldChanged();
}

void Window1::SetAcarsFrequencyMenu() {
    QMenu* menu = MainMenuBar::instance().frequenciesMenu();
    const QList<QAction*> items = menu->actions();
    // Filled once per run: a later main window finds the channels in place.
    if (!(items.size() == 1 && items.front()->data().toString() == QLatin1String("Untitled"))) {
        numberOfFrequencyMenuItems = items.size();
        return;
    }
    for (const QString& caption : mainwindow::acarsChannelCaptions()) AddNewFrequencyToMenu(caption);
    delete items.front();
}

void Window1::AddNewFrequencyToMenu(const QString& caption) {
    MainMenuBar& bar = MainMenuBar::instance();
    bar.appendArrayItem(bar.frequenciesMenu(), MenuCommand::FrequencyItem, int(numberOfFrequencyMenuItems),
                        caption);
    ++numberOfFrequencyMenuItems;
}

bool Window1::_FrequencyItem_Action(int index) {
    const int page = TabPanel1->value();
    if (page >= numberDecoderTabs_) return true;
    QAction* item = MainMenuBar::instance().item(MenuCommand::FrequencyItem, index);
    if (!item) return true;
    TextFieldFrequency[size_t(page)]->setText(mainwindow::channelFrequencyText(item->data().toString()));
    return true;
}

bool Window1::_EditSortDecoderTabFrequencies_Action() {
    std::vector<QString> texts;
    for (int i = 0; i < numberDecoderTabs_; ++i) texts.push_back(TextFieldFrequency[size_t(i)]->text());
    const std::vector<QString> sorted = mainwindow::sortedTabFrequencies(texts);
    for (int j = 0; j < numberDecoderTabs_; ++j) TextFieldFrequency[size_t(j)]->setText(sorted[size_t(j)]);
    return true;
}

bool Window1::_EditClearDecoderTabFrequencies_Action() {
    for (int i = 0; i < numberDecoderTabs_; ++i) TextFieldFrequency[size_t(i)]->setText(QString());
    return true;
}

bool Window1::_EditAddFrequencies_Action() {
    callIfSet(app().registry.menus.showAddFrequencies);
    return true;
}

void Window1::SetTabToFrequency(const QString& frequency) {
    for (int i = 0; i < numberDecoderTabs_; ++i) {
        if (text::equalsCI(TextFieldFrequency[size_t(i)]->text(), frequency)) {
            TabPanel1->setValue(i);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Appearance.

void Window1::applyAppearance(RunTextArea* area) const {
    const App& a = app();
    QPalette pal = area->palette();
    pal.setColor(QPalette::Base, a.prefs.prefsBackgroundColor);
    pal.setColor(QPalette::Text, a.prefs.prefsTextColor);
    area->setPalette(pal);
    QFont f = area->font();
    if (!a.prefs.prefsTextFont.isEmpty()) f.setFamilies({a.prefs.prefsTextFont});
    if (a.prefs.prefsTextSize > 0) f.setPointSizeF(double(a.prefs.prefsTextSize));
    area->setFont(f);
    // the text already shown too, not only what comes next
    area->restyleText(a.prefs.prefsTextFont, a.prefs.prefsTextSize);
}

void Window1::SetFontsAndStuff() {
    const App& a = app();
    for (int i = 0; i < numberDecoderTabs_; ++i) applyAppearance(TextAreaDecode[size_t(i)]);
    MainMenuBar& bar = MainMenuBar::instance();
    for (QAction* item : bar.textFontMenu()->actions())
        item->setChecked(text::equalsCI(item->data().toString(), a.prefs.prefsTextFont));
    const QString size = QString::number(a.prefs.prefsTextSize);
    for (QAction* item : bar.textSizeMenu()->actions()) item->setChecked(item->data().toString() == size);
    applyAppearance(combinedTextArea);
    applyAppearance(debugTextArea);
    appendDebugLine(
        mainwindow::appearanceLine(a.prefs.prefsTextFont, a.prefs.prefsTextSize, a.prefs.prefsTextColor, a.prefs.prefsBackgroundColor));
    if (a.KioskWindowIsOpen) {
        if (RunTextArea* kiosk = kioskArea()) applyAppearance(kiosk);
    }
}

// ---------------------------------------------------------------------------
// Tabs and decode text.

bool Window1::_EditNextTab_Action() {
    TabPanel1->setValue(mainwindow::nextPage(TabPanel1->value(), TabPanel1->count()));
    return true;
}

bool Window1::_EditPreviousTab_Action() {
    TabPanel1->setValue(mainwindow::previousPage(TabPanel1->value(), TabPanel1->count()));
    return true;
}

bool Window1::_EditCopyDecodeText_Action() {
    const int p = TabPanel1->value();
    if (p < numberDecoderTabs_) QApplication::clipboard()->setText(TextAreaDecode[size_t(p)]->toPlainText());
    else if (p == numberDecoderTabs_) QApplication::clipboard()->setText(combinedTextArea->toPlainText());
    return true;
}

// Messages decoded before the command but not shown yet go with the text.
bool Window1::_EditClearDecodes_Action() {
    const int p = TabPanel1->value();
    if (p > numberDecoderTabs_) return true;
    const int area = p == numberDecoderTabs_ ? DisplayBacklog::kCombined : p;
    backlog_.discard(area);
    areaOf(area)->clearText();
    return true;
}

bool Window1::_EditClearAllDecodes_Action() {
    for (int i = 0; i < numberDecoderTabs_; ++i) {
        backlog_.discard(i);
        TextAreaDecode[size_t(i)]->clearText();
    }
    backlog_.discard(DisplayBacklog::kCombined);
    combinedTextArea->clearText();
    debugTextArea->clearText();
    return true;
}

bool Window1::_EditClearSummaries_Action() {
    app().ClearTheSummaries();
    return true;
}

void Window1::ToggleAutoScrollMessages() {
    QAction* item = MainMenuBar::instance().item(MenuCommand::EditAutoScrollMessagesWindows);
    item->setChecked(!item->isChecked());
    app().prefs.prefsAutoScrollMessagesWindows = item->isChecked();
}

void Window1::ToggleUpdateMessages() {
    QAction* item = MainMenuBar::instance().item(MenuCommand::EditUpdateMessagesWindows);
    item->setChecked(!item->isChecked());
    app().prefs.prefsUpdateMessagesWindows = item->isChecked();
}

// ---------------------------------------------------------------------------
// What the pipeline and message processing show.

QString Window1::tabFrequencyText(int tab) const {
    return tab >= 0 && tab < numberDecoderTabs_ ? TextFieldFrequency[size_t(tab)]->text() : QString();
}
QString Window1::tabStatusText(int tab) const {
    return tab >= 0 && tab < numberDecoderTabs_ && size_t(tab) < LabelStatus.size() ? LabelStatus[size_t(tab)]->text()
                                                                                : QString();
}
const std::vector<int64_t>& Window1::goodPackets() const { return services_->driver.goodPacketsForDecoder; }
const std::vector<int64_t>& Window1::badPackets() const { return services_->driver.badPacketsForDecoder; }
IMainWindowState* mainWindow() {
    if (app().quitting()) return Window1::existing();
    return &Window1::instance();
}
void Window1::setTabStatus(int tab, const QString& text) {
    if (tab >= 0 && tab < numberDecoderTabs_) LabelStatus[size_t(tab)]->setText(text);
}
void Window1::setCombinedStatus(const QString& text) { LabelStatusCombined->setText(text); }
void Window1::setProgressText(const QString& text) { Label2->setText(text); }
void Window1::setDecoderCountText(const QString& text) { LabelNumDecoders->setText(text); }
void Window1::setMonitorStatus(const QString& text) {
    if (CheckingForNewFilesLabel->text() == text) return;
    const bool shown = !CheckingForNewFilesLabel->text().isEmpty();
    CheckingForNewFilesLabel->setText(text);
    if (shown == text.isEmpty()) placeBottomLines();
}
void Window1::setWindowTitle(const QString& text) { QMainWindow::setWindowTitle(text); }
void Window1::appendDebugLine(const QString& line) { debugTextArea->appendLine(line); }

void Window1::appendFateLine(const QString& line) {
    // As the lines naming what was left undecoded at quit: standard error keeps
    // what the debug tab lets go.
    writeStandardError(line);
    appendDebugLine(line);
}

void Window1::trimTextAreas(int maxChars) {
    for (int i = 0; i < numberDecoderTabs_; ++i) TrimDisplayTextIfNeeded(TextAreaDecode[size_t(i)], maxChars);
    TrimDisplayTextIfNeeded(combinedTextArea, maxChars);
    TrimDisplayTextIfNeeded(debugTextArea, maxChars);
    if (app().KioskWindowIsOpen) {
        if (RunTextArea* kiosk = kioskArea()) TrimDisplayTextIfNeeded(kiosk, maxChars);
    }
}

void Window1::showWaitingText() {
    backlog_.showFor(kShowSharePerTurn, [this](const DisplayBacklog::Item& item) {
        RunTextArea* area = areaOf(item.area);
        if (!area) return;
        if (item.scroll)
            App::ScrollTextAreaToEnd(area);
        else
            area->appendRun(item.run);
    });
}

void Window1::refreshQueueWindow() { callIfSet(app().registry.menus.refreshQueueWindow); }

RunTextArea* Window1::areaOf(int area) const {
    if (area >= 0) return area < numberDecoderTabs_ ? TextAreaDecode[size_t(area)] : nullptr;
    if (area == DisplayBacklog::kCombined) return combinedTextArea;
    return kioskArea();
}

void Window1::appendToDecoderTab(int tab, const StyledRun& run) {
    if (tab >= 0 && tab < numberDecoderTabs_) backlog_.append(tab, run);
}
void Window1::appendToCombined(const StyledRun& run) { backlog_.append(DisplayBacklog::kCombined, run); }
void Window1::appendToKiosk(const StyledRun& run) {
    if (app().registry.menus.kioskTextArea) backlog_.append(DisplayBacklog::kKiosk, run);
}
void Window1::scrollDecoderTabToEnd(int tab) {
    if (tab >= 0 && tab < numberDecoderTabs_) backlog_.scrollToEnd(tab);
}
void Window1::scrollCombinedToEnd() { backlog_.scrollToEnd(DisplayBacklog::kCombined); }
void Window1::scrollKioskToEnd() {
    if (app().registry.menus.kioskTextArea) backlog_.scrollToEnd(DisplayBacklog::kKiosk);
}
void Window1::scrollDebugToEnd() { App::ScrollTextAreaToEnd(debugTextArea); }
int Window1::selectedPage() const { return TabPanel1->value(); }
void Window1::beep() { QApplication::beep(); }
void Window1::setLoggingStatus(const QString& text) {
    if (LabelLoggingStatus->text() == text) return;
    LabelLoggingStatus->setText(text);
    // A longer text may take the room before the label (a narrow window), and more lines.
    placeBottomLines();
}
