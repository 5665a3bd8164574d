// The windows from the keyboard alone, with real key events: where the focus
// stands when a window opens, Tab and Shift+Tab through every control in
// reading order and round again, Return in Set Frequencies, the program's
// shortcuts in the windows that carry no menu bar, the menus' Alt letters and
// F10, the messages window's text, the per-minute chart's choice and adding a
// highlight word.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <tuple>

#include "tests/app/EveryWindow.h"
#include "tests/app/ProgramFixture.h"
#include "ui/graphs/MessagesPerMinuteWindow.h"
#include "tests/support/Contrast.h"
#include "tests/support/ScaledAppFont.h"
#include "tests/lists/StoreFeed.h"
#include "ui/lists/PlanesWindow.h"
#include "ui/main/TabPanel.h"
#include "ui/messages/WindowHighlightingText.h"
#include "ui/settings/WindowAddFrequencies.h"
#include "ui/shared/FocusFrame.h"
#include "ui/settings/WindowFrequenciesInPassband.h"
#include "ui/settings/WindowPreferences.h"
#include "ui/lists/FrequenciesWindow.h"
#include "ui/messages/RunTextArea.h"
#include "ui/pipeline/WindowIqFilesToProcess.h"
#include "ui/views/MessageListWindow.h"
#include "ui/views/MessageTextView.h"
#include "ui/views/MessagesWindow.h"
#include "ui/views/WindowKiosk.h"

namespace {

class KeyboardTest : public ProgramTest {
protected:
    // Shows the window in front, as a user meets it.
    static QWidget* inFront(QWidget* w) {
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
};

// The open window of class W, if any.
template <typename W>
W* openWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(w)) return found;
    return nullptr;
}

// A control of the open window of class W.
template <typename W, typename C>
QWidget* controlOf(C* W::*member) {
    W* w = openWindow<W>();
    return w ? w->*member : nullptr;
}

// The controls of `window` that Tab stops at, found from the widgets themselves.
QList<QWidget*> tabStops(QWidget* window) {
    QList<QWidget*> stops;
    for (QWidget* c : window->findChildren<QWidget*>())
        if (c->window() == window && c->isVisible() && c->isEnabled() && !c->focusProxy() &&
            (c->focusPolicy() & Qt::TabFocus))
            stops << c;
    return stops;
}

std::string describe(const QWidget* c) {
    const QRect r(c->mapTo(c->window(), QPoint(0, 0)), c->size());
    return std::string(c->metaObject()->className()) + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) +
           " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
}

// Whether `b` comes after `a` as the window reads: on a lower line, or on the
// same line (their heights overlap by half the lower one) further right.
bool readsAfter(const QWidget* a, const QWidget* b) {
    const QRect ra(a->mapTo(a->window(), QPoint(0, 0)), a->size());
    const QRect rb(b->mapTo(b->window(), QPoint(0, 0)), b->size());
    const int overlap = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top()) + 1;
    if (overlap * 2 >= std::min(ra.height(), rb.height())) return rb.x() > ra.x();
    return rb.top() > ra.top();
}

// Tab from the opening focus goes through every stop once, in reading order,
// and back to the first; Shift+Tab goes the same way backwards.
void walkTab(QWidget* window) {
    const QList<QWidget*> stops = tabStops(window);
    ASSERT_GE(stops.size(), 2);
    QWidget* first = QApplication::focusWidget();
    ASSERT_TRUE(first && stops.contains(first)) << (first ? describe(first) : std::string("no focus"));
    QList<QWidget*> forward{first};
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == first) break;
        forward << QApplication::focusWidget();
    }
    EXPECT_EQ(QApplication::focusWidget(), first) << "Tab does not come round";
    EXPECT_EQ(forward.size(), stops.size());
    for (QWidget* s : stops) EXPECT_TRUE(forward.contains(s)) << "never reached: " << describe(s);
    for (qsizetype i = 1; i < forward.size(); ++i)
        EXPECT_TRUE(readsAfter(forward[i - 1], forward[i]))
            << describe(forward[i - 1]) << " then " << describe(forward[i]);

    QList<QWidget*> backward{first};
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        if (QApplication::focusWidget() == first) break;
        backward.prepend(QApplication::focusWidget());
    }
    backward.prepend(backward.takeLast());
    EXPECT_EQ(backward, forward);
}

