/*
 * Keeps a window's optional menu bar at its top with the content filling the rest. The constructor
 * sizes the window to the scaled design content plus the bar's height. An event filter on the
 * window re-places both widgets on every resize. Because the host's parent is the window, the
 * filter lasts as long as the window does.
 */
#include "ui/shared/MenuBarHost.h"

#include <QEvent>
#include <QMenuBar>
#include <algorithm>

#include "core/AppRegistry.h"
#include "ui/shared/Anchors.h"

MenuBarHost::MenuBarHost(const AppHooks& hooks, QWidget* window, QWidget* content, QSize contentSize)
    : QObject(window), window_(window), content_(content) {
    if (hooks.menuBarFor) bar_ = hooks.menuBarFor(window);
    const QSize size = anchors::scaled(contentSize, anchors::designScale(window->font()));
    // The bar height is taken at the new width, because a bar that wraps onto more rows at a
    // narrow width is taller.
    window->resize(size.width(), size.height() + heightAt(size.width()));
    place();
    window->installEventFilter(this);
}

int MenuBarHost::heightAt(int width) const {
    if (!bar_) return 0;
    // Taking the larger value keeps the height at least the size hint when heightForWidth reports
    // less, such as -1 when it computes nothing.
    return std::max(bar_->heightForWidth(width), bar_->sizeHint().height());
}

int MenuBarHost::barHeight() const { return heightAt(window_->width()); }

void MenuBarHost::setMinimumContent(QSize designMinimum) {
    setMinimumContentPixels(anchors::scaled(designMinimum, anchors::designScale(window_->font())));
}

void MenuBarHost::setMinimumContentPixels(QSize content) {
    window_->setMinimumSize(content.width(), content.height() + heightAt(content.width()));
}

void MenuBarHost::place() {
    const int top = barHeight();
    if (bar_) bar_->setGeometry(0, 0, window_->width(), top);
    // Clamped so that a window shorter than its bar gives the content a height of 0 rather than a
    // negative one.
    content_->setGeometry(0, top, window_->width(), std::max(0, window_->height() - top));
}

bool MenuBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) place();
    // The event is passed on, so the window still receives its resize.
    return QObject::eventFilter(watched, event);
}
