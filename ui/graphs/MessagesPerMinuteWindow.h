#pragma once
// The messages-per-minute window: the per-minute graph of all channels together
// or of one channel, chosen from the chart's context menu (also by the Menu key
// and Shift+F10) or the window's Channel menu, and repainted every second. It
// exists at most once; closing it destroys it.
#include <QWidget>
#include <cstdint>

class MenuBarHost;
class QMenu;
class QPoint;
class QTimer;
namespace placement { class WindowPlacement; }

class MessagesPerMinuteWindow : public QWidget {
public:
    // The one window, created (opened and shown) when there is none.
    static MessagesPerMinuteWindow& instance();
    static MessagesPerMinuteWindow* existing();
    ~MessagesPerMinuteWindow() override;

    QWidget* Canvas1() const { return canvas1_; }
    QTimer* Timer1() const { return timer1_; }
    int64_t graphNumberToDisplay = 0;  // position in the application's counters

    // Shows the counter at that position from the next paint on.
    void Canvas1_ContextualMenuAction(int64_t index);
    void Timer1_Action();
    void SetOurPositionFromSaved();
    // Offers the counters in a menu at that place; the one chosen is shown.
    void chooseGraphAt(const QPoint& globalPos);

private:
    MessagesPerMinuteWindow();
    void Event_Open();
    // The Channel menu is greyed until there is a counter to choose.
    void enableGraphMenu();

    QWidget* canvas1_;
    QTimer* timer1_;
    MenuBarHost* menuBar_;
    QMenu* graphMenu_ = nullptr;
    placement::WindowPlacement* placement_;
};