TEST_F(KeyboardTest, EachWindowOpensOnItsFirstControlAndTabGoesRoundInReadingOrder) {
    const MenuWindows& menus = app_.registry.menus;
    const struct {
        const char* window;
        std::function<void()> show;
        std::function<QWidget*()> firstControl;  // null: the first stop in reading order
    } cases[] = {
        {"Set Frequencies", menus.showAddFrequencies,
         [] { return controlOf(&WindowAddFrequencies::PopupMenuStartingDecoder); }},
        {"passband", menus.showPassband, [] { return controlOf(&WindowFrequenciesInPassband::TextFieldCenter); }},
        {"Text To Highlight", menus.showHighlightingWords,
         [] { return controlOf(&WindowHighlightingText::CheckBoxHighlight); }},
        {"Settings", menus.showSettings, [] { return controlOf(&WindowPreferences::PopupMenuNumDecoders); }},
        {"main window", [this] { app_.registry.show(AppWindow::Main); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        c.show();
        QWidget* first = c.firstControl ? c.firstControl() : nullptr;
        QWidget* w = first ? first->window() : Window1::existing();
        ASSERT_TRUE(w);
        inFront(w);
        if (first) {
            EXPECT_EQ(QApplication::focusWidget(), first);
        }
        walkTab(w);
        w->close();
    }
}

// A window shows which control has the focus from the moment it opens, before
// any key: the control looks otherwise than it does when the desktop style
// thinks no key has moved the focus yet.
TEST_F(KeyboardTest, EachWindowDrawsItsFocusFromTheMomentItOpens) {
    const MenuWindows& menus = app_.registry.menus;
    const struct {
        const char* window;
        std::function<void()> show;
        std::function<QWidget*()> opened;
    } cases[] = {
        {"Set Frequencies", menus.showAddFrequencies, [] { return openWindow<WindowAddFrequencies>(); }},
        {"Text To Highlight", menus.showHighlightingWords, [] { return openWindow<WindowHighlightingText>(); }},
        {"Settings", menus.showSettings, [] { return openWindow<WindowPreferences>(); }},
        {"main window", [this] { app_.registry.show(AppWindow::Main); }, [] { return Window1::existing(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        c.show();
        QWidget* w = c.opened();
        ASSERT_TRUE(w);
        inFront(w);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && focused->window() == w);
        const QImage shown = focused->grab().toImage();
        w->setAttribute(Qt::WA_KeyboardFocusChange, false);
        EXPECT_NE(shown, focused->grab().toImage()) << "the focus of " << describe(focused) << " is not drawn";
        w->close();
    }
}

// On the main window's Combined page as on a decoder tab: the page's controls
// as they read, and no stop without a control.
// The desktop style shows a list's focus on its current cell: a list reached by
// Tab with no rows, or none made current, shows a focus frame of its own until a
// cell is current.
TEST_F(KeyboardTest, AListWithTheFocusAndNoCurrentCellShowsItsFocus) {
    app_.registry.menus.showHighlightingWords();
    auto* list = qobject_cast<QTableWidget*>(controlOf(&WindowHighlightingText::ListboxSetup));
    ASSERT_TRUE(list);
    list->setRowCount(0);  // no words yet
    QWidget* w = inFront(list->window());
    EXPECT_FALSE(showsFocusFrame(list));
    while (QApplication::focusWidget() != list) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), controlOf(&WindowHighlightingText::CheckBoxHighlight));
    }
    EXPECT_TRUE(showsFocusFrame(list));

    list->insertRow(0);
    list->setCurrentCell(0, 0);
    list->viewport()->repaint();
    QApplication::processEvents();
    const QRect row = list->visualRect(list->model()->index(0, 0)).united(list->visualRect(list->model()->index(0, 1)));
    EXPECT_EQ(focusFrameRect(list), row) << "round the current row";

    list->setRowCount(0);
    list->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_TRUE(showsFocusFrame(list));
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(showsFocusFrame(list)) << "only while the list has the focus";
    w->close();
}

// In the lists of Set Frequencies and of the passband the focus is drawn
// round the whole current row, two pixels wide, in a colour that stands out
// from the row: the highlight, or on a selected row its text colour.
TEST_F(KeyboardTest, TheCurrentRowOfAFocusedListIsOutlined) {
    const MenuWindows& menus = app_.registry.menus;
    const struct {
        const char* window;
        std::function<void()> show;
        std::function<QAbstractItemView*()> list;
    } cases[] = {
        {"Set Frequencies", menus.showAddFrequencies,
         [] { return openWindow<WindowAddFrequencies>()->Listbox1; }},
        {"passband", menus.showPassband, [] { return openWindow<WindowFrequenciesInPassband>()->Listbox1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        c.show();
        QAbstractItemView* list = c.list();
        QWidget* w = inFront(list->window());
        while (QApplication::focusWidget() != list) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(QApplication::focusWidget());
        }
        for (int key : {Qt::Key_Down, Qt::Key_Down}) {
            QTest::keyClick(list, Qt::Key(key));
            QApplication::processEvents();
            const QModelIndex current = list->currentIndex();
            ASSERT_TRUE(current.isValid());
            const QRect row = list->visualRect(current);
            EXPECT_EQ(row.width(), list->viewport()->width()) << "the text's cell is the whole row";
            EXPECT_EQ(focusFrameRect(list), row);
            // as the screen shows it
            const QImage shot = list->screen()
                                    ->grabWindow(w->winId())
                                    .toImage()
                                    .copy(QRect(list->viewport()->mapTo(w, QPoint(0, 0)), list->viewport()->size()));
            // round a selected row in the text colour, else in the highlight
            const bool selected = list->selectionModel()->isSelected(current);
            const QColor edge = list->palette().color(selected ? QPalette::Text : QPalette::Highlight);
            for (int y : {row.top(), row.top() + 1, row.bottom() - 1, row.bottom()})
                EXPECT_GE(contrast::pixelsOf(shot, QRect(row.left(), y, row.width(), 1), edge), row.width() - 8) << y;
            // standing out from the rows beside it and from the row's own fill
            for (const QPoint& p : {QPoint(row.center().x(), row.top() - 1), QPoint(row.center().x(), row.top() + 3)}) {
                if (!shot.rect().contains(p)) continue;  // the first row has none above it
                const QColor beside = shot.pixelColor(p);
                EXPECT_GE(contrast::ratio(beside, edge), 3.0) << beside.name().toStdString();
            }
        }
        w->close();
    }
}

TEST_F(KeyboardTest, TabGoesThroughTheMainWindowsOtherPagesInReadingOrder) {
    app_.registry.show(AppWindow::Main);
    Window1* w = Window1::existing();
    ASSERT_TRUE(w);
    inFront(w);
    w->TabPanel1->setValue(w->numberDecoderTabs());
    QApplication::processEvents();
    QTabBar* tabs = w->TabPanel1->findChild<QTabBar*>();
    ASSERT_TRUE(tabs);
    tabs->setFocus();
    walkTab(w);
}

// Set Frequencies from the keyboard: the list is reached and left by Tab, Space
// ticks a channel, and Return presses "Set" wherever the focus stands.
TEST_F(KeyboardTest, SetFrequenciesIsUsedFromTheKeyboardAlone) {
    app_.registry.show(AppWindow::Main);
    Window1* main = Window1::existing();
    ASSERT_TRUE(main);
    app_.registry.menus.showAddFrequencies();
    WindowAddFrequencies* w = WindowAddFrequencies::existing();
    ASSERT_TRUE(w);
    inFront(w);

    while (QApplication::focusWidget() != w->Listbox1) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget());
    }
    QTest::keyClick(w->Listbox1, Qt::Key_Down);
    QTest::keyClick(w->Listbox1, Qt::Key_Down);
    QTest::keyClick(w->Listbox1, Qt::Key_Space);
    EXPECT_FALSE(w->isChecked(0));
    EXPECT_TRUE(w->isChecked(1));
    QTest::keyClick(w->Listbox1, Qt::Key_Return);
    const QString second = w->Listbox1->item(1, 0)->text().section(' ', 0, 0);
    EXPECT_EQ(main->TextFieldFrequency[0]->text().toDouble(), second.toDouble());

    main->TextFieldFrequency[0]->clear();
    QTest::keyClick(w->Listbox1, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), w->Listbox1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(main->TextFieldFrequency[0]->text().toDouble(), second.toDouble());
}

