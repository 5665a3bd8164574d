// The rules of the traffic lists without widgets: sorting, re-selection keys,
// widths, times, titles, the Statistics column, copying and what is gathered
// from a store the statistics worker filled.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include "core/SummaryStore.h"
#include "StoreFeed.h"
#include "core/TextUtil.h"
#include "ui/shared/ListLogic.h"

using namespace lists;

namespace {

// An aircraft-models list: model, planes, messages.
struct ModelRow {
    QString model;
    int64_t planes, messages;
};
ListRows modelsOf(const std::vector<ModelRow>& rows) {
    ListRows out(RowLayout::Models);
    for (const ModelRow& r : rows) out.append(ListRow{r.model, r.planes, r.messages, 0, 0, {}});
    return out;
}

QStringList column(const ListRows& rows, int c) {
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) out << rows.cell(r, c);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sorting

TEST(ListSort, CountColumnsSortByNumberTextColumnsAsTextEqualRowsKeepTheirOrder) {
    const ListRows rows = modelsOf({{"b", 10, 3}, {"A", 9, 3}, {"c", 0, 10}, {"d", 9, 2}});
    struct Case {
        int column;
        bool descending;
        NumericColumns numeric;
        QStringList keys;
    };
    const Case cases[] = {
        {1, false, numericFrom(1), {"c", "A", "d", "b"}},    // "9" before "10"; the equal 9s keep their order
        {1, true, numericFrom(1), {"b", "A", "d", "c"}},     // descending: equal rows still keep their order
        {2, false, numericFrom(1), {"d", "b", "A", "c"}},    // the models' "Msgs" column is a number too
        {1, false, numericColumn(2), {"c", "b", "A", "d"}},  // compared as texts, "10" < "9"
        {0, false, numericFrom(1), {"A", "b", "c", "d"}},    // the key column is text, letter case ignored
        {0, true, numericFrom(1), {"d", "c", "b", "A"}},
        {-1, false, numericFrom(1), {"b", "A", "c", "d"}},   // no sort column: order untouched
        {7, false, numericFrom(1), {"b", "A", "c", "d"}},
    };
    for (const Case& c : cases) {
        ListRows r = rows;
        sortRows(r, c.column, c.descending, c.numeric);
        EXPECT_EQ(column(r, 0), c.keys) << "column " << c.column << (c.descending ? " descending" : "");
    }
}

TEST(ListSort, TimeColumnsSortAsTheirText) {
    // 2024-01-01 13:05:09 and 2024-01-10 07:00:00: as texts, "1/1/24 13..." < "1/10/24 07..."
    // in a US short date, so the text order differs from the time order.
    ListRows rows(RowLayout::Sightings);
    rows.append(ListRow{"late", 1, 0, 3786959109.0 + 9 * 86400 - 6 * 3600 - 309, 0, {}});
    rows.append(ListRow{"early", 1, 0, 3786959109.0, 0, {}});
    QStringList texts = {rows.cell(0, 2), rows.cell(1, 2)};
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return text::compareCI(a, b) < 0; });
    sortRows(rows, 2, false, numericColumn(1));
    EXPECT_EQ((QStringList{rows.cell(0, 2), rows.cell(1, 2)}), texts);
}

TEST(ListSort, ManyEqualRowsKeepTheirOrderInBothDirections) {
    // A comparator that answered "before" for equal pairs breaks sorts that need a
    // strict weak ordering; this many ties would show it.
    ListRows rows(RowLayout::PlanesOfModel);
    for (int i = 0; i < 2000; ++i) rows.append(ListRow{QString::number(i), i % 3, 0, 0, 0, {}});
    for (bool descending : {false, true}) {
        ListRows r = rows;
        sortRows(r, 1, descending, numericColumn(1));
        int lastCount = descending ? 3 : -1, lastKey = -1;
        for (int i = 0; i < r.rowCount(); ++i) {
            const int count = r.cell(i, 1).toInt(), key = r.key(i).toInt();
            if (count == lastCount) EXPECT_GT(key, lastKey) << "row " << i;
            else EXPECT_TRUE(descending ? count < lastCount : count > lastCount) << "row " << i;
            lastCount = count;
            lastKey = key;
        }
    }
}

