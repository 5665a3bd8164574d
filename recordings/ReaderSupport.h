#pragma once
// Steps shared by the recording readers: name fields, dates, timestamps, the
// settings they read. Internal to the recordings library.
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/Date1904.h"
#include "recordings/Checked.h"
#include "recordings/HeaderBlock.h"

namespace readers {

// The text at 1-based character positions [from, from + count); empty when
// count is not positive or the positions lie past the end.
QString chars(const QString& s, int64_t from, int64_t count);

// A name field's leading decimal number (empty or non-numeric: 0).
double number(const QString& s);
// The same truncated to a whole calendar field. Out-of-range fields are kept for
// the date's own normalisation, but limited so that no arithmetic overflows.
int64_t calendarField(const QString& s);

// True when the 1-based positions [from, from + count) of s all hold the digits 0 to 9.
bool digitsAt(const QString& s, int64_t from, int64_t count);
// True when s is a frequency as recorders write it in their file names: digits,
// perhaps a decimal fraction (unless `fraction` is false), then `unit` (letter
// case ignored). With `unitOptional` the unit may be left out.
bool frequencyText(const QString& s, const QString& unit, bool unitOptional = false, bool fraction = true);
// Empty when the fields make a calendar date from 1970 on (the program counts
// its times from then); otherwise why not, quoting the name's text of the date.
QString dateProblem(const QString& text, int64_t year, int64_t month, int64_t day);
// Empty when the fields make a time of day (00:00:00 to 23:59:59); otherwise why
// not, quoting the name's text of the time.
QString timeProblem(const QString& text, int64_t hour, int64_t minute, int64_t second);

// A date holding the fields as they stand (no zone conversion), normalised.
Date1904 calendarDate(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                      int64_t second);
// The 16-byte date-and-time block of the receiver chunks (the Windows SYSTEMTIME layout).
Date1904 systemTimeBlock(const HeaderBlock& block, int64_t offset);
// True when the block at offset holds a real date and time: every field in its
// range (weekday and milliseconds too) and a year from 1970 on, from which the
// program counts its times.
bool holdsSystemTime(const HeaderBlock& block, int64_t offset);

// Seconds since 1970 of a date; 0 for a date before 1970 or beyond every count.
uint64_t unixStamp(const Date1904& d);
inline uint32_t low32(uint64_t v) { return uint32_t(v & 0xffffffffu); }

// What the "fmt " chunk of a RIFF or RF64 WAVE file states (wavLayout); `found`
// is false for a file that is no WAVE file or whose chunk lies beyond the block.
struct WavFormat {
    bool found = false;
    // 1 integer samples, 3 floats. An extensible chunk (0xFFFE) whose sub-format
    // is one of the plain formats gives that format's number; otherwise the tag
    // stays 0xFFFE and `subFormat` names what it holds.
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t byteRate = 0;
    uint16_t bits = 0;
    QString subFormat;  // an extensible chunk's sub-format GUID when it is no plain format's; empty when none is named
};

// The length in bytes that a RIFF or RF64 WAVE file's header states the file
// has: the end of its "data" chunk, or, when the header block holds no data
// chunk or no size for it, the end its RIFF size gives (for RF64, the sizes of
// its "ds64" chunk). 0 when the file is no WAVE file or states no length: a
// writer that fills in its sizes only at the end leaves 0 or all ones there.
uint64_t statedFileLength(const HeaderBlock& block);

// Where a RIFF or RF64 WAVE file's chunks put its samples, found by walking the
// chunks of the header block from byte 12 (any order, each padded to an even
// length): the "fmt " chunk's statement and the "data" chunk's payload. Their
// identifiers are matched exactly ("DATA" is no "data" chunk). Some recorders
// leave out the pad byte after an odd-sized chunk: when the padded walk does
// not find both chunks, an odd-sized chunk is also followed without its pad
// byte where a well-formed chunk head stands there, and the chunks are taken
// when exactly one such reading finds them.
struct WavLayout {
    WavFormat format;        // format.found false: no "fmt " chunk inside the block
    int64_t dataStart = -1;  // the data chunk's payload; -1: no data chunk inside the block
    // The payload's length as the header states it (RF64: its "ds64" chunk); 0
    // when it states none: a writer that fills in its sizes only at the end
    // leaves 0 or all ones there until then, and the samples run to the file's end.
    uint64_t dataSize = 0;
    QString problem;  // why the layout cannot be read; empty when it can
};
WavLayout wavLayout(const HeaderBlock& block);
// The samples' length in a file of `fileLength` bytes: the stated size, or to
// the file's end when none is stated.
uint64_t wavDataLength(const WavLayout& layout, uint64_t fileLength);
// The byte at which the samples end, where the header states it; 0: the file's end.
uint64_t wavDataEnd(const WavLayout& layout);

// What follows the samples of a WAV file whose "data" chunk states where they
// end: the bytes from that end (its pad byte passed over) to the file's end,
// walked as chunks. A chunk is well formed when its identifier is four printable
// ASCII characters and its size keeps it inside the file.
struct AfterSamples {
    enum class Kind {
        Nothing,  // the file ends there (or before: it is short)
        Chunks,   // well-formed chunks other than "data", to the file's end: no samples
        RunOn,    // the bytes there begin no chunk: the samples run on, to the file's end
        Unread,   // a further "data" chunk, or chunks followed by bytes that are none
    };
    Kind kind = Kind::Nothing;
    uint64_t at = 0;  // RunOn, Unread: where what is described begins
    QString what;     // Unread: what it is and where, in words ("a second \"data\" chunk at byte 4044")
};
// At most this many chunks are walked; more are not passed over (Unread).
inline constexpr int kMostChunksAfterSamples = 256;
// `dataStart` and `dataEnd` are the payload of the "data" chunk as its header
// states it; `fileLength` the file's length. Reads the chunks' heads from `file`.
AfterSamples afterSamples(QIODevice& file, uint64_t dataStart, uint64_t dataEnd, uint64_t fileLength);

// Empty when the decoding library reads the samples the format states as I/Q
// pairs (two channels of 8-bit unsigned, 16-bit or 24-bit integers, or 32-bit
// floats); otherwise what the file holds instead, in words ("32-bit integer samples").
QString unreadableSampleLayout(const WavFormat& format);
// What the library reads, for a message that names what a file holds instead.
inline constexpr const char* kReadableSampleLayouts =
    "I/Q samples of 8-bit unsigned, 16-bit or 24-bit integers or of 32-bit floats";
// The words that refuse a file holding such samples ("it holds ...; this program
// reads ..."); empty when the library reads them.
QString samplesProblem(const WavFormat& format);

// Splits a file name at every separator; empty texts between two separators count.
inline QStringList fields(const QString& name, QChar sep) { return name.split(sep, Qt::KeepEmptyParts); }

}  // namespace readers
