#pragma once
// A test program holds one application object for its whole run, so what one
// test changes there the next one finds. A test that changes it keeps one of
// these: when the test ends the settings are as they were, the per-minute counts
// and the store are empty, the decoding library is none again and the prompt the
// test put in place is replaced by the one it found.
#include <memory>

#include "core/App.h"

class KeptAppState {
public:
    explicit KeptAppState(App& app) : app_(app), prefs_(app.prefs) {}
    KeptAppState(const KeptAppState&) = delete;
    KeptAppState& operator=(const KeptAppState&) = delete;

    // Puts the test's prompt in place; the first one replaced comes back at the end.
    void setPrompt(std::unique_ptr<IPrompt> prompt) {
        std::unique_ptr<IPrompt> replaced = app_.services.exchangePrompt(std::move(prompt));
        if (!found_) found_ = std::move(replaced);
    }

    ~KeptAppState() {
        app_.services.setDecoderLibrary(nullptr);
        if (found_) app_.services.exchangePrompt(std::move(found_));
        app_.prefs = prefs_;
        app_.stats.timesReceived.clear();
        app_.stats.timeStampForCurrentMinute = 0;
        app_.stats.lastRecordingBand.reset();
        app_.stats.store.clearAll();
    }

private:
    App& app_;
    const Preferences prefs_;
    std::unique_ptr<IPrompt> found_;
};
