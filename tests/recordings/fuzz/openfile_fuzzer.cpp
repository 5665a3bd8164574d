// libFuzzer entry for OpenFile (built with clang only; see README).
#include <QTemporaryDir>
#include <memory>

#include "core/App.h"
#include "core/Prompt.h"
#include "tests/recordings/fuzz/FuzzOpenFile.h"

namespace {
// Drops every message and answers every question with its cancel index, so a reader never waits on
// a user.
class SilentPrompt final : public IPrompt {
public:
    void message(const QString&) override {}
    int ask(const QString&, const QStringList&, int cancelIndex) override { return cancelIndex; }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&) override { return {}; }
    bool pickColour(const QString&, QColor&) override { return false; }
};

// Made once at start-up and never freed: every input shares this App and one temporary folder.
App* gFuzzApp = nullptr;
QTemporaryDir* gDir = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFuzzApp = new App;
    gFuzzApp->services.setPrompt(std::make_unique<SilentPrompt>());
    gDir = new QTemporaryDir;
    return 0;
}

// Returns 0 for every input; a crash or sanitizer report is what marks a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzOpenFile(data, size, gDir->path());
    return 0;
}