// The program's shortcuts work in the windows without a menu bar as in those
// with one: each reaches the command's handler, and Ctrl+W still closes.
TEST_F(KeyboardTest, ShortcutsWorkInTheWindowsWithoutAMenuBar) {
    app_.registry.show(AppWindow::Main);
    Window1* main = Window1::existing();
    ASSERT_TRUE(main);
    QStringList ran;
    MainMenuBar& bar = MainMenuBar::instance();
    for (MenuCommand c : {MenuCommand::FileOpenIQFile, MenuCommand::FileStartLogging})
        bar.bindWindow(main, c, [&ran, c](int) {
            ran << menucommands::name(c);
            return true;
        });
    bar.bindApp(MenuCommand::FileQuit, [&ran](int) {
        ran << "FileQuit";
        return true;
    });

    const MenuWindows& menus = app_.registry.menus;
    const std::tuple<const char*, std::function<void()>, std::function<QWidget*()>> windows[] = {
        {"Set Frequencies", menus.showAddFrequencies, openWindow<WindowAddFrequencies>},
        {"passband", menus.showPassband, openWindow<WindowFrequenciesInPassband>},
        {"kiosk", menus.showKiosk, openWindow<WindowKiosk>},
    };
    for (const auto& [name, show, window] : windows) {
        SCOPED_TRACE(name);
        ran.clear();
        show();
        QPointer<QWidget> w = window();
        ASSERT_TRUE(w);
        inFront(w);
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : w.data();
        for (const char* keys : {"Ctrl+O", "Ctrl+G", "Ctrl+Q"}) QTest::keySequence(focused, QKeySequence(keys));
        EXPECT_EQ(ran, (QStringList{"FileOpenIQFile", "FileStartLogging", "FileQuit"}));
        QTest::keySequence(w.data(), QKeySequence("Ctrl+W"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!w || !w->isVisible());
    }
}

// Runs `act` on the first menu that pops up from now on, once the caller's keys
// have opened it; a menu run by exec() is met inside its own event loop.
class OnPopup {
public:
    explicit OnPopup(std::function<void(QMenu*)> act) : act_(std::move(act)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                timer_.stop();
                met_ = true;
                act_(menu);
            }
        });
        timer_.start();
    }
    // Whether a menu has been met so far, without waiting.
    bool seen() const { return met_; }
    // Waits for the menu a key opened without a loop of its own.
    bool met() {
        for (int i = 0; i < 200 && !met_; ++i) QTest::qWait(5);
        return met_;
    }

