/*
 * Shows the processing queue as rows in a single window, built once and found again through a
 * file-scope pointer. On opening, the window takes its size and place from the app's saved slot.
 * It writes each later move and resize back to that slot. Its list is filled from the driver's
 * queue whenever UpdateList() is called.
 */
#include "pipeline/WindowIqFilesToProcess.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include "core/App.h"
#include "pipeline/ProcessingDriver.h"
#include "pipeline/QueueEstimate.h"

namespace {
// The app's saved-placement slot this window reads and writes.
constexpr int kSlot = 6;
WindowIqFilesToProcess* gWindow = nullptr;
}  // namespace

// Only the first call builds, opens and shows the window; later calls return it as it is and
// ignore `driver`.
WindowIqFilesToProcess& WindowIqFilesToProcess::instance(const DriverSource& driver) {
    if (!gWindow) {
        gWindow = new WindowIqFilesToProcess(driver);
        gWindow->Event_Open();
        gWindow->show();
    }
    return *gWindow;
}

WindowIqFilesToProcess* WindowIqFilesToProcess::existing() { return gWindow; }

WindowIqFilesToProcess::WindowIqFilesToProcess(DriverSource driver) : driver_(std::move(driver)) {
    // Closing deletes the window, and the destructor clears gWindow, so the next instance() builds
    // a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kQueueWindowTitle);
    resize(900, 400);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    listbox1_ = new QListWidget(this);
    listbox1_->setSelectionMode(QAbstractItemView::SingleSelection);
    listbox1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listbox1_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(listbox1_);
}

WindowIqFilesToProcess::~WindowIqFilesToProcess() {
    if (gWindow == this) gWindow = nullptr;
}

// opened_ is set only after the placement is restored, so moves and resizes before then are not
// written to the slot.
void WindowIqFilesToProcess::Event_Open() {
    SetOurPositionFromSaved();
    UpdateList();
    opened_ = true;
}

void WindowIqFilesToProcess::SetOurPositionFromSaved() {
    const App& a = app();
    const int64_t w = a.windowSavedWidth[kSlot], h = a.windowSavedHeight[kSlot];
    const int64_t x = a.windowSavedXPos[kSlot], y = a.windowSavedYPos[kSlot];
    // A saved width or height of zero or less restores nothing and leaves the constructor's 900 by
    // 400.
    if (w <= 0 || h <= 0) return;
    // only a placement that lies on an attached screen is restored
    const QRect wanted{int(x), int(y), int(w), int(h)};
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(wanted)) {
            resize(int(w), int(h));
            move(int(x), int(y));
            return;
        }
    }
    // A placement off every attached screen keeps its saved size, but the window stays where it
    // was put.
    resize(int(w), int(h));
}

void WindowIqFilesToProcess::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!opened_) return;
    app().windowSavedXPos[kSlot] = pos().x();
    app().windowSavedYPos[kSlot] = pos().y();
}

void WindowIqFilesToProcess::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!opened_) return;
    app().windowSavedWidth[kSlot] = width();
    app().windowSavedHeight[kSlot] = height();
}

void WindowIqFilesToProcess::UpdateList() {
    listbox1_->clear();
    // With no driver source the list stays empty.
    if (!driver_) return;
    ProcessingDriver& driver = driver_();
    const QueueListing listing = buildQueueListing(driver.queue, driver.processedFileBytes, driver.processedSeconds);
    listbox1_->addItems(listing.rows);
    // The title changes only when the listing supplies one.
    if (listing.title) setWindowTitle(*listing.title);
}
