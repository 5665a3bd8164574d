#pragma once
// The header of one I/Q recording and the stream it is read from.
//
// OpenFile recognises which program wrote the recording, first by the file's
// name and then by its RIFF chunks, and hands the first bytes of the file (the
// header block) to that program's reader, which fills the fields below. The
// pipeline creates a fresh record for every reading and judges the outcome by
// the fields: after a failure or an unrecognised format the dates stay unset
// and the numbers no reader set stay 0. No samples are read here; the decoding
// library reads them itself from the path, starting at dataStartPositon.
//
// The readers take what they use of the program through RecordingReaderContext:
// three settings, where their messages go, and the debug and console lines.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/Date1904.h"

class AppServices;
class HeaderBlock;
namespace readers {
struct WavLayout;
}
struct Preferences;

struct RecordingReaderContext {
    using Line = std::function<void(const QString&)>;

    int64_t utcOffsetHours = 0;  // moves the dates of the readers that ask for it
    int64_t dataOffset = 0;      // bytes added to the first sample byte
    // The stored share of the sample rate taken as the bandwidth (1-100 %, else
    // off); normalised in place (NaN and below 0 become 0, above 100 becomes 100).
    // Null: no share.
    double* bandwidthPercent = nullptr;
    Line message;  // what would be a message box
    Line debug;    // a debug-tab line
    Line console;  // a line on the console

    // The program's settings, prompt and debug lines.
    static RecordingReaderContext from(Preferences& prefs, AppServices& services);
};

// The whole length the header of the recording at `path` states (see
// RecordingFileClass::statedLength); 0 when it states none or cannot be read.
uint64_t statedRecordingLength(const QString& path);

class RecordingFileClass {
public:
    static constexpr int64_t kHeaderBlockSize = 3000;
    static constexpr int64_t kRf64BlockSize = 6000;
    // A name no reader ever accepts (a WinRadio ".ddc" recording), whatever the
    // file holds: its first bytes need not be waited for to refuse it.
    static bool refusedByName(const QString& fileName);
    // A recorder's own name ("gqrx_...", "SDRSharp_...", ...): it chooses the
    // reader, whatever the file holds.
    static bool nameChoosesReader(const QString& fileName);
    // Whether a file's first bytes, as many as it holds so far, may begin a
    // recording that a reader takes by its header: a RIFF or RF64 WAVE header,
    // the Linrad mark, or nothing but zero bytes yet (a header written last).
    static bool mayBeginRecording(const QByteArray& firstBytes);
    // How each recorder whose recordings are recognised by their name names them:
    // the words a refused name's line ends with, one entry per reader.
    static QStringList nameForms();

    std::unique_ptr<QFile> ReadStream;  // open from a successful OpenFile until CloseFile
    uint64_t filelength = 0;
    double samples_per_sec = 0;
    uint64_t avg_bytes_per_sec = 0;
    int64_t bits_per_sample = 0;  // width of one I or one Q value
    uint64_t data_len = 0;
    // The byte at which the samples end, where the header states it (a WAV "data"
    // chunk may be followed by other chunks); 0: the file's end.
    uint64_t dataEnd = 0;
    // The file's whole length as its header states it; 0 when it states none.
    // A file shorter than that is not complete (still being written, or cut).
    uint64_t statedLength = 0;
    // The file's length in bytes when it was read.
    uint64_t fileBytes = 0;
    // A WAV file that holds more than its "data" chunk states (settleSamplesEnd):
    // what became of it, in words for a line that begins with the file's path;
    // empty when nothing but chunks without samples follows the samples.
    QString samplesEndLine;
    // What follows the samples and is not decoded (a second "data" chunk, bytes
    // after a chunk that begin none), in words; empty when nothing is left
    // unread but chunks without samples. The file is then never deleted.
    QString notDecodedAfterSamples;
    double CenterFreq = 0;  // Hz
    int64_t Bandwidth = 0;  // Hz
    uint64_t startTimestamp = 0;  // seconds since 1970-01-01
    uint32_t endTimestamp = 0;    // seconds since 1970-01-01, low 32 bits
    int64_t numberSeconds = 0;
    std::optional<Date1904> dt1;  // recording start
    std::optional<Date1904> dt2;  // recording end
    QByteArray mb;                // the block last read by ReadBytes / ReadBytesAtPosition
    uint64_t dataStartPositon = 0;  // byte offset of the first sample handed to the library
    QString theFIle;                // the recording's path
    int64_t specialDataMode = 0;
    int64_t numIqChannels = 0;