private:
    std::function<void(QMenu*)> act_;
    QTimer timer_;
    bool met_ = false;
};

QStringList texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}

// Moves down the open menu to the item of that text and chooses it by Return.
void chooseByKeys(QMenu* menu, const QString& text) {
    for (qsizetype i = 0; i <= menu->actions().size() && !(menu->activeAction() && menu->activeAction()->text() == text);
         ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_TRUE(menu->activeAction());
    ASSERT_EQ(menu->activeAction()->text(), text);
    QTest::keyClick(menu, Qt::Key_Return);
}

// The messages window's text has the keyboard and scrolls by the keys a
// read-only text view answers; typing changes nothing.
TEST_F(KeyboardTest, TheMessagesWindowsTextScrollsByTheKeys) {
    app_.registry.menus.openMessagesForPlane(QStringLiteral("N1"));
    auto* w = openWindow<MessagesWindow>();
    ASSERT_TRUE(w);
    QString lines;
    for (int i = 0; i < 300; ++i) lines += QStringLiteral("line %1\n").arg(i);
    w->TextArea1->appendText(lines);
    inFront(w);
    MessageTextView* text = w->TextArea1;
    ASSERT_EQ(QApplication::focusWidget(), text);
    // A page: the lines wholly in view, less one that stays in view.
    const auto [from, to] = text->wholeRowsShown();
    const int page = int(lines.mid(from, to - from).count(QLatin1Char('\n')));
    const int last = text->verticalScrollBar()->maximum();
    ASSERT_GT(page, 1);
    ASSERT_GT(last, 3 * page);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int top;  // the first line shown after it
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 1},
        {Qt::Key_PageDown, Qt::NoModifier, 1 + page},
        {Qt::Key_Up, Qt::NoModifier, page},
        {Qt::Key_Space, Qt::NoModifier, 2 * page},
        {Qt::Key_Space, Qt::ShiftModifier, page},
        {Qt::Key_PageUp, Qt::NoModifier, 0},
        {Qt::Key_End, Qt::ControlModifier, last},
        {Qt::Key_Home, Qt::ControlModifier, 0},
        {Qt::Key_End, Qt::NoModifier, last},
        {Qt::Key_Home, Qt::NoModifier, 0},
    };
    for (const auto& s : steps) {
        QTest::keyClick(text, s.key, s.mods);
        EXPECT_EQ(text->topLine(), s.top) << QKeySequence(s.key | s.mods).toString().toStdString();
    }
    QTest::keyClicks(text, QStringLiteral("xy"));
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(text->toPlainText(), lines);
    EXPECT_EQ(text->topLine(), 0);
}

