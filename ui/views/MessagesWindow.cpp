/*
 * Follows one key's messages in a MessageTextView through a MessagesFeed. An init operation stores
 * the key in the feed and runs firstFill. After that, the repeating Timer1 calls DoUpdate, which
 * gathers for every key field that is set and then flushes the feed's pending text to the view in
 * one append. A gather that meets a busy store starts the single-shot retry_, which runs DoUpdate
 * again on a later turn of the event loop and continues from where the feed stopped.
 */
#include "ui/views/MessagesWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

#include "core/App.h"
#include "ui/shared/MenuBarHost.h"
#include "core/SummaryStore.h"
#include "ui/shared/MainMenuBar.h"
#include "ui/placement/ScreenFit.h"
#include "ui/placement/WindowPlacement.h"
#include "ui/views/MessageTextView.h"
#include "ui/views/ViewWindow.h"

using Kind = MessagesFeed::Kind;

// The timers fire only from the event loop, so the init operation the opener calls right after
// construction sets the key before any tick.
MessagesWindow::MessagesWindow() {
    views::setUpDocumentWindow(this, QStringLiteral("Messages"));
    // The text takes the keyboard and scrolls by its keys; it cannot be edited.
    TextArea1 = new MessageTextView(this);
    TextArea1->setFocus();
    menuBar_ = new MenuBarHost(app().registry.hooks, this, TextArea1, QSize(kDesignWidth, kDesignHeight));
    menuBar_->setMinimumContent(MenuBarHost::kListMinimum);
    placement_ = new placement::WindowPlacement(this, placement::kMessages);
    placement::keepOnScreen(this);
    Timer1 = new QTimer(this);
    Timer1->setInterval(kUpdateMs);
    connect(Timer1, &QTimer::timeout, this, &MessagesWindow::Timer1_Action);
    Timer1->start();
    // A zero interval runs the retry as soon as the event loop is free. Starting it while it is
    // already active only restarts it, so several busy gathers in one update give a single retry.
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(0);
    connect(retry_, &QTimer::timeout, this, &MessagesWindow::DoUpdate);
    AddMenuHandlers();
    Event_Open();
    show();
}

MessagesWindow::~MessagesWindow() = default;

void MessagesWindow::Event_Open() {
    views::applyTextAppearance(TextArea1);
    SetOurPositionFromSaved();
}

void MessagesWindow::SetOurPositionFromSaved() { placement_->SetOurPositionFromSaved(); }

void MessagesWindow::AddMenuHandlers() {
    MainMenuBar& bar = MainMenuBar::instance();
    bar.bindWindow(this, MenuCommand::FileClose, [this](int) { return _FileClose_Action(); });
    bar.bindWindow(this, MenuCommand::EditCopyDecodeText, [this](int) { return _EditCopyDecodeText_Action(); });
    bar.bindWindow(this, MenuCommand::EditClearSummaries, [this](int) { return _EditClearSummaries_Action(); });
    // The text is no text edit, so the standard Copy and Select All reach it here.
    bar.bindWindow(this, MenuCommand::EditCopy, [this](int) {
        TextArea1->copy();
        return true;
    });
    bar.bindWindow(this, MenuCommand::EditSelectAll, [this](int) {
        TextArea1->selectAll();
        return true;
    });
    bar.setEnableStep(this, [this] {
        MainMenuBar& b = MainMenuBar::instance();
        b.item(MenuCommand::EditCopy)->setEnabled(TextArea1->hasSelection());
        b.item(MenuCommand::EditSelectAll)->setEnabled(true);
    });
}

// Each init sets only its own key field; DoUpdate gathers for every field that is not empty.
void MessagesWindow::init(const QString& plane) {
    feed_.plane = plane;
    firstFill(Kind::Plane);
}

void MessagesWindow::initFlight(const QString& flight) {
    feed_.flightStr = flight;
    firstFill(Kind::Flight);
}

void MessagesWindow::initType(const QString& label, const QString& description) {
    feed_.typeStr = label;
    feed_.theDesc = description;
    firstFill(Kind::Label);
}

void MessagesWindow::initFreqkHz(int64_t kHz) {
    feed_.khz = kHz;
    firstFill(Kind::Frequency);
}

void MessagesWindow::firstFill(Kind kind) {
    // Whatever the update setting says. The second gather in DoUpdate takes what
    // the statistics worker applied meanwhile; everything goes in as one append.
    const bool timed = kind == Kind::Label;
    if (timed) profilings_.mark(QStringLiteral("start"));
    UpdateFrom(kind);
    if (timed) profilings_.mark(QStringLiteral("UpdateFromType"));
    TextArea1->viewport()->update();
    if (timed) profilings_.mark(QStringLiteral("TextArea1.Refresh"));
    DoUpdate();
    if (timed) {
        profilings_.mark(QStringLiteral("DoUpdate"));
        app().WriteDebugMessage(profilings_.takeReport());
    }
}

void MessagesWindow::UpdateFrom(Kind kind) {
    // a label window times the steps of its gathering too
    MessagesFeed::StepMark mark;
    if (kind == Kind::Label)
        mark = [this](int step) { profilings_.mark(QStringLiteral("UpdateFromType %1").arg(step)); };
    // The feed advances its read position after each locked pass. A StoreBusy thrown part way
    // through therefore leaves the text already taken pending, DoUpdate's flush still shows it,
    // and the retry continues from there. The title changes only when the store holds the key, so
    // a window whose key is absent keeps its present title.
    try {
        StoreMutex::WindowTurn turn;
        if (feed_.gather(app().stats.store, kind, mark) && feed_.title()) setWindowTitle(*feed_.title());
    } catch (const StoreBusy&) {
        retry_->start();
    }
}

bool MessagesWindow::updatePending() const { return retry_->isActive(); }

void MessagesWindow::DoUpdate() {
    profilings_.mark(QStringLiteral("DoUpdate 0"));
    // Applied on every update, so a changed text preference shows within one tick.
    views::applyTextAppearance(TextArea1);
    if (!feed_.plane.isEmpty()) UpdateFrom(Kind::Plane);
    if (!feed_.typeStr.isEmpty()) UpdateFrom(Kind::Label);
    // A frequency of 0, the default, means the window follows no frequency.
    if (feed_.khz >= 1) UpdateFrom(Kind::Frequency);
    if (!feed_.flightStr.isEmpty()) UpdateFrom(Kind::Flight);
    profilings_.mark(QStringLiteral("DoUpdate 1"));
    flush();
    profilings_.mark(QStringLiteral("DoUpdate 2"));
}

void MessagesWindow::flush() { TextArea1->appendText(feed_.takePending()); }

// The preference is read at each tick, so switching it off stops the appending without stopping
// the timer.
void MessagesWindow::Timer1_Action() {
    if (app().prefs.prefsUpdateMessagesWindows) DoUpdate();
}

bool MessagesWindow::_FileClose_Action() {
    close();
    return true;
}

bool MessagesWindow::_EditCopyDecodeText_Action() {
    // Copies the whole text, unlike Copy, which takes only the selection.
    QApplication::clipboard()->setText(TextArea1->toPlainText());
    return true;
}

bool MessagesWindow::_EditClearSummaries_Action() {
    // The shown text stays. The feed's next gather that sees a changed clear generation reads the
    // key's list from its start.
    app().ClearTheSummaries();
    return true;
}
