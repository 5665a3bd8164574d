#include "ui/settings/WindowAddFrequencies.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <algorithm>

#include "core/App.h"
#include "ui/shared/SingleWindow.h"
#include "pipeline/ProgramPipeline.h"
#include "ui/placement/ScreenFit.h"
#include "ui/shared/Anchors.h"
#include "ui/shared/CloseKeys.h"
#include "ui/settings/AcarsChannelList.h"
#include "ui/settings/SettingsLogic.h"
#include "ui/shared/FocusFrame.h"
#include "ui/shared/ListKeys.h"
#include "ui/shared/SelectionColours.h"

namespace {
SingleWindow<WindowAddFrequencies> gSingle;

QPushButton* makeButton(QWidget* parent, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
}  // namespace

WindowAddFrequencies& WindowAddFrequencies::instance() {
    return gSingle.get([] { return new WindowAddFrequencies(); },
                       [](WindowAddFrequencies& w) {
                           w.PopupMenuStartingDecoder_Open();
                           w.Event_Open();
                       });
}

WindowAddFrequencies* WindowAddFrequencies::existing() { return gSingle.existing(); }

void WindowAddFrequencies::showSingle() {
    WindowAddFrequencies& w = instance();
    w.show();
    w.raise();
    w.activateWindow();
}

WindowAddFrequencies::WindowAddFrequencies() : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Set Frequencies"));
    // No menu bar: the window is its own client area.
    client = this;
    // The design's size, larger with a larger desktop font.
    resize(anchors::scaled(QSize(kWidth, kHeight), anchors::designScale(font())));
    placement::keepOnScreen(this);
    CreateControls();
    closekeys::closeOnCtrlW(this);
    // The program's other shortcuts work here as in the windows with a menu bar.
    if (const auto& share = app().registry.hooks.shortcutsFor) share(this);
    closekeys::closeOnEscape(this);
}

void WindowAddFrequencies::CreateControls() {
    namespace lock = anchors;
    auto* a = new anchors::AnchorLayout(client, QSize(kWidth, kHeight));
    const int lt = lock::Left | lock::Top;
    Label1 = new QLabel(client);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(QStringLiteral("Starting Decoder:"));
    Label1->setTextInteractionFlags(Qt::NoTextInteraction);
    a->add(Label1, {31, 20, 110, 20}, lt);
    PopupMenuStartingDecoder = new QComboBox(client);
    a->add(PopupMenuStartingDecoder, {153, 20, 65, 20}, lt);
    PushButtonSet = makeButton(client, QStringLiteral("Set"));
    a->add(PushButtonSet, {230, 19, 80, 20}, lt);
    PushButtonCheckAll = makeButton(client, QStringLiteral("Check All"));
    a->add(PushButtonCheckAll, {342, 19, 110, 20}, lt);
    PushButtonUncheckAll = makeButton(client, QStringLiteral("Uncheck All"));
    a->add(PushButtonUncheckAll, {464, 20, 110, 20}, lt);

    // One column: each channel's tick box just before its text.
    Listbox1 = new QTableWidget(0, 1, client);
    showFocusWithoutCurrentCell(Listbox1);
    chooseRowsByKeys(Listbox1);
    selection::makeReadable(Listbox1);
    Listbox1->horizontalHeader()->setVisible(false);
    Listbox1->verticalHeader()->setVisible(false);
    Listbox1->horizontalHeader()->setStretchLastSection(true);
    Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Listbox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Listbox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Listbox1->setShowGrid(false);
    Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // none while every row shows
    Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    a->add(Listbox1, {31, 52, 549, 542}, lock::All);
    // Rows low enough for all the channels to show in the list's design height,
    // without going below the text's own height.
    const int fit = (Listbox1->height() - 2 * Listbox1->frameWidth()) / int(AcarsChannelList().size());
    const int lineHeight = QFontMetrics(Listbox1->font()).height();
    Listbox1->verticalHeader()->setMinimumSectionSize(lineHeight);
    Listbox1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Listbox1->verticalHeader()->setDefaultSectionSize(std::max(lineHeight, std::min(fit, lineHeight + 8)));

    // No smaller than the row of controls above a few rows of the list.
    setMinimumSize(a->minimumWidth(), anchors::placed(client, {0, 0, 0, kMinimumHeight}).height());

    // The keyboard goes through the controls as they read, the list last: Tab
    // leaves the list (the arrows move in it, Space ticks), and Return, wherever
    // the focus is, presses "Set". Set is not drawn as a default button: the
    // desktop style draws that as it draws the focus, which would then not show.
    Listbox1->setTabKeyNavigation(false);
    anchors::setReadingTabOrder(client);
    PopupMenuStartingDecoder->setFocus();
    drawFocusFromTheStart(this);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* press = new QShortcut(keys, this);
        press->setContext(Qt::WindowShortcut);
        connect(press, &QShortcut::activated, PushButtonSet, &QPushButton::click);
    }

    connect(PushButtonSet, &QPushButton::clicked, this, [this] { PushButtonSet_Action(); });
    connect(PushButtonCheckAll, &QPushButton::clicked, this, [this] { PushButtonCheckAll_Action(); });
    connect(PushButtonUncheckAll, &QPushButton::clicked, this, [this] { PushButtonUncheckAll_Action(); });
}

void WindowAddFrequencies::PopupMenuStartingDecoder_Open() {
    PopupMenuStartingDecoder->clear();
    for (int64_t i = settinglimits::kNumDecoders.low; i <= settinglimits::kNumDecoders.high; ++i)
        PopupMenuStartingDecoder->addItem(QString::number(i));
    PopupMenuStartingDecoder->setCurrentIndex(0);
}

void WindowAddFrequencies::Event_Open() {
    for (const QString& channel : AcarsChannelList()) AddNewFrequencyToMenu(channel);
}

void WindowAddFrequencies::AddNewFrequency(const QString& text) {
    const int row = Listbox1->rowCount();
    Listbox1->insertRow(row);
    auto* channel = new QTableWidgetItem(text);
    channel->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    channel->setCheckState(Qt::Unchecked);
    Listbox1->setItem(row, 0, channel);
}

void WindowAddFrequencies::AddNewFrequencyToMenu(const QString& text) { AddNewFrequency(text); }

bool WindowAddFrequencies::isChecked(int row) const {
    const QTableWidgetItem* box = Listbox1->item(row, 0);
    return box && box->checkState() == Qt::Checked;
}

void WindowAddFrequencies::setChecked(int row, bool checked) {
    if (QTableWidgetItem* box = Listbox1->item(row, 0)) box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void WindowAddFrequencies::PushButtonSet_Action() {
    QStringList channels;
    std::vector<bool> checked;
    for (int row = 0; row < Listbox1->rowCount(); ++row) {
        channels << Listbox1->item(row, 0)->text();
        checked.push_back(isChecked(row));
    }
    // Nothing ticked writes nothing, and needs no main window.
    if (std::find(checked.begin(), checked.end(), true) == checked.end()) return;
    IPipelineSettings* pipeline = programpipeline::settings();
    if (!pipeline) return;
    for (const auto& [tab, frequency] :
         settings::channelAssignments(channels, checked, PopupMenuStartingDecoder->currentText(),
                                      pipeline->numberDecoders()))
        pipeline->setDecoderFrequencyText(tab, frequency);
}

void WindowAddFrequencies::PushButtonCheckAll_Action() {
    for (int row = 0; row < Listbox1->rowCount(); ++row) setChecked(row, true);
}

void WindowAddFrequencies::PushButtonUncheckAll_Action() {
    for (int row = 0; row < Listbox1->rowCount(); ++row) setChecked(row, false);
}
