#pragma once
// The messages-per-minute window: the per-minute graph of all channels together
// or of one channel, chosen from the chart's context menu and repainted every
// second. It exists at most once; closing it destroys it.
#include <QWidget>
#include <cstdint>

class MenuBarHost;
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

private:
    MessagesPerMinuteWindow();
    void Event_Open();

    QWidget* canvas1_;
    QTimer* timer1_;
    MenuBarHost* menuBar_;
    placement::WindowPlacement* placement_;
};
