#include "core/App.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <cstdio>
#include <utility>

#include "core/ActivityInhibitor.h"
#include "core/NullDecoderLibrary.h"
#include "core/Prompt.h"
#include "core/VersionCheck.h"
#include "graphs/GTSeries.h"

#ifndef VK_VERSION_CHECK_URL
#define VK_VERSION_CHECK_URL ""
#endif
#ifndef VK_DOWNLOAD_PAGE_URL
#define VK_DOWNLOAD_PAGE_URL ""
#endif

namespace {
App* gApp = nullptr;

// Until a real prompt is installed, messages go to standard error and questions
// take their cancel answer, so nothing ever blocks.
class StderrPrompt final : public IPrompt {
public:
    void message(const QString& text) override { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); }
    int ask(const QString& text, const QStringList&, int cancelIndex) override {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        return cancelIndex;
    }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&) override { return {}; }
    bool pickColour(const QString&, QColor&) override { return false; }
};
}  // namespace

App& app() {
    Q_ASSERT(gApp);
    return *gApp;
}

App::App()
    : versionCheckUrl(QString::fromUtf8(VK_VERSION_CHECK_URL)),
      downloadPageUrl(QString::fromUtf8(VK_DOWNLOAD_PAGE_URL)),
      decoderLibrary_(std::make_unique<NullDecoderLibrary>()),
      prompt_(std::make_unique<StderrPrompt>()) {
    gApp = this;
}

App::~App() {
    // A run that never saw the quit request still stops its worker.
    stopStatisticsWorker();
    versionCheck_.reset();
    SleepDisableHandle.reset();
    if (gApp == this) gApp = nullptr;
}

void App::reportProblem(const QString& text) {
    if (registry.hooks.debugLine) {
        registry.hooks.debugLine(text);
        return;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    earlyProblems_.append(text);
}

void App::installDebugLine(std::function<void(const QString&)> receiver) {
    registry.hooks.debugLine = std::move(receiver);
    if (!registry.hooks.debugLine) return;
    const QStringList early = std::exchange(earlyProblems_, {});
    for (const QString& line : early) registry.hooks.debugLine(line);
}

void App::ClearTheSummaries() {
    store.clearAll();
    for (size_t i = 0; i < timesReceived.size(); ++i) {
        auto& series = timesReceived[i].timesReceivedSeries;
        if (!series) continue;
        series->myDataPoints.clear();
        series->fixRanges();
    }
}

bool App::ShouldWeIgnoreMsgType(const QString& label) const {
    for (const QString& entry : msgTypesToIgnore)
        if (text::equalsCI(label, entry)) return true;
    return false;
}

void App::ScrollTextAreaToEnd(QTextEdit* area) {
    if (!area) return;
    // Leave the caret and any selection alone: only the view moves.
    if (QScrollBar* bar = area->verticalScrollBar()) bar->setValue(bar->maximum());
}

IDecoderLibrary& App::decoderLibrary() { return *decoderLibrary_; }
void App::setDecoderLibrary(std::unique_ptr<IDecoderLibrary> lib) {
    decoderLibrary_ = lib ? std::move(lib) : std::make_unique<NullDecoderLibrary>();
}
IPrompt& App::prompt() { return *prompt_; }
void App::setPrompt(std::unique_ptr<IPrompt> prompt) {
    if (prompt) prompt_ = std::move(prompt);
}
std::unique_ptr<IPrompt> App::exchangePrompt(std::unique_ptr<IPrompt> prompt) {
    if (!prompt) return nullptr;
    std::swap(prompt, prompt_);
    return prompt;
}
