// Replays the saved fuzz inputs (fuzz/corpus) through OpenFile, so that every
// build, and the sanitizer build in CI, runs them without the fuzzer.
#include <QDir>
#include <QFile>

#include "tests/recordings/RecordingFixture.h"
#include "tests/recordings/fuzz/FuzzOpenFile.h"

using namespace rectest;

TEST_F(RecordingTest, SavedFuzzInputsReplayClean) {
    const QFileInfoList inputs = QDir(VK_FUZZ_CORPUS).entryInfoList(QDir::Files, QDir::Name);
    ASSERT_FALSE(inputs.isEmpty()) << VK_FUZZ_CORPUS;
    for (const QFileInfo& input : inputs) {
        SCOPED_TRACE(input.fileName().toStdString());
        QFile f(input.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        fuzzOpenFile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), dir_.path());
    }
}
