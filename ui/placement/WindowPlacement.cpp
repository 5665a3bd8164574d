#include "ui/placement/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "core/App.h"

namespace placement {

namespace {
ScreenProvider& provider() {
    static ScreenProvider p;
    return p;
}
constexpr int64_t kRejected = -99999;
}  // namespace

RestoreDecision decideRestore(const Placement& saved, const std::vector<QRect>& screens, int64_t leftMargin) {
    RestoreDecision d;
    if (saved.width == 0 || saved.height == 0) {
        d.storeCurrent = true;
        return d;
    }
    // The box of all screens always holds the point (0, 0).
    int64_t minLeft = 0, minTop = 0, maxRight = 0, maxBottom = 0;
    for (const QRect& r : screens) {
        minLeft = std::min<int64_t>(minLeft, r.left());
        minTop = std::min<int64_t>(minTop, r.top());
        maxRight = std::max<int64_t>(maxRight, int64_t(r.left()) + r.width());
        maxBottom = std::max<int64_t>(maxBottom, int64_t(r.top()) + r.height());
    }
    Placement v = saved;
    const bool reject = v.left > maxRight - 100 || v.left < minLeft - leftMargin || v.top > maxBottom - 100 ||
                        v.top < minTop - 100;
    if (reject) v = {kRejected, kRejected, kRejected, kRejected};
    d.values = v;
    d.setLeft = v.left > kRejected;
    d.setTop = v.top >= 40;
    d.setWidth = v.width > 100;
    d.setHeight = v.height > 100;
    return d;
}

void setScreenProvider(ScreenProvider p) { provider() = std::move(p); }

std::vector<QRect> currentScreens() {
    if (provider()) return provider()();
    std::vector<QRect> out;
    for (QScreen* s : QGuiApplication::screens()) out.push_back(s->geometry());
    return out;
}

Placement readSlot(int slot) {
    App& a = app();
    return {a.windowSavedXPos[slot], a.windowSavedYPos[slot], a.windowSavedWidth[slot], a.windowSavedHeight[slot]};
}

void writeSlot(int slot, const Placement& p) {
    App& a = app();
    a.windowSavedXPos[slot] = p.left;
    a.windowSavedYPos[slot] = p.top;
    a.windowSavedWidth[slot] = p.width;
    a.windowSavedHeight[slot] = p.height;
}

WindowPlacement::WindowPlacement(QWidget* window, int slot, bool storeOnEvents)
    : QObject(window), window_(window), slot_(slot), leftMargin_(slot == kMainWindow ? 0 : 100) {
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
    if (d.setLeft) window_->move(int(d.values.left), window_->y());
    if (d.setTop) window_->move(window_->x(), int(d.values.top));
    if (d.setWidth) window_->resize(int(d.values.width), window_->height());
    if (d.setHeight) window_->resize(window_->width(), int(d.values.height));
}

void WindowPlacement::storeMoved() {
    app().windowSavedXPos[slot_] = window_->x();
    app().windowSavedYPos[slot_] = window_->y();
}

void WindowPlacement::storeResized() {
    app().windowSavedWidth[slot_] = window_->width();
    app().windowSavedHeight[slot_] = window_->height();
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Move) storeMoved();
        else if (event->type() == QEvent::Resize) storeResized();
    }
    return false;
}

}  // namespace placement