// Messages taller than the window, at its least size and with a larger desktop
// font: every row of every line comes wholly into view, from the top by Down,
// Page Down, Space or the wheel, and from the end by Up, Page Up, Shift+Space
// or the wheel turned back.
TEST_F(KeyboardTest, EveryRowOfTheMessagesComesIntoViewByKeysAndWheel) {
    QString messages;
    for (int m = 0; m < 3; ++m) {
        messages += QStringLiteral("N12345  H1 Mode:2 Block:%1 Ack:! [%2]\r\n").arg(QChar(u'A' + m)).arg(m * 7);
        for (int word = 0; word < 50 + 30 * m; ++word) messages += QStringLiteral("W%1.%2 ").arg(m).arg(word);
        messages += QStringLiteral("\r\n") + QString(200, QChar(u'a' + m)) + QStringLiteral("\r\n");
    }
    const auto wheel = [](QWidget* at, int notches) {
        const QPointF middle = QRectF(at->rect()).center();
        QWheelEvent turn(middle, at->mapToGlobal(middle), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(at, &turn);
    };
    const struct {
        const char* how;
        bool fromTheEnd;
        std::function<void(MessageTextView*)> step;
    } ways[] = {
        {"Down", false, [](MessageTextView* v) { QTest::keyClick(v, Qt::Key_Down); }},
        {"Page Down", false, [](MessageTextView* v) { QTest::keyClick(v, Qt::Key_PageDown); }},
        {"Space", false, [](MessageTextView* v) { QTest::keyClick(v, Qt::Key_Space); }},
        {"wheel down", false, [wheel](MessageTextView* v) { wheel(v->viewport(), -1); }},
        {"Up", true, [](MessageTextView* v) { QTest::keyClick(v, Qt::Key_Up); }},
        {"Page Up", true, [](MessageTextView* v) { QTest::keyClick(v, Qt::Key_PageUp); }},
        {"Shift+Space", true, [](MessageTextView* v) { QTest::keyClick(v, Qt::Key_Space, Qt::ShiftModifier); }},
        {"wheel up", true, [wheel](MessageTextView* v) { wheel(v->viewport(), 1); }},
    };
    for (const double scale : {1.0, 2.0}) {
        const ScaledAppFont font(scale);
        app_.registry.menus.openMessagesForPlane(QStringLiteral("N1"));
        QPointer<MessagesWindow> w = openWindow<MessagesWindow>();
        ASSERT_TRUE(w);
        w->TextArea1->appendText(messages);
        inFront(w);
        w->resize(w->minimumSize());
        QApplication::processEvents();
        MessageTextView* view = w->TextArea1;
        const QString text = view->toPlainText();
        // A line is taller than the view: its middle rows were never shown by lines.
        const int longest = QFontMetrics(view->font())
                                .boundingRect(QRect(0, 0, view->viewport()->width() - 8, 1 << 20), Qt::TextWordWrap,
                                              text.section(QLatin1Char('\n'), 7, 7))
                                .height();
        ASSERT_GT(longest, view->viewport()->height()) << scale;
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.how) + " at " + std::to_string(scale));
            QTest::keyClick(view, way.fromTheEnd ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
            std::vector<bool> seen(size_t(text.size()), false);
            for (int i = 0; i < 2000; ++i) {
                const auto [from, to] = view->wholeRowsShown();
                for (qsizetype c = from; c < to; ++c) seen[size_t(c)] = true;
                const std::pair<qsizetype, int> before{view->topLine(), view->topRow()};
                way.step(view);
                if (std::pair<qsizetype, int>{view->topLine(), view->topRow()} == before) break;
            }
            qsizetype unseen = 0;
            for (qsizetype c = 0; c < text.size(); ++c) unseen += !seen[size_t(c)] && text[c] != QLatin1Char('\n');
            EXPECT_EQ(unseen, 0);
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// In every list the first Down chooses the first row, and Home and End the
// first and the last row, also once a row is chosen: in Set Frequencies, in the
// passband's channels as in a traffic list.
TEST_F(KeyboardTest, TheFirstDownChoosesTheFirstRowAndHomeAndEndTheEnds) {
    for (const char* plane : {"N1", "N2", "N3", "N4"}) feedStore(app_.stats.store, QString::fromLatin1(plane));
    const MenuWindows& menus = app_.registry.menus;
    const struct {
        const char* window;
        std::function<QAbstractItemView*()> open;
    } cases[] = {
        {"Set Frequencies", [&menus] { menus.showAddFrequencies(); return openWindow<WindowAddFrequencies>()->Listbox1; }},
        {"passband", [&menus] { menus.showPassband(); return openWindow<WindowFrequenciesInPassband>()->Listbox1; }},
        {"planes", [] {
             MainMenuBar::instance().choose(MenuCommand::FilePlanesWindow);
             return static_cast<QAbstractItemView*>(openWindow<PlanesWindow>()->Listbox1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        QAbstractItemView* list = c.open();
        ASSERT_TRUE(list);
        QWidget* w = inFront(list->window());
        while (QApplication::focusWidget() != list) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(QApplication::focusWidget());
        }
        const int rows = list->model()->rowCount();
        ASSERT_GE(rows, 4);
        const auto chosen = [list] {
            const QModelIndex current = list->currentIndex();
            return current.isValid() && list->selectionModel()->isSelected(current) ? current.row() : -1;
        };
        EXPECT_EQ(chosen(), -1);
        const struct {
            Qt::Key key;
            int row;
        } steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, rows - 1}, {Qt::Key_Up, rows - 2},
                     {Qt::Key_Home, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, rows - 1}};
        for (const auto& step : steps) {
            QTest::keyClick(list, step.key);
            EXPECT_EQ(chosen(), step.row) << QKeySequence(step.key).toString().toStdString();
        }
        w->close();
    }
}

// The per-minute chart's choice of channel by the Menu key, by Shift+F10 and by
// the window's own Channel menu (Alt+C), each with the same items.
TEST_F(KeyboardTest, ThePerMinuteChartsChannelIsChosenByKeyboard) {
    app_.stats.timesReceived = {TimesReceivedClass::withGraph(0), TimesReceivedClass::withGraph(131.55),
                                TimesReceivedClass::withGraph(131.725)};
    ASSERT_TRUE(MainMenuBar::instance().choose(MenuCommand::FileMessagesPerMinuteWindow));
    MessagesPerMinuteWindow* w = MessagesPerMinuteWindow::existing();
    ASSERT_TRUE(w);
    inFront(w);
    w->Timer1_Action();
    const QStringList items{"Combined", "131.550", "131.725"};
    const struct {
        const char* how;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* choice;
        int64_t shown;
    } cases[] = {
        {"Menu key", Qt::Key_Menu, Qt::NoModifier, "131.725", 2},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, "131.550", 1},
        {"Channel menu", Qt::Key_C, Qt::AltModifier, "Combined", 0},
        {"Menu key again", Qt::Key_Menu, Qt::NoModifier, "131.550", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QStringList offered;
        OnPopup popup([&](QMenu* menu) {
            offered = texts(menu);
            chooseByKeys(menu, QString::fromLatin1(c.choice));
        });
        inFront(w);  // again, once the last menu has gone
        QTest::keyClick(w->windowHandle(), c.key, c.mods);
        ASSERT_TRUE(popup.met());
        EXPECT_EQ(offered, items);
        EXPECT_EQ(w->graphNumberToDisplay, c.shown);
        EXPECT_FALSE(QApplication::activePopupWidget());
    }
}

// Every context menu opens from the keyboard, by the Menu key and by Shift+F10
// alike, for the control that holds the keyboard, at its current row: the
// message types' (whose "Ignore this message type" then ignores that row's
// label), the frequencies', the highlight words', the passband centre field's,
// the chart's, a text area's and a text field's. The queue's list has none:
// the keys open nothing there. A platform that makes its own request of the
// Menu key before the key's press still gets one menu.
TEST_F(KeyboardTest, EveryContextMenuOpensByTheMenuKeyAndShiftF10) {
    feedStore(app_.stats.store, QStringLiteral("N1"));
    app_.stats.timesReceived = {TimesReceivedClass::withGraph(0)};
    app_.prefs.prefsHighlightWords = {QStringLiteral("MAYDAY")};
    app_.prefs.prefsHighlightWordScores = {5};
    app_.registry.show(AppWindow::Main);
    Window1* main = Window1::existing();
    ASSERT_TRUE(main);
    const MenuWindows& menus = app_.registry.menus;
    // The first row of a list, chosen as the keys choose it.
    const auto firstRow = [](QAbstractItemView* list) {
        if (!list) return list;
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentIndex().row(), 0);
        return list;
    };
    const struct {
        const char* name;
        std::function<QWidget*()> control;  // opened, holding the keyboard
        QString firstItem;                  // empty: no menu
    } cases[] = {
        {"message types", [&] {
             app_.registry.show(AppWindow::MessageList);
             return firstRow(openWindow<MessageListWindow>()->Listbox1);
         }, "Ignore this message type"},
        {"frequencies", [&] {
             app_.registry.show(AppWindow::FrequencyList);
             return firstRow(openWindow<FrequenciesWindow>()->Listbox1);
         }, "Go to frequency 131.550"},
        {"highlight words", [&] {
             menus.showHighlightingWords();
             return firstRow(openWindow<WindowHighlightingText>()->ListboxSetup);
         }, "Add"},
        {"passband centre", [&] {
             menus.showPassband();
             return openWindow<WindowFrequenciesInPassband>()->TextFieldCenter;
         }, "Set bandwidth to 75 % of sample rate"},
        {"per-minute chart", [] {
             MainMenuBar::instance().choose(MenuCommand::FileMessagesPerMinuteWindow);
             return MessagesPerMinuteWindow::existing()->Canvas1();
         }, "Combined"},
        {"decoder tab's text", [main] {
             main->TextAreaDecode[0]->appendLine(QStringLiteral("N1  H1 Mode:2 Block:A Ack:! [1]"));
             return static_cast<QWidget*>(main->TextAreaDecode[0]);
         }, "&Copy"},
        {"frequency field", [main] { return main->TextFieldFrequency[0]; }, "&Undo"},
        {"queue", [&] {
             app_.registry.show(AppWindow::IqFilesToProcess);
             return openWindow<WindowIqFilesToProcess>()->list();
         }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [how, key, mods] : {std::tuple{"Menu key", Qt::Key_Menu, Qt::KeyboardModifiers()},
                                             std::tuple{"Shift+F10", Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            SCOPED_TRACE(how);
            QWidget* control = c.control();
            ASSERT_TRUE(control);
            inFront(control->window());
            control->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), control);
            QStringList offered;
            OnPopup popup([&offered](QMenu* menu) {
                offered = texts(menu);
                menu->close();
            });
            QTest::keyClick(control->window()->windowHandle(), key, mods);
            if (c.firstItem.isEmpty()) {
                QApplication::processEvents();
                EXPECT_FALSE(popup.seen());
                continue;
            }
            ASSERT_TRUE(popup.met());
            ASSERT_FALSE(offered.isEmpty());
            EXPECT_EQ(offered.first().section(QLatin1Char('\t'), 0, 0), c.firstItem) << offered.join(" | ").toStdString();
            EXPECT_FALSE(QApplication::activePopupWidget());
        }
    }

    // The way: a label ignored without a Menu key.
    app_.registry.show(AppWindow::MessageList);
    QAbstractItemView* types = openWindow<MessageListWindow>()->Listbox1;
    inFront(types->window());
    types->setFocus(Qt::TabFocusReason);
    OnPopup ignore([](QMenu* menu) { chooseByKeys(menu, QStringLiteral("Ignore this message type")); });
    QTest::keyClick(types->window()->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(ignore.met());
    EXPECT_EQ(app_.prefs.msgTypesToIgnore, QStringList{"H1"});

    // A platform's own request of the Menu key, then the key's press: one menu.
    int menusMet = 0;
    OnPopup first([&menusMet](QMenu* menu) {
        ++menusMet;
        menu->close();
    });
    inFront(types->window());
    types->setFocus(Qt::TabFocusReason);
    QContextMenuEvent platforms(QContextMenuEvent::Keyboard, QPoint(0, 0), types->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(types, &platforms);
    ASSERT_TRUE(first.met());
    OnPopup second([&menusMet](QMenu* menu) {
        ++menusMet;
        menu->close();
    });
    QTest::keyClick(types->window()->windowHandle(), Qt::Key_Menu);
    QApplication::processEvents();
    EXPECT_FALSE(second.seen());
    EXPECT_EQ(menusMet, 1);
}

// Every window's menu titles have an Alt letter each, none alike; the letter
// opens its menu, F10 the first, and an Alt letter types nothing into a field.
TEST_F(KeyboardTest, MenusOpenByTheirAltLettersAndF10) {
    app_.stats.timesReceived = {TimesReceivedClass::withGraph(0)};
    openEveryWindow(app_, QStringLiteral("N1"));
    int bars = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* bar = w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (!bar || !w->isVisible()) continue;
        ++bars;
        SCOPED_TRACE(w->windowTitle().toStdString());
        QSet<QKeySequence> letters;
        for (const QAction* a : bar->actions()) {
            const QKeySequence letter = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(letter.isEmpty()) << a->text().toStdString();
            EXPECT_FALSE(letters.contains(letter)) << a->text().toStdString();
            letters << letter;
        }
    }
    EXPECT_GE(bars, 10);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Window) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    app_.registry.show(AppWindow::Main);
    Window1* main = Window1::existing();
    ASSERT_TRUE(main);
    inFront(main);
    QLineEdit* field = main->TextFieldFrequency[0];
    field->setFocus();
    field->setText(QStringLiteral("131.55"));
    MainMenuBar& bar = MainMenuBar::instance();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QMenu* opens;
    } keys[] = {
        {Qt::Key_F10, Qt::NoModifier, bar.menu(QStringLiteral("FileMenu"))},
        {Qt::Key_R, Qt::AltModifier, bar.frequenciesMenu()},
        {Qt::Key_E, Qt::AltModifier, bar.menu(QStringLiteral("EditMenu"))},
        {Qt::Key_Q, Qt::AltModifier, nullptr},  // no menu's letter
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.mods).toString().toStdString());
        QTest::keyClick(field, k.key, k.mods);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), k.opens);
        if (k.key == Qt::Key_F10) {
            ASSERT_TRUE(k.opens->activeAction());
            EXPECT_EQ(k.opens->activeAction()->text(), "Open I/Q File...");
        }
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        EXPECT_EQ(field->text(), "131.55");
    }
}

