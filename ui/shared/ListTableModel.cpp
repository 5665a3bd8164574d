/*
 * Presents a list's rows to Qt's views. setRows swaps in a whole new row set inside one model
 * reset, sorting it first by the remembered column unless the caller says it already is, and
 * returns the old rows so the caller chooses where they are freed. sort records the column and
 * direction even when the column is out of range, so later setRows calls use them.
 */
#include "ui/shared/ListTableModel.h"

ListTableModel::ListTableModel(const QStringList& headings, lists::NumericColumns numeric, QObject* parent)
    : QAbstractTableModel(parent), headings_(headings), numeric_(numeric) {}

lists::ListRows ListTableModel::setRows(lists::ListRows rows, bool sorted) {
    // A sort column of -1 leaves the rows in the order given.
    if (!sorted) lists::sortRows(rows, sortColumn_, descending_, numeric_);
    beginResetModel();
    std::swap(rows_, rows);
    endResetModel();
    return rows;
}

int ListTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.rowCount(); }

int ListTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(headings_.size()); }

QVariant ListTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.rowCount() || index.column() >= rows_.columns())
        return {};
    return rows_.cell(index.row(), index.column());
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return headings_.value(section);
}

void ListTableModel::sort(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    descending_ = order == Qt::DescendingOrder;
    // Storing before this check means a column of -1 turns sorting off for later rebuilds.
    if (column < 0 || column >= rows_.columns()) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> newOrder = lists::sortOrder(rows_, column, descending_, numeric_);
    // Carry every persistent index (the selection among them) to its row's new place.
    std::vector<int> newRowOf(newOrder.size());
    // Inverts the permutation: newOrder {2,0,1} gives newRowOf {1,2,0}, so old row 0 lands at row
    // 1.
    for (size_t i = 0; i < newOrder.size(); ++i) newRowOf[size_t(newOrder[i])] = int(i);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.push_back(i.isValid() && size_t(i.row()) < newRowOf.size() ? index(newRowOf[size_t(i.row())], i.column())
                                                                      : QModelIndex());
    rows_.reorder(newOrder);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
