// The readers of RecordingFileClass, one per recording program. Each takes the
// header block that OpenFile read (and, where it says so, the file's name) and
// fills the header fields. Every value is taken through HeaderBlock (bounded) and
// the conversions of Checked.h, so no file can make a reader read past its block
// or compute an undefined value.
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "recordings/FileDates.h"
#include "recordings/HeaderBlock.h"
#include "recordings/ReaderSupport.h"
#include "recordings/RecordingFileClass.h"

using namespace readers;

namespace {
// avg_bytes_per_sec of readers that work it out from rate and width: two
// channels (I and Q) of two bytes for 16-bit samples, three bytes otherwise.
uint64_t pairBytesPerSecond16Or24(double rate, int64_t bits) {
    return checked::toU64(rate * (bits == 16 ? 4.0 : 6.0));
}

QString longDate(const std::optional<Date1904>& d) { return d ? d->sqlDateTime() : QString("unset"); }

// A number at 1-based positions of a name field that must hold only digits
// there; -1 (no date or time field's value) when they do not.
int64_t digitsField(const QString& s, int64_t from, int64_t count) {
    return digitsAt(s, from, count) ? calendarField(chars(s, from, count)) : -1;
}

// How each recorder names its recordings, for the words that refuse a name.
const QString kSdrppForm = QStringLiteral("SDR++ names its recordings baseband_<frequency>Hz_HH-MM-SS_DD-MM-YYYY.wav");
const QString kGqrxForm =
    QStringLiteral("Gqrx names its recordings gqrx_YYYYMMDD_HHMMSS_<frequency>_<sample rate>_fc.raw");
const QString kSdrSharpForm = QStringLiteral("SDR# names its I/Q recordings SDRSharp_YYYYMMDD_HHMMSSZ_<frequency>Hz_IQ.wav");
const QString kBasebandForm =
    QStringLiteral("the SDR# baseband recorder names its recordings HH-MM-SS_<frequency>Hz.wav");
const QString kSdrConnectForm =
    QStringLiteral("SDRconnect names its recordings SDRconnect_IQ_YYYYMMDD_HHMMSS_<frequency>HZ.wav");
const QString kKiwiForm = QStringLiteral(
    "KiwiSDR names its recordings <station>_YYYY-MM-DDTHH_MM_SSZ_<frequency in kHz>_iq.wav, and kiwirecorder "
    "YYYYMMDDTHHMMSSZ_<frequency>_iq.wav or YYYYMMDDTHHMMSSZ_<frequency>_<station>_iq.wav");

const QString kNotTheForm = QStringLiteral("its name is not in its recorder's form");

QString frequencyProblem(const QString& text, const QString& unit = QStringLiteral("Hz")) {
    if (text.isEmpty()) return QStringLiteral("its name gives no frequency");
    return QStringLiteral("its frequency \"") + text + QStringLiteral("\" is no frequency in ") + unit;
}

// True when a name's frequency field is as its recorder writes it (frequencyText)
// and above 0.
bool writtenFrequency(const QString& text, const QString& unit, bool unitOptional, bool fraction) {
    return frequencyText(text, unit, unitOptional, fraction) && number(text) > 0;
}

// The first of the date's and the time's problems; empty when both are sound.
QString dateTimeProblem(const QString& dateText, int64_t year, int64_t month, int64_t day, const QString& timeText,
                        int64_t hour, int64_t minute, int64_t second) {
    const QString date = dateProblem(dateText, year, month, day);
    return date.isEmpty() ? timeProblem(timeText, hour, minute, second) : date;
}
}  // namespace

QStringList RecordingFileClass::nameForms() {
    return {kSdrConnectForm, kSdrppForm, kGqrxForm, kSdrSharpForm, kBasebandForm, kKiwiForm};
}

// ---- WAV files read by their chunks ----

