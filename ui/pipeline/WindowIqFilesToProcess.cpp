#include "ui/pipeline/WindowIqFilesToProcess.h"

#include <QListWidget>

#include "core/App.h"
#include "ui/shared/MenuBarHost.h"
#include "ui/shared/SingleWindow.h"
#include "ui/placement/ScreenFit.h"
#include "ui/placement/WindowPlacement.h"
#include "pipeline/ProcessingDriver.h"
#include "pipeline/QueueEstimate.h"
#include "ui/shared/FocusFrame.h"

namespace {
SingleWindow<WindowIqFilesToProcess> gWindow;
}  // namespace

WindowIqFilesToProcess& WindowIqFilesToProcess::instance(const DriverSource& driver) {
    return gWindow.get([&driver] { return new WindowIqFilesToProcess(driver); }, [](WindowIqFilesToProcess& w) {
        w.Event_Open();
        w.show();
    });
}

WindowIqFilesToProcess* WindowIqFilesToProcess::existing() { return gWindow.existing(); }

WindowIqFilesToProcess::WindowIqFilesToProcess(DriverSource driver) : driver_(std::move(driver)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kQueueWindowTitle);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    listbox1_ = new QListWidget(this);
    showFocusWithoutCurrentCell(listbox1_);
    listbox1_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A row longer than the window is wrapped between its words, not cut (a
    // long name, what a file in the watched folder waits for, a large desktop
    // font).
    listbox1_->setWordWrap(true);
    listbox1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listbox1_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // the shared menu bar on top; the list fills the 900 x 400 below it
    menuBar_ = new MenuBarHost(app().registry.hooks, this, listbox1_, QSize(900, 400));
    menuBar_->setMinimumContent(MenuBarHost::kListMinimum);
    // remembers its place and size in its slot on every move and resize
    placement_ = new placement::WindowPlacement(this, appwindows::slot(AppWindow::IqFilesToProcess));
    placement::keepOnScreen(this);
}

WindowIqFilesToProcess::~WindowIqFilesToProcess() {
    gWindow.release(this);
}

void WindowIqFilesToProcess::Event_Open() {
    SetOurPositionFromSaved();
    UpdateList();
}

void WindowIqFilesToProcess::SetOurPositionFromSaved() { placement_->SetOurPositionFromSaved(); }

void WindowIqFilesToProcess::UpdateList() {
    listbox1_->clear();
    if (!driver_) return;
    ProcessingDriver& driver = driver_();
    const QueueListing listing = buildQueueListing(driver.queue, driver.processedFileBytes, driver.processedSeconds);
    listbox1_->addItems(listing.rows);
    // Then the files still waiting in the watched folder, and what each waits for.
    listbox1_->addItems(driver.monitor.waitingRows());
    if (listing.title) setWindowTitle(*listing.title);
}
