#pragma once
// The highlight-words window ("Text To Highlight"): edits the scoring settings
// of the application object. Every change is stored at once; there is no OK or
// Cancel. The list's rows are the highlight words and their scores; Insert in
// the list adds one and opens it for typing.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class App;
class MenuBarHost;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;

class WindowHighlightingText : public QWidget {
    Q_OBJECT
public:
    // Items of the list's context menu, identified by number.
    enum ContextItem { ItemDelete = 3, ItemAdd = 4 };

    explicit WindowHighlightingText(App& app, QWidget* parent = nullptr);

    // The single window: made on first use, shown and brought to the front.
    static WindowHighlightingText* showSingle(App& app);

    // Fills every control from the settings.
    void Event_Open();
    // Rebuilds the word and score settings from the list's rows.
    void UpdateHighlightInfo();

    // The context menu for a request at (x, y) within the list: none when no menu
    // is to be shown, else its items in order. Remembers the row under the pointer.
    std::optional<std::vector<ContextItem>> ListboxSetup_ConstructContextualMenu(int x, int y);
    // Performs the chosen item. Returns false, as the list's own handling goes on.
    bool ListboxSetup_ContextualMenuAction(ContextItem item);
    // Insert in the list: Add, then the new word's cell is edited at once.
    void addWordByKeyboard();

    int64_t contextualRow = -1;

    // The area below the menu bar that holds the controls.
    QWidget* client = nullptr;
    const MenuBarHost& menuBarHost() const { return *menuBar_; }

    QCheckBox* CheckBoxHighlight = nullptr;
    QCheckBox* CheckBoxAlert = nullptr;
    QTableWidget* ListboxSetup = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* TextFieldMinScore = nullptr;
    QCheckBox* CheckBoxShowscore = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* TextFieldHideBelow = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* TextFieldNumLetRatioSize = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* TextFieldNumLetRatioScore = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* TextField3MaxWordLenSize = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* TextField3MaxWordLenScore = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void placeSettingRows();
    int listTop() const;  // where the list starts in the client area
    void attachHandlers();
    void appendRow(const QString& word, const QString& score);
    void showContextMenu(const QPoint& pos);

    App& app_;
    MenuBarHost* menuBar_ = nullptr;
    bool filling_ = false;  // true while the window itself fills the list
};
