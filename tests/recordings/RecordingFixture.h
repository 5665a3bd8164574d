#pragma once
// Shared by the recording tests: a fixture writer that lays little-endian fields
// into a buffer and writes it under a chosen name (sparse beyond the buffer for
// multi-gigabyte lengths), a prompt that records its messages, and a pinned
// creation date for the SDR# baseband recorder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "core/App.h"
#include "core/Date1904.h"
#include "core/Prompt.h"
#include "recordings/FileDates.h"
#include "recordings/RecordingFileClass.h"

namespace rectest {

// A block of bytes with little-endian fields written at chosen offsets.
class Bytes {
public:
    explicit Bytes(int size = 3000) : data(size, '\0') {}
    Bytes& u8(int at, uint8_t v) { return put(at, v, 1); }
    Bytes& u16(int at, uint16_t v) { return put(at, v, 2); }
    Bytes& u32(int at, uint32_t v) { return put(at, v, 4); }
    Bytes& i32(int at, int32_t v) { return put(at, uint32_t(v), 4); }
    Bytes& u64(int at, uint64_t v) { return put(at, v, 8); }
    Bytes& f64(int at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return put(at, bits, 8);
    }
    Bytes& text(int at, const QByteArray& t) {
        grow(at + t.size());
        data.replace(at, t.size(), t);
        return *this;
    }
    // A text stored as 16-bit code units.
    Bytes& utf16(int at, const QString& t) {
        for (int i = 0; i < t.size(); ++i) u16(at + 2 * i, t[i].unicode());
        return *this;
    }
    // A date block of the receiver chunks (year, month, weekday, day, hour, minute, second, ms).
    Bytes& systemTime(int at, int y, int mo, int d, int h, int mi, int s) {
        return u16(at, y).u16(at + 2, mo).u16(at + 4, 0).u16(at + 6, d).u16(at + 8, h).u16(at + 10, mi)
            .u16(at + 12, s).u16(at + 14, 0);
    }
    // "RIFF" size "WAVE" "fmt " with a format chunk of fmtSize bytes (rate, byte rate, width).
    Bytes& wav(uint32_t riffSize, uint32_t rate, uint32_t byteRate, uint16_t bits, uint32_t fmtSize = 16) {
        return text(0, "RIFF").u32(4, riffSize).text(8, "WAVEfmt ").u32(16, fmtSize).u16(20, 1).u16(22, 2)
            .u32(24, rate).u32(28, byteRate).u16(32, uint16_t(bits / 4)).u16(34, bits);
    }

    QByteArray data;

private:
    void grow(int end) {
        if (end > data.size()) data.append(QByteArray(end - data.size(), '\0'));
    }
    Bytes& put(int at, uint64_t v, int width) {
        grow(at + width);
        for (int i = 0; i < width; ++i) data[at + i] = char((v >> (8 * i)) & 0xff);
        return *this;
    }
};

// Writes the bytes as dir/name; a larger totalSize extends the file sparsely,
// and `tail` is written after that (a chunk after the samples).
QString writeRecording(const QString& dir, const QString& name, const QByteArray& bytes, uint64_t totalSize = 0,
                       const QByteArray& tail = {});

class RecordingPrompt final : public IPrompt {
public:
    explicit RecordingPrompt(QStringList* messages) : messages_(messages) {}
    void message(const QString& text) override { messages_->append(text); }
    int ask(const QString& text, const QStringList&, int cancelIndex) override {
        messages_->append(text);
        return cancelIndex;
    }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&) override { return {}; }
    bool pickColour(const QString&, QColor&) override { return false; }

private:
    QStringList* messages_;
};

class FixedFileDates final : public IFileDates {
public:
    std::optional<Date1904> date;
    std::optional<Date1904> creationDate(const QString&) override { return date; }
};

// Each test gets an application object with a recording prompt, zeroed
// settings, a fresh temporary folder and a pinned creation date.
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the bytes under name and opens them as a recording.
    std::unique_ptr<RecordingFileClass> open(const QString& name, const Bytes& bytes, uint64_t totalSize = 0,
                                             const QByteArray& tail = {});
    std::unique_ptr<RecordingFileClass> openPath(const QString& path);
    QString path(const QString& name) const { return dir_.path() + '/' + name; }

    App app_;
    QStringList messages;
    FixedFileDates* created = nullptr;  // owned by the file-date source
    QTemporaryDir dir_;
};

// "YYYY-MM-DD HH:MM:SS" of an optional date, "unset" when there is none.
inline std::string when(const std::optional<Date1904>& d) {
    return d ? d->sqlDateTime().toStdString() : std::string("unset");
}

// The record holds nothing a reader would set: the state after a refusal.
void expectNothingRead(const RecordingFileClass& r);

}  // namespace rectest