bool RecordingFileClass::takeWavChunks(const HeaderBlock& block, const QString& name, uint64_t& firstSample) {
    // The "fmt " and "data" chunks wherever they lie; the samples end where the
    // "data" chunk says (chunks may follow them), or at the file's end while it
    // states no size.
    const WavLayout layout = wavLayout(block);
    if (!layout.problem.isEmpty()) {
        message(name + QStringLiteral(" cannot be read: ") + layout.problem + u'.');
        return false;
    }
    filelength = streamLength();
    samples_per_sec = layout.format.rate;
    bits_per_sample = layout.format.bits;
    Bandwidth = layout.format.rate;
    avg_bytes_per_sec = checked::toU64(samples_per_sec * double(2 * (bits_per_sample / 8)));  // an I and a Q value
    data_len = wavDataLength(layout, filelength);
    dataEnd = wavDataEnd(layout);
    numberSeconds = checked::wholeSeconds(double(data_len), double(avg_bytes_per_sec));
    firstSample = uint64_t(layout.dataStart);
    return true;
}

std::optional<WavLayout> RecordingFileClass::wavChunksOrRefuse(const HeaderBlock& block, const QString& name) {
    WavLayout layout = wavLayout(block);
    if (layout.format.found && layout.dataStart >= 0) return layout;
    message(name + QStringLiteral(" cannot be read: ") + layout.problem + u'.');
    return std::nullopt;
}

// ---- SDRconnect: date, time and frequency in the name; RIFF or RF64 header ----

void RecordingFileClass::OpenSDRconnectFile(const HeaderBlock& block, const QString& name) {
    debug("Open SDRconnect_IQ");
    // SDRconnect_IQ_YYYYMMDD_HHMMSS_<frequency>HZ.wav: the frequency in Hz.
    const QStringList f = fields(name, '_');
    if (f.size() != 5 || f[0].compare("SDRconnect", Qt::CaseInsensitive) != 0 ||
        f[1].compare("IQ", Qt::CaseInsensitive) != 0) {
        refuseName(name, kNotTheForm, kSdrConnectForm);
        return;
    }
    const int64_t year = f[2].size() == 8 ? digitsField(f[2], 1, 4) : -1, month = digitsField(f[2], 5, 2),
                  day = digitsField(f[2], 7, 2);
    const int64_t hour = f[3].size() == 6 ? digitsField(f[3], 1, 2) : -1, minute = digitsField(f[3], 3, 2),
                  second = digitsField(f[3], 5, 2);
    if (const QString why = dateTimeProblem(f[2], year, month, day, f[3], hour, minute, second); !why.isEmpty()) {
        refuseName(name, why, kSdrConnectForm);
        return;
    }
    // The frequency and its unit, before the file name's extension.
    const qsizetype dot = f[4].lastIndexOf(u'.');
    const QString freqText = dot < 0 ? f[4] : f[4].left(dot);
    if (!writtenFrequency(freqText, QStringLiteral("HZ"), false, true)) {
        refuseName(name, frequencyProblem(freqText), kSdrConnectForm);
        return;
    }
    const double freq = number(freqText);

    // SDRconnect writes a "JUNK" (RIFF) or "ds64" (RF64) chunk before its "fmt "
    // chunk; other tools that copy or trim a recording may lay the chunks out
    // otherwise (canonical 44 bytes, a "LIST" chunk, an extensible "fmt "
    // chunk): the chunks are walked, whatever their order.
    uint64_t firstSample = 0;
    if (!takeWavChunks(block, name, firstSample)) return;
    CenterFreq = freq;
    setSpan(calendarDate(year, month, day, hour, minute, second), false);  // the name's time is UTC
    setDataStart(firstSample);
    debug("freq: " + QString::number(CenterFreq, 'f', 1) + " numberSeconds: " +
                            QString::number(numberSeconds) + " dt1: " + longDate(dt1) + " dt2: " + longDate(dt2));
    SetTitleInfo("SDRconnect");
}

// ---- SDR++: frequency, time and date in the name; rate and samples from the header ----

