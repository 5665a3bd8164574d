#pragma once
// What message processing needs of the rest of the program. The main window
// implements the display and hands over the recording state and the aircraft
// look-up it owns; tests substitute small fakes.
#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

// One shown message: its text and the look it is drawn with. A decoder tab, the
// combined tab and the kiosk keep each appended run as one unit, so the oldest
// whole messages can be dropped from the front.
struct StyledRun {
    QString text;
    QString font;
    int64_t size = 0;  // points
    QColor colour;
    bool bold = false;

    bool operator==(const StyledRun& o) const {
        return text == o.text && font == o.font && size == o.size && colour == o.colour && bold == o.bold;
    }
};

// The text areas that show decoded messages, and the few other places of the
// main window that message processing and the decode log write to.
class IDecodeDisplay {
public:
    virtual ~IDecodeDisplay() = default;

    // Appends the run at the end of decoder tab `tab`'s text (tab counts from 0).
    virtual void appendToDecoderTab(int tab, const StyledRun& run) = 0;
    // Appends the run at the end of the combined tab's text.
    virtual void appendToCombined(const StyledRun& run) = 0;
    // Appends the run at the end of the kiosk window's text. Only called while
    // the application's KioskWindowIsOpen is true; must do nothing when no kiosk exists.
    virtual void appendToKiosk(const StyledRun& run) = 0;

    // Bring the end of an area's text into view.
    virtual void scrollDecoderTabToEnd(int tab) = 0;
    virtual void scrollCombinedToEnd() = 0;
    virtual void scrollKioskToEnd() = 0;
    virtual void scrollDebugToEnd() = 0;

    // The page of the tab panel that is selected: decoder tabs are pages 0, 1, ...
    // followed by the combined and debug pages.
    virtual int selectedPage() const = 0;

    // The system beep.
    virtual void beep() = 0;

    // Appends one line to the debug tab; the line end is added by the display.
    virtual void appendDebugLine(const QString& line) = 0;

    // Sets the text of the logging status label.
    virtual void setLoggingStatus(const QString& text) = 0;
};

// The recording-time fields and the decoder plan kept by the processing driver.
class IProcessingState {
public:
    virtual ~IProcessingState() = default;

    // Start of the current recording, seconds since 1904-01-01.
    virtual double fileStartTimestamp() const = 0;
    // Seconds of the current recording decoded so far.
    virtual double currentFileSecond() const = 0;
    // The recording time now (seconds since 1904-01-01); none before the first tick.
    virtual std::optional<double> currentFileDate() const = 0;
    // Decoder `decoder`'s frequency in whole kHz; none when the plan has no such decoder.
    virtual std::optional<int64_t> decoderFrequencykHz(int decoder) const = 0;
};

// The five aircraft fields a message is annotated with.
struct AircraftAnnotation {
    QString manufacturer;
    QString model;
    QString subModel;
    QString operatorName;
    QString engines;
};

// The aircraft table's look-up by registration.
class IAircraftLookup {
public:
    virtual ~IAircraftLookup() = default;
    // The record whose registration matches `tail`, or none.
    virtual std::optional<AircraftAnnotation> FindAircraftInDatabase(const QString& tail) const = 0;
};