TEST(ListSort, ReselectionKeyIgnoresCaseTakesTheLastMatchAndNeverTheEmptyKey) {
    ListRows r(RowLayout::PlanesOfModel);
    for (const char* k : {"N123AB", "", "n123ab", "X"}) r.append(ListRow{k, 1, 0, 0, 0, {}});
    EXPECT_EQ(findRowByKey(r, "N123ab"), 2);
    EXPECT_EQ(findRowByKey(r, "X"), 3);
    EXPECT_EQ(findRowByKey(r, ""), -1);
    EXPECT_EQ(findRowByKey(r, "gone"), -1);
    EXPECT_EQ(findRowByKey(ListRows(), "X"), -1);
}

// ---------------------------------------------------------------------------
// Widths, times, titles

TEST(ListLayout, ColumnWidthsShareTheRestByWeight) {
    EXPECT_EQ(columnWidths("70,70,*,*", 4, 590), (std::vector<int>{70, 70, 225, 225}));
    EXPECT_EQ(columnWidths("*,70,70", 3, 590), (std::vector<int>{450, 70, 70}));
    EXPECT_EQ(columnWidths("*,70", 2, 600), (std::vector<int>{530, 70}));
    EXPECT_EQ(columnWidths("70,70,*,*", 4, 100), (std::vector<int>{70, 70, 0, 0}));  // too narrow: no negative widths
    EXPECT_EQ(columnWidths("70,70,*,*", 4, 590, 96.0 / 72.0), (std::vector<int>{93, 93, 202, 202}));
    // a floor per column: fixed and shared columns grow to it, even past the width
    EXPECT_EQ(columnWidths("70,70,*,*", 4, 590, 1.0, {60, 60, 200, 200}), (std::vector<int>{70, 70, 225, 225}));
    EXPECT_EQ(columnWidths("70,70,*,*", 4, 650, 1.0, {90, 0, 240, 240}), (std::vector<int>{90, 70, 245, 245}));
    // short of room, the fixed columns give up what they have beyond their floor
    // first, each in proportion to it, before a shared column goes below its own
    EXPECT_EQ(columnWidths("70,70,*,*", 4, 590, 1.0, {90, 0, 240, 240}), (std::vector<int>{90, 20, 240, 240}));
    EXPECT_EQ(columnWidths("70,70,*", 3, 360, 1.0, {30, 50, 250}), (std::vector<int>{50, 60, 250}));
    EXPECT_EQ(columnWidths("70,70,*", 3, 300, 1.0, {30, 50, 250}), (std::vector<int>{30, 50, 250}));
    EXPECT_EQ(columnWidths("70,70,*", 3, 300, 1.0, {30, 50, 250}, false), (std::vector<int>{70, 70, 250}));
    EXPECT_EQ(columnWidths("*,70", 2, 600, 1.0, {0}), (std::vector<int>{530, 70}));  // a short list of floors
    // a shared column grows into the room the other shared columns do not need
    EXPECT_EQ(columnWidths("*,*,2*", 3, 588, 1.0, {87, 80, 331}), (std::vector<int>{128, 129, 331}));
    EXPECT_EQ(columnWidths("*,*,2*", 3, 588, 1.0, {87, 250, 331}), (std::vector<int>{87, 250, 331}));  // beyond: all at least
    EXPECT_EQ(columnWidths("70,*,*", 3, 400, 1.0, {0, 300, 0}), (std::vector<int>{70, 300, 30}));
    for (int width : {64, 101, 590, 1237, 3000}) {
        const std::vector<int> w = columnWidths("*,*,2*", 3, width);
        EXPECT_EQ(w[0] + w[1] + w[2], width);
        EXPECT_LE(std::abs(w[2] - 2 * w[0]), 2) << width;
        EXPECT_EQ(w[0], w[1]);
    }
}

TEST(ListLayout, TimesShowTheShortDateAndWholeSecondsWithoutAnyZone) {
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    ListTimeFormat f(locale);
    const QString jan1 = locale.toString(QDate(2024, 1, 1), QLocale::ShortFormat);
    EXPECT_EQ(f.text(3786959109.0), jan1 + " 13:05:09 UTC");
    EXPECT_EQ(f.text(3786912000.0 + 7 * 3600 + 3 * 60 + 9.75), jan1 + " 07:03:09 UTC");  // fraction dropped
    EXPECT_EQ(f.text(0), locale.toString(QDate(1904, 1, 1), QLocale::ShortFormat) + " 00:00:00 UTC");
    EXPECT_EQ(f.text(-1), locale.toString(QDate(1903, 12, 31), QLocale::ShortFormat) + " 23:59:59 UTC");
    EXPECT_FALSE(f.text(std::numeric_limits<double>::quiet_NaN()).isEmpty());
}

