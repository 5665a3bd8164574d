#include "ui/settings/WindowPreferences.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/App.h"
#include "core/AppPaths.h"
#include "ui/shared/CloseKeys.h"
#include "ui/shared/MenuBarHost.h"
#include "core/Prompt.h"
#include "ui/shared/SingleWindow.h"
#include "core/IDecoderLibrary.h"
#include "pipeline/ProgramPipeline.h"
#include "ui/placement/ScreenFit.h"
#include "ui/shared/Anchors.h"
#include "ui/shared/FocusFrame.h"

namespace {

SingleWindow<WindowPreferences> gSingle;

// The program's pipeline; a close that must reach it and finds none says so.
IPipelineSettings& pipeline() {
    IPipelineSettings* p = programpipeline::settings();
    if (!p) throw std::runtime_error("the program has no decoding pipeline");
    return *p;
}

// The close's consumers in the program: the pipeline (with the main window,
// made when none is open), the decoding library through it, and the
// preferences file.
class ProgramConsumers final : public ISettingsConsumers {
public:
    void applyDecoderTabs(int64_t count) override { pipeline().setNumberDecoders(count); }
    void setDemodParams() override {
        pipeline().SetDemodParams();
        // The binding turns a missing library into calls that do nothing; the
        // user still hears that these settings went nowhere.
        if (!app().services.decoderLibrary().available()) throw std::runtime_error("the decoding library is not loaded");
    }
    bool writePrefs(QString& why) override { return app().WritePrefs(&why); }
};

ProgramConsumers& programConsumers() {
    static ProgramConsumers c;
    return c;
}

QLabel* makeLabel(QWidget* parent, const QString& text, QRect r) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);  // a folder's name is shown as it is
    l->setText(text);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setGeometry(anchors::fittedToText(l, anchors::placed(parent, r)));
    return l;
}
QCheckBox* makeCheck(QWidget* parent, const QString& text, QRect r) {
    auto* c = new QCheckBox(text, parent);
    c->setGeometry(anchors::placed(parent, r));
    return c;
}
QLineEdit* makeField(QWidget* parent, QRect r) {
    auto* f = new QLineEdit(parent);
    f->setGeometry(anchors::placed(parent, r));
    return f;
}
QComboBox* makePopup(QWidget* parent, QRect r) {
    auto* p = new QComboBox(parent);
    p->setGeometry(anchors::placed(parent, r));
    return p;
}
QPushButton* makeButton(QWidget* parent, const QString& text, QRect r) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setGeometry(anchors::placed(parent, r));
    return b;
}
QString integerText(int64_t v) { return QString::number(v); }

}  // namespace

WindowPreferences& WindowPreferences::instance() {
    return gSingle.get([] { return new WindowPreferences(); },
                       [](WindowPreferences& w) {
                           w.PopupMenuNumDecoders_Open();
                           w.Event_Open();
                           w.show();
                       });
}

WindowPreferences* WindowPreferences::existing() { return gSingle.existing(); }

void WindowPreferences::showSingle() {
    WindowPreferences& w = instance();
    w.show();
    w.raise();
    w.activateWindow();
}

WindowPreferences::WindowPreferences() : QWidget(nullptr) {
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    closekeys::closeOnEscape(this);
}

WindowPreferences::~WindowPreferences() = default;

void WindowPreferences::Layout() {
    // The controls stand at the design's places in the client area, which
    // scrolls on a screen too small for it.
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    // The scrolled area is no stop of its own: Tab goes from control to control.
    scroller_->setFocusPolicy(Qt::NoFocus);
    client = new QWidget;
    client->resize(anchors::scaled(QSize(kWidth, kHeight), anchors::designScale(font())));
    scroller_->setWidget(client);
    menuBar_ = new MenuBarHost(app().registry.hooks, this, scroller_, QSize(kWidth, kHeight));
    // A document window of fixed size with a close button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(size());
    placement::keepOnScreen(this, [this](QSize room) { fitTo(room); });
}

