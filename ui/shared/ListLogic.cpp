/*
 * Turns the store's counts into the rows of the program's lists and holds what those lists share:
 * sorting, column widths, time text, copying and key choice. For each list a gather function
 * copies entries out of the SummaryStore (the InSlices forms lock the store one slice at a time
 * and start over when it is cleared), a rows function orders them and packs them into a ListRows,
 * and a title function composes the heading. A ListRows' RowLayout fixes how many columns there
 * are and which ListRow field each shows; sortOrder, columnWidths and copyText read the rows only
 * through cell and number.
 */
#include "ui/shared/ListLogic.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>

#include "core/Date1904.h"
#include "core/SummaryStore.h"
#include "core/TextUtil.h"

namespace lists {

// ---------------------------------------------------------------------------
// Rows.

ListRows::ListRows(RowLayout layout) : layout_(layout) {
    // Only the Sightings layout has time columns, so only it gets a formatter; being a shared_ptr,
    // copies of these rows share its cache of date texts.
    if (layout == RowLayout::Sightings) times_ = std::make_shared<ListTimeFormat>();
}

// The column counts that cell, number, sortOrder and copyText loop over; the fallback 1 is reached
// only by a value outside the enum.
int ListRows::columns() const {
    switch (layout_) {
    case RowLayout::Sightings: return 4;
    case RowLayout::Frequencies: return 3;
    case RowLayout::Models: return 3;
    case RowLayout::PlanesOfModel: return 2;
    case RowLayout::Labels: return 3;
    }
    return 1;
}

// The sort key of a numeric column: counts are read as they are, and any other column parses the
// leading number of its cell text and truncates it toward zero, so a parsed 136.975 gives 136 and
// cells that differ only after the point tie.
int64_t ListRows::number(int r, int column) const {
    const ListRow& row = rows_[size_t(r)];
    // In Labels the count is column 0, not 1, matching the order cell gives.
    if (layout_ == RowLayout::Labels) return column == 0 ? row.count : int64_t(text::leadingNumber(cell(r, column)));
    if (column == 1) return row.count;
    if (column == 2 && layout_ == RowLayout::Models) return row.count2;
    return int64_t(text::leadingNumber(cell(r, column)));
}

QString ListRows::cell(int r, int column) const {
    const ListRow& row = rows_[size_t(r)];
    if (layout_ == RowLayout::Labels) {
        // count, then the label (the row's key), then its description
        switch (column) {
        case 0: return QString::number(row.count);
        case 1: return row.key;
        case 2: return row.text;
        default: return QString();
        }
    }
    // Other layouts: key, count, then per layout the first time, the second count or the text; a
    // column a layout lacks gives an empty string.
    switch (column) {
    case 0: return row.key;
    case 1: return QString::number(row.count);
    case 2:
        // times_ is set only for Sightings, the only layout that reaches it.
        if (layout_ == RowLayout::Sightings) return times_->text(row.first);
        if (layout_ == RowLayout::Models) return QString::number(row.count2);
        if (layout_ == RowLayout::Frequencies) return row.text;
        break;
    case 3:
        if (layout_ == RowLayout::Sightings) return times_->text(row.last);
        break;
    default: break;
    }
    return QString();
}

// order must name each current row exactly once, as sortOrder's does: rows are moved out, so a
// repeated index would copy a moved-from row and a missing one would drop its row.
void ListRows::reorder(const std::vector<int>& order) {
    std::vector<ListRow> out;
    out.reserve(rows_.size());
    for (int r : order) out.push_back(std::move(rows_[size_t(r)]));
    rows_ = std::move(out);
}

// ---------------------------------------------------------------------------
// Sorting.

std::vector<int> sortOrder(const ListRows& rows, int column, bool descending, NumericColumns numeric) {
    // Starts from the identity order, which is returned untouched for a column out of range, so -1
    // means no sort.
    const int n = rows.rowCount();
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (column < 0 || column >= rows.columns()) return order;

    // Each cell's key is worked out once, not at every comparison.
    auto sortBy = [&](const auto& keys) {
        // stable_sort keeps rows with equal keys in their present order; descending swaps the
        // operands rather than reversing the result, so ties keep that order too.
        if (descending)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(b)] < keys[size_t(a)]; });
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    };
    // numeric is a bit mask of columns; columns from 32 on always sort as text.
    if (column < 32 && (numeric & numericColumn(column))) {
        std::vector<int64_t> keys(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) keys[size_t(r)] = rows.number(r, column);
        sortBy(keys);
    } else {
        // Folded texts compare as the case-insensitive comparison does. They are laid
        // end to end in one buffer: a sort of 50,000 keys then neither allocates per
        // key nor chases a pointer per comparison.
        std::vector<char16_t> folded;
        folded.reserve(size_t(n) * 8);
        std::vector<std::pair<size_t, size_t>> spans(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            const QString cell = rows.cell(r, column);
            // Offsets, not views, while the buffer may still reallocate; the views are made only
            // once it is complete.
            spans[size_t(r)] = {folded.size(), size_t(cell.size())};
            // Folding a QChar gives one QChar, so the folded key has the cell's length and its
            // span is exact.
            for (QChar ch : cell) folded.push_back(ch.toCaseFolded().unicode());
        }
        std::vector<std::u16string_view> keys(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r)
            keys[size_t(r)] = std::u16string_view(folded.data() + spans[size_t(r)].first, spans[size_t(r)].second);
        // The views compare by UTF-16 code unit, so text sorts by folded code units, not by a
        // locale's collation.
        sortBy(keys);
    }
    return order;
}

