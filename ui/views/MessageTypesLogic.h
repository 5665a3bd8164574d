#pragma once
// The rules of the message-types window without any widget: its rows built from
// the store's per-label lists, their sort, the title, the context menu's items,
// the ignore-list edits and the copied text.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/shared/ListLogic.h"
#include "ui/views/MessageLabels.h"

struct SummaryStore;

namespace messagetypes {

inline constexpr const char* kIgnoreMark = "(*) ";

struct Row {
    int64_t count = 0;
    QString code;
    QString description;
};

struct Listing {
    std::vector<Row> rows;  // in the store's order of labels
    int64_t totalMessages = 0;
};

using IgnoredTest = std::function<bool(const QString& label)>;

// The Description cell: the ignore mark when ignored, then "General Response" for
// any label holding "_", else the table's description, else nothing.
QString describe(const QString& code, const LabelDictionary& labels, const IgnoredTest& ignored);

// One row per label of the store with the length of its list. Reads the store
// under its lock, so no count is taken from a half-applied message.
Listing buildListing(const SummaryStore& store, const LabelDictionary& labels, const IgnoredTest& ignored);

// "<rows> Message Types - <messages> messages".
QString title(const Listing& listing);

// The order in which the window first listed each label: the rows' order until
// a sort column is chosen, and the order of rows a sort finds equal. Labels new
// to the same rebuild come in code order; a label gone from the store (cleared)
// is forgotten and, heard again, comes last.
class HeardOrder {
public:
    void arrange(std::vector<Row>& rows);

private:
    QHash<QString, int64_t> rank_;  // by the code folded to one letter case
    int64_t next_ = 0;
};

enum Column { CountColumn = 0, CodeColumn = 1, DescriptionColumn = 2 };
// The rows as the traffic lists hold theirs (the label is the row's key), and back.
lists::ListRows listRows(const std::vector<Row>& rows);
std::vector<Row> fromListRows(const lists::ListRows& rows);
// Count compares by its number, the other columns as text.
inline constexpr lists::NumericColumns kNumericColumns = lists::numericColumn(CountColumn);
// Sorts by the column as the list does; rows that compare equal keep their order
// in either direction.
void sortRows(std::vector<Row>& rows, int column, bool ascending);

// The context menu's items and what each does.
enum class Action { Ignore = 1, StopIgnoring = 2, StopIgnoringAll = 3 };
struct MenuItem {
    QString text;
    Action action;
    QString code;  // the row's label; empty for StopIgnoringAll
};
// Over a row (its code given): ignore or stop ignoring that label, then the item
// for all labels. Over no row: only the item for all labels.
std::vector<MenuItem> contextMenu(const std::optional<QString>& codeUnderPointer, const IgnoredTest& ignored);

// Applies the chosen item to the ignore list. Returns whether the list must be
// rebuilt (everything but ignoring a label already ignored).
bool apply(QStringList& ignoreList, const MenuItem& item);

// The heading line and one line per row, each cell followed by a TAB, each line
// by "\n".
QString copyText(const QStringList& headings, const std::vector<Row>& rows);

}  // namespace messagetypes