    explicit RecordingFileClass(RecordingReaderContext context);
    ~RecordingFileClass();
    RecordingFileClass(const RecordingFileClass&) = delete;
    RecordingFileClass& operator=(const RecordingFileClass&) = delete;

    // Reads the recording's header into the record. Reports failures through the
    // context's message line; never closes the stream it opened.
    void OpenFile(const QString& path);
    // Closes ReadStream when one is open.
    void CloseFile();
    // Replaces Bandwidth by the user's share of the sample rate when one is set.
    void AdjustBandwidthIfNeeded();

    // Stream operations on ReadStream (nothing in the program needs them today).
    QByteArray ReadBytes(int64_t count);
    QByteArray ReadBytesAtPosition(int64_t count, int64_t position);
    QByteArray ReturnBytes(uint64_t count);
    bool AtEndofFile() const;

    void SetTitleInfo(const QString&) {}

private:
    // The readers, one per recording program.
    void OpenSDRconnectFile(const HeaderBlock& block, const QString& name);
    void OpenSdrppFile(const HeaderBlock& block, const QString& name);
    void OpenWinRadio(const HeaderBlock& block, const QString& name);
    void OpenGqrxFile(const HeaderBlock& block, const QString& name);
    void OpenSdrSharpFile(const HeaderBlock& block, const QString& name);
    void OpenSdrSharpBasebandRecorderFile(const HeaderBlock& block, const QString& name);
    void OpenKiwiSDRFile(const HeaderBlock& block, const QString& name);
    void OpenSdrRadioFile(const HeaderBlock& block, int64_t auxiSize);
    void OpenSdrRadio64File(const HeaderBlock& block);
    void OpenLinradFile(const HeaderBlock& block, uint64_t sampleBytes);
    void OpenRfSpaceFile(const HeaderBlock& block, int64_t kind);
    void OpenEladFile(const HeaderBlock& block, int64_t auxiSize, int64_t eladSize);
    void OpenPerseusFile(const HeaderBlock& block);
    void OpenStudio1File(const HeaderBlock& block, int64_t chunkSize);
    void OpenStudio1Format2(const HeaderBlock& block, int64_t chunkSize);

    // Where the readers' words go, and the settings they read.
    void message(const QString& text) const;
    void debug(const QString& text) const;
    void console(const QString& text) const;
    // Refuses a file whose name does not hold what its recorder writes there:
    // says which file, why, and how the recorder names its recordings.
    void refuseName(const QString& name, const QString& why, const QString& form) const;
    double utcShiftSeconds() const { return double(context_.utcOffsetHours) * 3600.0; }

    // Where the samples of a WAV file end when more follows the end its "data"
    // chunk states: chunks that hold no samples are passed over; bytes that begin
    // no chunk are the samples running on (a recorder killed before it wrote its
    // sizes again), taken to the file's end; anything else is left unread and said.
    void settleSamplesEnd(const HeaderBlock& block);

    // Shared steps of the readers.
    // Sample format, rate, length and first sample byte of a WAV file from its
    // "fmt " and "data" chunks, wherever they lie; false, with what is wrong
    // said, when they cannot be read.
    bool takeWavChunks(const HeaderBlock& block, const QString& name, uint64_t& firstSample);
    // The chunks of a file under a WAV recorder's name; none, with what it lacks
    // said, when it is no WAV file or its "fmt " or "data" chunk cannot be
    // found: its sample format would be whatever bytes stand where a canonical
    // header keeps it, and its samples wherever such a header puts them.
    std::optional<readers::WavLayout> wavChunksOrRefuse(const HeaderBlock& block, const QString& name);
    uint64_t streamLength() const;
    void setDataStart(uint64_t firstByte);
    void setTimestampsFromDates();
    // dt1 = start, dt2 = start + numberSeconds, both moved by the UTC offset when asked; then the timestamps.
    void setSpan(const Date1904& start, bool moveByUtcOffset);
    void setDatesFromStart();
    // dt1 and dt2 from the two date blocks at `at` and `at` + 16, moved by the UTC offset; then the timestamps.
    void setStartAndStop(const HeaderBlock& block, int64_t at);
    // Whole seconds from dt1 to dt2; 0 when the stop is not after a valid start.
    int64_t secondsFromStartToStop() const;

    RecordingReaderContext context_;
};
