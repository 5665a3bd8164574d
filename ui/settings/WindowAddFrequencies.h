#pragma once
// The channel assignment window ("Set Frequencies"): the user ticks ACARS
// channels, chooses the decoder tab to start from and presses "Set"; the ticked
// channels, in list order, are written into the frequency fields of consecutive
// decoder tabs of the main window. The window keeps nothing between uses.
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class WindowAddFrequencies : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 614;
    static constexpr int kMinimumHeight = 200;  // the controls and about six rows

    // The accessor: the open window, or a new one with nothing ticked.
    static WindowAddFrequencies& instance();
    static WindowAddFrequencies* existing();
    // The "Set Frequencies..." command: the window, shown and in front.
    static void showSingle();

    void PopupMenuStartingDecoder_Open();
    void Event_Open();
    void PushButtonSet_Action();
    void PushButtonCheckAll_Action();
    void PushButtonUncheckAll_Action();
    void AddNewFrequency(const QString& text);
    void AddNewFrequencyToMenu(const QString& text);

    bool isChecked(int row) const;
    void setChecked(int row, bool checked);

    // Where the controls stand: the window itself, which carries no menu bar.
    QWidget* client = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* PopupMenuStartingDecoder = nullptr;
    QPushButton* PushButtonSet = nullptr;
    QPushButton* PushButtonCheckAll = nullptr;
    QPushButton* PushButtonUncheckAll = nullptr;
    QTableWidget* Listbox1 = nullptr;

private:
    WindowAddFrequencies();
    void CreateControls();
};
