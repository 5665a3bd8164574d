// The settings window's close: its order, its failures and the quitting close.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/App.h"
#include "core/PrefsFile.h"
#include "ui/settings/PreferencesClose.h"

namespace {

// Stands in for the parts the settings close hands its values to, logging each call in order; the
// flags make a step throw or its file write fail.
class RecordingConsumers : public ISettingsConsumers {
public:
    QStringList calls;
    bool failTabs = false, failDemod = false, prefsWritable = true;
    App* app = nullptr;
    void applyDecoderTabs(int64_t count) override {
        calls << QStringLiteral("tabs %1").arg(count);
        if (failTabs) throw std::runtime_error("no main window");
    }
    void setDemodParams() override {
        // The values read back are in place before the library hears anything.
        calls << QStringLiteral("demod feed %1").arg(app->prefs.dataFeedDelay);
        if (failDemod) throw std::runtime_error("the decoding library is not loaded");
    }
    bool writePrefs(QString& why) override {
        // Logging the decoder count shows that typed value was already read back into the prefs
        // when the file is written.
        calls << QStringLiteral("write decoders %1").arg(app->prefs.prefsNumDecoders);
        // The reason is filled in only on failure and must reach the close message word for word.
        if (!prefsWritable) why = QStringLiteral("No space left on device (/data/VKQ Pexarin ACARS Prefs)");
        return prefsWritable;
    }
};

struct CloseTest : ::testing::Test {
    App a;
    RecordingConsumers consumers;
    QStringList debug;
    TypedSettings typed;
    void SetUp() override {
        prefsfile::setDefaults(a.prefs);
        consumers.app = &a;
        // Lines the app reports as problems land in `debug`, so a test can count how many failures
        // were logged.
        a.installDebugLine([this](const QString& l) { debug << l; });
        typed.fileWaitTime = "5";
        typed.numDecoders = "4";
        typed.utcOffset = "-3";
        typed.dataOffset = "8";
        typed.bandwidthPercent = "80";
        typed.feedDelay = "250";
        typed.rollHours = "6";
        typed.deleteAfterProcessing = true;
        typed.monitorOnLaunch = true;
    }
    CloseOutcome close(bool quitting = false) {
        // A fixed US English locale makes the parsing of the typed numbers independent of the
        // machine running the test.
        return closeSettings(a.prefs, [this](const QString& l) { a.reportProblem(l); }, typed,
                             QLocale(QLocale::English, QLocale::UnitedStates), consumers, quitting);
    }
};

}  // namespace

TEST_F(CloseTest, ReadsBackThenTabsThenLibraryThenFile) {
    const CloseOutcome out = close();
    // The order is tabs, then the library, then the file; "demod feed 250" proves the typed feed
    // delay was read back before the library was called.
    EXPECT_EQ(consumers.calls, QStringList({"tabs 4", "demod feed 250", "write decoders 4"}));
    EXPECT_TRUE(out.failures.isEmpty());
    EXPECT_TRUE(out.adjusted.isEmpty());
    EXPECT_TRUE(closeMessage(out).isEmpty());
    EXPECT_EQ(a.prefs.prefsFileWaitTime, 5);
    EXPECT_EQ(a.prefs.prefsUtcOffset, -3);
    EXPECT_EQ(a.prefs.prefsDataOffset, 8);
    EXPECT_EQ(a.prefs.prefsBandwidthPercent, 80.0);
    EXPECT_EQ(a.prefs.prefsRollingLogHours, 6);
    EXPECT_TRUE(a.prefs.prefsDeleteAfterProcessing);
    EXPECT_TRUE(a.prefs.prefsMonitorOnLaunch);
    EXPECT_FALSE(a.prefs.prefsStartRollingLogOnLaunch);
    EXPECT_TRUE(debug.isEmpty());
}

// Each failing step is reported once and the steps after it still run.
TEST_F(CloseTest, AFailingStepIsReportedOnceAndTheOthersStillRun) {
    struct Case {
        bool tabs, demod, writable;
        int failures;
        int debugLines;  // the preferences writer reports its own failure
    };
    // The last row fails all three steps: three failures, yet only two debug lines, because the
    // writer reports its own failure.
    const Case cases[] = {
        {true, false, true, 1, 1},
        {false, true, true, 1, 1},
        {false, false, false, 1, 0},
        {true, true, false, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tabs << c.demod << c.writable);
        consumers.calls.clear();
        debug.clear();
        consumers.failTabs = c.tabs;
        consumers.failDemod = c.demod;
        consumers.prefsWritable = c.writable;
        const CloseOutcome out = close();
        EXPECT_EQ(consumers.calls, QStringList({"tabs 4", "demod feed 250", "write decoders 4"}));
        EXPECT_EQ(out.failures.size(), c.failures);
        EXPECT_EQ(debug.size(), c.debugLines);
        const QString message = closeMessage(out);
        for (const QString& f : out.failures) EXPECT_TRUE(message.contains(f));
        // The reason the writer gives reaches the message.
        EXPECT_EQ(message.contains("The preferences file could not be written: No space left on device "
                                   "(/data/VKQ Pexarin ACARS Prefs)."),
                  !c.writable);
    }
    // Only the library step fails here, so exactly one debug line is expected, built from a fixed
    // lead-in and the exception's text.
    consumers.failDemod = true;
    consumers.failTabs = consumers.prefsWritable = false;
    debug.clear();
    close();
    ASSERT_EQ(debug.size(), 1);
    EXPECT_EQ(debug[0].toStdString(),
              "The demodulator settings could not be handed to the decoding library: the decoding library is not loaded");
}

TEST_F(CloseTest, QuittingReadsBackAndWritesButLeavesMainWindowAndLibraryAlone) {
    // When quitting, the tabs step is skipped, so this flag never throws and no failure is
    // recorded.
    consumers.failTabs = true;  // would make a main window
    const CloseOutcome out = close(true);
    EXPECT_EQ(consumers.calls, QStringList({"write decoders 4"}));
    EXPECT_TRUE(out.failures.isEmpty());
    // The typed feed delay is still read back into the prefs even though the library is never
    // called.
    EXPECT_EQ(a.prefs.dataFeedDelay, 250);
}

TEST_F(CloseTest, AbsurdValuesAreReplacedBeforeAnyConsumerSeesThem) {
    typed.feedDelay = "-5";
    typed.dataOffset = "-44";
    typed.rollHours = "-1";
    typed.bandwidthPercent = "250";
    const CloseOutcome out = close();
    // The feed delay of -5 reaches the library as 0, so the replacement happens before any
    // consumer runs.
    EXPECT_EQ(consumers.calls, QStringList({"tabs 4", "demod feed 0", "write decoders 4"}));
    EXPECT_EQ(a.prefs.prefsDataOffset, 0);
    EXPECT_EQ(a.prefs.prefsRollingLogHours, 0);
    // Four typed fields are out of range, so four adjustments; the bandwidth of 250 is capped at
    // 100.
    EXPECT_EQ(out.adjusted.size(), 4);
    const QString message = closeMessage(out);
    EXPECT_TRUE(message.contains("Data feed delay: \"-5\" is outside 0 to 60000 msec; 0 is used.")) << message.toStdString();
    EXPECT_TRUE(message.contains("I/Q file data offset: \"-44\""));
    EXPECT_TRUE(message.contains("Bandwidth: \"250\" is outside 0 to 100 % of the sample rate; 100 is used."));
}