void WindowPreferences::fitTo(QSize room) {
    // The whole client area when the screen holds it; else as much as it holds,
    // with a scroll bar beside the client area rather than over it.
    const int bar = menuBar_->barHeight();
    const QSize below(room.width(), std::max(0, room.height() - bar));
    closeBlankStretch(below.height());
    const QSize content = client->size();
    // The scroll bars as wide as they show, and on a screen of fractional scale
    // a unit more for the rounding of their edges to device pixels.
    const double ratio = devicePixelRatioF();
    const int extent = std::max({style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_),
                                 scroller_->verticalScrollBar()->sizeHint().width(),
                                 scroller_->horizontalScrollBar()->sizeHint().height()}) +
                       (ratio == std::floor(ratio) ? 0 : 1);
    QSize view = content;
    const bool tall = view.height() > below.height();
    if (tall) view.rwidth() += extent;
    if (view.width() > below.width()) {
        view.rheight() += extent;
        if (!tall && view.height() > below.height()) view.rwidth() += extent;
    }
    view = view.boundedTo(below);
    setFixedSize(view.width(), view.height() + bar);
}

void WindowPreferences::closeBlankStretch(int height) {
    if (!CheckBoxAgcOn || !PushButton1) return;
    // The design leaves 56 points blank above the demodulator rows (from 351,
    // where the next row would stand, to 407): on a screen too low for the whole
    // design these are given up before anything is hidden behind a scroll bar.
    const double scale = anchors::designScale(font());
    const int designHeight = anchors::scaled(QSize(kWidth, kHeight), scale).height();
    const int spare = anchors::scaled(QRect(0, 351, 1, 407 - 351), scale).height();
    const int lift = std::clamp(designHeight - height, 0, spare);
    if (lift == lifted_) return;
    const int below = PushButton1->geometry().bottom();
    for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->y() > below) w->move(w->x(), w->y() - (lift - lifted_));
    lifted_ = lift;
    client->resize(client->width(), designHeight - lift);
}

