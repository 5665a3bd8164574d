#pragma once
// Turns each decoded message into what the user sees and what the statistics
// receive: stamps it with its recording time, takes its registration, label and
// flight, annotates it with the aircraft and the channel frequency, queues and
// counts it, logs it, scores it and shows it.
//
// Lives on the main thread; the main window owns one and implements the
// interfaces it is built with.
#include <QString>
#include <cstdint>
#include <optional>

#include "core/AppServices.h"
#include "core/AppStatistics.h"
#include "core/Date1904.h"
#include "core/Preferences.h"
#include "messages/DecodeLog.h"
#include "messages/MessageInterfaces.h"
#include "pipeline/PipelineInterfaces.h"

class MessageProcessor : public IMessageSink {
public:
    // `prefs` are read when used; `stats` receives the queued messages and the
    // per-minute counters; `services` gives the decoding library and the log's
    // prompt; `kioskOpen` tells whether the kiosk window shows the messages too.
    MessageProcessor(const Preferences& prefs, AppStatistics& stats, AppServices& services, const bool& kioskOpen,
                     IDecodeDisplay& display, const IProcessingState& state, const IAircraftLookup& aircraft,
                     DecodeLogger::Clock nowUtc = &Date1904::nowUtc);

    // One decoded message of decoder `decoder` (from 0), shown in decoder tab `tab`.
    // The message is one character per byte the library delivered (Latin-1).
    void ProcessDecodeText(const QString& message, int decoder, int tab) override;

    struct Stamp {
        QString text;                      // the message with its time stamp replaced
        std::optional<double> messageTime; // its own recording time (seconds since 1904), when known
    };
    // Replaces the characters between the first "[" and the first "]" by the
    // display time of the message. The brackets hold the message's offset in
    // seconds from the recording's start; without a number there, the recording
    // time reached so far is used. Left unchanged without a "[" followed by a "]".
    Stamp FixTimestamp(const QString& message) const;

    // Appends the aircraft info and " (frequency)" to the first line and rebuilds
    // the text at its line ends (CR, else LF), each line then ending in one.
    static QString AppendFrequency(const QString& message, const QString& frequency, const QString& info);

    // The flight: from the sixth character after the first line end up to the
    // next blank, at most 6 characters; empty without a line end.
    static QString flightOf(const QString& stamped);

    // Queues the message for the statistics worker and counts it for all channels
    // and for its channel, in the minute of its own recording time (the time
    // reached so far when it has none).
    void LogPlane(const QString& plane, const QString& flight, const QString& msg, int decoder,
                  const QString& model, std::optional<double> messageTime = std::nullopt);
    // Counts one message of the recording time given (seconds since 1904-01-01)
    // for the counter of `frequency` (MHz, 0: all channels), making the counter,
    // its graph and its series on first use.
    void NewDecodeForFrequency(double frequency, double recordingTime);
    // "ACARS Messages Per Minute 131.550 MHz" / "... All Frequencies".
    static QString counterTitle(double frequency);

    // The 2-second status step: keeps the debug tab at its end, writes what the
    // log holds when it can be written again, and shows the log's status.
    void Timer2_Action();

    DecodeLogger& log() { return log_; }
    const DecodeLogger& log() const { return log_; }

private:
    const Preferences& prefs_;
    AppStatistics& stats_;
    AppServices& services_;
    const bool& kioskOpen_;
    IDecodeDisplay& display_;
    const IProcessingState& state_;
    const IAircraftLookup& aircraft_;
    DecodeLogger log_;
};