void RecordingFileClass::OpenSdrppFile(const HeaderBlock& block, const QString& name) {
    debug("OpenSdrppFile");
    const QStringList f = fields(name, '_');
    if (f.size() != 4) {
        refuseName(name, kNotTheForm, kSdrppForm);
        return;
    }
    // The name as SDR++ writes it: the frequency in whole Hz, the time as
    // HH-MM-SS and the date as DD-MM-YYYY (the separators are not tested).
    if (!writtenFrequency(f[1], QStringLiteral("Hz"), false, false)) {
        refuseName(name, frequencyProblem(f[1], QStringLiteral("whole Hz")), kSdrppForm);
        return;
    }
    const qsizetype extension = f[3].lastIndexOf(u'.');
    const QString timeText = f[2], dateText = extension < 0 ? f[3] : f[3].left(extension);
    const bool timeWhole = timeText.size() == 8, dateWhole = dateText.size() == 10;
    const int64_t year = dateWhole ? digitsField(f[3], 7, 4) : -1, month = digitsField(f[3], 4, 2),
                  day = digitsField(f[3], 1, 2);
    const int64_t hour = timeWhole ? digitsField(f[2], 1, 2) : -1, minute = digitsField(f[2], 4, 2),
                  second = digitsField(f[2], 7, 2);
    if (const QString why = dateTimeProblem(dateText, year, month, day, timeText, hour, minute, second);
        !why.isEmpty()) {
        refuseName(name, why, kSdrppForm);
        return;
    }
    // SDR++ writes 8-bit unsigned, 16-bit or 32-bit integer or 32-bit float
    // samples, in a WAV or an RF64 file, and its "fmt " chunk says which. A file
    // that is no WAV file, or has no "fmt " or "data" chunk, is no recording of
    // SDR++'s: what it lacks is said.
    uint64_t firstSample = 0;
    if (!takeWavChunks(block, name, firstSample)) return;
    CenterFreq = number(f[1]);
    setSpan(calendarDate(year, month, day, hour, minute, second), true);
    setDataStart(firstSample);
    SetTitleInfo("SDR++");
}

// ---- Gqrx: raw 32-bit float samples; everything else in the name ----

void RecordingFileClass::OpenGqrxFile(const HeaderBlock&, const QString& name) {
    debug("OpenGqrxFile");
    // gqrx_YYYYMMDD_HHMMSS_<frequency>_<sample rate>_fc.raw: the frequency in
    // whole Hz and the rate in whole samples per second, the samples 32-bit
    // floats; with SigMF metadata beside it the same samples end in .sigmf-data.
    const QStringList f = fields(name, '_');
    if (f.size() != 6) {
        refuseName(name, kNotTheForm, kGqrxForm);
        return;
    }
    if (f[5].compare("fc.raw", Qt::CaseInsensitive) != 0 && f[5].compare("fc.sigmf-data", Qt::CaseInsensitive) != 0) {
        refuseName(name, QStringLiteral("its name does not end in _fc.raw or _fc.sigmf-data"), kGqrxForm);
        return;
    }
    const int64_t year = f[1].size() == 8 ? digitsField(f[1], 1, 4) : -1, month = digitsField(f[1], 5, 2),
                  day = digitsField(f[1], 7, 2);
    const int64_t hour = f[2].size() == 6 ? digitsField(f[2], 1, 2) : -1, minute = digitsField(f[2], 3, 2),
                  second = digitsField(f[2], 5, 2);
    if (const QString why = dateTimeProblem(f[1], year, month, day, f[2], hour, minute, second); !why.isEmpty()) {
        refuseName(name, why, kGqrxForm);
        return;
    }
    if (!writtenFrequency(f[3], QStringLiteral("Hz"), true, false)) {
        refuseName(name, frequencyProblem(f[3], QStringLiteral("whole Hz")), kGqrxForm);
        return;
    }
    if (!writtenFrequency(f[4], QString(), false, false)) {
        refuseName(name,
                   QStringLiteral("its sample rate \"") + f[4] +
                       QStringLiteral("\" is no rate in whole samples per second"),
                   kGqrxForm);
        return;
    }
    filelength = streamLength();
    samples_per_sec = number(f[4]);
    avg_bytes_per_sec = checked::toU64(samples_per_sec * 8);
    bits_per_sample = 32;
    data_len = filelength;

    CenterFreq = number(f[3]);
    numberSeconds = checked::wholeSeconds(double(filelength), double(avg_bytes_per_sec));
    Bandwidth = checked::toI64(samples_per_sec);

    setSpan(calendarDate(year, month, day, hour, minute, second), true);
    setDataStart(0);  // no header: the first sample is the file's first byte
    debug("numberSeconds: " + QString::number(numberSeconds) + " dt1: " + longDate(dt1) +
                            " dt2: " + longDate(dt2));
    SetTitleInfo("Gqrx");
}

