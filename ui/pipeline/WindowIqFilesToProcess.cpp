#include "ui/pipeline/WindowIqFilesToProcess.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>

#include "core/App.h"
#include "ui/shared/MenuBarHost.h"
#include "ui/shared/SingleWindow.h"
#include "ui/placement/ScreenFit.h"
#include "ui/placement/WindowPlacement.h"
#include "pipeline/ProcessingDriver.h"
#include "pipeline/QueueEstimate.h"
#include "ui/shared/FocusFrame.h"
#include "ui/shared/ListKeys.h"
#include "ui/shared/SelectionColours.h"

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
    chooseRowsByKeys(listbox1_);
    listbox1_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A row longer than the window is wrapped between its words, not cut (a
    // long name, what a file in the watched folder waits for, a large desktop
    // font).
    listbox1_->setWordWrap(true);
    listbox1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listbox1_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    selection::makeReadable(listbox1_);
    // An empty list says so, rather than showing a blank box.
    emptyNote_ = new QLabel(listbox1_->viewport());
    emptyNote_->setTextFormat(Qt::PlainText);
    emptyNote_->setText(QStringLiteral("No I/Q files are waiting to be processed."));
    emptyNote_->setWordWrap(true);
    emptyNote_->setMargin(listbox1_->fontMetrics().height() / 2);
    emptyNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    emptyNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
    listbox1_->viewport()->installEventFilter(this);
    // the shared menu bar on top; the list fills the 900 x 400 below it
    menuBar_ = new MenuBarHost(app().registry.hooks, this, listbox1_, QSize(900, 400));
    menuBar_->setMinimumContent(MenuBarHost::kListMinimum);
    // remembers its place and size in its slot on every move and resize
    placement_ = new placement::WindowPlacement(this, appwindows::slot(AppWindow::IqFilesToProcess));
    placement::keepOnScreen(this);
    drawFocusFromTheStart(this);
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
    emptyNote_->setVisible(listbox1_->count() == 0);
}

bool WindowIqFilesToProcess::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listbox1_->viewport() && event->type() == QEvent::Resize)
        emptyNote_->setGeometry(listbox1_->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}
