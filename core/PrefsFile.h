#pragma once
// The binary preferences file: 57 items in one fixed order, no tags, no padding.
//
// Every multi-byte item (integers, doubles, counts) is little-endian, in both
// directions. A text is one length byte and up to 255 bytes of UTF-8.
#include <QByteArray>

class App;

namespace prefsfile {

inline constexpr int kItemCount = 57;

// The values a first start uses: the ones the file would set, for the fields
// that have one; the other fields are left as they are.
void setDefaults(App& app);

// The file's bytes for the fields as they stand (no reading rule applied).
QByteArray encode(const App& app);

// Reads the items in order over the fields, applying each item's rule as it is
// read. A file that ends early or holds a count larger than the bytes left ends
// the read at that item: the items read before stand, the others are untouched.
// Returns the number of items read whole.
int decode(App& app, const QByteArray& bytes);

}  // namespace prefsfile