TEST(ListLayout, TitlesWithTheirCounts) {
    EXPECT_EQ(sightingsTitle(0, SightingKind::Planes), "0 Planes");
    EXPECT_EQ(sightingsTitle(1, SightingKind::Planes), "1 Planes");
    EXPECT_EQ(sightingsTitle(1, SightingKind::Flights), "1 Flights");
    EXPECT_EQ(modelsTitle(0), "0 Aircraft Models");
    EXPECT_EQ(modelsTitle(1), "1 Aircraft Model");
    EXPECT_EQ(modelsTitle(2), "2 Aircraft Models");
    EXPECT_EQ(planesOfModelTitle("Unknown", {}), "Unknown 0 planes 0 messages");
    EXPECT_EQ(planesOfModelTitle("BOEING 737", {{"N1", 1}}), "BOEING 737 1 planes 1 messages");
    EXPECT_EQ(planesOfModelTitle("BOEING 737", {{"N1", 4}, {"N2", 3}}), "BOEING 737 2 planes 7 messages");

    struct Case {
        int64_t good, bad;
        const char* title;
    };
    const Case cases[] = {
        {0, 0, "2 Frequencies -   Good: 0   Bad: 0   0%"},   {1, 2, "2 Frequencies -   Good: 1   Bad: 2   33%"},
        {2, 1, "2 Frequencies -   Good: 2   Bad: 1   67%"},   {0, 5, "2 Frequencies -   Good: 0   Bad: 5   0%"},
        {5, 0, "2 Frequencies -   Good: 5   Bad: 0   100%"}, {1, 1, "2 Frequencies -   Good: 1   Bad: 1   50%"},
        {1, 7, "2 Frequencies -   Good: 1   Bad: 7   13%"},  // 12.5 rounds away from zero
    };
    for (const Case& c : cases) {
        DecoderTabsState tabs;
        tabs.frequencyTexts = {"131.550", "131.725"};
        // Packets of the decoders numbered below the number of tabs are summed.
        tabs.good = {c.good, 0, 1000};
        tabs.bad = {0, c.bad, 1000};
        EXPECT_EQ(frequenciesTitle(2, tabs), c.title);
    }
    EXPECT_EQ(frequenciesTitle(0, {}), "0 Frequencies -   Good: 0   Bad: 0   0%");
}

// ---------------------------------------------------------------------------
// Frequencies

TEST(FrequencyRows, StatisticsComeFromTheLastTabReadingTheFrequencyExactly) {
    DecoderTabsState tabs;
    tabs.frequencyTexts = {"131.55", "131.5501", "131.550", "", "131.725", "abc"};
    tabs.statusTexts = {"Good: 1   Bad: 0   100%", "wrong", "Good: 3   Bad: 1   75%", "empty field", "-", "text"};
    EXPECT_EQ(statisticsFor(tabs, 131550), "Good: 3   Bad: 1   75%");  // both 131.55 and 131.550 match; the later wins
    EXPECT_EQ(statisticsFor(tabs, 131725), "-");                       // no packets yet: the label's first text
    EXPECT_EQ(statisticsFor(tabs, 131500), "");
    EXPECT_EQ(statisticsFor(tabs, 0), "text");  // an empty or non-numeric field reads 0

    const ListRows rows = frequencyRows({{131725, 4}, {0, 1}, {131550, 12}}, tabs);
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(column(rows, 0), (QStringList{".000", "131.550", "131.725"}));
    EXPECT_EQ(column(rows, 1), (QStringList{"1", "12", "4"}));
    EXPECT_EQ(rows.cell(1, 2), "Good: 3   Bad: 1   75%");

    EXPECT_EQ(kHzFromFrequencyText("131.550"), 131550);
    EXPECT_EQ(kHzFromFrequencyText(".000"), 0);
    EXPECT_EQ(kHzFromFrequencyText("136.975"), 136975);
}

// ---------------------------------------------------------------------------
// Copying

TEST(ListCopy, HeadingLineThenEveryRowEachCellFollowedByATab) {
    EXPECT_EQ(copyText({"Tail", "Count", "First", "Last"}, ListRows(RowLayout::Sightings)), "Tail\tCount\tFirst\tLast\t\n");
    DecoderTabsState tabs;
    tabs.frequencyTexts = {"131.725"};
    tabs.statusTexts = {"Good: 1   Bad: 0   100%"};
    const ListRows rows = frequencyRows({{131550, 12}, {131725, 4}}, tabs);
    EXPECT_EQ(copyText({"Frequency", "Count", "Statistics"}, rows),
              "Frequency\tCount\tStatistics\t\n131.550\t12\t\t\n131.725\t4\tGood: 1   Bad: 0   100%\t\n");
}

