#include "core/AppServices.h"

#include <cstdio>
#include <utility>

#include "core/NullDecoderLibrary.h"
#include "core/Prompt.h"
#include "core/VersionCheck.h"

#ifndef VK_VERSION_CHECK_URL
#define VK_VERSION_CHECK_URL ""
#endif
#ifndef VK_DOWNLOAD_PAGE_URL
#define VK_DOWNLOAD_PAGE_URL ""
#endif

namespace {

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

AppServices::AppServices()
    : versionCheckUrl(QString::fromUtf8(VK_VERSION_CHECK_URL)),
      downloadPageUrl(QString::fromUtf8(VK_DOWNLOAD_PAGE_URL)),
      decoderLibrary_(std::make_unique<NullDecoderLibrary>()),
      prompt_(std::make_unique<StderrPrompt>()) {}

AppServices::~AppServices() = default;

IDecoderLibrary& AppServices::decoderLibrary() { return *decoderLibrary_; }
void AppServices::setDecoderLibrary(std::unique_ptr<IDecoderLibrary> lib) {
    decoderLibrary_ = lib ? std::move(lib) : std::make_unique<NullDecoderLibrary>();
}
IPrompt& AppServices::prompt() { return *prompt_; }
void AppServices::setPrompt(std::unique_ptr<IPrompt> prompt) {
    if (prompt) prompt_ = std::move(prompt);
}
std::unique_ptr<IPrompt> AppServices::exchangePrompt(std::unique_ptr<IPrompt> prompt) {
    if (!prompt) return nullptr;
    std::swap(prompt, prompt_);
    return prompt;
}

void AppServices::CheckForTheLatestVersion() {
    if (versionCheck_) return;  // once per run
    // A build without the real address asks nobody: a reserved ".invalid" host
    // never answers, and a failure line at every start would say nothing.
    if (versionCheckUrl.host().endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive)) return;
    versionCheck_ = std::make_unique<VersionCheck>();
    versionCheck_->CheckForLatestVersion(VersionCheck::kProgramNumber, downloadPageUrl.toString(), versionCheckUrl);
}

void AppServices::stopVersionCheck() { versionCheck_.reset(); }