void sortRows(ListRows& rows, int column, bool descending, NumericColumns numeric) {
    // Same range check as sortOrder, so an out-of-range column leaves the rows as they are without
    // building an order.
    if (column < 0 || column >= rows.columns()) return;
    rows.reorder(sortOrder(rows, column, descending, numeric));
}

int findRowByKey(const ListRows& rows, const QString& key) {
    // An empty key never matches; the search runs from the last row back, so of keys equal but for
    // case the last row wins.
    if (key.isEmpty()) return -1;
    // Texts equal but for letter case have the same length: most rows are passed over without a comparison.
    for (int r = rows.rowCount() - 1; r >= 0; --r)
        if (rows.key(r).size() == key.size() && text::equalsCI(rows.key(r), key)) return r;
    return -1;
}

// ---------------------------------------------------------------------------
// Column widths.

std::vector<int> columnWidths(const QString& pattern, int columns, int available, double pixelsPerPoint,
                              const std::vector<int>& least, bool fixedGiveWay) {
    // A column's least width, where least has an entry for it; columns past the end of least have
    // none.
    const auto atLeast = [&least](int c, int w) { return size_t(c) < least.size() ? std::max(w, least[size_t(c)]) : w; };
    std::vector<int> widths(size_t(std::max(columns, 0)), 0);
    std::vector<double> weights(widths.size(), 0.0);
    // One entry per column, e.g. "60,*,2*": a number is a width in points, a star a share of what
    // remains with an optional weight before it; a column with no entry counts as "*".
    const QStringList parts = pattern.split(QLatin1Char(','));
    int fixed = 0;
    double totalWeight = 0;
    for (int c = 0; c < columns; ++c) {
        const QString p = c < parts.size() ? parts[c].trimmed() : QStringLiteral("*");
        if (p.endsWith(QLatin1Char('*'))) {
            const QString w = p.chopped(1).trimmed();
            // A bare "*" weighs 1; a weight that parses negative counts as 0.
            const double weight = w.isEmpty() ? 1.0 : std::max(0.0, text::leadingNumber(w));
            weights[size_t(c)] = weight;
            totalWeight += weight;
        } else {
            // Points to pixels, rounded, not below 0 nor below the column's least: "60" at 1.5
            // pixels a point gives 90.
            widths[size_t(c)] = atLeast(c, std::max(0, int(std::lround(double(text::leadingInteger(p)) * pixelsPerPoint))));
            fixed += widths[size_t(c)];
        }
    }
    // Where the fixed columns and the starred columns' least widths do not fit
    // together, the fixed columns give up their room beyond their own least
    // first (a count column needs less than its design width), each in
    // proportion to what it can give, before the starred columns are squeezed.
    int starredLeast = 0;
    for (int c = 0; c < columns; ++c)
        if (weights[size_t(c)] > 0) starredLeast += atLeast(c, 0);
    // Only with fixedGiveWay and a least list. Worked through: pattern "100,*", 200 pixels, 1
    // pixel a point, least {40, 120}: the fixed column has 100 and the starred one needs 120, so
    // 20 are missing; the fixed column can give 100 - 40 = 60 and gives 20, leaving 80 + 120 =
    // 200.
    if (const int missing = fixed + starredLeast - available; missing > 0 && fixedGiveWay && !least.empty()) {
        int spare = 0;
        for (int c = 0; c < columns; ++c)
            if (weights[size_t(c)] <= 0 && size_t(c) < least.size()) spare += std::max(0, widths[size_t(c)] - least[size_t(c)]);
        const int given = std::min(missing, spare);
        int taken = 0, lastFixed = -1;
        for (int c = 0; c < columns && spare > 0; ++c) {
            if (weights[size_t(c)] > 0 || size_t(c) >= least.size()) continue;
            const int slack = std::max(0, widths[size_t(c)] - least[size_t(c)]);
            if (slack == 0) continue;
            // Each gives given * slack / spare rounded down, the product taken in 64 bits; the
            // shares never add up to more than given.
            const int take = int(int64_t(given) * slack / spare);
            widths[size_t(c)] -= take;
            taken += take;
            lastFixed = c;
        }
        // The rounding remainder from the last that can give it.
        for (int c = lastFixed; c >= 0 && taken < given; --c) {
            if (weights[size_t(c)] > 0 || size_t(c) >= least.size()) continue;
            // Capped by the column's own slack, so no fixed column goes below its least.
            const int take = std::min(given - taken, std::max(0, widths[size_t(c)] - least[size_t(c)]));
            widths[size_t(c)] -= take;
            taken += take;
        }
        fixed -= taken;
    }
    // What the fixed columns leave, never negative even when they alone overflow.
    int rest = std::max(0, available - fixed);
    // A starred column whose share of the rest is below its least width gets that
    // width, and the others share what is then left; again until every share holds.
    bool pinned = true;
    // A pin lowers both rest and the total weight and so every other share, hence the repeated
    // pass. Worked through: pattern "*,3*", 100 pixels left, least {40}: the first share 25 is
    // below 40, so that column is pinned at 40 and the second gets the remaining 60 with the whole
    // weight.
    while (pinned && totalWeight > 0) {
        pinned = false;
        for (int c = 0; c < columns; ++c) {
            const double weight = weights[size_t(c)];
            if (weight <= 0 || atLeast(c, 0) <= rest * weight / totalWeight) continue;
            widths[size_t(c)] = atLeast(c, 0);
            rest = std::max(0, rest - widths[size_t(c)]);
            totalWeight -= weight;
            weights[size_t(c)] = 0;
            pinned = true;
        }
    }
    // No starred column is left to share: none existed or all were pinned; rest is not spread
    // further.
    if (totalWeight <= 0) return widths;
    // The starred columns share the rest; the rounding remainder goes to the last of them.
    int given = 0, lastStarred = -1;
    for (int c = 0; c < columns; ++c) {
        if (weights[size_t(c)] <= 0) continue;
        // Worked through: pattern "60,*,2*", 400 pixels, 1.5 pixels a point, no least: the fixed
        // column takes 90, the rest 310 splits as floor(103.3) = 103 and floor(206.7) = 206, and
        // the remaining 1 goes to the last starred column, making 207.
        widths[size_t(c)] = int(std::floor(rest * weights[size_t(c)] / totalWeight));
        given += widths[size_t(c)];
        lastStarred = c;
    }
    if (lastStarred >= 0) widths[size_t(lastStarred)] += rest - given;
    // A last raise to each least width; when rest was too small for them, the widths then add up
    // to more than available.
    for (int c = 0; c < columns; ++c)
        if (weights[size_t(c)] > 0) widths[size_t(c)] = atLeast(c, widths[size_t(c)]);
    return widths;
}

