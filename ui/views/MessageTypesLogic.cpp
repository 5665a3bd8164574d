/*
 * Turns the store's message lists per label into rows for the MessageTypes list and backs its
 * context menu. buildListing counts each label's messages under the store's lock and describes
 * each row afterwards. HeardOrder keeps across refreshes the rank each label got when first seen,
 * so the list holds its order as labels arrive. listRows and fromListRows convert to and from the
 * generic list rows, with the code as key. contextMenu and apply build and carry out the ignore
 * actions on a list of codes compared without case.
 */
#include "ui/views/MessageTypesLogic.h"

#include <algorithm>
#include <mutex>

#include "core/SummaryStore.h"
#include "core/TextUtil.h"

namespace messagetypes {

QString describe(const QString& code, const LabelDictionary& labels, const IgnoredTest& ignored) {
    // An empty test marks nothing.
    const QString mark = ignored && ignored(code) ? QString::fromLatin1(kIgnoreMark) : QString();
    // Any code holding an underscore is described as a general response, without the dictionary.
    if (code.contains(QLatin1Char('_'))) return mark + QStringLiteral("General Response");
    const QString* description = labels.find(code);
    // A code not in the dictionary gets an empty description, or the mark alone.
    return description ? mark + *description : mark;
}

Listing buildListing(const SummaryStore& store, const LabelDictionary& labels, const IgnoredTest& ignored) {
    Listing out;
    {
        // The lock covers only the counting; descriptions, which call the ignore test, are filled
        // in after it is released.
        std::lock_guard<StoreMutex> lock(store.mutex);
        store.sortedMessagesDictionary.forEach([&](const QString& label, const MessageIds& messages) {
            out.rows.push_back(Row{int64_t(messages.size()), label, QString()});
            out.totalMessages += int64_t(messages.size());
        });
    }
    for (Row& row : out.rows) row.description = describe(row.code, labels, ignored);
    return out;
}

QString title(const Listing& listing) {
    return QString::number(listing.rows.size()) + QStringLiteral(" Message Types - ") +
           QString::number(listing.totalMessages) + QStringLiteral(" messages");
}

// Labels already ranked keep their rank, new ones take the next ranks in case-insensitive code
// order, and ranks of absent labels are dropped. E.g. ranks {B:0, A:1} with next_ 2 and rows A, C,
// B, D: C and D get 2 and 3, and the rows come out B, A, C, D.
void HeardOrder::arrange(std::vector<Row>& rows) {
    QHash<QString, int64_t> kept;
    std::vector<const Row*> fresh;
    for (const Row& r : rows) {
        const QString key = text::foldKey(r.code);
        const auto it = rank_.constFind(key);
        if (it != rank_.constEnd()) kept.insert(key, *it);
        else fresh.push_back(&r);
    }
    std::stable_sort(fresh.begin(), fresh.end(), [](const Row* a, const Row* b) {
        return QString::compare(a->code, b->code, Qt::CaseInsensitive) < 0;
    });
    // next_ only grows, so a label that leaves and comes back goes to the end.
    for (const Row* r : fresh) kept.insert(text::foldKey(r->code), next_++);
    rank_ = std::move(kept);
    std::stable_sort(rows.begin(), rows.end(), [this](const Row& a, const Row& b) {
        return rank_.value(text::foldKey(a.code)) < rank_.value(text::foldKey(b.code));
    });
}

lists::ListRows listRows(const std::vector<Row>& rows) {
    lists::ListRows out(lists::RowLayout::Labels);
    out.reserve(int(rows.size()));
    // Only the key, the count and the text are filled; fromListRows reads back just those three.
    for (const Row& r : rows) out.append(lists::ListRow{r.code, r.count, 0, 0, 0, r.description});
    return out;
}

std::vector<Row> fromListRows(const lists::ListRows& rows) {
    std::vector<Row> out;
    out.reserve(size_t(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) out.push_back(Row{rows.row(r).count, rows.row(r).key, rows.row(r).text});
    return out;
}

void sortRows(std::vector<Row>& rows, int column, bool ascending) {
    lists::ListRows sorted = listRows(rows);
    // Goes through the generic list rows and their sort, passing kNumericColumns along, then
    // converts back.
    lists::sortRows(sorted, column, !ascending, kNumericColumns);
    rows = fromListRows(sorted);
}

std::vector<MenuItem> contextMenu(const std::optional<QString>& code, const IgnoredTest& ignored) {
    std::vector<MenuItem> items;
    // Without a code only the clear-all item is offered; with one, the item follows whether that
    // code is ignored now.
    if (code) {
        if (ignored && ignored(*code))
            items.push_back({QStringLiteral("Stop ignoring this message type"), Action::StopIgnoring, *code});
        else
            items.push_back({QStringLiteral("Ignore this message type"), Action::Ignore, *code});
    }
    items.push_back({QStringLiteral("Stop ignoring all message types"), Action::StopIgnoringAll, QString()});
    return items;
}

bool apply(QStringList& ignoreList, const MenuItem& item) {
    auto find = [&] {
        return std::find_if(ignoreList.begin(), ignoreList.end(),
                            [&](const QString& entry) { return text::equalsCI(entry, item.code); });
    };
    switch (item.action) {
        case Action::Ignore:
            // A code already listed, in any case, is not added twice and reports no change.
            if (find() != ignoreList.end()) return false;
            ignoreList.append(item.code);
            return true;
        case Action::StopIgnoring:
            // Only the first entry matching without regard to case is removed; a change is
            // reported even when none matched.
            if (auto it = find(); it != ignoreList.end()) ignoreList.erase(it);
            return true;
        case Action::StopIgnoringAll:
            ignoreList.clear();
            return true;
    }
    // Reached only for an action value outside the enum.
    return false;
}

QString copyText(const QStringList& headings, const std::vector<Row>& rows) {
    // The copied text is built from the same generic rows the list shows.
    return lists::copyText(headings, listRows(rows));
}

}  // namespace messagetypes
