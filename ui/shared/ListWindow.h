#pragma once
// The frame the traffic lists share: a window that the list fills, under the
// shared menu bar; a timer that rebuilds the list from the statistics store
// every five seconds; sorting by a clicked heading; cells painted in the text,
// background and selection colours of the preferences; and the Close, Copy
// Decode Text and Clear All Summaries commands.
//
// A member says what it lists (gather) and what a double-click on a row opens
// (openRow); everything else is here. Main thread only.
#include <QSize>
#include <QStringList>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "core/SummaryStore.h"
#include "ui/shared/ListLogic.h"

class ListTableModel;
class MenuBarHost;
class QTimer;
namespace placement { class WindowPlacement; }

// The list box: a table over a ListTableModel whose empty rows below the last
// are in the background colour too, and whose columns share the width by a
// pattern such as "70,70,*,*" at every size.
class ListBox : public QTableView {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);

    void setModel(QAbstractItemModel* model) override;
    void setColumnWidthPattern(const QString& pattern);
    const QString& columnWidthPattern() const { return widthPattern_; }
    // The row at the top of the view, and scrolling a row there, as far as the rows allow.
    int topRow() const;
    void setTopRow(int row);
    void applyColumnWidths();
    // The width that shows a row of `layout`'s widest cells whole beside a
    // vertical scroll bar, at the list's font and width pattern.
    int widthForWidestRow(lists::RowLayout layout) const;
    // Selects the row, or nothing for -1, without scrolling to it.
    void selectRowInPlace(int row);
    // The text font and size of the preferences, and rows as high as its lines.
    void applyPreferencesFont();
    // For a list whose contextual menu is of the row under the pointer: a right
    // click then leaves the selected row and the current row as they were.
    void setRightClickKeepsSelection(bool keep) { rightClickKeepsSelection_ = keep; }

signals:
    // Return or keypad Enter on a selected row: open it, as a double-click does.
    void openKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    // By column, the width that holds the widest cell of `layout` at the list's font.
    std::vector<int> leastWidths(lists::RowLayout layout) const;

    QString widthPattern_;
    bool rightClickKeepsSelection_ = false;
    std::vector<int> least_;   // by column, the width its text needs
    bool leastStale_ = true;   // new rows or a new font since least_ was worked out
};

class ListWindow : public QWidget {
    Q_OBJECT
public:
    // The values a member is built with.
    struct Design {
        QString title;               // until the first fill sets its own
        QSize size;                  // of the list, below the menu bar
        QStringList headings;
        QString columnWidths;        // "70,70,*,*"
        lists::NumericColumns numeric = 0;
        int slot = 0;                // placement slot
        // The kind of rows whose widest sample the window opens wide enough for
        // when no size of its own is remembered; none keeps the design's width.
        std::optional<lists::RowLayout> widestRows;
    };

    ~ListWindow() override;

    // The opening: font, column widths, headings, placement and, with `fill`, the first rebuild.
    void Event_Open(bool fill = true);

    // The rebuild: font, then the rows and title from the store, the selected
    // row found again by its key, the top row kept. When the store stays busy
    // (its holder off the processor) the list is left as it is and rebuilt on a
    // later turn of the event loop; false then.
    bool UpdateTheList();
    // A rebuild that found the store busy waits for its later turn.
    bool rebuildPending() const;
    void Timer1_Action() { UpdateTheList(); }
    // The five-second timer's rebuild. A list whose rows can be gathered away from
    // the main thread gathers and sorts them on a thread of its own and is then
    // rebuilt from them in one short step; the others rebuild at once.
    void rebuildFromTimer();
    // A gathering started by the timer has not been put in place yet.
    bool gatheringInBackground() const { return gathering_.valid(); }
    // Puts the rows of a finished gathering in place (the arrival timer calls it);
    // false while there are none.
    bool putGatheredRowsInPlace();
    // A double-click: opens what the selected row stands for; nothing without one.
    void Listbox1_DoubleClick();

    bool _FileClose_Action();
    bool _EditCopyDecodeText_Action();
    bool _EditClearSummaries_Action();

    ListBox* Listbox1 = nullptr;
    QTimer* Timer1 = nullptr;

    ListTableModel& model() const { return *model_; }
    // The selected row, or -1; selecting -1 clears the selection.
    int selectedRow() const;
    void selectRow(int row);
    // The text Copy Decode Text puts on the clipboard.
    QString copyText() const;
    const MenuBarHost& menuBarHost() const { return *menuBar_; }

protected:
    explicit ListWindow(const Design& design);
    void SetOurPositionFromSaved();

    // Runs `read` on the statistics store with the store's lock held, so that the
    // statistics worker is never half-way through an entry meanwhile. Keep `read`
    // short: copy out what the rows need and write them after.
    template <typename Read>
    static auto readStore(Read&& read) {
        std::lock_guard<StoreMutex> lock(storeMutex());
        return read(store());
    }

    struct Content {
        lists::ListRows rows;
        QString title;
    };
    // The rows and title from the store (read under its lock).
    virtual Content gather() = 0;
    // For a list whose rows come from the store alone: the work of gather() as a
    // function that may run on another thread (it takes the store's lock itself
    // and holds nothing of the window). None: the list gathers on the main thread.
    virtual std::function<Content()> gatherer() const { return {}; }
    // What a double-click on the row with this key opens.
    virtual void openRow(const QString& key) = 0;

private:
    static const SummaryStore& store();
    static StoreMutex& storeMutex();
    void applyFont();
    void bindMenuHandlers();
    // Puts the rows in place; returns the rows they replace.
    lists::ListRows applyContent(Content content, bool sorted);

    Design design_;
    ListTableModel* model_ = nullptr;
    MenuBarHost* menuBar_ = nullptr;
    placement::WindowPlacement* placement_ = nullptr;
    std::future<Content> gathering_;
    QTimer* arrival_ = nullptr;
    QTimer* retry_ = nullptr;  // a rebuild that found the store busy, again on the next turn
    int gatherColumn_ = -1;       // the sort the gathering sorted by
    bool gatherDescending_ = false;
    uint64_t gatherStartedAfter_ = 0;
    uint64_t rebuilds_ = 0;  // rebuilds put in place; a gathering older than the last is dropped
    lists::ListRows retired_;  // the rows a background rebuild replaced, freed by the next gathering
};
