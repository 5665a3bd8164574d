#pragma once
// What the recording pipeline needs of the main window, where it hands each
// decoded message, and what the settings change in it. The main window and its
// services implement them; tests use small fakes.
#include <QString>
#include <cstdint>

// The main window as the pipeline sees it. Decoder tabs count from 0.
class IPipelineView {
public:
    virtual ~IPipelineView() = default;

    // The number of decoder tabs and the text of tab i's frequency field (MHz).
    virtual int numberDecoderTabs() const = 0;
    virtual QString tabFrequencyText(int tab) const = 0;

    // Packet statistics: the status label of decoder tab i and of the combined tab.
    virtual void setTabStatus(int tab, const QString& text) = 0;
    virtual void setCombinedStatus(const QString& text) = 0;

    // The progress label ("File done processing", "12 / 600 seconds").
    virtual void setProgressText(const QString& text) = 0;
    // The decoder-count label ("Num decoders: 4").
    virtual void setDecoderCountText(const QString& text) = 0;
    // The directory monitor's label.
    virtual void setMonitorStatus(const QString& text) = 0;
    // The window title, set on every processing tick.
    virtual void setWindowTitle(const QString& text) = 0;

    // Appends one line to the debug tab; the display adds the line end.
    virtual void appendDebugLine(const QString& line) = 0;
    // A line about what became of a file (refused, skipped, given up, kept): the
    // debug tab, and standard error, which keeps it once the debug tab has
    // trimmed it away.
    virtual void appendFateLine(const QString& line) = 0;

    // Trims every decoder tab, the combined tab and the debug tab so that at most
    // maxChars characters remain, dropping whole runs from the front.
    virtual void trimTextAreas(int maxChars) = 0;

    // Shows, oldest first, the decoded text that message processing left waiting
    // for the text areas, as much as fits in a few milliseconds; the rest waits
    // for the next tick.
    virtual void showWaitingText() = 0;

    // Has the queue window, when one is open, rebuild its rows and title. Never
    // opens one.
    virtual void refreshQueueWindow() = 0;
};

// Message processing: takes one decoded message of a decoder for one tab.
class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void ProcessDecodeText(const QString& message, int decoder, int tab) = 0;
};

// The running pipeline as the settings windows change it: how many decoders run,
// the frequency each listens on, and the demodulator settings. Decoders count from 0.
class IPipelineSettings {
public:
    virtual ~IPipelineSettings() = default;
    virtual int numberDecoders() const = 0;
    // Runs `count` decoders (within the settings' bounds); added decoders take
    // their frequencies from the preferences.
    virtual void setNumberDecoders(int64_t count) = 0;
    // Sets the frequency (MHz, as typed) that decoder `decoder` listens on.
    virtual void setDecoderFrequencyText(int decoder, const QString& mhz) = 0;
    // Hands the application object's demodulator settings to the decoding library;
    // when they changed, the decoders are set up again before the next recording.
    virtual void SetDemodParams() = 0;
};
