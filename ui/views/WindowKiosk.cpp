#include "ui/views/WindowKiosk.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/App.h"
#include "ui/placement/ScreenFit.h"
#include "ui/shared/Anchors.h"
#include "ui/shared/CloseKeys.h"
#include "ui/shared/SingleWindow.h"
#include "ui/messages/RunTextArea.h"
#include "ui/views/ViewWindow.h"

namespace {
SingleWindow<WindowKiosk> gKiosk;
}  // namespace

WindowKiosk& WindowKiosk::instance() {
    return gKiosk.get([] { return new WindowKiosk(); }, [](WindowKiosk& w) {
        w.Event_Open();
        w.show();
    });
}

WindowKiosk* WindowKiosk::existing() { return gKiosk.existing(); }

WindowKiosk::WindowKiosk() {
    views::setUpDocumentWindow(this, QStringLiteral("Kisk Window - Hit ESC To Enter / Exit Full Screen Mode"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TextArea1 = new RunTextArea(RunTextArea::TrimBy::Runs, this);
    TextArea1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextArea1->setAcceptRichText(false);
    TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextArea1->setLineWrapMode(QTextEdit::WidgetWidth);
    TextArea1->installEventFilter(this);
    // Escape is the full screen's; Ctrl+W closes, as in the windows with a menu bar.
    closekeys::closeOnCtrlW(this);
    // The program's other shortcuts work here as in the windows with a menu bar.
    if (const auto& share = app().registry.hooks.shortcutsFor) share(this);
    layout->addWidget(TextArea1);
    resize(anchors::scaled(QSize(600, 400), anchors::designScale(font())));
    placement::keepOnScreen(this);
}

WindowKiosk::~WindowKiosk() {
    gKiosk.release(this);
}

void WindowKiosk::Event_Open() {
    app().KioskWindowIsOpen = true;
    views::applyTextAppearance(TextArea1);
}

void WindowKiosk::closeEvent(QCloseEvent* event) {
    // From here on message processing leaves the window alone.
    app().KioskWindowIsOpen = false;
    event->accept();
}

bool WindowKiosk::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TextArea1 && event->type() == QEvent::Resize && endAfterResize_) {
        // Narrower again after full screen: the lines wrap anew, so the end is
        // brought back once the text area has laid them out.
        endAfterResize_ = false;
        QTimer::singleShot(0, TextArea1, [area = TextArea1] { area->scrollToEnd(); });
    }
    if (watched == TextArea1 && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) ToggleKioskMode();
        return true;  // no key reaches the text
    }
    return QWidget::eventFilter(watched, event);
}

void WindowKiosk::ToggleKioskMode() {
    if (isFullScreen()) ExitKioskMode();
    else DoKioskMode();
}

void WindowKiosk::DoKioskMode() {
    // The kiosk carries no menu bar, so there is none to hide.
    showFullScreen();
    TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void WindowKiosk::ExitKioskMode() {
    endAfterResize_ = true;
    showNormal();
    TextArea1->scrollToEnd();
}
