#pragma once
// "Kisk Window": the decoded messages as the combined tab shows them, live, in a
// window of its own that Escape switches into and out of full screen. Message
// processing appends to it while it is open; the processing tick trims it like
// the decoder tabs. No menu bar, no placement memory; at most one exists.
#include <QWidget>

class RunTextArea;

class WindowKiosk : public QWidget {
    Q_OBJECT
public:
    // The open kiosk, or a new, empty one (opened and shown).
    static WindowKiosk& instance();
    // The open kiosk, or null; never creates one.
    static WindowKiosk* existing();
    ~WindowKiosk() override;

    void ToggleKioskMode();
    void DoKioskMode();
    void ExitKioskMode();

    RunTextArea* TextArea1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowKiosk();
    void Event_Open();

    bool endAfterResize_ = false;  // leaving full screen: show the end once resized
};
