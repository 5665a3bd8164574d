/*
 * Builds the passband calculator as a single window. instance() makes it through the shared
 * SingleWindow and fills it with Event_Open, which lists the ACARS channels and then sets the
 * three fields. Every text change in a field runs UpdateCalcs. It passes the field texts and each
 * row's text to settings::passband and marks every row inside or outside by a role value, colour,
 * boldness and accessible text. RangeWordDelegate then paints each row's word from that role. A
 * right click on the centre field offers bandwidth percentages, and a choice rewrites the
 * bandwidth field, which recomputes in turn.
 */
#include "ui/settings/WindowFrequenciesInPassband.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

#include "core/App.h"
#include "core/TextUtil.h"
#include "ui/shared/SingleWindow.h"
#include "ui/placement/ScreenFit.h"
#include "ui/shared/Anchors.h"
#include "ui/shared/CloseKeys.h"
#include "ui/settings/AcarsChannelList.h"
#include "ui/settings/SettingsLogic.h"
#include "ui/shared/FocusFrame.h"
#include "ui/shared/ListKeys.h"
#include "ui/shared/SelectionColours.h"

namespace {
// Holds the one calculator window that instance() and existing() hand out.
SingleWindow<WindowFrequenciesInPassband> gSingle;

// A data role beyond Qt's own holding 1 or 0. A row never worked out has no value here, so toInt()
// gives 0 and it reads as outside.
constexpr int kMarkRole = Qt::UserRole + 1;
// Base red and grey; UpdateCalcs darkens them as needed against the list's background before use.
const QColor kInside(255, 0, 0);
const QColor kOutside(125, 125, 125);

// What each row says of itself, besides its colour.
QString rangeWord(bool inside) { return inside ? QStringLiteral("inside") : QStringLiteral("outside"); }

// Draws each row as the list does, and the row's word ("inside", "outside") at
// its right end, in the row's text colour (the selection's on a selected row):
// inside and outside are told apart without their colours.
class RangeWordDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base paint draws the row's text and selection first; the word is then drawn over the
    // row's right end.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // A filled copy of the option gives this row's font (bold when inside), palette and state.
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const bool inside = index.data(kMarkRole).toInt() == 1;
        // The colour group follows the window's activity, so the word matches the highlighted text
        // in an inactive window too.
        const QPalette::ColorGroup group = o.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QColor colour = o.state & QStyle::State_Selected ? o.palette.color(group, QPalette::HighlightedText)
                                                               : o.palette.color(group, QPalette::Text);
        painter->save();
        painter->setFont(o.font);
        painter->setPen(colour);
        // One space's width keeps the word off the row's right edge.
        const int margin = o.fontMetrics.horizontalAdvance(QLatin1Char(' '));
        painter->drawText(o.rect.adjusted(0, 0, -margin, 0), Qt::AlignRight | Qt::AlignVCenter, rangeWord(inside));
        painter->restore();
    }
};
// Plain text with no interaction, so a label shows its text as given and takes no mouse selection.
QLabel* makeLabel(QWidget* parent, const QString& text) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}
}  // namespace

WindowFrequenciesInPassband& WindowFrequenciesInPassband::instance() {
    return gSingle.get([] { return new WindowFrequenciesInPassband(); },
                       [](WindowFrequenciesInPassband& w) { w.Event_Open(); });
}

WindowFrequenciesInPassband* WindowFrequenciesInPassband::existing() { return gSingle.existing(); }

void WindowFrequenciesInPassband::showSingle() {
    WindowFrequenciesInPassband& w = instance();
    w.show();
    w.raise();
    w.activateWindow();
}

WindowFrequenciesInPassband::WindowFrequenciesInPassband() : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Show Frequencies In Passband"));
    // No menu bar: the window is its own client area.
    client = this;
    // The design's size, larger with a larger desktop font.
    resize(anchors::scaled(QSize(kWidth, kHeight), anchors::designScale(font())));
    // Runs after the resize, so the scaled size is the one kept on the screen.
    placement::keepOnScreen(this);
    CreateControls();
    closekeys::closeOnCtrlW(this);
    // The program's other shortcuts work here as in the windows with a menu bar.
    if (const auto& share = app().registry.hooks.shortcutsFor) share(this);
    closekeys::closeOnEscape(this);
}

