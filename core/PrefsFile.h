#pragma once
// The binary preferences file: kItemCount items (the count below) in one fixed
// order, no tags, no padding.
//
// Every multi-byte item (integers, doubles, counts) is little-endian, in both
// directions. A text is one length byte and up to 255 bytes of UTF-8.
#include <QByteArray>
#include <vector>

struct Preferences;

namespace prefsfile {

inline constexpr int kItemCount = 57;

// The most bytes the kItemCount items can fill: the writer writes at most
// kMaxListEntries entries of each of the three lists (highlight words, ignored
// message types, word scores). A read takes no more than this: whatever lies
// beyond is no part of any preferences this program writes.
inline constexpr qint64 kMaxListEntries = 10000;
inline constexpr qint64 kMaxTextItem = 1 + 255;
inline constexpr qint64 kMaxFileBytes =
    4 * 100 + 2 + 4 * 3 + 100 * (4 + kMaxTextItem)           // header, flags, reserved, tabs
    + 4 + 4 + kMaxTextItem + 12 + 12 + 1 + 4 + 4             // items 6 to 13
    + 100 * 16 + 12 + 1 + 4 + 1 + 1 + 12 + 1 + 1              // items 14 to 22
    + 4 + kMaxListEntries * kMaxTextItem                      // highlight words
    + 1 + kMaxTextItem + 4 + 1 + 4 + 4 + 1 + 1 + 1 + 1        // items 24 to 33
    + 6 * 8 + 1 + 1 + 1 + 4 + 4 + kMaxTextItem                // items 34 to 45
    + 4 + kMaxListEntries * kMaxTextItem                      // ignored message types
    + 1 + 1 + 4 + kMaxListEntries * 4                         // items 47 to 49
    + 4 + 1 + 5 * kMaxTextItem + 1;                           // items 50 to 57

// How an item is held in the file.
enum class Encoding {
    Reserved,     // Int32 zeros, skipped when read
    Boolean,      // 1 byte, 1 or 0
    Int32,        // signed
    UInt32,       // unsigned
    Double,       // IEEE 754 binary64
    Text,         // length byte, then that many bytes of UTF-8
    Colour,       // red, green, blue as three Int32
    Texts,        // UInt32 count, then that many texts
    Ints,         // UInt32 count, then that many Int32
    TabTable,     // 100 x (Int32, Text): the decoder tabs
    WindowSlots,  // 100 x 4 Int32: the saved window placements
};

// One item of the file, as the table lists it.
struct Item {
    const char* field;  // the field of `Preferences` (several for the two tables), or "header"/"reserved"
    Encoding encoding;
    bool hasDefault;  // a first start sets it; otherwise it is kept as created
    qint64 maxBytes;  // the most bytes it can fill (lists of kMaxListEntries entries)
};

// The items in file order: the table the defaults, the writer and the reader
// walk. Its sizes add up to kMaxFileBytes.
std::vector<Item> items();

// The values a first start uses: the ones the file would set, for the fields
// that have one; the other fields are left as they are.
void setDefaults(Preferences& app);

// The file's bytes for the fields as they stand (no reading rule applied).
QByteArray encode(const Preferences& app);

// Reads the items in order over the fields, applying each item's rule as it is
// read. A file that ends early or holds a count larger than the bytes left ends
// the read at that item: the items read before stand, the others are untouched.
// Returns the number of items read whole.
int decode(Preferences& app, const QByteArray& bytes);

}  // namespace prefsfile
