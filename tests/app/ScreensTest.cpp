// The program's windows on the screen it runs on: ctest starts this program once
// per screen (offscreen screens of 1024 x 768, 1280 x 800 and 1600 x 1200, see
// CMakeLists.txt), each time at the desktop fonts VK_TEST_FONT_SCALES names
// (1, 1.25 and 1.5 times the design's when unset).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>

#include "app/ProgramParts.h"
#include "tests/app/EveryWindow.h"
#include "tests/support/ScaledAppFont.h"
#include "tests/support/TextRects.h"
#include "tests/ui/UiFixture.h"
#include "ui/graphs/MessagesPerMinuteWindow.h"
#include "ui/lists/PlanesWindow.h"
#include "ui/main/TabPanel.h"
#include "ui/pipeline/WindowIqFilesToProcess.h"
#include "ui/placement/WindowPlacement.h"
#include "ui/settings/WindowAddFrequencies.h"
#include "ui/settings/WindowPreferences.h"

namespace {

std::vector<double> fontScales() {
    const QString named = qEnvironmentVariable("VK_TEST_FONT_SCALES");
    if (named.isEmpty()) return {1.0, 1.25, 1.5};
    std::vector<double> out;
    for (const QString& s : named.split(',')) out.push_back(s.toDouble());
    return out;
}

QString nameOf(const QWidget* w) { return QString::fromLatin1(w->metaObject()->className()) + " \"" + w->windowTitle() + "\""; }

QMargins frameOf(const QWidget* w) {
    const QRect f = w->frameGeometry(), g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// The controls of the main window's client area and of its selected page that
// the visible part of the client area does not show whole.
QStringList outOfView(const Window1& main) {
    const QWidget* view = main.client->parentWidget();
    QList<QWidget*> controls = main.client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    controls += main.TabPanel1->page(main.TabPanel1->value())->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QStringList out;
    for (const QWidget* c : controls) {
        if (!c->isVisibleTo(&main)) continue;
        if (!view->rect().contains(QRect(c->mapTo(view, QPoint(0, 0)), c->size())))
            out << textrects::describe(c) + " at " + QString::number(c->mapTo(view, QPoint(0, 0)).x());
    }
    return out;
}

class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        prefsfile::setDefaults(app_.prefs);
        app_.services.setPrompt(std::make_unique<ScriptedPrompt>());
        parts_ = std::make_unique<ProgramParts>(app_);
        ASSERT_FALSE(placement::hasScreenProvider());  // the platform's own screen
        area_ = QGuiApplication::primaryScreen()->availableGeometry();
    }
    void TearDown() override {
        closeEveryWindow();
        MainMenuBar::destroyInstance();
        parts_.reset();
    }

    void openEveryWindow() {
        app_.registry.show(AppWindow::Main);
        ::openEveryWindow(app_, QStringLiteral(".N1"));
        QApplication::processEvents();
    }
    static QList<QWidget*> shownWindows() {
        QList<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Window) out << w;
        return out;
    }
    static void closeEveryWindow() {
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::Window) windows << w;
        for (const QPointer<QWidget>& w : windows) delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    App app_;
    std::unique_ptr<ProgramParts> parts_;
    QRect area_;
};

// Every window stands whole on the screen, its title bar too, and its minimum
// (a fixed size included) fits the screen's free area. Up to half again the
// design's font, no text is covered or cut, and the main window shows every
// control whole without scrolling, at the size it opens at and at its minimum.
TEST_F(Screens, EveryWindowFitsTheScreenAtLargerDesktopFonts) {
    const std::string screen = std::to_string(area_.width()) + " x " + std::to_string(area_.height());
    for (double scale : fontScales()) {
        const ScaledAppFont font(scale);
        openEveryWindow();
        const QList<QWidget*> windows = shownWindows();
        EXPECT_GE(windows.size(), 15);
        const bool textWhole = scale <= 1.5;
        for (QWidget* w : windows) {
            const std::string name = nameOf(w).toStdString() + " at " + std::to_string(scale) + " on " + screen;
            EXPECT_TRUE(area_.contains(w->frameGeometry()))
                << name << ": " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                << w->frameGeometry().width() << " x " << w->frameGeometry().height();
            const QSize least = w->minimumSize().grownBy(frameOf(w));
            EXPECT_LE(least.width(), area_.width()) << name;
            EXPECT_LE(least.height(), area_.height()) << name;
            if (textWhole) {
                const QStringList faults = textrects::faults(w);
                EXPECT_TRUE(faults.isEmpty()) << name << ":\n" << faults.join('\n').toStdString();
            }
        }
        Window1& main = *Window1::existing();
        for (const QSize size : {main.size(), main.minimumSize()}) {
            main.resize(size);
            QApplication::processEvents();
            for (int page = 0; page < main.TabPanel1->count(); ++page) {
                main.TabPanel1->setValue(page);
                QApplication::processEvents();
                const std::string name = "main window " + std::to_string(main.width()) + " wide, page " +
                                         std::to_string(page) + " at " + std::to_string(scale) + " on " + screen;
                EXPECT_TRUE(area_.contains(main.frameGeometry())) << name;
                if (!textWhole) continue;
                const QStringList faults = textrects::faults(&main);
                EXPECT_TRUE(faults.isEmpty()) << name << ":\n" << faults.join('\n').toStdString();
                const QStringList hidden = outOfView(main);
                EXPECT_TRUE(hidden.isEmpty()) << name << ":\n" << hidden.join('\n').toStdString();
            }
        }
        closeEveryWindow();
    }
}

