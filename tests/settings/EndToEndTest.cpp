// The settings window and the channel assignment window, used as a user would,
// change what the real decoding library makes of the next recording: the number
// of tabs and their channels, the IF width and the AGC; closed unchanged, they
// leave the tabs' packet counts going on. The passband calculator shows what
// the last recording decodes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

#include "AcarsGenerator.h"
#include "pipeline/DecoderLibrary.h"
#include "pipeline/RecordingHeader.h"
#include "SettingsFixture.h"
#include "ui/settings/AcarsChannelList.h"

namespace {

// Row of a channel in the channel list.
int channelRow(const char* mhz) {
    const QStringList& list = AcarsChannelList();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].startsWith(QLatin1String(mhz))) return i;
    return -1;
}

class SettingsEndToEnd : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        auto lib = std::make_unique<DecoderLibrary>(QStringLiteral(QORV_LIBRARY_PATH));
        ASSERT_TRUE(lib->available()) << lib->errorText().toStdString();
        app_.services.setDecoderLibrary(std::move(lib));
        app_.prefs.dataFeedDelay = 0;
        app_.prefs.prefsSuppressParityErrors = true;
        app_.prefs.prefsFrequency[0] = "131.550";
        makeRecording();
    }

    // Three channels of ordinary traffic, one whose aircraft transmit 5.5 kHz off
    // the channel (the library finds their carriers at any IF width), and one burst that starts
    // 20 ms into the recording, before the demodulator has ever followed a
    // carrier (only an AGC that can rise to it, or none, reads it).
    void makeRecording() {
        acarsgen::TrafficSpec traffic;
        traffic.channelsMHz = {131.45, 131.55};
        traffic.messagesPerChannel = 3;
        traffic.uplinkShare = 0;
        traffic.noTextShare = 0;
        traffic.startSec = 0.5;  // clear of the early burst
        traffic.seed = 7;
        bursts_ = acarsgen::makeTraffic(traffic);
        traffic.channelsMHz = {131.525};
        traffic.messagesPerChannel = 2;
        traffic.frequencyOffsetHz = 5500;
        traffic.seed = 8;
        for (const acarsgen::Burst& b : acarsgen::makeTraffic(traffic)) bursts_.push_back(b);
        acarsgen::Burst early;
        early.timeSec = 0.02;
        early.channelMHz = 131.45;
        early.label = "Q0";
        early.text = acarsgen::makeDownlinkText("M01A", "XY0001", "EARLY BIRD");
        bursts_.push_back(early);

        acarsgen::RecordingSpec spec;
        spec.centreHz = 131.5e6;
        spec.sampleRate = 250000;
        spec.container = acarsgen::Container::Wav;
        spec.noiseDbfs = -40;
        path_ = dir_.filePath("SDRSharp_20240315_123000Z_131500000Hz_IQ.wav");
        std::string error;
        ASSERT_TRUE(acarsgen::writeRecording(path_.toStdString(), spec, bursts_, &error)) << error;
    }

    // Decodes the recording through the main window's pipeline; per tab, how many
    // bursts of each channel (and the early one) it shows.
    struct Seen {
        std::map<double, int> perChannel;  // channel MHz -> bursts shown
        bool early = false;
    };
    std::vector<Seen> decode(Window1& main) {
        main._EditClearAllDecodes_Action();
        ProcessingDriver& driver = main.services().driver;
        EXPECT_TRUE(driver.AddIqFile(path_));
        bool started = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until) {
            driver.tick();
            started = started || driver.haveStartedProcessingFile;
            if (started && !driver.haveStartedProcessingFile) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(started && !driver.haveStartedProcessingFile) << "decoding did not finish";
        // Messages decoded near the end may still wait to be handled and shown,
        // a share per tick: tick on until both queues are empty.
        for (int ticks = 0; ticks < 10000 && (driver.decodedWaiting() || !main.displayBacklog().empty()); ++ticks)
            driver.tick();
        EXPECT_FALSE(driver.decodedWaiting() || !main.displayBacklog().empty()) << "decoded text still waiting";
        std::vector<Seen> out(size_t(main.numberDecoderTabs()));
        for (int t = 0; t < main.numberDecoderTabs(); ++t) {
            const QString text = main.TextAreaDecode[size_t(t)]->toPlainText();
            for (const acarsgen::Burst& b : bursts_) {
                // Message number and flight: distinct for every burst.
                if (!text.contains(QString::fromStdString(b.text.substr(0, 10)))) continue;
                if (&b == &bursts_.back()) out[size_t(t)].early = true;
                else ++out[size_t(t)].perChannel[b.channelMHz];
            }
        }
        return out;
    }

    // Opens the settings from the menu, lets `edit` work the controls, closes it.
    void settings(const std::function<void(WindowPreferences&)>& edit) {
        EXPECT_TRUE(bar().choose(MenuCommand::EditSettings));
        WindowPreferences* w = WindowPreferences::existing();
        ASSERT_TRUE(w);
        edit(*w);
        closeNow(w);
        EXPECT_TRUE(prompt_->messages.isEmpty()) << prompt_->messages.join("\n").toStdString();
    }

    QTemporaryDir dir_;
    QString path_;
    std::vector<acarsgen::Burst> bursts_;
};

}  // namespace

