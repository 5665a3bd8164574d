/*
 * Writes test recordings to disk and opens them through RecordingFileClass for the recording
 * tests. writeRecording writes the buffer, stretches the file when a larger total size is asked
 * for, then appends a tail at the new end; open chains writeRecording into openPath inside the
 * fixture's temporary folder. SetUp installs a prompt that gathers messages into `messages`,
 * zeroes three reader settings and swaps in a FixedFileDates source reachable through `created`,
 * which TearDown removes again. expectNothingRead checks the fields a refused open leaves
 * untouched.
 */
#include "tests/recordings/RecordingFixture.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace rectest {

QString writeRecording(const QString& dir, const QString& name, const QByteArray& bytes, uint64_t totalSize,
                       const QByteArray& tail) {
    const QString path = dir + '/' + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(f.write(bytes), bytes.size());
    f.close();
    // ftruncate past the written end leaves a hole, so a multi-gigabyte length needs no real data;
    // a totalSize of 0, or one not above the buffer's size, skips this step.
    if (totalSize > uint64_t(bytes.size())) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, off_t(totalSize)), 0);
        ::close(fd);
    }
    // Append writes after the stretched length: 3000 bytes with totalSize 5000000000 put the tail
    // at byte 5000000000.
    if (!tail.isEmpty()) {
        EXPECT_TRUE(f.open(QIODevice::Append));
        EXPECT_EQ(f.write(tail), tail.size());
        f.close();
    }
    return path;
}

void RecordingTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    app_.services.setPrompt(std::make_unique<RecordingPrompt>(&messages));
    app_.prefs.prefsUtcOffset = 0;
    app_.prefs.prefsDataOffset = 0;
    app_.prefs.prefsBandwidthPercent = 0;
    auto dates = std::make_unique<FixedFileDates>();
    // The raw pointer stays valid only while the file-date source owns the object, that is until
    // TearDown hands setFileDates a nullptr.
    created = dates.get();
    setFileDates(std::move(dates));
}

void RecordingTest::TearDown() { setFileDates(nullptr); }

std::unique_ptr<RecordingFileClass> RecordingTest::open(const QString& name, const Bytes& bytes, uint64_t totalSize,
                                                        const QByteArray& tail) {
    return openPath(writeRecording(dir_.path(), name, bytes.data, totalSize, tail));
}

std::unique_ptr<RecordingFileClass> RecordingTest::openPath(const QString& p) {
    // Each open builds a fresh reader context from the current prefs and services, so settings a
    // test changes after SetUp reach it.
    auto r = std::make_unique<RecordingFileClass>(RecordingReaderContext::from(app().prefs, app().services));
    r->OpenFile(p);
    return r;
}

void expectNothingRead(const RecordingFileClass& r) {
    EXPECT_FALSE(r.dt1.has_value());
    EXPECT_FALSE(r.dt2.has_value());
    EXPECT_EQ(r.numIqChannels, 1);
    EXPECT_EQ(r.filelength, 0u);
    EXPECT_EQ(r.samples_per_sec, 0);
    EXPECT_EQ(r.avg_bytes_per_sec, 0u);
    EXPECT_EQ(r.bits_per_sample, 0);
    EXPECT_EQ(r.data_len, 0u);
    EXPECT_EQ(r.CenterFreq, 0);
    EXPECT_EQ(r.Bandwidth, 0);
    EXPECT_EQ(r.startTimestamp, 0u);
    EXPECT_EQ(r.endTimestamp, 0u);
    EXPECT_EQ(r.numberSeconds, 0);
    EXPECT_EQ(r.dataStartPositon, 0u);
}

}  // namespace rectest
