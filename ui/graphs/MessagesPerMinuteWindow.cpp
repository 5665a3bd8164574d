#include "ui/graphs/MessagesPerMinuteWindow.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include "core/App.h"
#include "ui/shared/MenuBarHost.h"
#include "ui/shared/SingleWindow.h"
#include "graphs/GTQPainterGraphics.h"
#include "ui/graphs/PerMinuteGraph.h"
#include "ui/placement/ScreenFit.h"
#include "ui/placement/WindowPlacement.h"

namespace {

SingleWindow<MessagesPerMinuteWindow> gWindow;

// The chart: paints the chosen graph and offers the counters on a right-click.
// It has no background of its own: the window's shows through.
class Canvas : public QWidget {
public:
    explicit Canvas(MessagesPerMinuteWindow* window) : QWidget(window), window_(window) {
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The chart's texts follow the desktop's font size.
        GTQPainterGraphics::setTextScale(perminute::textScale(logicalDpiY()));
        // Before the first message there is no counter yet: the chart of all
        // channels is shown empty, with its axes.
        const std::vector<TimesReceivedClass>& counters =
            app().stats.timesReceived.empty() ? noMessagesYet_ : app().stats.timesReceived;
        perminute::canvasPicture(picture_, counters, window_->graphNumberToDisplay, width(), height(),
                                 window_->palette().color(QPalette::Window), devicePixelRatioF());
        QPainter(this).drawImage(0, 0, picture_);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu(this);
        const QStringList texts = perminute::menuTexts(app().stats.timesReceived);
        for (qsizetype i = 0; i < texts.size(); ++i) menu.addAction(texts[i])->setData(QVariant::fromValue<qlonglong>(i));
        if (menu.isEmpty()) return;
        if (QAction* chosen = menu.exec(event->globalPos())) window_->Canvas1_ContextualMenuAction(chosen->data().toLongLong());
    }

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

void MessagesPerMinuteWindow::Timer1_Action() { canvas1_->update(); }
