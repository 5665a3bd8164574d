/*
 * Runs one fuzz input through RecordingFileClass::OpenFile. Bytes up to the first newline become
 * the file name and the rest the file's body; the input's length picks a row of settings written
 * into the App's prefs before the file is written, opened, closed and removed again.
 */
#include "tests/recordings/fuzz/FuzzOpenFile.h"

#include <QFile>
#include <cstdint>
#include <limits>

#include "core/App.h"
#include "recordings/RecordingFileClass.h"

namespace {
struct Settings {
    int64_t utcOffset, dataOffset;
    double bandwidthPercent;
};
constexpr Settings kSettings[] = {
    {0, 0, 0},
    {-5, -100, 80},
    {14, 7, 150},
    {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
     std::numeric_limits<double>::quiet_NaN()},
};

// At most 200 input bytes are used; '/' and NUL become '_' so the name stays one entry in dir, and
// characters are chopped until the encoded name fits 200 bytes.
QString fileName(const uint8_t* data, size_t size) {
    QByteArray raw(reinterpret_cast<const char*>(data), int(std::min<size_t>(size, 200)));
    raw.replace('/', '_').replace('\0', '_');
    QString name = QString::fromUtf8(raw);
    while (QFile::encodeName(name).size() > 200) name.chop(1);
    if (name.isEmpty() || name == "." || name == "..") name = "rec.wav";
    return name;
}
}  // namespace

void fuzzOpenFile(const uint8_t* data, size_t size, const QString& dir) {
    size_t nameEnd = 0;
    while (nameEnd < size && data[nameEnd] != '\n') ++nameEnd;
    const QString path = dir + '/' + fileName(data, nameEnd);
    // With no newline nameEnd equals size, so the min keeps bodyStart at size and the body is
    // empty.
    const size_t bodyStart = std::min(nameEnd + 1, size);

    // An input of 10 bytes picks row 10 % 4 = 2, the settings {14, 7, 150}.
    const Settings& s = kSettings[size % (sizeof kSettings / sizeof kSettings[0])];
    app().prefs.prefsUtcOffset = s.utcOffset;
    app().prefs.prefsDataOffset = s.dataOffset;
    app().prefs.prefsBandwidthPercent = s.bandwidthPercent;
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        f.write(reinterpret_cast<const char*>(data + bodyStart), qint64(size - bodyStart));
    }
    {
        RecordingFileClass r(RecordingReaderContext::from(app().prefs, app().services));
        r.OpenFile(path);
        r.CloseFile();
    }
    QFile::remove(path);
}