// ---- SDR#: WAVE header at fixed offsets; date, time and frequency in the name ----

void RecordingFileClass::OpenSdrSharpFile(const HeaderBlock& block, const QString& name) {
    debug("OpenSdrSharpFile");
    // SDRSharp_YYYYMMDD_HHMMSSZ_<frequency>Hz_IQ.wav; its audio recordings end in _AF.wav.
    const QString dateText = chars(name, 10, 8), timeText = chars(name, 19, 6);
    const QString freqText = chars(name, 27, int64_t(name.size()) - 35);
    const int64_t year = digitsField(name, 10, 4), month = digitsField(name, 14, 2), day = digitsField(name, 16, 2),
                  hour = digitsField(name, 19, 2), minute = digitsField(name, 21, 2), second = digitsField(name, 23, 2);
    if (!name.endsWith(QStringLiteral("Hz_IQ.wav"), Qt::CaseInsensitive)) {
        refuseName(name, QStringLiteral("its name does not end in Hz_IQ.wav"), kSdrSharpForm);
        return;
    }
    if (const QString why = dateTimeProblem(dateText, year, month, day, timeText, hour, minute, second);
        !why.isEmpty()) {
        refuseName(name, why, kSdrSharpForm);
        return;
    }
    if (!frequencyText(freqText, QString())) {
        refuseName(name, frequencyProblem(freqText), kSdrSharpForm);
        return;
    }
    const std::optional<WavLayout> layout = wavChunksOrRefuse(block, name);
    if (!layout) return;
    filelength = block.u32(4);
    samples_per_sec = layout->format.rate;
    avg_bytes_per_sec = layout->format.byteRate;
    bits_per_sample = layout->format.bits;
    data_len = block.u32(86);

    CenterFreq = number(chars(name, 27, int64_t(name.size()) - 35));
    numberSeconds = checked::wholeSeconds(double(filelength), double(avg_bytes_per_sec));
    Bandwidth = checked::toI64(samples_per_sec);

    setSpan(calendarDate(year, month, day, hour, minute, second), false);  // the name's time as it stands
    setDataStart(uint64_t(layout->dataStart));
    dataEnd = wavDataEnd(*layout);
    debug("freq: " + QString::number(CenterFreq, 'f', 1) + " dt1: " + longDate(dt1) +
                            " dt2: " + longDate(dt2));
    SetTitleInfo("SDRSharp");
}

void RecordingFileClass::OpenSdrSharpBasebandRecorderFile(const HeaderBlock& block, const QString& name) {
    debug("OpenSdrSharpBasebandRecorderFile");
    // HH-MM-SS_<frequency>Hz.wav: the time of day and the frequency in whole Hz.
    const QString freqText = chars(name, 10, int64_t(name.size()) - 15);
    const int64_t hour = digitsField(name, 1, 2), minute = digitsField(name, 4, 2), second = digitsField(name, 7, 2);
    const bool timeFirst = hour >= 0 && minute >= 0 && second >= 0 && chars(name, 9, 1) == QStringLiteral("_");
    const QString why = timeFirst ? timeProblem(chars(name, 1, 8), hour, minute, second)
                                  : QStringLiteral("its name does not begin with a time of day HH-MM-SS_");
    if (!why.isEmpty()) {
        refuseName(name, why, kBasebandForm);
        return;
    }
    if (!frequencyText(freqText, QString())) {
        refuseName(name, frequencyProblem(freqText), kBasebandForm);
        return;
    }
    const std::optional<WavLayout> layout = wavChunksOrRefuse(block, name);
    if (!layout) return;
    filelength = block.u32(4);
    samples_per_sec = layout->format.rate;
    avg_bytes_per_sec = layout->format.byteRate;
    bits_per_sample = layout->format.bits;
    data_len = streamLength();

    // The name holds only the time of day; the date is the file's creation date.
    const Date1904 created = fileDates().creationDate(theFIle).value_or(Date1904::now());
    CenterFreq = number(chars(name, 10, int64_t(name.size()) - 15));
    numberSeconds = checked::wholeSeconds(double(filelength), double(avg_bytes_per_sec));
    Bandwidth = checked::toI64(samples_per_sec);

    setSpan(calendarDate(created.year(), created.month(), created.day(), hour, minute, second), true);
    setDataStart(uint64_t(layout->dataStart));
    dataEnd = wavDataEnd(*layout);
    SetTitleInfo("SDRSharpBaseband");
}