void WindowFrequenciesInPassband::CreateControls() {
    namespace lock = anchors;
    // Rectangles below are in design units for a 600 by 618 client area. Top-left anchors keep the
    // fields still, and the list, anchored on every side, takes up any change of window size.
    auto* a = new anchors::AnchorLayout(client, QSize(kWidth, kHeight));
    const int lt = lock::Left | lock::Top;
    auto field = [this] {
        auto* f = new QLineEdit(client);
        f->setAlignment(Qt::AlignLeft);
        return f;
    };
    Label3 = makeLabel(client, QStringLiteral("Center:"));
    a->add(Label3, {20, 20, 52, 20}, lt);
    TextFieldCenter = field();
    a->add(TextFieldCenter, {71, 19, 80, 22}, lt);
    Label4 = makeLabel(client, QStringLiteral("MHz"));
    a->add(Label4, {163, 20, 34, 20}, lt);
    Label1 = makeLabel(client, QStringLiteral("Rate:"));
    a->add(Label1, {218, 20, 38, 20}, lt);
    TextFieldSampleRate = field();
    a->add(TextFieldSampleRate, {260, 19, 80, 22}, lt);
    Label5 = makeLabel(client, QStringLiteral("kHz"));
    a->add(Label5, {345, 20, 34, 20}, lt);
    Label2 = makeLabel(client, QStringLiteral("Bandwidth:"));
    a->add(Label2, {383, 20, 79, 20}, lt);
    TextFieldBandwidth = field();
    a->add(TextFieldBandwidth, {459, 19, 80, 22}, lt);
    Label6 = makeLabel(client, QStringLiteral("kHz"));
    a->add(Label6, {551, 20, 34, 20}, lt);
    Label7 = makeLabel(client, QString());
    a->add(Label7, {20, 52, 260, 20}, lt);
    LabelColours = makeLabel(client, QStringLiteral("Red: inside the range, grey: outside"));
    a->add(LabelColours, {300, 52, 280, 20}, lt);
    Listbox1 = new QListWidget(client);
    Listbox1->setItemDelegate(new RangeWordDelegate(Listbox1));
    showFocusWithoutCurrentCell(Listbox1);
    chooseRowsByKeys(Listbox1);
    selection::makeReadable(Listbox1);
    Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // none while every row shows
    Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    a->add(Listbox1, {20, 84, 560, 515}, lock::All);
    // No smaller than the fields and the range above a few rows of the list.
    setMinimumSize(a->minimumWidth(), anchors::placed(client, {0, 0, 0, kMinimumHeight}).height());

    // The fields as they read, then the list; the centre first, ready to type in.
    anchors::setReadingTabOrder(client);
    // Focus goes to the centre field after the tab order is set, so the window opens ready for
    // typing there.
    TextFieldCenter->setFocus();
    drawFocusFromTheStart(this);

    // Every change of a field's text recomputes, also one the program makes.
    for (QLineEdit* f : {TextFieldCenter, TextFieldSampleRate, TextFieldBandwidth})
        connect(f, &QLineEdit::textChanged, this, [this] { UpdateCalcs(); });
    // The custom policy replaces the line edit's own context menu with showCentreMenu.
    TextFieldCenter->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TextFieldCenter, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showCentreMenu(pos); });
}

void WindowFrequenciesInPassband::Event_Open() {
    // Rows come before the fields are set: each setText below recomputes at once, and every
    // recompute sees all the rows.
    for (const QString& channel : AcarsChannelList()) AddNewFrequencyToMenu(channel);
    // The last recording's figures; before the first, the design's.
    const std::optional<AppStatistics::RecordingBand>& last = app().stats.lastRecordingBand;
    // The stored figures are in Hz. They are divided to kHz and MHz to match the units beside the
    // fields.
    TextFieldSampleRate->setText(last ? text::plainNumber(last->sampleRate / 1e3, 3) : QStringLiteral("4000"));
    TextFieldBandwidth->setText(last ? text::plainNumber(last->bandwidthHz / 1e3, 3) : QStringLiteral("3000"));
    TextFieldCenter->setText(last ? text::plainNumber(last->centreHz / 1e6, 6) : QStringLiteral("130.45"));
}

