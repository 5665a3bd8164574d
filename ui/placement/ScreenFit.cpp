#include "ui/placement/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/placement/WindowPlacement.h"

namespace placement {

namespace {
bool framed(const QWidget* w) { return w->frameGeometry() != w->geometry(); }

QMargins marginsOf(const QWidget* w) {
    const QRect f = w->frameGeometry(), g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// How far a point lies from a rectangle; 0 inside.
double distance(const QPoint& p, const QRect& r) {
    const int dx = std::max({r.left() - p.x(), 0, p.x() - r.right()});
    const int dy = std::max({r.top() - p.y(), 0, p.y() - r.bottom()});
    return std::hypot(double(dx), double(dy));
}

// Where one edge goes so that [pos, pos + length) lies in [low, high): moved as
// little as possible, at `low` when it is longer.
int keptWithin(int pos, int length, int low, int high) { return std::max(low, std::min(pos, high - length)); }

class ScreenKeeper : public QObject {
public:
    ScreenKeeper(QWidget* window, Adapt adapt) : QObject(window), window_(window), adapt_(std::move(adapt)) {
        window->installEventFilter(this);
        // Before the window manager frames the window its frame is guessed; the
        // frame comes with no event of its own (the window need not move), so
        // the window looks for it for a while and is checked again once it is there.
        framePoll_.setInterval(kFramePollMs);
        connect(&framePoll_, &QTimer::timeout, this, [this] {
            if (framed(window_) || ++polls_ >= kFramePolls || !window_->isVisible()) {
                framePoll_.stop();
                if (framed(window_) && window_->isVisible()) fit();
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && !fitting_ && event->type() == QEvent::Show) {
            fit();
            polls_ = 0;
            if (!framed(window_)) framePoll_.start();
        }
        return false;
    }

private:
    static constexpr int kFramePollMs = 50;
    static constexpr int kFramePolls = 100;  // five seconds

    void fit() {
        fitting_ = true;
        fitToScreen(window_, adapt_);
        fitting_ = false;
    }

    QWidget* window_;
    Adapt adapt_;
    QTimer framePoll_;
    int polls_ = 0;
    bool fitting_ = false;
};
}  // namespace

std::vector<QRect> availableAreas() {
    if (hasScreenProvider()) return currentScreens();
    std::vector<QRect> out;
    for (QScreen* s : QGuiApplication::screens()) out.push_back(s->availableGeometry());
    return out;
}

QRect areaFor(const QRect& frame, const std::vector<QRect>& areas) {
    const QPoint centre = frame.center();
    QRect best;
    double nearest = std::numeric_limits<double>::infinity();
    for (const QRect& a : areas) {
        const double d = distance(centre, a);
        if (d < nearest) {
            nearest = d;
            best = a;
        }
    }
    return best;
}

QPoint keptInside(const QRect& frame, const QRect& area) {
    return {keptWithin(frame.left(), frame.width(), area.left(), area.left() + area.width()),
            keptWithin(frame.top(), frame.height(), area.top(), area.top() + area.height())};
}

QRect usableArea(const QRect& area, double pixelRatio) {
    if (!std::isfinite(pixelRatio) || pixelRatio == std::floor(pixelRatio) || area.isEmpty()) return area;
    return area.adjusted(0, 0, -1, -1);
}

QSize roomInside(const QRect& area, const QMargins& frame) {
    return {std::max(0, area.width() - frame.left() - frame.right()),
            std::max(0, area.height() - frame.top() - frame.bottom())};
}

QMargins frameMargins(const QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint) return {};
    if (framed(window)) return marginsOf(window);
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && other->windowType() == Qt::Window && framed(other))
            return marginsOf(other);
    // Title bars are a few lines of text high at most.
    const int title = std::max(40, 2 * QFontMetrics(window->font()).height());
    return {4, title, 4, 6};
}

void fitToScreen(QWidget* window, const Adapt& adapt) {
    if (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)) return;
    const std::vector<QRect> areas = availableAreas();
    if (areas.empty()) return;
    const QMargins frame = frameMargins(window);
    const QPoint at = window->frameGeometry().topLeft();
    const QRect area = usableArea(areaFor(QRect(at, window->size().grownBy(frame)), areas), window->devicePixelRatioF());
    const QSize room = roomInside(area, frame);
    if (adapt) adapt(room);
    if (QLayout* l = window->layout()) l->activate();

    // A minimum beyond the room gives way to it; a fixed size stays fixed.
    const QSize min = window->minimumSize(), max = window->maximumSize();
    if (min.width() > room.width()) {
        if (max.width() == min.width()) window->setFixedWidth(room.width());
        else window->setMinimumWidth(room.width());
    }
    if (min.height() > room.height()) {
        if (max.height() == min.height()) window->setFixedHeight(room.height());
        else window->setMinimumHeight(room.height());
    }
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size()) window->resize(size);

    // Placed by the program, or already on screen: the whole frame comes within
    // the area. Otherwise the window manager places it, and it fits.
    if (!window->testAttribute(Qt::WA_Moved) && !framed(window)) return;
    const QPoint to = keptInside(QRect(at, size.grownBy(frame)), area);
    if (to != at) window->move(to);
}

void keepOnScreen(QWidget* window, Adapt adapt) { new ScreenKeeper(window, std::move(adapt)); }

}  // namespace placement
