#pragma once
// The settings window ("Settings"). It holds no values of its own: it shows the
// application object's preferences, stores a few of them the moment they change
// (AGC, Hang, parity, the five demodulator fields, the rolling-log folder) and
// reads the others back when it closes; then the main window takes the decoder
// count, the decoding library the demodulator settings, and the preferences file
// is rewritten. There is no OK or Cancel: nothing is ever undone.
#include <QWidget>
#include <cstdint>

#include "ui/settings/PreferencesClose.h"

class MenuBarHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

class WindowPreferences : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 514;

    // The accessor: the open settings window, or a new one filled from the
    // preferences and shown.
    static WindowPreferences& instance();
    // The open window or null; never creates one.
    static WindowPreferences* existing();
    // The "Settings..." command: the window, shown and in front.
    static void showSingle();

    ~WindowPreferences() override;

    // ---- handlers ----
    void PopupMenuNumDecoders_Open();
    void Event_Open();
    // The close steps; always answers false (the window closes). `quitting`: the
    // program is quitting, so no main window is made and the library is left alone.
    bool Event_CancelClose(bool quitting);
    void PushButtonSetRollingLogsDirectory_Action();
    void PushButton1_Action();
    static void SetPopupToNearestValue(QComboBox* popup, int64_t value);

    // What the close reads, as the controls hold it.
    TypedSettings typedSettings() const;
    // What the last close did (for the caller and for tests).
    const CloseOutcome& lastClose() const { return lastClose_; }

    // ---- controls, in tab order ----
    QWidget* client = nullptr;  // the area below the menu bar
    QLabel* Label1 = nullptr;
    QComboBox* PopupMenuNumDecoders = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* CheckBoxDeleteAfterProcessing = nullptr;
    QLabel* Label23 = nullptr;
    QLabel* Label24 = nullptr;
    QComboBox* PopupMenuFileWaitTime = nullptr;
    QLineEdit* TextFieldUtcOffset = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label25 = nullptr;
    QLineEdit* TextFieldDataOffset = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QLineEdit* TextFieldBandwidthPercent = nullptr;
    QLabel* Label17 = nullptr;
    QLineEdit* TextFieldFeedDelay = nullptr;
    QLabel* Label26 = nullptr;
    QLabel* Label27 = nullptr;
    QCheckBox* CheckBoxAgcOn = nullptr;
    QCheckBox* CheckBoxAgcHang = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* TextFieldAgcThreshold = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* TextFieldAgcGain = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* TextFieldAgcSlope = nullptr;
    QLabel* Label28 = nullptr;
    QLineEdit* TextFieldAgcDecay = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* TextFieldIFWidth = nullptr;
    QCheckBox* CheckBoxSuppressParityErrors = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label29 = nullptr;
    QLabel* LabelRollingLogsDirectory = nullptr;
    QPushButton* PushButtonSetRollingLogsDirectory = nullptr;
    QLineEdit* TextFieldRollHours = nullptr;
    QPushButton* PushButton1 = nullptr;
    QCheckBox* CheckBoxStartRollingLaunch = nullptr;
    QCheckBox* CheckBoxMonitorOnLaunch = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WindowPreferences();
    void Layout();
    // Sizes the window for `room` on its screen.
    void fitTo(QSize room);
    // Lifts the demodulator rows into the blank stretch above them as far as a
    // client area of `height` needs, down to the usual gap between rows.
    void closeBlankStretch(int height);
    void CreateControls();

    MenuBarHost* menuBar_ = nullptr;
    QScrollArea* scroller_ = nullptr;  // holds the client area
    int lifted_ = 0;       // how far the demodulator rows stand above their design place
    bool closed_ = false;  // the close steps ran
    CloseOutcome lastClose_;
};
