/*
 * Restores a window's remembered place and size from a numbered slot of the application's
 * preferences, and stores them back as the window moves and resizes. decideRestore checks the
 * saved values against the box around the current screens and picks which of the four may be
 * applied. SetOurPositionFromSaved then applies only those. A slot with no width or height is
 * first filled from the window as it stands. Sizes are stored no larger than the box of screens.
 */
#include "ui/placement/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "core/App.h"

namespace placement {

namespace {
// Empty until setScreenProvider gives one, so currentScreens falls back to the geometries of the
// attached screens.
ScreenProvider& provider() {
    static ScreenProvider p;
    return p;
}
// A rejected placement takes this value in all four fields. It fails every set test below: left is
// not greater than it, top is under 40, and width and height are not over 100.
constexpr int64_t kRejected = -99999;

// The box of all screens; it always holds the point (0, 0).
struct Box {
    int64_t minLeft = 0, minTop = 0, maxRight = 0, maxBottom = 0;
};
// The box starts at zero, so one screen at (100, 100), 800 x 600, gives left 0, top 0, right 900,
// bottom 700.
Box boxOf(const std::vector<QRect>& screens) {
    Box b;
    for (const QRect& r : screens) {
        b.minLeft = std::min<int64_t>(b.minLeft, r.left());
        b.minTop = std::min<int64_t>(b.minTop, r.top());
        b.maxRight = std::max<int64_t>(b.maxRight, int64_t(r.left()) + r.width());
        b.maxBottom = std::max<int64_t>(b.maxBottom, int64_t(r.top()) + r.height());
    }
    return b;
}
}  // namespace

// Take one 1920 x 1080 screen and a margin of 100. A saved left of 1850 exceeds 1820 and rejects
// all four values. A top of 30 is kept but not applied. A width of 2500 exceeds 1920, so the
// window keeps its own size and stores it.
RestoreDecision decideRestore(const Placement& saved, const std::vector<QRect>& screens, int64_t leftMargin) {
    RestoreDecision d;
    if (saved.width == 0 || saved.height == 0) {
        d.storeCurrent = true;
        return d;
    }
    const Box box = boxOf(screens);
    const int64_t minLeft = box.minLeft, minTop = box.minTop, maxRight = box.maxRight, maxBottom = box.maxBottom;
    Placement v = saved;
    const bool reject = v.left > maxRight - 100 || v.left < minLeft - leftMargin || v.top > maxBottom - 100 ||
                        v.top < minTop - 100;
    if (reject) v = {kRejected, kRejected, kRejected, kRejected};
    d.values = v;
    d.setLeft = v.left > kRejected;
    d.setTop = v.top >= 40;
    d.setWidth = v.width > 100;
    d.setHeight = v.height > 100;
    // A size larger than the screens is no size a window had on them: it is not
    // applied, and the window's own size takes its place.
    if (!reject && !screens.empty() && (v.width > maxRight - minLeft || v.height > maxBottom - minTop)) {
        d.setWidth = d.setHeight = false;
        d.storeCurrentSize = true;
    }
    return d;
}

QSize screensBox(const std::vector<QRect>& screens) {
    if (screens.empty()) return {};
    const Box b = boxOf(screens);
    // Capped so the narrowing to int cannot overflow. No screens give an empty size, which
    // storeResized reads as no limit.
    return {int(std::min<int64_t>(b.maxRight - b.minLeft, QWIDGETSIZE_MAX)),
            int(std::min<int64_t>(b.maxBottom - b.minTop, QWIDGETSIZE_MAX))};
}

void setScreenProvider(ScreenProvider p) { provider() = std::move(p); }

bool hasScreenProvider() { return bool(provider()); }

std::vector<QRect> currentScreens() {
    if (provider()) return provider()();
    std::vector<QRect> out;
    for (QScreen* s : QGuiApplication::screens()) out.push_back(s->geometry());
    return out;
}

Placement readSlot(int slot) {
    App& a = app();
    return {a.prefs.windowSavedXPos[slot], a.prefs.windowSavedYPos[slot], a.prefs.windowSavedWidth[slot], a.prefs.windowSavedHeight[slot]};
}

void writeSlot(int slot, const Placement& p) {
    App& a = app();
    a.prefs.windowSavedXPos[slot] = p.left;
    a.prefs.windowSavedYPos[slot] = p.top;
    a.prefs.windowSavedWidth[slot] = p.width;
    a.prefs.windowSavedHeight[slot] = p.height;
}

WindowPlacement::WindowPlacement(QWidget* window, int slot, bool storeOnEvents)
    : QObject(window), window_(window), slot_(slot), leftMargin_(slot == appwindows::slot(AppWindow::Main) ? 0 : 100) {
    if (storeOnEvents) window->installEventFilter(this);
}

void WindowPlacement::SetOurPositionFromSaved() { SetOurPositionFromSaved(slot_); }

void WindowPlacement::SetOurPositionFromSaved(int slot) {
    slot_ = slot;
    const RestoreDecision d = decideRestore(readSlot(slot), currentScreens(), leftMargin_);
    if (d.storeCurrent) {
        writeSlot(slot, {window_->x(), window_->y(), window_->width(), window_->height()});
        return;
    }
    // Each axis is set on its own, keeping the window's current value for any that is not applied.
    if (d.setLeft) window_->move(int(d.values.left), window_->y());
    if (d.setTop) window_->move(window_->x(), int(d.values.top));
    if (d.setWidth) window_->resize(int(d.values.width), window_->height());
    if (d.setHeight) window_->resize(window_->width(), int(d.values.height));
    // The size was not applied, so the window's own size is written in its place, capped to the
    // screens.
    if (d.storeCurrentSize) storeResized();
}

void WindowPlacement::storeMoved() {
    app().prefs.windowSavedXPos[slot_] = window_->x();
    app().prefs.windowSavedYPos[slot_] = window_->y();
}

void WindowPlacement::storeResized() {
    // A window stretched beyond the screens is remembered no larger than they are.
    const QSize box = screensBox(currentScreens());
    app().prefs.windowSavedWidth[slot_] = box.isEmpty() ? window_->width() : std::min(window_->width(), box.width());
    app().prefs.windowSavedHeight[slot_] = box.isEmpty() ? window_->height() : std::min(window_->height(), box.height());
}

// Returns false, so the window still gets every event. The moves and resizes made while restoring
// are stored too.
bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Move) storeMoved();
        else if (event->type() == QEvent::Resize) storeResized();
    }
    return false;
}

}  // namespace placement