// Sample cell texts per layout, one per column in the order cell gives them.
QStringList widestCells(RowLayout layout) {
    // a registration or flight of the usual length and a large count
    const QString key = QStringLiteral("N12345AB");
    const QString count = QStringLiteral("999999");
    switch (layout) {
    case RowLayout::Sightings: {
        // a time whose date and clock are as wide as any (two-digit day, 23:58:58)
        ListTimeFormat times;
        const QString time = times.text(double(QDate(1904, 1, 1).daysTo(QDate(2026, 12, 28))) * 86400 + 86338);
        return {key, count, time, time};
    }
    case RowLayout::Frequencies:
        // a frequency of the VHF band and a tab's packet statistics of a long run
        return {QStringLiteral("136.975"), count, QStringLiteral("Good: 99999   Bad: 99999   100%")};
    case RowLayout::Models: return {QStringLiteral("BOEING 737-800"), count, count};
    case RowLayout::PlanesOfModel: return {key, count};
    // a label's description of the usual length
    case RowLayout::Labels: return {count, QStringLiteral("H1"), QStringLiteral("Message to/from terminal")};
    }
    // Reached only by a value outside the enum.
    return {};
}

// ---------------------------------------------------------------------------
// Times.

QString ListTimeFormat::text(double seconds1904) {
    // NaN and infinities are shown as second 0.
    if (!std::isfinite(seconds1904)) seconds1904 = 0;
    // Beyond any calendar a recording can carry; keeps the day arithmetic in range.
    seconds1904 = std::clamp(seconds1904, -1e14, 1e14);
    const int64_t whole = int64_t(std::floor(seconds1904));
    // C++ division truncates toward zero, so a negative time is moved to the day before: -1 second
    // gives day 0 and second -1, corrected to day -1 at second 86399, 23:59:59.
    int64_t days = whole / 86400;
    int64_t secondOfDay = whole % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // A day's date text is formatted by the locale once and then looked up in dates_; times of one
    // day differ only in the clock.
    auto it = dates_.constFind(days);
    if (it == dates_.constEnd()) {
        int64_t y = 0;
        int m = 0, d = 0;
        // civilFromDays counts days from the Unix epoch, so the offset from 1904 is taken off
        // first.
        Date1904::civilFromDays(days - Date1904::kUnixEpochOffset / 86400, y, m, d);
        it = dates_.insert(days, locale_.toString(QDate(int(y), m, d), QLocale::ShortFormat));
    }
    const int h = int(secondOfDay / 3600), mi = int(secondOfDay / 60 % 60), s = int(secondOfDay % 60);
    QString out;
    // 13 is the rest of the text: a space, HH:MM:SS and " UTC".
    out.reserve(it->size() + 13);
    out += *it;
    out += QLatin1Char(' ');
    // Each value is below 60, so two digits always suffice.
    auto two = [&out](int v) {
        out += QLatin1Char(char('0' + v / 10));
        out += QLatin1Char(char('0' + v % 10));
    };
    two(h);
    out += QLatin1Char(':');
    two(mi);
    out += QLatin1Char(':');
    two(s);
    out += QLatin1String(" UTC");
    return out;
}

