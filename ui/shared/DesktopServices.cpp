// The application object's services bound to the desktop and its widgets:
// revealing a file, the dark-appearance test, white labels, the tooltip and a
// text area scrolled to its end.
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolTip>
#include <QUrl>

#include "core/App.h"
#include "core/Prompt.h"

namespace {
QString folderOf(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}
}  // namespace

void App::mShowFile(const QString& path) { mShowFile(path, QDBusConnection::sessionBus()); }

void App::mShowFile(const QString& path, const QDBusConnection& sessionBus) {
    if (path.isEmpty()) return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Failing the file manager, the folder is opened; failing that too, the
    // user is told where it is.
    const auto openItsFolder = [this](const QString& file) {
        const QString folder = folderOf(file);
        const QUrl url = QUrl::fromLocalFile(folder);
        if (openFolder ? openFolder(url) : QDesktopServices::openUrl(url)) return;
        const QString text = QDir::toNativeSeparators(folder) +
                             QStringLiteral(" cannot be shown: no file manager, nor any other program that opens "
                                            "folders, was found.");
        reportProblem(text);
        if (!quitting()) services.prompt().message(text);
    };
    // The file manager is asked over D-Bus to show the file selected; the path
    // travels as a URI argument, never through a shell.
    QDBusConnection bus = sessionBus;
    if (!bus.isConnected()) {
        openItsFolder(absolute);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [absolute, openItsFolder](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) openItsFolder(absolute);
    });
}

bool App::IsDarkModeCheck() {
    // Qt 6.4 has no colour-scheme query; a window background darker than its
    // text is what a dark appearance looks like.
    const QPalette pal = QGuiApplication::palette();
    return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
}

void App::MakeWindowDark(QWidget* window) {
    if (!window) return;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 255, 255));
        label->setPalette(pal);
    }
}

void App::MyShowToolTip(const QString& text) {
    if (prefs.prefsHideTooltips) return;
    // A tip reads text that looks like markup as markup: such text goes as markup
    // that shows it as it is.
    const QString shown = Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
    QToolTip::showText(QCursor::pos() + QPoint(0, 20), shown);
}

void App::ScrollTextAreaToEnd(QTextEdit* area) {
    if (!area) return;
    // Leave the caret and any selection alone: only the view moves.
    if (QScrollBar* bar = area->verticalScrollBar()) bar->setValue(bar->maximum());
}
