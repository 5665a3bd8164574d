#pragma once
// The rules of the traffic lists, without any widget: how a list's rows are
// gathered from the statistics store and written, how they sort, how the
// column widths share the width, the titles and the copied text.
//
// The gather functions read the store and must be called with store.mutex held:
// they copy out only what the rows need, so the lock is held for as short a
// time as possible and the statistics worker never stands half-way through an
// entry while they read. The rows are written afterwards, without the lock.
#include <QHash>
#include <Qt>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

struct SummaryStore;

namespace lists {

class ListTimeFormat;

// The keys a list reads from the store per taking of its lock.
constexpr int kGatherSlice = 2000;

// What a list's columns hold, and so how its cells are written.
enum class RowLayout {
    Sightings,      // key, count, first time, last time (planes, flights)
    Frequencies,    // frequency text, count, statistics text
    Models,         // model, planes, messages
    PlanesOfModel,  // plane, messages
    Labels,         // messages, label, description (the message types)
};

// One row: its key (column 0; column 1 for labels) and the values its other
// cells are written from.
struct ListRow {
    QString key;
    int64_t count = 0;   // column 1 (column 0 for labels)
    int64_t count2 = 0;  // column 2 of the models list
    double first = 0;    // seconds since 1904 (planes and flights)
    double last = 0;
    QString text;        // the Statistics cell of the frequencies list, a label's description
};

// The rows of one list. A cell is written only when it is asked for (the
// visible ones, a copy, a sort by a text column), so a rebuild of 50,000 rows
// makes no texts it does not show.
class ListRows {
public:
    explicit ListRows(RowLayout layout = RowLayout::PlanesOfModel);

    RowLayout layout() const { return layout_; }
    int columns() const;
    int rowCount() const { return int(rows_.size()); }
    const ListRow& row(int r) const { return rows_[size_t(r)]; }
    const QString& key(int r) const { return rows_[size_t(r)].key; }
    // The cell's text as the list shows it.
    QString cell(int r, int column) const;
    // The number a count column holds (what the leading number of its text reads).
    int64_t number(int r, int column) const;