// ---- KiwiSDR: WAVE header at fixed offsets; date, time and frequency (kHz) in the name ----

void RecordingFileClass::OpenKiwiSDRFile(const HeaderBlock& block, const QString& name) {
    debug("OpenKiwiSDRFile " + name);
    // Two forms, both in UTC. The receiver's web page saves
    // <station>_YYYY-MM-DDTHH_MM_SSZ_<frequency in kHz>_iq.wav (the station a host
    // name, without "_"); kiwirecorder writes YYYYMMDDTHHMMSSZ_<frequency in
    // whole Hz>_iq.wav, with _<station> before _iq.wav when it is given one (a
    // station may hold "_").
    const QStringList f = fields(name, '_');
    QString dateText, timeText, freqText, freqUnit;
    int64_t year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    bool inKHz = false;  // the web page's names give kHz, with a fraction
    const QString stamp = f.value(0);
    if (f.size() >= 3 && stamp.size() == 16 && stamp.at(8) == u'T' && stamp.at(15).toUpper() == u'Z') {
        dateText = stamp.left(8);
        timeText = stamp.mid(9);
        year = digitsField(stamp, 1, 4), month = digitsField(stamp, 5, 2), day = digitsField(stamp, 7, 2);
        hour = digitsField(stamp, 10, 2), minute = digitsField(stamp, 12, 2), second = digitsField(stamp, 14, 2);
        freqText = f[1];
        freqUnit = QStringLiteral("whole Hz");
    } else if (f.size() == 6) {
        const qsizetype t = f[1].indexOf(u'T');
        dateText = t < 0 ? f[1] : f[1].left(t);
        const QString hourText = t < 0 ? QString() : f[1].mid(t + 1);
        timeText = hourText + u'_' + f[2] + u'_' + f[3];
        if (dateText.size() == 10 && dateText.at(4) == u'-' && dateText.at(7) == u'-') {
            year = digitsField(dateText, 1, 4), month = digitsField(dateText, 6, 2), day = digitsField(dateText, 9, 2);
        }
        if (hourText.size() == 2 && f[2].size() == 2 && f[3].size() == 3 && f[3].at(2).toUpper() == u'Z') {
            hour = digitsField(hourText, 1, 2), minute = digitsField(f[2], 1, 2), second = digitsField(f[3], 1, 2);
        }
        freqText = f[4];
        freqUnit = QStringLiteral("kHz");
        inKHz = true;
    } else {
        refuseName(name, kNotTheForm, kKiwiForm);
        return;
    }
    if (const QString why = dateTimeProblem(dateText, year, month, day, timeText, hour, minute, second);
        !why.isEmpty()) {
        refuseName(name, why, kKiwiForm);
        return;
    }
    if (!writtenFrequency(freqText, QString(), false, inKHz)) {
        refuseName(name, frequencyProblem(freqText, freqUnit), kKiwiForm);
        return;
    }
    // kiwirecorder's --kiwi-wav puts a "kiwi" chunk of GPS time before each block
    // of samples: the samples are no one run that the decoding library could read.
    if (block.hasTag(36, "kiwi")) {
        message(name + QStringLiteral(" cannot be read: it holds GPS time stamps between its samples (kiwirecorder "
                                      "--kiwi-wav); this program reads KiwiSDR recordings made without that option."));
        return;
    }
    const std::optional<WavLayout> layout = wavChunksOrRefuse(block, name);
    if (!layout) return;
    CenterFreq = number(freqText) * (inKHz ? 1000 : 1);
    filelength = block.u32(4);
    samples_per_sec = layout->format.rate;
    avg_bytes_per_sec = layout->format.byteRate;
    bits_per_sample = layout->format.bits;
    data_len = block.u32(layout->dataStart - 4);  // the data chunk's size
    numberSeconds = checked::wholeSeconds(double(filelength), double(avg_bytes_per_sec));
    Bandwidth = checked::toI64(samples_per_sec);

    setSpan(calendarDate(year, month, day, hour, minute, second), false);
    setDataStart(uint64_t(layout->dataStart));
    dataEnd = wavDataEnd(*layout);
    SetTitleInfo("KiwiSDR");
}