// ---------------------------------------------------------------------------
// Planes and flights.

std::vector<SightingEntry> gatherSightings(const SummaryStore& store, SightingKind kind) {
    const bool planes = kind == SightingKind::Planes;
    const CiDict<double>& firsts = planes ? store.firstSightingDictionary : store.firstSightingFlightsDictionary;
    const CiDict<double>& lasts = planes ? store.lastSightingDictionary : store.lastSightingFlightsDictionary;
    const CiDict<int64_t>& counts = planes ? store.numberMessagesDictionary : store.numberMessagesFlightsDictionary;
    std::vector<SightingEntry> out;
    out.reserve(size_t(firsts.size()));
    // Walks the first-sighting dictionary, so a key with no first time is left out; the order is
    // the dictionary's, which sightingRows replaces.
    firsts.forEachFolded([&](const QString& folded, const QString& key, double first) {
        const double* last = lasts.findFolded(folded);
        const int64_t* count = counts.findFolded(folded);
        // The worker adds a key to all three at once; a key missing from one is shown with what it has.
        out.push_back(SightingEntry{key, first, last ? *last : first, count ? *count : 0});
    });
    return out;
}

// Reads the same fields as gatherSightings, but along the key list in the order keys were added,
// holding the store's lock for one slice of keys at a time; a slice below 1 counts as 1.
std::vector<SightingEntry> gatherSightingsInSlices(const SummaryStore& store, SightingKind kind, int slice) {
    const bool planes = kind == SightingKind::Planes;
    const QStringList& keys = planes ? store.planeKeysInOrder : store.flightKeysInOrder;
    const CiDict<double>& firsts = planes ? store.firstSightingDictionary : store.firstSightingFlightsDictionary;
    const CiDict<double>& lasts = planes ? store.lastSightingDictionary : store.lastSightingFlightsDictionary;
    const CiDict<int64_t>& counts = planes ? store.numberMessagesDictionary : store.numberMessagesFlightsDictionary;
    const qsizetype step = std::max(1, slice);
    for (;;) {
        std::vector<SightingEntry> out;
        uint64_t generation = 0;
        bool cleared = false;
        // Keys are only appended between clears: a slice starts where the last one ended.
        for (qsizetype from = 0;; from += step) {
            // The lock lives for one pass of this loop and is released before the next slice.
            BackgroundStoreLock lock(store.mutex);
            if (from == 0) {
                // The clear count when the read began; any later change means the store was
                // emptied in between.
                generation = store.clearGeneration;
                out.reserve(size_t(keys.size()));
            }
            if (store.clearGeneration != generation) {
                cleared = true;
                break;
            }
            // Checked under the lock each time, so keys appended while reading are read too.
            if (from >= keys.size()) break;
            for (qsizetype i = from; i < std::min(keys.size(), from + step); ++i) {
                const QString folded = text::foldKey(keys.at(i));
                const double* first = firsts.findFolded(folded);
                if (!first) continue;
                const double* last = lasts.findFolded(folded);
                const int64_t* count = counts.findFolded(folded);
                out.push_back(SightingEntry{keys.at(i), *first, last ? *last : *first, count ? *count : 0});
            }
        }
        // A clear in between: what was read belongs to the emptied store, so read again.
        if (!cleared) return out;
    }
}

