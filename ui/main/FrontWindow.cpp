#include "ui/main/FrontWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace frontwindow {
namespace {

// The window is brought to the front once the shown windows have appeared, or
// after kPatienceMs at the latest; when some appear only after that (a loaded
// machine), it is brought to the front again as the last of them appears, up to
// kLastChanceMs: a window manager gives a newly mapped window the focus.
constexpr int kPatienceMs = 2000;
constexpr int kLastChanceMs = 30000;
const QString kWaiterName = QStringLiteral("frontwindow::FrontWhenShown");

bool windowsStillAppearing() {
    for (const QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && !w->isExposed() && w->type() != Qt::Popup && w->type() != Qt::ToolTip) return true;
    return false;
}

// Waits for the shown windows to appear, then brings its window to the front.
class FrontWhenShown final : public QObject {
public:
    explicit FrontWhenShown(QWidget* window) : QObject(window), window_(window) {
        setObjectName(kWaiterName);
        qApp->installEventFilter(this);
        QTimer::singleShot(kPatienceMs, this, [this] {
            if (windowsStillAppearing())
                bring();
            else
                finish(true);
        });
        // A window that never appears (one minimised at once) ends the wait quietly.
        QTimer::singleShot(kLastChanceMs, this, [this] { finish(false); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window's state is up to date once its expose event has been handled.
        if (event->type() == QEvent::Expose && watched->isWindowType() && !checkQueued_) {
            checkQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    checkQueued_ = false;
                    if (!windowsStillAppearing()) finish(true);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void bring() {
        if (window_ && window_->isVisible()) {
            window_->raise();
            window_->activateWindow();
        }
    }
    void finish(bool bringIt) {
        if (done_) return;
        done_ = true;
        qApp->removeEventFilter(this);
        if (bringIt) bring();
        deleteLater();
    }

    QPointer<QWidget> window_;
    bool done_ = false;
    bool checkQueued_ = false;
};

}  // namespace

void bringToFront(QWidget* window) {
    if (!window) return;
    if (window->findChild<QObject*>(kWaiterName, Qt::FindDirectChildrenOnly)) return;
    if (!windowsStillAppearing()) {
        window->raise();
        window->activateWindow();
        return;
    }
    new FrontWhenShown(window);
}

}  // namespace frontwindow