// ---- SDR Console: key=value metadata text in a WAV "auxi" chunk or an RF64 file ----

namespace {
struct ConsoleValues {
    double bits = 0, bytesPerSecond = 0, centre = 0, rate = 0, utcSeconds = 0;
};

// Reads the five keys, in this order, from the metadata text. `valueAt` gives the
// 0-based index at which a key's value starts, from the 0-based index of the match
// (-1 when the key does not occur).
template <typename Find, typename ValueAt>
ConsoleValues readConsoleKeys(const QString& text, Find find, ValueAt valueAt) {
    const auto read = [&](const QString& key) {
        const int found = find(key);
        const int64_t start = valueAt(key, found);
        return number(chars(text, start + 1, 15));
    };
    ConsoleValues v;
    v.bits = read("BitsPerSample=");
    v.bytesPerSecond = read("BytesPerSecond=");
    v.centre = read("RadioCenterFreq=");
    v.rate = read("SampleRate=");
    v.utcSeconds = read("UTCSeconds=");
    return v;
}

// The first 16-bit zero at an even offset from 576 to 5076 inside the block; 1044 when none.
int64_t consoleTerminator(const HeaderBlock& block) {
    for (int64_t a = 576; a <= 5076 && block.holds(a, 2); a += 2) {
        if (block.u16(a) == 0) return a;
    }
    return 1044;
}

int64_t consoleSeconds(uint64_t dataLen, double rate, int64_t bits) {
    int64_t seconds = checked::wholeSeconds(double(dataLen), rate);
    if (bits == 16) seconds /= 4;
    if (bits == 24) seconds /= 6;
    if (bits == 32) seconds /= 8;
    return seconds;
}
}  // namespace

void RecordingFileClass::OpenSdrRadioFile(const HeaderBlock& block, int64_t auxiSize) {
    const int64_t s = auxiSize;
    debug("auxi size: " + QString::number(s));
    // The data chunk's head must lie inside the block; a size that puts it past
    // the block is as wrong as a wrong identifier.
    if (!block.holds(s + 46, 8) || !block.hasTag(s + 46, "data")) {
        message("Bad data chunk ID");
        return;
    }
    data_len = block.u32(s + 50);

    QString text;
    for (int64_t a = 44; a <= s + 44 && block.holds(a, 2); a += 2) text.append(QChar(block.u16(a)));
    const int64_t z = consoleTerminator(block);

    const int64_t k = s > 1414 ? 1 : 0;
    const ConsoleValues v = readConsoleKeys(
        text, [&](const QString& key) { return text.indexOf(key, 0, Qt::CaseSensitive); },
        [&](const QString& key, int found) { return int64_t(found) + key.size() + k; });
    bits_per_sample = checked::toI64(v.bits);
    avg_bytes_per_sec = checked::toU64(v.bytesPerSecond);
    CenterFreq = v.centre;
    samples_per_sec = v.rate;
    Bandwidth = checked::toI64(0.8 * samples_per_sec);

    startTimestamp = checked::toU64(v.utcSeconds + utcShiftSeconds());
    numberSeconds = consoleSeconds(data_len, samples_per_sec, bits_per_sample);
    setDatesFromStart();
    setDataStart(uint64_t(z) + 78);
    debug("data_len: " + QString::number(data_len) + " Z: " + QString::number(z) +
                            " numberSeconds: " + QString::number(numberSeconds));
    SetTitleInfo("SDR Console");
}

