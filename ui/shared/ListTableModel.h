#pragma once
// The rows of one traffic list as a table model. The rows are replaced whole at
// each rebuild (one model reset, no item per cell) and sorted by the column and
// direction the user chose by clicking a heading; until then there is none and
// the rows keep the order they were given in.
#include <QAbstractTableModel>
#include <QStringList>

#include "ui/shared/ListLogic.h"

class ListTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ListTableModel(const QStringList& headings, lists::NumericColumns numeric, QObject* parent = nullptr);

    // Replaces the rows, sorting them by the current sort column first unless
    // they come sorted by it. Returns the rows replaced.
    lists::ListRows setRows(lists::ListRows rows, bool sorted = false);
    const lists::ListRows& rows() const { return rows_; }
    const QStringList& headings() const { return headings_; }

    int sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return descending_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A heading click: the rows are re-sorted at once and a selected row moves with them.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QStringList headings_;
    lists::NumericColumns numeric_;
    lists::ListRows rows_;
    int sortColumn_ = -1;
    bool descending_ = false;
};