// Every menu of the menu bar and its submenus stand in one column no wider than
// the screen at every desktop font: a menu taller than the screen scrolls.
TEST_F(Screens, MenusStayOneColumnWithinTheScreen) {
    for (double scale : fontScales()) {
        const ScaledAppFont font(scale);
        app_.registry.show(AppWindow::Main);
        QApplication::processEvents();
        QList<QMenu*> menus;
        for (QAction* top : Window1::existing()->menuBar()->actions())
            if (QMenu* m = top->menu()) menus << m << m->findChildren<QMenu*>();
        EXPECT_GE(menus.size(), 3);
        for (QMenu* m : menus) {
            const std::string name = m->title().toStdString() + " at " + std::to_string(scale);
            m->popup(area_.topLeft());
            QApplication::processEvents();
            EXPECT_LE(m->width(), area_.width()) << name;
            EXPECT_LE(m->height(), area_.height()) << name;
            m->hide();
            int left = -1;
            for (QAction* a : m->actions()) {
                const QRect r = m->actionGeometry(a);
                if (r.isEmpty()) continue;
                if (left < 0) left = r.left();
                EXPECT_EQ(r.left(), left) << name << ": \"" << a->text().toStdString() << "\" in another column";
            }
        }
        closeEveryWindow();
    }
}

// A remembered placement that the placement rule accepts but that leaves most
// of the window beyond the screen (100 pixels from its right and bottom edges, as
// large as the screen, or 100 pixels beyond its left edge) is brought whole onto
// the screen when the window opens, and the slot then holds where it stands.
TEST_F(Screens, RememberedPlacesBeyondTheScreenComeBackOnIt) {
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    const placement::Placement corner{whole.x() + whole.width() - 100, whole.y() + whole.height() - 100, whole.width(),
                                      whole.height()};
    const placement::Placement left{whole.x() - 100, whole.y() + 100, 700, 500};
    const struct {
        AppWindow window;
        placement::Placement saved;
        std::function<QWidget*()> existing;
    } cases[] = {
        {AppWindow::Main, corner, [] { return Window1::existing(); }},
        {AppWindow::Planes, corner, [] { return PlanesWindow::existing(); }},
        {AppWindow::IqFilesToProcess, corner, [] { return WindowIqFilesToProcess::existing(); }},
        {AppWindow::MessagesPerMinute, left, [] { return MessagesPerMinuteWindow::existing(); }},
        {AppWindow::Flights, left, [] { return FlightsWindow::existing(); }},
    };
    for (const auto& c : cases) placement::writeSlot(appwindows::slot(c.window), c.saved);
    for (const auto& c : cases) app_.registry.show(c.window);
    QApplication::processEvents();
    for (const auto& c : cases) {
        const int slot = appwindows::slot(c.window);
        SCOPED_TRACE(slot);
        QWidget* w = c.existing();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(area_.contains(w->frameGeometry())) << nameOf(w).toStdString();
        // the restore took the remembered size where the screen holds it
        if (c.saved.width < area_.width()) {
            EXPECT_EQ(w->size(), QSize(int(c.saved.width), int(c.saved.height)));
        }
        EXPECT_EQ(placement::readSlot(slot), (placement::Placement{w->x(), w->y(), w->width(), w->height()}));
    }
}

}  // namespace