void RecordingFileClass::OpenSdrRadio64File(const HeaderBlock& block) {
    QString text;
    for (int64_t a = 44; a <= 5998 && block.holds(a, 1); a += 2) text.append(QChar(block.u8(a)));
    const int64_t z = consoleTerminator(block);
    data_len = checked::lessOrZero(streamLength(), uint64_t(kHeaderBlockSize));

    const ConsoleValues v = readConsoleKeys(
        text, [&](const QString& key) { return text.indexOf(key + '"', 0, Qt::CaseInsensitive); },
        [&](const QString& key, int found) { return int64_t(found) + key.size() + 1; });
    bits_per_sample = checked::toI64(v.bits);
    avg_bytes_per_sec = checked::toU64(v.bytesPerSecond);
    CenterFreq = v.centre;
    samples_per_sec = v.rate;
    Bandwidth = checked::toI64(0.8 * samples_per_sec);

    // Whole seconds first, then the offset. A count that is no time since 1970,
    // or a sum before 1970, is no start at all.
    const double whole = std::trunc(v.utcSeconds);
    startTimestamp = whole >= 0 ? checked::toU64(whole + utcShiftSeconds()) : 0;
    numberSeconds = consoleSeconds(data_len, samples_per_sec, bits_per_sample);
    setDatesFromStart();
    setDataStart(uint64_t(z) + 34);
    debug("data_len: " + QString::number(data_len) + " Z: " + QString::number(z) +
                            " numberSeconds: " + QString::number(numberSeconds));
    SetTitleInfo("SDR Console RF64");
}

// ---- Linrad: a raw file behind a 41-byte header ----

void RecordingFileClass::OpenLinradFile(const HeaderBlock& block, uint64_t sampleBytes) {
    debug("OpenLinradFile " + QString::number(sampleBytes));
    filelength = sampleBytes;
    samples_per_sec = block.u32(36);
    numIqChannels = block.u32(28);
    bits_per_sample = 16;
    avg_bytes_per_sec = checked::toU64((samples_per_sec * 4.0) * double(numIqChannels));
    data_len = sampleBytes;
    numberSeconds = checked::wholeSeconds(double(sampleBytes), double(avg_bytes_per_sec));
    // The header's doubles can hold anything; a frequency that is no number is none.
    CenterFreq = checked::finiteOrZero(block.f64(12) * 1'000'000);
    startTimestamp = checked::toU64(block.f64(4) + utcShiftSeconds());
    setDatesFromStart();
    Bandwidth = checked::toI64(1.0 * samples_per_sec);
    setDataStart(41);
    debug("numberSeconds: " + QString::number(numberSeconds) + " dt1: " + longDate(dt1) +
                            " dt2: " + longDate(dt2));
    SetTitleInfo("Linrad");
}

// ---- RFSpace: receiver fields at fixed places after the "fmt " chunk ----

void RecordingFileClass::OpenRfSpaceFile(const HeaderBlock& block, int64_t kind) {
    // Kind 2's samples are those of the "data" chunk that follows its receiver
    // chunk; where another chunk stands there, they are not where this reader
    // would take them from.
    if (kind == 2 && !block.hasTag(118, "data")) {
        message("Bad data chunk ID");
        return;
    }
    filelength = block.u32(4);
    samples_per_sec = block.u32(24);
    avg_bytes_per_sec = block.u32(28);
    bits_per_sample = block.u16(34);
    data_len = block.u32(kind == 1 ? 40 : 122);
    if (kind == 2) console("type 2 data length " + QString::number(data_len));
    if (filelength == 0) filelength = streamLength();
    if (data_len == 0) data_len = checked::lessOrZero(filelength, 100);
    debug("data_len: " + QString::number(data_len));

    debug("dt1: " + systemTimeBlock(block, 46).sqlDateTime());
    debug("dt2: " + systemTimeBlock(block, 62).sqlDateTime());
    setStartAndStop(block, 46);
    CenterFreq = block.u32(78);
    Bandwidth = block.u32(90);

    // The header's own start and stop, when they make a length; else the data at the byte rate.
    numberSeconds = secondsFromStartToStop();
    if (numberSeconds == 0)
        numberSeconds = checked::wholeSeconds(double(data_len), double(avg_bytes_per_sec));
    debug(" bits_per_sample  " + QString::number(bits_per_sample));
    // Byte 158 lies 114 bytes into a kind 1 file's samples (which begin at 44). For
    // sample widths whose I/Q pair does not divide 114 that start would swap I and Q
    // for the whole file, so it moves on to the next whole pair (160 for 16-bit).
    int64_t start = bits_per_sample == 24 && kind == 2 ? 156 : 158;
    if (kind == 1 && bits_per_sample > 0 && bits_per_sample % 8 == 0) {
        const int64_t pair = 2 * (bits_per_sample / 8);
        const int64_t into = start - 44;
        start = 44 + (into + pair - 1) / pair * pair;
    }
    setDataStart(uint64_t(start));
}

