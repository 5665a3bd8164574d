/*
 * Each helper gives the window a shortcut, owned by the window, that closes it.
 */
#include "ui/shared/CloseKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace closekeys {

namespace {
void closeOn(QWidget* window, const QKeySequence& keys) {
    auto* shortcut = new QShortcut(keys, window);
    // The shortcut fires while any control inside the window has the focus.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [window] { window->close(); });
}
}  // namespace

void closeOnCtrlW(QWidget* window) { closeOn(window, QKeySequence(Qt::CTRL | Qt::Key_W)); }

void closeOnEscape(QWidget* window) { closeOn(window, QKeySequence(Qt::Key_Escape)); }

}  // namespace closekeys