TEST_F(SettingsEndToEnd, TabsChannelsIfWidthAndAgcChangeTheNextDecoding) {
    Window1& main = openMain(1);

    // Before: one tab on 131.550.
    std::vector<Seen> seen = decode(main);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].perChannel, (std::map<double, int>{{131.55, 3}}));

    // Three tabs, filled from the channel list starting at decoder 1.
    settings([](WindowPreferences& w) { w.PopupMenuNumDecoders->setCurrentText("3"); });
    ASSERT_EQ(main.numberDecoderTabs(), 3);
    ASSERT_TRUE(bar().choose(MenuCommand::EditAddFrequencies));
    WindowAddFrequencies* add = WindowAddFrequencies::existing();
    for (const char* mhz : {"131.450", "131.525", "131.550"}) add->setChecked(channelRow(mhz), true);
    QTest::mouseClick(add->PushButtonSet, Qt::LeftButton);
    closeNow(add);
    seen = decode(main);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].perChannel, (std::map<double, int>{{131.45, 3}}));
    EXPECT_TRUE(seen[0].early);
    EXPECT_EQ(seen[1].perChannel, (std::map<double, int>{{131.525, 2}})) << "off-channel aircraft need no wider IF";
    EXPECT_EQ(seen[2].perChannel, (std::map<double, int>{{131.55, 3}}));

    // A wide IF filter around the carriers found keeps every channel's traffic.
    settings([](WindowPreferences& w) { retype(w.TextFieldIFWidth, "8000"); });
    seen = decode(main);
    EXPECT_EQ(seen[1].perChannel, (std::map<double, int>{{131.525, 2}}));
    EXPECT_EQ(seen[0].perChannel, (std::map<double, int>{{131.45, 3}}));

    // An AGC that rises only 1 dB a second cannot follow the first carrier up...
    settings([](WindowPreferences& w) { retype(w.TextFieldAgcSlope, "0.001"); });
    seen = decode(main);
    EXPECT_FALSE(seen[0].early);
    EXPECT_EQ(seen[0].perChannel, (std::map<double, int>{{131.45, 3}}));
    // ...and with the AGC off the burst is read again.
    settings([](WindowPreferences& w) { QTest::mouseClick(w.CheckBoxAgcOn, Qt::LeftButton); });
    EXPECT_FALSE(app_.prefs.prefsAgcOn);
    seen = decode(main);
    EXPECT_TRUE(seen[0].early);

    // Back to one tab: only 131.450's traffic is shown.
    settings([](WindowPreferences& w) { w.PopupMenuNumDecoders->setCurrentText("1"); });
    seen = decode(main);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].perChannel, (std::map<double, int>{{131.45, 3}}));
}