// ---- Perseus: "rcvr" chunk with frequency, rate index and start count ----

void RecordingFileClass::OpenPerseusFile(const HeaderBlock& block) {
    if (!block.hasTag(78, "data")) {
        message("Bad data chunk ID");
        return;
    }
    filelength = block.u32(4);
    bits_per_sample = block.u16(34);
    static const struct { int64_t bandwidth; double rate; } kRates[] = {
        {100000, 125000}, {200000, 250000}, {400000, 500000}, {800000, 1000000}, {1600000, 2000000}};
    const uint32_t index = block.u32(48);
    CenterFreq = block.u32(44);
    const auto& row = kRates[index <= 4 ? index : 0];
    Bandwidth = row.bandwidth;
    samples_per_sec = row.rate;
    avg_bytes_per_sec = pairBytesPerSecond16Or24(samples_per_sec, bits_per_sample);
    startTimestamp = checked::toU64(utcShiftSeconds() + double(block.u32(52)));
    data_len = block.u32(82);
    numberSeconds = checked::wholeSeconds(double(data_len), double(avg_bytes_per_sec));
    setDatesFromStart();
    setDataStart(86);
}

// ---- ELAD: "auxi" and "elad" chunks of varying size before the "data" chunk ----

void RecordingFileClass::OpenEladFile(const HeaderBlock& block, int64_t auxiSize, int64_t eladSize) {
    const int64_t p = auxiSize + eladSize + 52;
    if (!block.holds(p, 8) || !block.hasTag(p, "data")) {
        message("Bad data chunk ID");
        return;
    }
    filelength = block.u32(4);
    samples_per_sec = block.u32(24);
    bits_per_sample = block.u16(34);
    data_len = checked::lessOrZero(streamLength(), uint64_t(p + 8));

    setStartAndStop(block, 44);
    CenterFreq = block.u32(76);
    Bandwidth = block.u32(88);
    numberSeconds = secondsFromStartToStop();
    setDataStart(uint64_t(p) + 8);
    avg_bytes_per_sec = pairBytesPerSecond16Or24(samples_per_sec, bits_per_sample);
}

// ---- Studio1: "rcvr" / short "auxi" chunk (kind 1) or a 164-byte "auxi" chunk (kind 2) ----

void RecordingFileClass::OpenStudio1File(const HeaderBlock& block, int64_t chunkSize) {
    // The "data" chunk follows the receiver chunk (at 82 after one of 38 bytes),
    // after its pad byte when its size is odd, or, as some writers leave it out,
    // right after it.
    const int64_t after = 44 + chunkSize, padded = after + (chunkSize & 1);
    const int64_t data = block.hasTag(padded, "data") ? padded : block.hasTag(after, "data") ? after : -1;
    if (data < 0) {
        message("Bad data chunk ID");
        return;
    }
    filelength = block.u32(4);
    samples_per_sec = block.u32(24);
    avg_bytes_per_sec = block.u32(28);
    bits_per_sample = block.u16(34);
    data_len = block.u32(data + 4);
    if (bits_per_sample == 32) bits_per_sample = 16;
    numberSeconds = checked::wholeSeconds(double(data_len), double(avg_bytes_per_sec));
    CenterFreq = block.u32(44);
    Bandwidth = checked::toI64(0.8 * samples_per_sec);
    startTimestamp = checked::toU64(utcShiftSeconds() + double(block.u32(52)));
    setDatesFromStart();
    setDataStart(uint64_t(data) + 8);
}

void RecordingFileClass::OpenStudio1Format2(const HeaderBlock& block, int64_t) {
    if (!block.hasTag(208, "data")) {
        message("Bad data chunk ID");
        return;
    }
    filelength = block.u32(4);
    samples_per_sec = block.u32(24);
    bits_per_sample = block.u16(34);
    data_len = block.u32(212);
    if (bits_per_sample == 32) bits_per_sample = 16;
    setStartAndStop(block, 44);
    CenterFreq = block.u32(76);
    Bandwidth = checked::toI64(0.8 * samples_per_sec);
    numberSeconds = secondsFromStartToStop();
    setDataStart(216);
    avg_bytes_per_sec = pairBytesPerSecond16Or24(samples_per_sec, bits_per_sample);
}