// Orders by first sighting, then case-insensitively by key for equal times; indices are sorted so
// each entry is moved only once, into its row.
ListRows sightingRows(std::vector<SightingEntry> entries) {
    std::vector<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&entries](int ia, int ib) {
        const SightingEntry& a = entries[size_t(ia)];
        const SightingEntry& b = entries[size_t(ib)];
        if (a.first != b.first) return a.first < b.first;
        return text::compareCI(a.key, b.key) < 0;
    });
    ListRows rows(RowLayout::Sightings);
    rows.reserve(int(entries.size()));
    for (int i : order) {
        SightingEntry& e = entries[size_t(i)];
        rows.append(ListRow{std::move(e.key), e.count, 0, e.first, e.last, {}});
    }
    return rows;
}

QString sightingsTitle(int rows, SightingKind kind) {
    // The noun does not change for 1: 1 gives "1 Planes".
    return QString::number(rows) + (kind == SightingKind::Planes ? QStringLiteral(" Planes") : QStringLiteral(" Flights"));
}

// ---------------------------------------------------------------------------
// Frequencies.

std::vector<FrequencyEntry> gatherFrequencies(const SummaryStore& store) {
    std::vector<FrequencyEntry> out;
    // One entry per frequency key in kHz, counting the messages stored for it.
    out.reserve(size_t(store.messagesForFrequencyDict.size()));
    for (auto it = store.messagesForFrequencyDict.constBegin(); it != store.messagesForFrequencyDict.constEnd(); ++it)
        out.push_back(FrequencyEntry{it.key(), int64_t(it.value().size())});
    return out;
}

