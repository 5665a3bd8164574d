// What a listener sees of every list: a selected row whose text reads on its
// fill, in the colours the list's own palette gives (the desktop's, or the
// preferences' selection colour in the traffic lists); and of the controls
// that hold the keyboard, a mark that can be seen.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QTabBar>
#include <QTest>
#include <functional>

#include "tests/app/EveryWindow.h"
#include "tests/app/ProgramFixture.h"
#include "tests/lists/StoreFeed.h"
#include "tests/support/Contrast.h"
#include "ui/graphs/MessagesPerMinuteWindow.h"
#include "ui/main/TabPanel.h"
#include "ui/main/Window1.h"
#include "ui/messages/RunTextArea.h"
#include "ui/messages/WindowHighlightingText.h"
#include "ui/views/MessageTextView.h"
#include "ui/views/MessagesWindow.h"
#include "ui/views/WindowKiosk.h"

namespace {

class LooksTest : public ProgramTest {};

// A row for a list that has none, as the window would list one.
void giveARow(QAbstractItemView* view) {
    if (auto* list = qobject_cast<QListWidget*>(view)) {
        list->addItem(QStringLiteral("N12345  a row"));
    } else if (auto* table = qobject_cast<QTableWidget*>(view)) {
        table->insertRow(0);
        for (int c = 0; c < table->columnCount(); ++c) table->setItem(0, c, new QTableWidgetItem(QStringLiteral("N12345")));
    }
}

TEST_F(LooksTest, EveryListsSelectedRowReadsOnItsFill) {
    feedStore(app_.stats.store, QStringLiteral("N12345"));
    app_.registry.show(AppWindow::Main);
    openEveryWindow(app_, QStringLiteral("N12345"));
    QApplication::processEvents();
    int lists = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->model() || qobject_cast<QHeaderView*>(view)) continue;
            SCOPED_TRACE(window->windowTitle().toStdString() + " " + view->metaObject()->className());
            if (view->model()->rowCount() == 0) giveARow(view);
            if (view->model()->rowCount() == 0) continue;  // the planes of a model the store does not hold
            ++lists;
            const QModelIndex first = view->model()->index(0, 0);
            view->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            const QImage shot = view->viewport()->grab().toImage();
            const QPalette::ColorGroup group = view->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
            const QColor fill = view->palette().color(group, QPalette::Highlight);
            const QColor text = view->palette().color(group, QPalette::HighlightedText);
            EXPECT_GE(contrast::ratio(fill, text), 4.5) << fill.name().toStdString() << " " << text.name().toStdString();
            // Drawn in those colours: the row filled with the one, its text in the other.
            const QRect row(0, view->visualRect(first).top(), view->viewport()->width(), view->visualRect(first).height());
            EXPECT_GT(contrast::pixelsOf(shot, row, fill), row.width() * row.height() / 2);
            EXPECT_GT(contrast::pixelsOf(shot, row, text), 5);
        }
    }
    EXPECT_GE(lists, 9);  // the five traffic lists, the queue, passband, Set Frequencies and words
}

// The control as drawn on a screen of `scale` device pixels to a pixel.
QImage drawn(QWidget* control, qreal scale) {
    QImage image(control->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    control->render(&image);
    return image;
}

// Whatever holds the keyboard shows it: a frame round it, at least two pixels
// wide at 1x (four at 2x), each of whose pixels reads at 3:1 or better against
// what the same place shows when the control does not hold the keyboard.
TEST_F(LooksTest, WhatHoldsTheKeyboardShowsItAtThreeToOne) {
    app_.stats.timesReceived = {TimesReceivedClass::withGraph(0)};
    const MenuWindows& menus = app_.registry.menus;
    const struct {
        const char* name;
        std::function<QWidget*()> open;  // the control that is to hold the keyboard
    } cases[] = {
        {"messages window", [&menus] {
             menus.openMessagesForPlane(QStringLiteral("N1"));
             MessagesWindow* w = nullptr;
             for (QWidget* t : QApplication::topLevelWidgets())
                 if (auto* m = qobject_cast<MessagesWindow*>(t)) w = m;
             if (w) w->TextArea1->appendText(QStringLiteral("N12345  H1 Mode:2 Block:A Ack:! [1]\r\nAT GATE\r\n"));
             return w ? static_cast<QWidget*>(w->TextArea1) : nullptr;
         }},
        {"kiosk", [&menus] {
             menus.showKiosk();
             WindowKiosk* k = WindowKiosk::existing();
             return k ? static_cast<QWidget*>(k->TextArea1) : nullptr;
         }},
        {"per-minute chart", [] {
             MainMenuBar::instance().choose(MenuCommand::FileMessagesPerMinuteWindow);
             MessagesPerMinuteWindow* w = MessagesPerMinuteWindow::existing();
             return w ? w->Canvas1() : nullptr;
         }},
        {"a check box", [&menus] {
             menus.showHighlightingWords();
             QWidget* words = nullptr;
             for (QWidget* t : QApplication::topLevelWidgets())
                 if (auto* h = qobject_cast<WindowHighlightingText*>(t)) words = h->CheckBoxHighlight;
             return words;
         }},
        {"main window's tab", [this] {
             app_.registry.show(AppWindow::Main);
             Window1* w = Window1::existing();
             return w ? static_cast<QWidget*>(w->TabPanel1->tabBar()) : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* control = c.open();
        ASSERT_TRUE(control);
        QWidget* window = control->window();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_EQ(QApplication::focusWidget(), control) << "the window opens on it";
        for (const qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(scale);
            control->setFocus(Qt::TabFocusReason);
            const QImage focused = drawn(control, scale);
            control->clearFocus();
            const QImage unfocused = drawn(control, scale);
            control->setFocus(Qt::TabFocusReason);
            // The pixels the focus changes enough, and the frame they make.
            QRect mark;
            std::vector<bool> marked(size_t(focused.width() * focused.height()), false);
            for (int y = 0; y < focused.height(); ++y)
                for (int x = 0; x < focused.width(); ++x)
                    if (contrast::ratio(focused.pixelColor(x, y), unfocused.pixelColor(x, y)) >= 3.0) {
                        marked[size_t(y * focused.width() + x)] = true;
                        mark |= QRect(x, y, 1, 1);
                    }
            ASSERT_FALSE(mark.isEmpty()) << "no mark reads at 3:1";
            const int thick = int(2 * scale);
            int ring = 0, inRing = 0;
            for (int y = mark.top(); y <= mark.bottom(); ++y)
                for (int x = mark.left(); x <= mark.right(); ++x) {
                    const bool edge = x < mark.left() + thick || x > mark.right() - thick || y < mark.top() + thick ||
                                      y > mark.bottom() - thick;
                    if (!edge) continue;
                    ++ring;
                    inRing += marked[size_t(y * focused.width() + x)];
                }
            EXPECT_GE(inRing, ring * 95 / 100) << "a frame " << thick << " pixels wide round " << mark.width() << "x"
                                               << mark.height();
            EXPECT_GT(mark.width(), 8 * scale);
            EXPECT_GT(mark.height(), 8 * scale);
        }
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