// A word is added by Insert in the word list: the new row's word is open for
// typing at once, and Return stores it. The list shows a scroll bar only when
// its rows do not all show.
TEST_F(KeyboardTest, AHighlightWordIsAddedByInsert) {
    app_.prefs.prefsHighlightWords = {};
    app_.prefs.prefsHighlightWordScores = {};
    app_.registry.menus.showHighlightingWords();
    auto* list = qobject_cast<QTableWidget*>(controlOf(&WindowHighlightingText::ListboxSetup));
    ASSERT_TRUE(list);
    inFront(list->window());
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    while (QApplication::focusWidget() != list) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), controlOf(&WindowHighlightingText::CheckBoxHighlight));
    }
    for (const char* word : {"MAYDAY", "PAN"}) {
        QTest::keyClick(list, Qt::Key_Insert);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        QTest::keyClicks(editor, QString::fromLatin1(word));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the editor closes on a later turn
    }
    EXPECT_EQ(app_.prefs.prefsHighlightWords, (QStringList{"MAYDAY", "PAN"}));
    EXPECT_EQ(app_.prefs.prefsHighlightWordScores, (QList<int64_t>{1, 1}));
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    while (list->rowCount() < 40) {
        QTest::keyClick(list, Qt::Key_Insert, Qt::KeypadModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
    }
    QApplication::processEvents();
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
}

}  // namespace