namespace {
// The frequency of every tab's field, read once per rebuild.
std::vector<double> tabFrequencies(const DecoderTabsState& tabs) {
    std::vector<double> out;
    out.reserve(size_t(tabs.frequencyTexts.size()));
    // Parsing each field once lets frequencyRows match every row against numbers instead of texts.
    for (const QString& t : tabs.frequencyTexts) out.push_back(text::leadingNumber(t));
    return out;
}

QString statisticsFrom(const DecoderTabsState& tabs, const std::vector<double>& fields, int64_t kHz) {
    // kHz to the MHz of the fields; matched by exact equality, so a field must parse to the very
    // same double.
    const double f = double(kHz) / 1000.0;
    QString found;
    // No break: when several tabs show the frequency, the last one's status is taken; no match
    // gives an empty text.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == f) found = tabs.statusTexts.value(qsizetype(i));
    return found;
}
}  // namespace

QString statisticsFor(const DecoderTabsState& tabs, int64_t kHz) {
    return statisticsFrom(tabs, tabFrequencies(tabs), kHz);
}

ListRows frequencyRows(std::vector<FrequencyEntry> entries, const DecoderTabsState& tabs) {
    std::sort(entries.begin(), entries.end(), [](const FrequencyEntry& a, const FrequencyEntry& b) { return a.kHz < b.kHz; });
    const std::vector<double> fields = tabFrequencies(tabs);
    ListRows rows(RowLayout::Frequencies);
    rows.reserve(int(entries.size()));
    for (const FrequencyEntry& e : entries)
        rows.append(ListRow{text::formatHashDot000(double(e.kHz) / 1000.0), e.count, 0, 0, 0,
                            statisticsFrom(tabs, fields, e.kHz)});
    return rows;
}

QString frequenciesTitle(int rows, const DecoderTabsState& tabs) {
    int64_t g = 0, b = 0;
    // Sums over the tabs that have a frequency field; a tab past the end of good or bad adds
    // nothing to that sum.
    const qsizetype n = tabs.frequencyTexts.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (size_t(i) < tabs.good.size()) g += tabs.good[size_t(i)];
        if (size_t(i) < tabs.bad.size()) b += tabs.bad[size_t(i)];
    }
    int64_t percent = 0;
    // Rounded share of good packets, e.g. 2 good and 1 bad give 66.7, shown as 67; 0 when there
    // are no packets.
    if (g + b > 0) percent = std::lround(double(g * 100) / double(g + b));
    return QString::number(rows) + QStringLiteral(" Frequencies -   Good: ") + QString::number(g) +
           QStringLiteral("   Bad: ") + QString::number(b) + QStringLiteral("   ") + QString::number(percent) +
           QStringLiteral("%");
}

// Rounded to the nearest kHz, so a parsed 131.55 times 1000, which need not be exact in binary,
// still gives 131550.
int64_t kHzFromFrequencyText(const QString& t) { return std::llround(text::leadingNumber(t) * 1000.0); }

// ---------------------------------------------------------------------------
// Aircraft models.

std::vector<ModelEntry> gatherModels(const SummaryStore& store) {
    std::vector<ModelEntry> out;
    out.reserve(size_t(store.messagesForPlaneModelDictionary.size()));
    // Each model's entry counts its planes and adds up each plane's messages.
    store.messagesForPlaneModelDictionary.forEach([&](const QString& model, const QVector<ModelPlaneCount>& planes) {
        int64_t messages = 0;
        for (const ModelPlaneCount& p : planes) messages += p.Right;
        out.push_back(ModelEntry{model, int64_t(planes.size()), messages});
    });
    return out;
}

ListRows modelRows(std::vector<ModelEntry> entries) {
    // Sorted case-insensitively by model name; the first count is planes, the second messages.
    std::sort(entries.begin(), entries.end(),
              [](const ModelEntry& a, const ModelEntry& b) { return text::compareCI(a.model, b.model) < 0; });
    ListRows rows(RowLayout::Models);
    rows.reserve(int(entries.size()));
    for (ModelEntry& e : entries) rows.append(ListRow{std::move(e.model), e.planes, e.messages, 0, 0, {}});
    return rows;
}

