#pragma once
// "MessageTypes": the message labels heard, one row each with its number of
// messages and what the label stands for, rebuilt from the store every five
// seconds. Its context menu puts labels on the ignore list and takes them off;
// a double-click opens the messages of a label. At most one exists.
#include <QAbstractTableModel>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/views/MessageLabels.h"
#include "ui/views/MessageTypesLogic.h"

class ListBox;
class MenuBarHost;
class QTimer;
namespace placement { class WindowPlacement; }

// The rows as the list shows them.
class MessageTypesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<messagetypes::Row> rows);
    const std::vector<messagetypes::Row>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    static const QStringList& headings();

private:
    std::vector<messagetypes::Row> rows_;
};

class MessageListWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUpdateMs = 5000;

    // The open window, or a new one (opened, filled and shown).
    static MessageListWindow& instance();
    // The open window, or null; never creates one.
    static MessageListWindow* existing();
    ~MessageListWindow() override;

    void UpdateTheList();
    void Timer1_Action() { UpdateTheList(); }
    void Listbox1_DoubleClick();
    // The context menu's items for a click at `pos` (the list's viewport coordinates).
    std::vector<messagetypes::MenuItem> Listbox1_ConstructContextualMenu(const QPoint& pos) const;
    void Listbox1_ContextualMenuAction(const messagetypes::MenuItem& item);
    // A click on a heading: sorts by it, the second click on the same one reverses.
    void sortBy(int column);

    bool _FileClose_Action();
    bool _EditCopyDecodeText_Action();
    bool _EditClearSummaries_Action();

    void SetMessageLabels() { labelsDictionary = buildLabelDictionary(); }

    // The code of the selected row, if any.
    std::optional<QString> selectedCode() const;
    const MessageTypesModel& model() const { return *model_; }

    LabelDictionary labelsDictionary;
    ListBox* Listbox1 = nullptr;
    QTimer* Timer1 = nullptr;

private:
    MessageListWindow();
    void Event_Open();
    void AddMenuHandlers();
    void showContextMenu(const QPoint& pos);

    MessageTypesModel* model_ = nullptr;
    MenuBarHost* menuBar_ = nullptr;
    placement::WindowPlacement* placement_ = nullptr;
    messagetypes::HeardOrder heardOrder_;
    int sortColumn_ = -1;  // none until a heading is clicked
    bool ascending_ = true;
};
