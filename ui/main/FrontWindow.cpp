#include "ui/main/FrontWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace frontwindow {
namespace {

constexpr int kPatienceMs = 2000;
const QString kWaiterName = QStringLiteral("frontwindow::FrontWhenShown");

bool windowsStillAppearing() {
    for (const QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && !w->isExposed() && w->type() != Qt::Popup && w->type() != Qt::ToolTip) return true;
    return false;
}

// Waits for the shown windows to appear, then brings its window to the front once.
class FrontWhenShown final : public QObject {
public:
    explicit FrontWhenShown(QWidget* window) : QObject(window), window_(window) {
        setObjectName(kWaiterName);
        qApp->installEventFilter(this);
        QTimer::singleShot(kPatienceMs, this, [this] { bring(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window's state is up to date once its expose event has been handled.
        if (event->type() == QEvent::Expose && watched->isWindowType() && !checkQueued_) {
            checkQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    checkQueued_ = false;
                    if (!windowsStillAppearing()) bring();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void bring() {
        if (done_) return;
        done_ = true;
        qApp->removeEventFilter(this);
        if (window_ && window_->isVisible()) {
            window_->raise();
            window_->activateWindow();
        }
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
