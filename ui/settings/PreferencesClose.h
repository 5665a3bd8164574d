#pragma once
// What closing the settings window does, without the window: the typed values
// are read back into the preferences, then the main window gets the
// decoder count and the tab frequencies, the decoding library the demodulator
// settings for the next recording, and the preferences file is rewritten.
//
// A step that fails is reported and the next steps still run: a missing decoding
// library must not cost the user the settings file, nor an unwritable file the
// new settings of the running program.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "ui/settings/SettingsLogic.h"

struct Preferences;
using settings::TypedSettings;

// Where the values read back go besides the preferences. The program's
// own implementation reaches the pipeline; tests record the calls.
class ISettingsConsumers {
public:
    virtual ~ISettingsConsumers() = default;
    // Gives the main window `count` decoder tabs, adding or removing pages; added
    // tabs take their frequencies from the preferences. Creates the main window
    // when none is open.
    virtual void applyDecoderTabs(int64_t count) = 0;
    // Hands the demodulator settings to the decoding library; when they changed,
    // the decoders are set up again before the next recording. Throws when they
    // cannot be handed over.
    virtual void setDemodParams() = 0;
    // Rewrites the preferences file; false when it could not be written, with
    // the reason in `why` (empty when there is none to give).
    virtual bool writePrefs(QString& why) = 0;
};

struct CloseOutcome {
    QStringList adjusted;  // values that were out of bounds, one sentence each
    QStringList failures;  // steps that failed, one sentence each
};

// Runs the close: the read-back, then (unless the program is quitting, when no
// main window may be made and the library has been told to quit) the main
// window's tabs and the demodulator settings, then the preferences file. A step
// that throws is reported once through `report` (the debug tab); an unwritable
// preferences file has been reported by the writer itself.
using ProblemReport = std::function<void(const QString&)>;
CloseOutcome closeSettings(Preferences& prefs, const ProblemReport& report, const TypedSettings& typed,
                           const QLocale& locale, ISettingsConsumers& consumers, bool quitting);

// The one message that tells the user what a close adjusted or could not do;
// empty when all went as typed.
QString closeMessage(const CloseOutcome& outcome);