void WindowFrequenciesInPassband::AddNewFrequency(const QString& text) { Listbox1->addItem(text); }

void WindowFrequenciesInPassband::AddNewFrequencyToMenu(const QString& text) { AddNewFrequency(text); }

void WindowFrequenciesInPassband::UpdateCalcs() {
    // Row texts are collected in list order, because p.inside is read by row index and must hold
    // one flag per row given.
    QStringList rows;
    for (int i = 0; i < Listbox1->count(); ++i) rows << Listbox1->item(i)->text();
    const settings::Passband p =
        settings::passband(TextFieldCenter->text(), TextFieldSampleRate->text(), TextFieldBandwidth->text(), rows);
    // Red and grey as dark as they need to be to read on the list; the rows
    // inside in bold, and each row's word says which it is.
    const QColor base = Listbox1->palette().color(QPalette::Base);
    // Both shades are computed once per update, from the list's current Base colour.
    const QColor inside = selection::readableShadeOn(base, kInside), outside = selection::readableShadeOn(base, kOutside);
    for (int i = 0; i < Listbox1->count(); ++i) {
        QListWidgetItem* item = Listbox1->item(i);
        const bool in = p.inside[size_t(i)];
        item->setData(kMarkRole, in ? 1 : 0);
        item->setForeground(in ? inside : outside);
        // The font starts from the list's font each time, so a row that leaves the range loses its
        // bold.
        QFont font = Listbox1->font();
        font.setBold(in);
        item->setFont(font);
        // Accessible text carries the same inside or outside word that the delegate paints.
        item->setData(Qt::AccessibleTextRole, item->text() + QStringLiteral(", ") + rangeWord(in));
    }
    Label7->setText(p.rangeText);
    // Repaints the view so the delegate draws the new words without waiting for another event.
    Listbox1->viewport()->update();
}

// A row number with no item gives null, and such a row reads as 0.
int WindowFrequenciesInPassband::insideMark(int row) const {
    const QListWidgetItem* item = Listbox1->item(row);
    return item ? item->data(kMarkRole).toInt() : 0;
}

// One item per entry of bandwidthPercents(), in the same order, so a menu index maps straight back
// to its percentage.
QStringList WindowFrequenciesInPassband::TextFieldCenter_ConstructContextualMenu() const {
    QStringList items;
    for (int percent : settings::bandwidthPercents()) items << settings::bandwidthPercentItem(percent);
    return items;
}

void WindowFrequenciesInPassband::TextFieldCenter_ContextualMenuAction(int index) {
    const std::vector<int>& percents = settings::bandwidthPercents();
    // An index outside the list of percentages changes nothing.
    if (index < 0 || index >= int(percents.size())) return;
    // Setting this text fires textChanged, so the passband is recomputed with the new bandwidth.
    TextFieldBandwidth->setText(settings::bandwidthForPercent(TextFieldSampleRate->text(), percents[size_t(index)]));
}

void WindowFrequenciesInPassband::showCentreMenu(const QPoint& pos) {
    // The menu lives on the stack; exec() blocks until it closes, and each action's lambda carries
    // its own index i.
    QMenu menu(this);
    const QStringList items = TextFieldCenter_ConstructContextualMenu();
    for (int i = 0; i < items.size(); ++i) {
        QAction* item = menu.addAction(items[i]);
        connect(item, &QAction::triggered, this, [this, i] { TextFieldCenter_ContextualMenuAction(i); });
    }
    // pos comes in the field's coordinates and is mapped to global ones for exec().
    menu.exec(TextFieldCenter->mapToGlobal(pos));
}
