#include "ui/graphs/MessagesPerMinuteWindow.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include "core/App.h"
#include "ui/shared/MenuBarHost.h"
#include "ui/shared/SingleWindow.h"
#include "graphs/GTQPainterGraphics.h"
#include "ui/graphs/PerMinuteGraph.h"
#include "ui/placement/ScreenFit.h"
#include "ui/placement/WindowPlacement.h"
#include "ui/shared/FocusFrame.h"

namespace {

SingleWindow<MessagesPerMinuteWindow> gWindow;

// Fills `menu` with the counters to choose from, each item carrying its position.
void fillChooser(QMenu* menu) {
    menu->clear();
    const QStringList texts = perminute::menuTexts(app().stats.timesReceived);
    for (qsizetype i = 0; i < texts.size(); ++i) menu->addAction(texts[i])->setData(QVariant::fromValue<qlonglong>(i));
}

// The chart: paints the chosen graph and offers the counters on a right-click.
// It has no background of its own: the window's shows through. It holds the
// keyboard, and shows it by a frame inside its edge; the keys that open a
// context menu (the Menu key, Shift+F10) offer the counters as a right-click does.
class Canvas : public QWidget {
public:
    explicit Canvas(MessagesPerMinuteWindow* window) : QWidget(window), window_(window) {
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The chart's texts follow the desktop's font size.
        GTQPainterGraphics::setTextScale(perminute::textScale(logicalDpiY()));
        // Before the first message there is no counter yet: the chart of all
        // channels is shown empty, with its axes. After it, the minute still
        // being counted is drawn with the count so far.
        const AppStatistics& stats = app().stats;
        const bool none = stats.timesReceived.empty();
        perminute::canvasPicture(picture_, none ? noMessagesYet_ : stats.timesReceived, window_->graphNumberToDisplay,
                                 width(), height(), window_->palette().color(QPalette::Window), devicePixelRatioF(),
                                 none ? 0.0 : stats.timeStampForCurrentMinute);
        QPainter painter(this);
        painter.drawImage(0, 0, picture_);
        paintFocusFrameWhileFocused(this, painter, rect(), window_->palette().color(QPalette::Window));
    }

    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }

    void contextMenuEvent(QContextMenuEvent* event) override { window_->chooseGraphAt(event->globalPos()); }

private:
    MessagesPerMinuteWindow* window_;
    QImage picture_;
    std::vector<TimesReceivedClass> noMessagesYet_{TimesReceivedClass::withGraph(0)};
};

}  // namespace

MessagesPerMinuteWindow& MessagesPerMinuteWindow::instance() {
    return gWindow.get([] { return new MessagesPerMinuteWindow; }, [](MessagesPerMinuteWindow& w) {
        w.Event_Open();
        w.show();
    });
}

MessagesPerMinuteWindow* MessagesPerMinuteWindow::existing() { return gWindow.existing(); }

MessagesPerMinuteWindow::MessagesPerMinuteWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("MessagesPerMinute"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMaximumSize(32000, 32000);
    canvas1_ = new Canvas(this);
    // the shared menu bar on top; the chart fills the 600 x 400 below it
    menuBar_ = new MenuBarHost(app().registry.hooks, this, canvas1_, QSize(600, 400));
    // It can be made smaller, down to a chart that still holds its title, axes
    // and labels at the window's text size.
    menuBar_->setMinimumContent(perminute::kSmallestCanvas);
    placement_ = new placement::WindowPlacement(this, appwindows::slot(AppWindow::MessagesPerMinute));
    placement::keepOnScreen(this);
    canvas1_->setFocus();

    // The window's own menu offers the chart's choice too.
    if (QMenuBar* bar = menuBar_->bar()) {
        graphMenu_ = new QMenu(QStringLiteral("&Channel"), this);
        graphMenu_->setObjectName(QStringLiteral("ChannelMenu"));
        bar->addMenu(graphMenu_);
        connect(graphMenu_, &QMenu::aboutToShow, this, [this] { fillChooser(graphMenu_); });
        connect(graphMenu_, &QMenu::triggered, this,
                [this](QAction* chosen) { Canvas1_ContextualMenuAction(chosen->data().toLongLong()); });
        enableGraphMenu();
    }

    timer1_ = new QTimer(this);
    timer1_->setInterval(1000);
    connect(timer1_, &QTimer::timeout, this, [this] { Timer1_Action(); });
    timer1_->start();
}

MessagesPerMinuteWindow::~MessagesPerMinuteWindow() {
    gWindow.release(this);
}

void MessagesPerMinuteWindow::Event_Open() { SetOurPositionFromSaved(); }

void MessagesPerMinuteWindow::SetOurPositionFromSaved() { placement_->SetOurPositionFromSaved(); }

void MessagesPerMinuteWindow::Canvas1_ContextualMenuAction(int64_t index) {
    graphNumberToDisplay = index;
    canvas1_->update();
}

void MessagesPerMinuteWindow::Timer1_Action() {
    enableGraphMenu();
    canvas1_->update();
}

void MessagesPerMinuteWindow::enableGraphMenu() {
    if (graphMenu_) graphMenu_->menuAction()->setEnabled(!app().stats.timesReceived.empty());
}

void MessagesPerMinuteWindow::chooseGraphAt(const QPoint& globalPos) {
    QMenu menu(this);
    fillChooser(&menu);
    if (menu.isEmpty()) return;
    if (QAction* chosen = menu.exec(globalPos)) Canvas1_ContextualMenuAction(chosen->data().toLongLong());
}