void WindowPreferences::CreateControls() {
    QWidget* c = client;
    Label1 = makeLabel(c, QStringLiteral("Number of decoders:"), {20, 20, 140, 20});
    PopupMenuNumDecoders = makePopup(c, {172, 19, 80, 20});
    Label2 = makeLabel(c, QStringLiteral("Tabs change when this window is closed"), {264, 20, 283, 20});
    CheckBoxDeleteAfterProcessing = makeCheck(c, QStringLiteral("Delete I/Q file after processing"), {305, 89, 253, 20});
    Label23 = makeLabel(c, QStringLiteral("File watch delay:"), {20, 89, 112, 20});
    Label24 = makeLabel(c, QStringLiteral("hours"), {264, 123, 50, 20});
    PopupMenuFileWaitTime = makePopup(c, {172, 90, 80, 20});
    TextFieldUtcOffset = makeField(c, {172, 123, 80, 22});
    Label5 = makeLabel(c, QStringLiteral("UTC Offset:"), {20, 123, 100, 20});
    Label25 = makeLabel(c, QStringLiteral("sec"), {264, 89, 34, 20});
    TextFieldDataOffset = makeField(c, {172, 187, 80, 22});
    Label15 = makeLabel(c, QStringLiteral("Bandwidth:"), {20, 156, 74, 20});
    Label16 = makeLabel(c, QStringLiteral("% of sample rate (blank=default)"), {264, 156, 212, 20});
    TextFieldBandwidthPercent = makeField(c, {172, 156, 80, 22});
    Label17 = makeLabel(c, QStringLiteral("I/Q file data offset:"), {20, 188, 140, 20});
    TextFieldFeedDelay = makeField(c, {172, 55, 80, 22});
    Label26 = makeLabel(c, QStringLiteral("Data feed delay:"), {20, 56, 112, 20});
    Label27 = makeLabel(c, QStringLiteral("msec  (to slow down processing)"), {264, 56, 212, 20});
    CheckBoxAgcOn = makeCheck(c, QStringLiteral("AGC"), {20, 407, 57, 20});
    CheckBoxAgcHang = makeCheck(c, QStringLiteral("Hang"), {89, 407, 61, 20});
    Label8 = makeLabel(c, QStringLiteral("Threshold:"), {20, 439, 68, 20});
    TextFieldAgcThreshold = makeField(c, {90, 439, 45, 22});
    Label7 = makeLabel(c, QStringLiteral("Gain:"), {20, 472, 68, 20});
    TextFieldAgcGain = makeField(c, {90, 472, 45, 22});
    Label6 = makeLabel(c, QStringLiteral("Slope:"), {160, 407, 52, 20});
    TextFieldAgcSlope = makeField(c, {215, 407, 45, 22});
    Label28 = makeLabel(c, QStringLiteral("Decay:"), {160, 439, 52, 20});
    TextFieldAgcDecay = makeField(c, {215, 439, 45, 22});
    Label3 = makeLabel(c, QStringLiteral("IF Width:"), {160, 472, 52, 20});
    TextFieldIFWidth = makeField(c, {215, 472, 45, 22});
    CheckBoxSuppressParityErrors = makeCheck(c, QStringLiteral("Suppress Parity Errors"), {20, 221, 168, 20});
    Label4 = makeLabel(c, QStringLiteral("Roll log every:"), {20, 285, 100, 20});
    // ends before the check box beside it, whose text would otherwise lie under it
    Label29 = makeLabel(c, QStringLiteral("Hours"), {264, 285, 40, 20});
    LabelRollingLogsDirectory = makeLabel(c, QStringLiteral("-"), {222, 253, 358, 20});
    PushButtonSetRollingLogsDirectory =
        makeButton(c, QStringLiteral("Set Rolling Logs Directory"), {20, 253, 190, 20});
    TextFieldRollHours = makeField(c, {172, 285, 80, 22});
    PushButton1 = makeButton(c, QStringLiteral("Open Application Data Directory"), {20, 318, 232, 20});
    CheckBoxStartRollingLaunch = makeCheck(c, QStringLiteral("Start rolling log on launch"), {305, 285, 190, 20});
    CheckBoxMonitorOnLaunch = makeCheck(c, QStringLiteral("Monitor directory on launch"), {305, 221, 203, 20});

    // The live controls store their value at once, also when the opening fills them.
    auto storeBox = [this](QCheckBox* box, bool Preferences::*field) {
        connect(box, &QCheckBox::toggled, this, [field](bool on) { app().prefs.*field = on; });
    };
    storeBox(CheckBoxAgcOn, &Preferences::prefsAgcOn);
    storeBox(CheckBoxAgcHang, &Preferences::prefsAgcHang);
    storeBox(CheckBoxSuppressParityErrors, &Preferences::prefsSuppressParityErrors);
    auto storeNumber = [this](QLineEdit* field, double Preferences::*pref, demodlimits::Range range) {
        connect(field, &QLineEdit::textChanged, this,
                [pref, range](const QString& t) { app().prefs.*pref = settings::demodNumber(t, QLocale(), range); });
    };
    storeNumber(TextFieldAgcThreshold, &Preferences::prefsAgcThreshold, demodlimits::kThresholdDb);
    storeNumber(TextFieldAgcGain, &Preferences::prefsAgcGain, demodlimits::kGainDb);
    storeNumber(TextFieldAgcSlope, &Preferences::prefsAgcSlope, demodlimits::kSlopeDbPerMs);
    storeNumber(TextFieldAgcDecay, &Preferences::prefsAgcDecay, demodlimits::kDecayMs);
    storeNumber(TextFieldIFWidth, &Preferences::prefsIfWidth, demodlimits::kIfWidthHz);
    connect(PushButtonSetRollingLogsDirectory, &QPushButton::clicked, this,
            [this] { PushButtonSetRollingLogsDirectory_Action(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    anchors::setReadingTabOrder(c);
    PopupMenuNumDecoders->setFocus();
    drawFocusFromTheStart(this);
}

void WindowPreferences::PopupMenuNumDecoders_Open() {
    PopupMenuNumDecoders->clear();
    for (int64_t i = settinglimits::kNumDecoders.low; i <= settinglimits::kNumDecoders.high; ++i)
        PopupMenuNumDecoders->addItem(integerText(i));
}

void WindowPreferences::Event_Open() {
    const App& a = app();
    const QLocale locale;
    PopupMenuFileWaitTime->clear();
    for (int64_t i = settinglimits::kFileWaitSec.low; i <= settinglimits::kFileWaitSec.high; ++i)
        PopupMenuFileWaitTime->addItem(integerText(i));
    const int decoders = PopupMenuNumDecoders->findText(integerText(a.prefs.prefsNumDecoders), Qt::MatchExactly);
    if (decoders >= 0) PopupMenuNumDecoders->setCurrentIndex(decoders);
    SetPopupToNearestValue(PopupMenuFileWaitTime, a.prefs.prefsFileWaitTime);
    CheckBoxDeleteAfterProcessing->setChecked(a.prefs.prefsDeleteAfterProcessing);
    TextFieldUtcOffset->setText(integerText(a.prefs.prefsUtcOffset));
    TextFieldDataOffset->setText(integerText(a.prefs.prefsDataOffset));
    TextFieldBandwidthPercent->setText(a.prefs.prefsBandwidthPercent <= 0 ? QString()
                                                                     : settings::localeText(a.prefs.prefsBandwidthPercent, locale));
    // The live boxes and fields store what they show as they are filled: a
    // demodulator value becomes exactly what its text reads back as.
    CheckBoxAgcOn->setChecked(a.prefs.prefsAgcOn);
    CheckBoxAgcHang->setChecked(a.prefs.prefsAgcHang);
    TextFieldIFWidth->setText(settings::localeText(a.prefs.prefsIfWidth, locale));
    TextFieldAgcDecay->setText(settings::localeText(a.prefs.prefsAgcDecay, locale));
    TextFieldAgcThreshold->setText(settings::localeText(a.prefs.prefsAgcThreshold, locale));
    TextFieldAgcSlope->setText(settings::localeText(a.prefs.prefsAgcSlope, locale));
    TextFieldAgcGain->setText(settings::localeText(a.prefs.prefsAgcGain, locale));
    TextFieldFeedDelay->setText(integerText(a.prefs.dataFeedDelay));
    CheckBoxSuppressParityErrors->setChecked(a.prefs.prefsSuppressParityErrors);
    TextFieldRollHours->setText(integerText(a.prefs.prefsRollingLogHours));
    LabelRollingLogsDirectory->setText(a.prefs.prefsRollingLogDirectory);
    CheckBoxStartRollingLaunch->setChecked(a.prefs.prefsStartRollingLogOnLaunch);
    CheckBoxMonitorOnLaunch->setChecked(a.prefs.prefsMonitorOnLaunch);
}

void WindowPreferences::SetPopupToNearestValue(QComboBox* popup, int64_t value) {
    QStringList rows;
    for (int i = 0; i < popup->count(); ++i) rows << popup->itemText(i);
    if (!rows.isEmpty()) popup->setCurrentIndex(settings::nearestRow(rows, value));
}

void WindowPreferences::PushButtonSetRollingLogsDirectory_Action() {
    const QString chosen = app().services.prompt().selectFolder(QString(), QString());
    if (chosen.isEmpty()) return;
    const QString path = QDir::toNativeSeparators(QDir(chosen).absolutePath());
    LabelRollingLogsDirectory->setText(path);
    app().prefs.prefsRollingLogDirectory = path;
}

void WindowPreferences::PushButton1_Action() {
    // A folder that cannot be shown is said in a message box, naming it.
    app().mShowFile(apppaths::appDataMarkerFile());
}

TypedSettings WindowPreferences::typedSettings() const {
    TypedSettings t;
    t.fileWaitTime = PopupMenuFileWaitTime->currentText();
    t.deleteAfterProcessing = CheckBoxDeleteAfterProcessing->isChecked();
    t.numDecoders = PopupMenuNumDecoders->currentText();
    t.utcOffset = TextFieldUtcOffset->text();
    t.dataOffset = TextFieldDataOffset->text();
    t.bandwidthPercent = TextFieldBandwidthPercent->text();
    t.feedDelay = TextFieldFeedDelay->text();
    t.rollHours = TextFieldRollHours->text();
    t.ifWidth = TextFieldIFWidth->text();
    t.agcDecay = TextFieldAgcDecay->text();
    t.agcThreshold = TextFieldAgcThreshold->text();
    t.agcSlope = TextFieldAgcSlope->text();
    t.agcGain = TextFieldAgcGain->text();
    t.startRollingLogOnLaunch = CheckBoxStartRollingLaunch->isChecked();
    t.monitorOnLaunch = CheckBoxMonitorOnLaunch->isChecked();
    return t;
}

bool WindowPreferences::Event_CancelClose(bool quitting) {
    if (closed_) return false;
    closed_ = true;
    lastClose_ = closeSettings(app().prefs, [](const QString& line) { app().reportProblem(line); }, typedSettings(),
                               QLocale(), programConsumers(), quitting);
    // The user closed the window: one message says what was changed or failed.
    // While the program quits the debug lines (standard error) must do.
    const QString message = closeMessage(lastClose_);
    if (!message.isEmpty() && !quitting) app().services.prompt().message(message);
    return false;
}

void WindowPreferences::closeEvent(QCloseEvent* event) {
    // Qt closes the windows when the program is asked to quit, before the quit
    // path runs: the request has been marked by then.
    Event_CancelClose(app().quitting());
    gSingle.release(this);
    event->accept();
}