// ---------------------------------------------------------------------------
// Gathering from the store

TEST(ListGather, RowsFromAStoreTheWorkerFilled) {
    SummaryStore store;
    const double t0 = 3786959109.0;
    feedStore(store, "N2", "UA1", 131550, "BOEING 737", t0 + 60);
    feedStore(store, "N1", "", 131550, "", t0);
    feedStore(store, "n1", "DL5", 131725, "BOEING 757", t0 + 120);  // the same plane, another model
    feedStore(store, "N3", "", 131725, "  ", t0 + 30);

    ListTimeFormat times;
    const ListRows planes = sightingRows(gatherSightings(store, SightingKind::Planes));
    // Until a heading is clicked the rows are in the order first heard.
    EXPECT_EQ(column(planes, 0), (QStringList{"N1", "N3", "N2"}));
    EXPECT_EQ(column(planes, 1), (QStringList{"2", "1", "1"}));
    EXPECT_EQ(planes.cell(0, 2), times.text(t0));
    EXPECT_EQ(planes.cell(0, 3), times.text(t0 + 120));

    const ListRows flights = sightingRows(gatherSightings(store, SightingKind::Flights));
    EXPECT_EQ(column(flights, 0), (QStringList{"", "UA1", "DL5"}));
    EXPECT_EQ(column(flights, 1), (QStringList{"2", "1", "1"}));

    const std::vector<FrequencyEntry> freqs = gatherFrequencies(store);
    EXPECT_EQ(column(frequencyRows(freqs, {}), 1), (QStringList{"2", "2"}));

    // Unknown planes share one row; a plane heard with two models counts in each.
    const ListRows models = modelRows(gatherModels(store));
    EXPECT_EQ(column(models, 0), (QStringList{"BOEING 737", "BOEING 757", "Unknown"}));
    EXPECT_EQ(column(models, 1), (QStringList{"1", "1", "2"}));
    EXPECT_EQ(column(models, 2), (QStringList{"1", "1", "2"}));

    const std::vector<PlaneOfModelEntry> unknown = gatherPlanesOfModel(store, "unknown");
    EXPECT_EQ(column(planesOfModelRows(unknown), 0), (QStringList{"N1", "N3"}));
    EXPECT_EQ(planesOfModelTitle("Unknown", unknown), "Unknown 2 planes 2 messages");
    EXPECT_TRUE(gatherPlanesOfModel(store, "AIRBUS A320").empty());
}

// Read a slice at a time, the rows are those of one pass, whatever the slice.
TEST(ListGather, SlicesGiveTheRowsOfOnePass) {
    SummaryStore store;
    const double t0 = 3786959109.0;
    for (int i = 0; i < 250; ++i)
        feedStore(store, (i % 3 ? "N%1" : "n%1") + QString::number(i % 101), "F" + QString::number(i % 17), 131550,
                  i % 4 ? "" : "BOEING 737", t0 + (i * 7919) % 500);
    auto allOf = [](const ListRows& rows) {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            for (int c = 0; c < rows.columns(); ++c) out << rows.cell(r, c);
        return out;
    };
    for (SightingKind kind : {SightingKind::Planes, SightingKind::Flights}) {
        std::vector<SightingEntry> onePass;
        {
            std::lock_guard<StoreMutex> lock(store.mutex);
            onePass = gatherSightings(store, kind);
        }
        const QStringList expected = allOf(sightingRows(onePass));
        ASSERT_FALSE(expected.isEmpty());
        for (int slice : {1, 7, 100, 2000})
            EXPECT_EQ(allOf(sightingRows(gatherSightingsInSlices(store, kind, slice))), expected) << slice;
    }
    for (const QString& model : {QStringLiteral("Unknown"), QStringLiteral("boeing 737"), QStringLiteral("AIRBUS")}) {
        std::vector<PlaneOfModelEntry> onePass;
        {
            std::lock_guard<StoreMutex> lock(store.mutex);
            onePass = gatherPlanesOfModel(store, model);
        }
        for (int slice : {1, 7, 100, 2000}) {
            const std::vector<PlaneOfModelEntry> sliced = gatherPlanesOfModelInSlices(store, model, slice);
            EXPECT_EQ(allOf(planesOfModelRows(sliced)), allOf(planesOfModelRows(onePass))) << slice;
            EXPECT_EQ(planesOfModelTitle(model, sliced), planesOfModelTitle(model, onePass));
        }
    }
}
