#pragma once
// The header fields of one recording that the pipeline uses, and the reading of
// them from a file (through the recording readers).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/Date1904.h"

struct RecordingHeader {
    double CenterFreq = 0;  // Hz
    int64_t Bandwidth = 0;  // Hz
    double samples_per_sec = 0;
    int64_t bits_per_sample = 0;
    uint64_t data_len = 0;
    uint64_t dataEnd = 0;           // the byte at which the samples end; 0: the file's end
    uint64_t statedFileBytes = 0;   // the whole file's length as its header states it; 0: none stated
    uint64_t fileBytes = 0;         // the file's length when its header was read
    // A WAV file holding more than its "data" chunk states: what became of it,
    // for a line that begins with the file's path; empty when nothing did.
    QString samplesEndLine;
    // What follows its samples and is not decoded; the file is then kept.
    QString notDecodedAfterSamples;
    uint64_t dataStartPositon = 0;  // first sample byte handed to the library
    std::optional<Date1904> dt1;    // start
    std::optional<Date1904> dt2;    // end
    uint64_t startTimestamp = 0;    // seconds since 1970-01-01
    uint32_t endTimestamp = 0;
    int64_t numberSeconds = 0;
    // What the reader said in message boxes (read quietly: would have said).
    QStringList readerMessages;

    // The band the recording holds, in Hz: its centre less and plus half its bandwidth.
    double lowHz() const { return CenterFreq - double(Bandwidth) / 2.0; }
    double highHz() const { return CenterFreq + double(Bandwidth) / 2.0; }
    // The same in words: "131.000 - 133.000 MHz".
    QString bandText() const;

    // The I/Q samples the file holds from its first sample byte to where they
    // end, as far as its length when read tells; 0 where that is not known.
    uint64_t samplesHeld() const;
    // Its length in seconds to the fraction, where the samples it holds give
    // the length its header states (numberSeconds, whole seconds); else that.
    double lengthSeconds() const;

    // A reader recognised the file: both dates are known.
    bool recognised() const { return dt1.has_value() && dt2.has_value(); }
    // Every field the decoding needs is there.
    bool passesCheck() const { return checkFailure().isEmpty(); }
    // Why the recording cannot be decoded: the first field the decoding needs
    // that is missing, or a sample width the decoding library cannot read, in
    // words; empty when every one is there.
    QString checkFailure() const;
};

// A failure of the platform while a recording is opened or read.
class RecordingIoError : public std::runtime_error {
public:
    RecordingIoError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// What became of a file handed to the queue.
struct AddOutcome {
    enum Kind { Queued, NotRecognised, IoError, CannotDecode };
    Kind kind = Queued;
    int errorCode = 0;     // IoError: the error's number
    // IoError: its message; NotRecognised: what the reader said; CannotDecode:
    // what the header lacks (RecordingHeader::checkFailure)
    QString errorMessage;
    QStringList readerMessages;  // what the reader would have shown, read quietly
};

// What a reader said of a file, for a line: " (<what it said>)" without its
// own full stop; empty when it said nothing.
QString readersWords(const QString& said);
// The Debug tab's line for a file handed to the queue that no reader took:
// "<path> is not a recording this program can read (<what the reader said>). Skipping."
// (`skipping` ends it).
QString notRecognisedLine(const QString& path, const AddOutcome& outcome,
                          const QString& skipping = QStringLiteral("Skipping."));

// Reads a recording's header. `quiet`: the caller is the directory monitor,
// which must not raise message boxes for stray files; the reader's messages are
// only collected in readerMessages then (otherwise shown and collected). May throw (an I/O error
// of the platform); the pipeline catches it.
using RecordingReader = std::function<RecordingHeader(const QString& path, bool quiet)>;

struct RecordingReaderContext;

// The program's recording readers, with the settings, prompt and debug lines of `context`.
RecordingHeader readRecordingHeader(RecordingReaderContext context, const QString& path, bool quiet);

struct Preferences;
// The program's recording readers for a thread other than the main one: the
// settings they use are copied from `prefs` now, and they read quietly, with no
// debug lines.
std::function<RecordingHeader(const QString& path)> detachedRecordingReader(const Preferences& prefs);
