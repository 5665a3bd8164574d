#include "pipeline/RecordingHeader.h"

#include <QDir>

#include "core/Preferences.h"
#include "core/TextUtil.h"
#include "recordings/RecordingFileClass.h"

namespace {

// The bytes of one I/Q sample: the decoding library reads 8, 16, 24 and 32-bit
// values, an I and a Q each; 0 for any other width.
uint64_t pairBytes(int64_t bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 ? uint64_t(bits / 4) : 0;
}

}  // namespace

QString RecordingHeader::bandText() const {
    return text::formatHashDot000(lowHz() / 1000000.0) + QStringLiteral(" - ") +
           text::formatHashDot000(highHz() / 1000000.0) + QStringLiteral(" MHz");
}

QString RecordingHeader::checkFailure() const {
    // The bandwidth and the length are worked out from the sample rate, so a
    // rate no reader could use shows as one of them: the rate is named too.
    const QString rate = QStringLiteral(" (sample rate ") + QString::number(samples_per_sec, 'g', 15) + u')';
    if (data_len == 0) return QStringLiteral("its header gives no sample data");
    if (Bandwidth == 0) return QStringLiteral("its header gives no bandwidth") + rate;
    if (CenterFreq == 0) return QStringLiteral("its header gives no centre frequency");
    if (bits_per_sample == 0) return QStringLiteral("its header gives no sample width");
    if (!dt1) return QStringLiteral("its header gives no start date");
    if (!dt2) return QStringLiteral("its header gives no end date");
    if (numberSeconds == 0) {
        // What the decoding library would read, where the file's length is known:
        // less than a second of it is what is wrong, whatever the header says.
        const uint64_t samples = samplesHeld();
        if (fileBytes > 0 && pairBytes(bits_per_sample) > 0 && samples_per_sec >= 1 &&
            double(samples) < samples_per_sec)
            return QStringLiteral("it holds less than a second of samples (") + QString::number(samples) +
                   QStringLiteral(" I/Q samples at ") + QString::number(samples_per_sec, 'g', 15) +
                   QStringLiteral(" samples/s)");
        return QStringLiteral("its header gives a length of 0 seconds") + rate;
    }
    if (startTimestamp == 0) return QStringLiteral("its header gives no start time");
    if (endTimestamp == 0) return QStringLiteral("its header gives no end time");
    // The decoding library reads 8-bit (unsigned), 16-bit, 24-bit and 32-bit (float) values.
    if (bits_per_sample != 8 && bits_per_sample != 16 && bits_per_sample != 24 && bits_per_sample != 32)
        return QStringLiteral("its samples are ") + QString::number(bits_per_sample) +
               QStringLiteral(" bits wide, and only 8, 16, 24 and 32-bit samples can be decoded");
    return {};
}

uint64_t RecordingHeader::samplesHeld() const {
    const uint64_t pair = pairBytes(bits_per_sample);
    const uint64_t end = dataEnd > 0 && dataEnd < fileBytes ? dataEnd : fileBytes;
    return end > dataStartPositon && pair > 0 ? (end - dataStartPositon) / pair : 0;
}

double RecordingHeader::lengthSeconds() const {
    const uint64_t samples = samplesHeld();
    if (samples > 0 && samples_per_sec >= 1) {
        const double exact = double(samples) / samples_per_sec;
        if (int64_t(exact) == numberSeconds) return exact;
    }
    return double(numberSeconds);
}

QString readersWords(const QString& said) {
    // The reader's sentence goes in brackets before the line's own stop: its own stop is left out.
    QString words = said;
    if (words.endsWith(u'.') && !words.endsWith(QStringLiteral(".."))) words.chop(1);
    return words.isEmpty() ? QString() : QStringLiteral(" (") + words + u')';
}

QString notRecognisedLine(const QString& path, const AddOutcome& outcome, const QString& skipping) {
    return QDir::toNativeSeparators(path) + QStringLiteral(" is not a recording this program can read") +
           readersWords(outcome.errorMessage) + QStringLiteral(". ") + skipping;
}

RecordingHeader readRecordingHeader(RecordingReaderContext context, const QString& path, bool quiet) {
    RecordingHeader h;
    // The directory monitor reads stray files too: their complaints are kept
    // for its debug line instead of raising message boxes. Read aloud, they are
    // shown and kept, for the line that says why the file is skipped.
    context.message = [&h, show = quiet ? RecordingReaderContext::Line() : context.message](const QString& text) {
        h.readerMessages << text;
        if (show) show(text);
    };
    RecordingFileClass reader(std::move(context));
    reader.OpenFile(path);
    h.CenterFreq = reader.CenterFreq;
    h.Bandwidth = reader.Bandwidth;
    h.samples_per_sec = reader.samples_per_sec;
    h.bits_per_sample = reader.bits_per_sample;
    h.data_len = reader.data_len;
    h.dataEnd = reader.dataEnd;
    h.statedFileBytes = reader.statedLength;
    h.fileBytes = reader.fileBytes;
    h.samplesEndLine = reader.samplesEndLine;
    h.notDecodedAfterSamples = reader.notDecodedAfterSamples;
    h.dataStartPositon = reader.dataStartPositon;
    h.dt1 = reader.dt1;
    h.dt2 = reader.dt2;
    h.startTimestamp = reader.startTimestamp;
    h.endTimestamp = reader.endTimestamp;
    h.numberSeconds = reader.numberSeconds;
    reader.CloseFile();
    return h;
}

std::function<RecordingHeader(const QString& path)> detachedRecordingReader(const Preferences& prefs) {
    const int64_t utcOffset = prefs.prefsUtcOffset;
    const int64_t dataOffset = prefs.prefsDataOffset;
    const double bandwidthPercent = prefs.prefsBandwidthPercent;
    return [utcOffset, dataOffset, bandwidthPercent](const QString& path) {
        RecordingReaderContext context;
        context.utcOffsetHours = utcOffset;
        context.dataOffset = dataOffset;
        double share = bandwidthPercent;  // the readers normalise it in place: their own copy
        context.bandwidthPercent = &share;
        return readRecordingHeader(std::move(context), path, true);
    };
}
