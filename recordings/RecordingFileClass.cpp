/*
 * Works out which recording program wrote an I/Q file, hands its header to that program's reader,
 * and then settles where its samples end and what bandwidth it has. OpenFile resets the record's
 * fields, opens ReadStream and reads a header block of kHeaderBlockSize bytes. It picks a reader
 * first by the file's name, then by the RIFF, RF64 and chunk tags at fixed offsets. Once a reader
 * has filled the fields, settleSamplesEnd may stretch data_len to the file's end, and
 * AdjustBandwidthIfNeeded may replace Bandwidth. The static name and first-byte tests let callers
 * judge a file before opening it; messages go out through the context's lines.
 */
#include "recordings/RecordingFileClass.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/AppServices.h"
#include "core/Preferences.h"
#include "core/Prompt.h"
#include "core/RegularFile.h"
#include "recordings/HeaderBlock.h"
#include "recordings/ReaderSupport.h"

namespace {
bool startsWith(const QString& name, const char* prefix) {
    return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}
bool endsWith(const QString& name, const char* suffix) {
    return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// The SDR# baseband recorder's "<HH-MM-SS>_<frequency>Hz.wav", which SDRuno's and
// Studio1's names also end in.
bool basebandRecorderName(const QString& name) {
    // For example "12-30-05_7100000Hz.wav" passes, while "SDRuno_12-30-05_7100000Hz.wav" does not.
    return endsWith(name, "Hz.wav") && !startsWith(name, "SDRuno") && !startsWith(name, "Studio1");
}

// The readers a recording's name chooses, whatever the file holds.
enum class NamedReader { None, SdrConnect, Sdrpp, WinRadio, Gqrx, SdrSharp, KiwiSdr };

// The first test that matches wins, so order matters: "gqrx_..._iq.wav" goes to Gqrx, not KiwiSdr,
// and "baseband_..._iq.wav" goes to Sdrpp.
NamedReader readerByName(const QString& name) {
    if (startsWith(name, "SDRconnect_IQ_")) return NamedReader::SdrConnect;
    if (startsWith(name, "baseband_")) return NamedReader::Sdrpp;
    if (endsWith(name, ".ddc")) return NamedReader::WinRadio;
    if (startsWith(name, "gqrx_")) return NamedReader::Gqrx;
    if (startsWith(name, "SDRSharp_")) return NamedReader::SdrSharp;
    if (endsWith(name, "_iq.wav")) return NamedReader::KiwiSdr;
    return NamedReader::None;
}

// One dump line per byte: the offset, the byte in decimal, and the byte as a Latin-1 character.
QString byteLine(const HeaderBlock& block, int64_t offset) {
    const uint8_t b = block.u8(offset);
    return QString::number(offset) + ' ' + QString::number(b) + ' ' + QChar(char16_t(b));
}
}  // namespace

// Reads at most kHeaderBlockSize bytes without a RecordingFileClass; gives 0 when the file cannot
// be opened.
uint64_t statedRecordingLength(const QString& path) {
    const std::unique_ptr<QFile> file = regularfile::openForReading(path);
    return file ? readers::statedFileLength(HeaderBlock(file->read(RecordingFileClass::kHeaderBlockSize))) : 0;
}

// Only the ".ddc" ending, in any letter case.
bool RecordingFileClass::refusedByName(const QString& fileName) { return endsWith(fileName, ".ddc"); }

bool RecordingFileClass::nameChoosesReader(const QString& fileName) {
    const NamedReader reader = readerByName(fileName);
    // WinRadio is left out because its name does choose a reader, but that reader only refuses.
    return reader != NamedReader::None && reader != NamedReader::WinRadio;
}

bool RecordingFileClass::mayBeginRecording(const QByteArray& firstBytes) {
    // An empty array passes this test too, since no byte is non-zero.
    if (std::all_of(firstBytes.begin(), firstBytes.end(), [](char c) { return c == 0; })) return true;
    // What the file holds of `tag` at `at` agrees with it, as far as it goes.
    const auto agrees = [&](const char* tag, qsizetype at) {
        const QByteArray held = firstBytes.mid(at, qsizetype(std::strlen(tag)));
        // `mid` clips at the end of what is held, so a short prefix still agrees: "ri" agrees with
        // "RIFF" once uppercased, and an empty prefix always agrees.
        return QByteArray(tag).startsWith(held.toUpper()) || QByteArray(tag).startsWith(held);
    };
    if ((agrees("RIFF", 0) || agrees("RF64", 0)) && agrees("WAVE", 8)) return true;
    // A file holding only one to three bytes, all 0xFF so far, also passes.
    return agrees("\xff\xff\xff\xff", 0);  // Linrad's -1 where a WAV file has its tag
}

RecordingFileClass::RecordingFileClass(RecordingReaderContext context) : context_(std::move(context)) {}
RecordingFileClass::~RecordingFileClass() = default;

// Every field a reader's result is judged by starts from zero here, and numIqChannels from 1; the
// dates and CenterFreq are not reset.
void RecordingFileClass::OpenFile(const QString& path) {
    theFIle = path;
    numIqChannels = 1;
    filelength = 0;
    data_len = 0;
    dataEnd = 0;
    statedLength = 0;
    fileBytes = 0;
    samplesEndLine.clear();
    notDecodedAfterSamples.clear();
    specialDataMode = 0;

    const QFileInfo info(path);
    if (!info.exists()) {
        message(info.absoluteFilePath() + " does not exist");
        return;
    }
    ReadStream = regularfile::openForReading(path);
    if (!ReadStream) {
        message("Can't Open File");
        return;
    }
    // Taken at open time; settleSamplesEnd compares the stated data end with this length.
    fileBytes = streamLength();
    const HeaderBlock block(ReadStream->read(kHeaderBlockSize));
    statedLength = readers::statedFileLength(block);
    const QString name = info.fileName();
    // A short ".ddc" file is let through, so that OpenWinRadio's refusal names the format instead.
    if (block.size() < kHeaderBlockSize && !refusedByName(name)) {
        message(name + QStringLiteral(" cannot be read: it holds only ") + QString::number(block.size()) +
                QStringLiteral(" bytes, too short to hold a recording's header (this program reads the first ") +
                QString::number(kHeaderBlockSize) + QStringLiteral(" bytes as one)."));
        return;
    }

    // The file's name decides first; the header is not looked at on this road.
    const NamedReader named = readerByName(name);
    if (named == NamedReader::SdrConnect) {
        OpenSDRconnectFile(block, name);
        settleSamplesEnd(block);
        return;  // these recordings keep the full sample rate as their bandwidth
    }
    if (named == NamedReader::Sdrpp) {
        OpenSdrppFile(block, name);
    } else if (named == NamedReader::WinRadio) {
        OpenWinRadio(block, name);
        // Returns early because the WinRadio reader only refuses, leaving nothing to settle or
        // adjust.
        return;
    } else if (named == NamedReader::Gqrx) {
        OpenGqrxFile(block, name);
    } else if (named == NamedReader::SdrSharp) {
        OpenSdrSharpFile(block, name);
    } else if (named == NamedReader::KiwiSdr) {
        OpenKiwiSDRFile(block, name);
    } else {
        debug(QString::fromLatin1(block.raw(0, 44)));
        debug(QString::fromLatin1(block.raw(0, 4)));
        // SDR Console's RF64 metadata text runs further than the first block, so the file is read
        // again from byte 0 into a larger block.
        if (block.hasTag(0, "RF64")) {
            ReadStream->seek(0);
            OpenSdrRadio64File(HeaderBlock(ReadStream->read(kRf64BlockSize)));
        } else if (!block.hasTag(0, "RIFF")) {
            const uint32_t channels = block.u32(28);
            const uint32_t width = block.u32(32);
            // The Linrad mark is a first int32 of -1, with 1 or 2 channels at byte 28 and a width
            // of 2 or 4 at byte 32; the sample bytes are the stream length less the 41-byte
            // header.
            if (block.i32(0) == -1 && (channels == 1 || channels == 2) && (width == 2 || width == 4)) {
                OpenLinradFile(block, checked::lessOrZero(streamLength(), 41));
            } else {
                message("No RIFF Field");
                return;
            }
        } else if (!block.hasTag(8, "WAVEfmt ") && block.hasTag(8, "WAVE") && basebandRecorderName(name)) {
            // Its chunks in another order (a tool that re-saved it): read wherever they lie.
            OpenSdrSharpBasebandRecorderFile(block, name);
        } else if (!block.hasTag(8, "WAVEfmt ")) {
            message("No WAVEfmt Field: _" + QString::fromLatin1(block.raw(8, 8)) + "_");
            return;
        } else {
            // The chunk after an 18-byte "fmt " chunk.
            const bool auxi38 = block.hasTag(38, "auxi");
            // The size of the "auxi" chunk when one stands at 38; SDR Console's is at least 1414
            // bytes, RFSpace kind 2's is 72.
            const uint32_t size42 = block.u32(42);
            // The chunk after a 16-byte "fmt " chunk, and the one after that.
            const bool data36 = block.hasTag(36, "data");
            const bool auxi36 = block.hasTag(36, "auxi");
            const bool rcvr36 = block.hasTag(36, "rcvr");
            // Both sizes are capped at 1500, which keeps the derived offsets 48 + s and 44 + s
            // inside the 3000-byte block. For example, s = 38 reads v at 86 and looks for "elad"
            // at 82.
            const int64_t s = std::min<int64_t>(block.u32(40), 1500);
            const int64_t v = std::min<int64_t>(block.u32(48 + s), 1500);
            const bool elad = block.hasTag(44 + s, "elad");
            // An RFSpace recording of the first kind carries its receiver's start
            // and stop times where a plain WAV file has its first samples: only
            // real times there tell it from any WAV file whose samples follow
            // its "fmt " chunk.
            const bool rfSpaceTimes = readers::holdsSystemTime(block, 46) && readers::holdsSystemTime(block, 62);
            if (data36 && !rfSpaceTimes) debug("No receiver times at 46 and 62: not an RFSpace recording");

            // The first test that holds chooses the reader. For example, "rcvr" with s = 34 goes
            // to Perseus before the broader Studio1 test takes any other "rcvr".
            if (auxi38 && size42 >= 1414) {
                debug("Open file of type sdr radio");
                OpenSdrRadioFile(block, size42);
            } else if (basebandRecorderName(name)) {
                OpenSdrSharpBasebandRecorderFile(block, name);
            } else if (auxi38 && size42 == 72) {
                debug("Open file of type rf space 2");
                OpenRfSpaceFile(block, 2);
            } else if (data36 && rfSpaceTimes) {
                debug("Open file of type rf space 1");
                OpenRfSpaceFile(block, 1);
            } else if (auxi36 && elad) {
                debug("Open file of type elad");
                OpenEladFile(block, s, v);
            } else if (rcvr36 && s == 34) {
                debug("Open file of type perseus");
                OpenPerseusFile(block);
            } else if (rcvr36 || (auxi36 && s == 38)) {
                debug("Open file of type studio 1");
                OpenStudio1File(block, s);
            } else if (auxi36 && s == 164) {
                debug("Open file of type studio 1 format 2");
                OpenStudio1Format2(block, s);
            } else {
                // An unknown format dumps bytes 0 to 2100 for diagnosis and returns without
                // settling anything.
                for (int64_t i = 0; i <= 2100; ++i) debug(byteLine(block, i) + '\n');
                debug("formatID:'" + QString::fromLatin1(block.raw(0, 4)) + "'");
                debug("waveformatID:'" + QString::fromLatin1(block.raw(8, 8)) + "'");
                debug("Unknown file format:'" + QString::fromLatin1(block.raw(36, 4)) + "'");
                return;
            }
        }
    }
    settleSamplesEnd(block);
    AdjustBandwidthIfNeeded();
}

// dt1 being set shows that a reader succeeded; dataEnd is 0 when the reader stated no end.
void RecordingFileClass::settleSamplesEnd(const HeaderBlock& block) {
    // Only a file a reader took, whose "data" chunk states where its samples end.
    if (!dt1 || dataEnd == 0 || !ReadStream || !ReadStream->isOpen()) return;
    const readers::WavLayout layout = readers::wavLayout(block);
    if (layout.dataStart < 0) return;
    const uint64_t start = uint64_t(layout.dataStart), statedEnd = dataEnd;
    const readers::AfterSamples after = readers::afterSamples(*ReadStream, start, statedEnd, fileBytes);
    // afterSamples moves the stream, so it is put back where setDataStart left it.
    ReadStream->seek(qint64(dataStartPositon));  // where the readers leave it
    const QString stated =
        QStringLiteral("past the end its \"data\" chunk states (byte ") + QString::number(statedEnd) + u')';
    switch (after.kind) {
        case readers::AfterSamples::Kind::Nothing:
        case readers::AfterSamples::Kind::Chunks:
            return;
        case readers::AfterSamples::Kind::RunOn:
            // The samples run to the file's end: the length is theirs, not the header's.
            dataEnd = fileBytes;
            data_len = fileBytes - start;
            numberSeconds = checked::wholeSeconds(double(data_len), double(avg_bytes_per_sec));
            dt2 = Date1904::fromTotalSeconds(dt1->totalSeconds() + double(numberSeconds));
            endTimestamp = readers::low32(readers::unixStamp(*dt2));
            samplesEndLine = QStringLiteral("holds ") + QString::number(fileBytes - statedEnd) +
                             QStringLiteral(" bytes ") + stated +
                             QStringLiteral(", and they begin no chunk: they are decoded as samples, to the file's "
                                            "end (byte ") +
                             QString::number(fileBytes) + u')';
            return;
        case readers::AfterSamples::Kind::Unread:
            // dataEnd is kept, so decoding stops at the stated end, and the words are recorded for
            // the caller.
            notDecodedAfterSamples = after.what;
            samplesEndLine = QStringLiteral("holds ") + after.what + QStringLiteral(", ") + stated +
                             QStringLiteral(": only the samples up to that end are decoded");
            return;
    }
}

// Only closes the stream; the QFile object stays in ReadStream.
void RecordingFileClass::CloseFile() {
    if (ReadStream) ReadStream->close();
}

// The lambdas capture services by reference and bandwidthPercent points into prefs, so both must
// outlive the context. The normalising step writes back into prefs.
RecordingReaderContext RecordingReaderContext::from(Preferences& prefs, AppServices& services) {
    RecordingReaderContext c;
    c.utcOffsetHours = prefs.prefsUtcOffset;
    c.dataOffset = prefs.prefsDataOffset;
    c.bandwidthPercent = &prefs.prefsBandwidthPercent;
    c.message = [&services](const QString& text) { services.prompt().message(text); };
    c.debug = [&services](const QString& text) { services.WriteDebugMessage(text); };
    c.console = [&services](const QString& text) { services.WriteConsoleMessage(text); };
    return c;
}

void RecordingFileClass::message(const QString& text) const {
    // Each of these three does nothing when its line was left empty.
    if (context_.message) context_.message(text);
}

void RecordingFileClass::debug(const QString& text) const {
    if (context_.debug) context_.debug(text);
}

void RecordingFileClass::console(const QString& text) const {
    if (context_.console) context_.console(text);
}

// Produces "<name> cannot be read: <why>; <form>." as one line.
void RecordingFileClass::refuseName(const QString& name, const QString& why, const QString& form) const {
    message(name + QStringLiteral(" cannot be read: ") + why + QStringLiteral("; ") + form + u'.');
}

void RecordingFileClass::AdjustBandwidthIfNeeded() {
    if (!context_.bandwidthPercent) return;
    double& percent = *context_.bandwidthPercent;
    if (!(percent >= 0)) percent = 0;  // NaN too
    if (percent > 100) percent = 100;
    // A share below 1 %, 0 included, leaves the reader's own Bandwidth. For example, 80 % of
    // 2,000,000 samples/s gives 1,600,000.
    if (percent < 1) return;
    Bandwidth = checked::toI64((percent * 0.01) * samples_per_sec);
}

void RecordingFileClass::OpenWinRadio(const HeaderBlock& block, const QString& name) {
    // Bytes 0 to 200 go to the debug line before the refusal.
    for (int64_t i = 0; i <= 200; ++i) debug(byteLine(block, i));
    message(name + QStringLiteral(" cannot be read: a name ending in .ddc is a WinRadio recording, a format this "
                                  "program does not read."));
}

QByteArray RecordingFileClass::ReadBytes(int64_t count) {
    // A negative count reads nothing; the block is also kept in mb.
    mb = ReturnBytes(count > 0 ? uint64_t(count) : 0);
    return mb;
}

QByteArray RecordingFileClass::ReadBytesAtPosition(int64_t count, int64_t position) {
    // A negative position seeks to 0; with no open stream the read returns empty.
    if (ReadStream && ReadStream->isOpen()) ReadStream->seek(std::max<int64_t>(position, 0));
    return ReadBytes(count);
}

QByteArray RecordingFileClass::ReturnBytes(uint64_t count) {
    if (!ReadStream || !ReadStream->isOpen()) return {};
    // Never ask for more than the file still holds.
    const int64_t left = std::max<int64_t>(ReadStream->size() - ReadStream->pos(), 0);
    // The request is capped by the bytes left and by half of int's maximum. For example, asking
    // for 1000 with 100 left reads 100.
    const int64_t n = std::min<int64_t>({int64_t(std::min<uint64_t>(count, uint64_t(INT64_MAX))), left,
                                         int64_t(std::numeric_limits<int>::max() / 2)});
    return ReadStream->read(n);
}

bool RecordingFileClass::AtEndofFile() const {
    // No stream, or a closed one, counts as the end.
    return !ReadStream || !ReadStream->isOpen() || ReadStream->atEnd();
}

uint64_t RecordingFileClass::streamLength() const {
    // Without an open stream, the size on disk of theFIle is used; a negative size becomes 0.
    if (ReadStream && ReadStream->isOpen()) return uint64_t(std::max<qint64>(ReadStream->size(), 0));
    return uint64_t(std::max<qint64>(QFileInfo(theFIle).size(), 0));
}

void RecordingFileClass::setDataStart(uint64_t firstByte) {
    // The context's dataOffset is added to the first sample byte, and the stream is left at that
    // byte.
    dataStartPositon = checked::position(firstByte, context_.dataOffset);
    if (ReadStream && ReadStream->isOpen()) ReadStream->seek(qint64(dataStartPositon));
}

void RecordingFileClass::setTimestampsFromDates() {
    // Both dt1 and dt2 must already be set, since both are dereferenced.
    startTimestamp = readers::unixStamp(*dt1);
    endTimestamp = readers::low32(readers::unixStamp(*dt2));
}

void RecordingFileClass::setSpan(const Date1904& start, bool moveByUtcOffset) {
    dt1 = start;
    // numberSeconds must be set before this call, because dt2 is derived from it.
    dt2 = Date1904::fromTotalSeconds(start.totalSeconds() + double(numberSeconds));
    if (moveByUtcOffset) {
        // Both dates move by the same shift, so their span stays numberSeconds.
        dt1->addSeconds(utcShiftSeconds());
        dt2->addSeconds(utcShiftSeconds());
    }
    setTimestampsFromDates();
}

void RecordingFileClass::setStartAndStop(const HeaderBlock& block, int64_t at) {
    // The start date block is at `at` and the stop date block follows it 16 bytes later.
    dt1 = readers::systemTimeBlock(block, at);
    dt2 = readers::systemTimeBlock(block, at + 16);
    dt1->addSeconds(utcShiftSeconds());
    dt2->addSeconds(utcShiftSeconds());
    setTimestampsFromDates();
}

int64_t RecordingFileClass::secondsFromStartToStop() const {
    // The full count of the stop, not the 32 bits endTimestamp keeps.
    const uint64_t stop = readers::unixStamp(*dt2);
    // Worked example: a start of 1,600,000,000 and a stop of 1,600,000,600 give 600.
    if (startTimestamp == 0 || stop <= startTimestamp) return 0;
    return int64_t(stop - startTimestamp);
}

void RecordingFileClass::setDatesFromStart() {
    // A negative length is clamped to 0, so dt2 is never before dt1; endTimestamp keeps the low 32
    // bits of start plus length.
    const int64_t seconds = std::max<int64_t>(numberSeconds, 0);
    dt1 = Date1904::fromUnixSeconds(double(startTimestamp));
    dt2 = Date1904::fromTotalSeconds(dt1->totalSeconds() + double(seconds));
    endTimestamp = readers::low32(startTimestamp + uint64_t(seconds));
}
