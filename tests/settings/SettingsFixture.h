#pragma once
// The main-window test fixture plus the settings windows hooked into the menus,
// a decoding library that records the demodulator settings it is handed, and the
// preferences file in a private folder.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <stdexcept>

#include "core/AppPaths.h"
#include "core/NullDecoderLibrary.h"
#include "tests/ui/UiFixture.h"
#include "ui/settings/RegisterSettingsWindows.h"
#include "ui/settings/WindowAddFrequencies.h"
#include "ui/settings/WindowFrequenciesInPassband.h"
#include "ui/settings/WindowPreferences.h"

struct DemodCall {
    int agcOn, agcHang;
    double ifWidth, threshold, gain, slope, decay;
};

class DemodRecordingLibrary : public NullDecoderLibrary {
public:
    std::vector<DemodCall> demod;
    bool throwOnDemod = false;
    bool available() const override { return true; }
    void SetTessareneAcarsDemodParams(int32_t on, int32_t hang, double ifw, double th, double g, double s,
                                      double d) override {
        if (throwOnDemod) throw std::runtime_error("entry point missing");
        demod.push_back({on, hang, ifw, th, g, s, d});
    }
};

class SettingsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        QDir(apppaths::vendorFolder()).removeRecursively();
        QDir().mkpath(apppaths::vendorFolder());
        auto lib = std::make_unique<DemodRecordingLibrary>();
        library_ = lib.get();
        app_.services.setDecoderLibrary(std::move(lib));
        registerSettingsWindows(app_);
    }
    void TearDown() override {
        for (QWidget* w : std::initializer_list<QWidget*>{WindowPreferences::existing(),
                                                          WindowFrequenciesInPassband::existing(),
                                                          WindowAddFrequencies::existing()})
            delete w;
        UiTest::TearDown();
        QDir(apppaths::vendorFolder()).removeRecursively();
    }
    // Closes a window as its close button does and lets its deletion happen.
    static void closeNow(QWidget* w) {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Replaces a field's text key by key, as a user types.
    static void retype(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    static bool prefsWritten() { return QFile::exists(apppaths::preferencesFile()); }

    DemodRecordingLibrary* library_ = nullptr;
};