// A tab's Good count goes on across recordings while nothing that changes the
// decoding changes: Settings closed by Escape as they were keep it; a changed
// IF width starts it again with the next recording.
TEST_F(SettingsEndToEnd, GoodCountsStartAgainOnlyWhenTheDecodingChanges) {
    Window1& main = openMain(1);
    const auto good = [&main](QLabel* label) {
        const QString text = label->text();
        EXPECT_TRUE(text.startsWith("Good: ")) << text.toStdString();
        return text.section(QLatin1Char(' '), 1, 1).toInt();
    };
    decode(main);
    const int once = good(main.LabelStatus[0]);
    ASSERT_GT(once, 0);
    EXPECT_EQ(good(main.LabelStatusCombined), once);

    ASSERT_TRUE(bar().choose(MenuCommand::EditSettings));
    const QPointer<WindowPreferences> w = WindowPreferences::existing();
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w.isNull());
    decode(main);
    EXPECT_EQ(good(main.LabelStatus[0]), 2 * once);
    EXPECT_EQ(good(main.LabelStatusCombined), 2 * once);

    settings([](WindowPreferences& p) { retype(p.TextFieldIFWidth, "4000"); });
    decode(main);
    EXPECT_EQ(good(main.LabelStatus[0]), once);
    EXPECT_EQ(good(main.LabelStatusCombined), once);
}

// The passband calculator opens on the last recording's figures and marks in
// grey exactly the tab channels the program says it does not decode: here a
// header whose band is wider than its rate (3,000 kHz at 2,000), which leaves
// the channels beyond the rate outside the recording.
TEST_F(SettingsEndToEnd, ThePassbandCalculatorShowsWhatTheLastRecordingDecodes) {
    const QStringList& channels = AcarsChannelList();
    for (int i = 0; i < channels.size(); ++i) app_.prefs.prefsFrequency[size_t(i)] = channels[i].section(' ', 0, 0);
    Window1& main = openMain(int(channels.size()));
    ProcessingDriver& driver = main.services().driver;
    const auto read = detachedRecordingReader(app_.prefs);
    driver.setRecordingReader([&read](const QString& path, bool) {
        RecordingHeader h = read(path);
        h.CenterFreq = 130.45e6;
        h.samples_per_sec = 2e6;
        h.Bandwidth = 3000000;
        return h;
    });
    driver.ProcessFile(path_);
    ASSERT_TRUE(driver.haveStartedProcessingFile);
    driver.AbortAnyProcessing();
    QStringList notDecoded;  // as the Debug tab names them
    for (const QString& line : main.debugTextArea->toPlainText().split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral(" not decoded in ")))
            for (const QString& group : line.split(QStringLiteral("; ")))
                notDecoded << group.section(QStringLiteral(" MHz"), 0, 0).split(QStringLiteral(", "));
    EXPECT_EQ(notDecoded.size(), 11) << notDecoded.join(' ').toStdString();

    ASSERT_TRUE(bar().choose(MenuCommand::FileFrequenciesInPassbandWindow));
    WindowFrequenciesInPassband* w = WindowFrequenciesInPassband::existing();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->TextFieldCenter->text(), "130.45");
    EXPECT_EQ(w->TextFieldSampleRate->text(), "2000");
    EXPECT_EQ(w->TextFieldBandwidth->text(), "3000");
    EXPECT_EQ(w->Label7->text(), "129.450 - 131.450 MHz");
    QStringList grey;
    for (int i = 0; i < w->Listbox1->count(); ++i)
        if (w->insideMark(i) == 0) grey << w->Listbox1->item(i)->text().section(QLatin1Char(' '), 0, 0);
    notDecoded.sort();
    grey.sort();
    EXPECT_EQ(grey, notDecoded);
}