    void append(ListRow row) { rows_.push_back(std::move(row)); }
    void reserve(int rows) { rows_.reserve(size_t(rows)); }
    void clear() { rows_.clear(); }
    // Puts the rows in the given order (a permutation of 0 .. rowCount() - 1).
    void reorder(const std::vector<int>& order);

private:
    RowLayout layout_;
    std::vector<ListRow> rows_;
    std::shared_ptr<ListTimeFormat> times_;  // shared by the copies of one list
};

// Which columns compare by their leading number (bit n for column n); the others
// compare as texts, without regard to letter case.
using NumericColumns = uint32_t;
constexpr NumericColumns numericColumn(int column) { return NumericColumns(1) << column; }
// Every column from `first` on (the aircraft-models lists).
constexpr NumericColumns numericFrom(int first) { return ~NumericColumns(0) << first; }

// The order a sort puts the rows in: a stable sort by a strict less-than, so rows
// that compare equal keep the order they had, in either direction. A column
// below 0 (no sort column chosen) or beyond the last leaves the order alone.
std::vector<int> sortOrder(const ListRows& rows, int column, bool descending, NumericColumns numeric);
void sortRows(ListRows& rows, int column, bool descending, NumericColumns numeric);

// The row whose key equals `key` without regard to letter case (the last such
// row when several do), or -1; an empty key selects nothing.
int findRowByKey(const ListRows& rows, const QString& key);

// Column widths from a pattern such as "70,70,*,*" or "*,*,2*": plain numbers are
// fixed widths in points (pixelsPerPoint converts them), the starred columns share
// what is left by their weights ("*" is 1*). Widths never go below 0; a missing
// entry counts as "*".
// `least` holds, by column, the width each column never goes below (the room
// its text needs at the list's font): fixed and shared widths grow to it. A
// shared column that grows takes its extra room from the other shared columns
// while they keep their own least; where the room is short, the fixed columns
// give up their room beyond their least before the starred columns go below
// theirs. So the columns exceed `available` only when their least widths do.
// `fixedGiveWay` false keeps the fixed columns at their pattern's width
// whatever the room: the widths a list wants when it is not short of room.
std::vector<int> columnWidths(const QString& pattern, int columns, int available, double pixelsPerPoint = 1.0,
                              const std::vector<int>& least = {}, bool fixedGiveWay = true);
// For each column of the layout, a text as wide as its cells usually are; an
// empty text for a column whose width needs no such floor.
QStringList widestCells(RowLayout layout);

// The list time format: the date in the locale's short format, a blank,
// HH:mm:ss and " UTC", taken from seconds since 1904-01-01 without any zone.
// Whole seconds are shown (the fraction is dropped). Keeps the date texts it
// has made, as a rebuild writes the same few dates many times.
class ListTimeFormat {
public:
    explicit ListTimeFormat(const QLocale& locale = QLocale::system()) : locale_(locale) {}
    QString text(double seconds1904);

private:
    QLocale locale_;
    QHash<int64_t, QString> dates_;
};

// ---- planes and flights ----
struct SightingEntry {
    QString key;
    double first = 0;
    double last = 0;
    int64_t count = 0;
};
enum class SightingKind { Planes, Flights };
// Store lock held. One entry per key of the first-sighting dictionary.
std::vector<SightingEntry> gatherSightings(const SummaryStore& store, SightingKind kind);
// The same, taking the store's lock itself (call it without) once per `slice`
// keys, so that no one waits for a pass over every key, and giving way to the
// main thread's readers between (StoreMutex::lockAfterReaders).
// The rows agree with one pass; a clear in between starts the reading again.
std::vector<SightingEntry> gatherSightingsInSlices(const SummaryStore& store, SightingKind kind, int slice = kGatherSlice);
// Rows "Tail"/"Flight", "Count", "First", "Last", in the order in which the keys
// were first heard (ties by key), which is the order until a sort column is chosen.
ListRows sightingRows(std::vector<SightingEntry> entries);
// "12 Planes", "1 Flights": the word stays plural.
QString sightingsTitle(int rows, SightingKind kind);

// ---- frequencies ----
struct FrequencyEntry {
    int64_t kHz = 0;
    int64_t count = 0;
};
// Store lock held.
std::vector<FrequencyEntry> gatherFrequencies(const SummaryStore& store);

// What the frequencies list reads of the main window's decoder tabs.
struct DecoderTabsState {
    QStringList frequencyTexts;  // each tab's frequency field, as typed
    QStringList statusTexts;     // each tab's status label
    std::vector<int64_t> good;   // by decoder
    std::vector<int64_t> bad;
};
// The status text of the last tab whose field reads exactly kHz / 1000 MHz; empty when none does.
QString statisticsFor(const DecoderTabsState& tabs, int64_t kHz);
// Rows "Frequency", "Count", "Statistics", by rising frequency.
ListRows frequencyRows(std::vector<FrequencyEntry> entries, const DecoderTabsState& tabs);
// "3 Frequencies -   Good: 10   Bad: 2   83%", the packet sums over the decoders
// numbered below the number of tabs.
QString frequenciesTitle(int rows, const DecoderTabsState& tabs);
// The frequency in kHz that a row's "Frequency" text stands for (131.550 -> 131550).
int64_t kHzFromFrequencyText(const QString& text);

// ---- aircraft models ----
struct ModelEntry {
    QString model;
    int64_t planes = 0;
    int64_t messages = 0;
};
// Store lock held.
std::vector<ModelEntry> gatherModels(const SummaryStore& store);
// Rows "Aircraft Model", "Planes", "Msgs", by model name.
ListRows modelRows(std::vector<ModelEntry> entries);
// "1 Aircraft Model", "0 Aircraft Models".
QString modelsTitle(int rows);

// ---- planes of one model ----
struct PlaneOfModelEntry {
    QString plane;
    int64_t messages = 0;
};
// Store lock held. The model's planes in the order first heard with it; none when
// the store does not hold the model.
std::vector<PlaneOfModelEntry> gatherPlanesOfModel(const SummaryStore& store, const QString& model);
// The same in slices of the model's list, taking the lock itself, as gatherSightingsInSlices.
std::vector<PlaneOfModelEntry> gatherPlanesOfModelInSlices(const SummaryStore& store, const QString& model,
                                                           int slice = kGatherSlice);
ListRows planesOfModelRows(const std::vector<PlaneOfModelEntry>& entries);
// "Boeing 737 2 planes 7 messages".
QString planesOfModelTitle(const QString& model, const std::vector<PlaneOfModelEntry>& entries);

// ---- keys ----
// The row a key chooses in a list of `rows` rows where `chosen` is the chosen
// row (-1 for none), or -1 for a key the list moves by itself. Home and End
// (with or without Ctrl) choose the first and the last row; with no row chosen
// yet, the first arrow or page key chooses the first row rather than moving on
// from a current row the list set on its own, so that Down and then Return
// open the first row.
int rowForKey(int key, Qt::KeyboardModifiers modifiers, int chosen, int rows);

// ---- copying ----
// The heading line and one line per row; each cell followed by a TAB, each line by "\n".
QString copyText(const QStringList& headings, const ListRows& rows);

}  // namespace lists