QString modelsTitle(int rows) {
    return QString::number(rows) + (rows == 1 ? QStringLiteral(" Aircraft Model") : QStringLiteral(" Aircraft Models"));
}

// ---------------------------------------------------------------------------
// Planes of one model.

std::vector<PlaneOfModelEntry> gatherPlanesOfModel(const SummaryStore& store, const QString& model) {
    std::vector<PlaneOfModelEntry> out;
    const QVector<ModelPlaneCount>* planes = store.messagesForPlaneModelDictionary.find(model);
    // An unknown model gives no entries.
    if (!planes) return out;
    out.reserve(size_t(planes->size()));
    for (const ModelPlaneCount& p : *planes) out.push_back(PlaneOfModelEntry{p.Left, p.Right});
    return out;
}

// The same slice-by-slice read as gatherSightingsInSlices over one model's plane list, looked up
// again under each slice's lock since the store may change between slices; the read stops when the
// model is gone or its list is read to the end.
std::vector<PlaneOfModelEntry> gatherPlanesOfModelInSlices(const SummaryStore& store, const QString& model, int slice) {
    const qsizetype step = std::max(1, slice);
    for (;;) {
        std::vector<PlaneOfModelEntry> out;
        uint64_t generation = 0;
        bool cleared = false;
        // The list only grows at its end between clears: a slice starts where the last one ended.
        for (qsizetype from = 0;; from += step) {
            BackgroundStoreLock lock(store.mutex);
            if (from == 0) generation = store.clearGeneration;
            if (store.clearGeneration != generation) {
                cleared = true;
                break;
            }
            const QVector<ModelPlaneCount>* planes = store.messagesForPlaneModelDictionary.find(model);
            if (!planes || from >= planes->size()) break;
            // Reserved on the first slice only, when the size is first known.
            if (from == 0) out.reserve(size_t(planes->size()));
            for (qsizetype i = from; i < std::min(planes->size(), from + step); ++i)
                out.push_back(PlaneOfModelEntry{planes->at(i).Left, planes->at(i).Right});
        }
        if (!cleared) return out;
    }
}

ListRows planesOfModelRows(const std::vector<PlaneOfModelEntry>& entries) {
    ListRows rows(RowLayout::PlanesOfModel);
    rows.reserve(int(entries.size()));
    // The entries' order is kept; the second count, the times and the text stay empty.
    for (const PlaneOfModelEntry& e : entries) rows.append(ListRow{e.plane, e.messages, 0, 0, 0, {}});
    return rows;
}

QString planesOfModelTitle(const QString& model, const std::vector<PlaneOfModelEntry>& entries) {
    int64_t messages = 0;
    for (const PlaneOfModelEntry& e : entries) messages += e.messages;
    return model + QLatin1Char(' ') + QString::number(entries.size()) + QStringLiteral(" planes ") +
           QString::number(messages) + QStringLiteral(" messages");
}

// ---------------------------------------------------------------------------
// Copying.

QString copyText(const QStringList& headings, const ListRows& rows) {
    // Tab-separated text: a line of headings, then a line per row; every cell, the last too, is
    // followed by a tab, and a missing heading gives an empty one.
    QString out;
    for (int c = 0; c < rows.columns(); ++c) {
        out += headings.value(c);
        out += QLatin1Char('\t');
    }
    out += QLatin1Char('\n');
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < rows.columns(); ++c) {
            out += rows.cell(r, c);
            out += QLatin1Char('\t');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

int rowForKey(int key, Qt::KeyboardModifiers modifiers, int chosen, int rows) {
    // The keypad flag is dropped so keypad keys act like the main ones; any modifier other than
    // Ctrl leaves the key to the view.
    modifiers &= ~Qt::KeypadModifier;
    if (rows <= 0 || (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier)) return -1;
    switch (key) {
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return rows - 1;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        // With a row chosen, arrows and pages move as the view moves them; only with none chosen
        // do they choose the first row.
        return chosen < 0 ? 0 : -1;
    default:
        return -1;
    }
}

}  // namespace lists
