#pragma once
// The passband calculator ("Show Frequencies In Passband"): from a centre
// frequency, a sample rate and a bandwidth typed by the user it shows the range
// in which a recording of those figures has its channels decoded, and draws the
// ACARS channels decoded in red and bold, the others in grey, as the decoding
// judges them; each row also says "inside" or "outside". It opens on the last recording's figures and changes nothing outside
// itself.
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;

class WindowFrequenciesInPassband : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 618;
    static constexpr int kMinimumHeight = 220;  // the fields, the range and about six rows

    // The accessor: the open calculator, or a new one on the last recording's figures.
    static WindowFrequenciesInPassband& instance();
    static WindowFrequenciesInPassband* existing();
    // The menu command: the window, shown and in front.
    static void showSingle();

    void Event_Open();
    void UpdateCalcs();
    void AddNewFrequency(const QString& text);
    void AddNewFrequencyToMenu(const QString& text);
    // The centre field's menu: its items' texts, and the choice of item `index`.
    QStringList TextFieldCenter_ConstructContextualMenu() const;
    void TextFieldCenter_ContextualMenuAction(int index);

    // 1 inside the range, 0 outside (or not worked out yet).
    int insideMark(int row) const;

    // Where the controls stand: the window itself, which carries no menu bar.
    QWidget* client = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* TextFieldCenter = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* TextFieldSampleRate = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* TextFieldBandwidth = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* LabelColours = nullptr;  // what the rows' red and grey mean
    QListWidget* Listbox1 = nullptr;

private:
    WindowFrequenciesInPassband();
    void CreateControls();
    void showCentreMenu(const QPoint& pos);

};
