#include "pipeline/RecordingHeader.h"

#ifdef VK_HAVE_RECORDINGS
#include <memory>

#include "core/App.h"
#include "core/Prompt.h"
#include "recordings/RecordingFileClass.h"

namespace {
// Takes the reader's messages instead of showing them.
class CollectingPrompt final : public IPrompt {
public:
    explicit CollectingPrompt(QStringList& sink) : sink_(sink) {}
    void message(const QString& text) override { sink_ << text; }
    int ask(const QString& text, const QStringList&, int cancelIndex) override {
        sink_ << text;
        return cancelIndex;
    }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&) override { return {}; }
    bool pickColour(const QString&, QColor&) override { return false; }

private:
    QStringList& sink_;
};

// Puts the previous prompt back however the read ends.
class QuietScope {
public:
    explicit QuietScope(QStringList& sink) : previous_(app().exchangePrompt(std::make_unique<CollectingPrompt>(sink))) {}
    ~QuietScope() {
        if (previous_) app().exchangePrompt(std::move(previous_));
    }

private:
    std::unique_ptr<IPrompt> previous_;
};
}  // namespace
#endif

RecordingHeader readRecordingHeader(const QString& path, bool quiet) {
    RecordingHeader h;
#ifdef VK_HAVE_RECORDINGS
    std::unique_ptr<QuietScope> scope;
    if (quiet) scope = std::make_unique<QuietScope>(h.readerMessages);
    RecordingFileClass reader;
    reader.OpenFile(path);
    h.CenterFreq = reader.CenterFreq;
    h.Bandwidth = reader.Bandwidth;
    h.samples_per_sec = reader.samples_per_sec;
    h.bits_per_sample = reader.bits_per_sample;
    h.data_len = reader.data_len;
    h.dataStartPositon = reader.dataStartPositon;
    h.dt1 = reader.dt1;
    h.dt2 = reader.dt2;
    h.startTimestamp = reader.startTimestamp;
    h.endTimestamp = reader.endTimestamp;
    h.numberSeconds = reader.numberSeconds;
    reader.CloseFile();
#else
    (void)path;
    (void)quiet;
#endif
    return h;
}
