#pragma once
// "MessageTypes": the message labels heard, one row each with its number of
// messages and what the label stands for, rebuilt from the store every five
// seconds on the traffic lists' frame. Its context menu puts labels on the
// ignore list and takes them off; a double-click opens the messages of a label.
// At most one exists.
#include <QPoint>
#include <optional>
#include <vector>

#include "ui/shared/ListTableModel.h"
#include "ui/shared/ListWindow.h"
#include "ui/views/MessageLabels.h"
#include "ui/views/MessageTypesLogic.h"

class MessageListWindow final : public ListWindow {
    Q_OBJECT
public:
    // The open window, or a new one (opened, filled and shown).
    static MessageListWindow& instance();
    // The open window, or null; never creates one.
    static MessageListWindow* existing();
    ~MessageListWindow() override;

    // The opening: the font, the label table, then the frame's opening.
    void Event_Open();

    // The context menu's items for a click at `pos` (the list's viewport coordinates).
    std::vector<messagetypes::MenuItem> Listbox1_ConstructContextualMenu(const QPoint& pos) const;
    void Listbox1_ContextualMenuAction(const messagetypes::MenuItem& item);
    // What a click on a heading does: sorts by it, the second click on the same one reverses.
    void sortBy(int column);

    void SetMessageLabels() { labelsDictionary = buildLabelDictionary(); }

    // The code of the selected row, if any.
    std::optional<QString> selectedCode() const;
    // The rows as listed, as message-type rows.
    struct Listed {
        const ListTableModel& table;
        std::vector<messagetypes::Row> rows() const { return messagetypes::fromListRows(table.rows()); }
    };
    Listed model() const { return Listed{ListWindow::model()}; }

    LabelDictionary labelsDictionary;

protected:
    Content gather() override;
    void openRow(const QString& key) override;

private:
    MessageListWindow();
    void showContextMenu(const QPoint& pos);

    messagetypes::HeardOrder heardOrder_;
};
