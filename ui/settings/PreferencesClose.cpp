/*
 * Carries out the close of the settings window in a fixed order. closeSettings reads the typed
 * texts back through settings::readBack and copies the bounded values and the three ticks into the
 * preferences. It then runs each consumer step through step, which catches any throw so that the
 * later steps still run. Adjusted values and failures collect in one CloseOutcome, and
 * closeMessage joins them into the single text shown to the user.
 */
#include "ui/settings/PreferencesClose.h"

#include <exception>

#include "core/Preferences.h"

namespace {

// Runs one step; a failure becomes one sentence of the outcome and one debug line.
template <typename F>
void step(const ProblemReport& report, CloseOutcome& out, const QString& what, F&& f) {
    QString failure;
    try {
        f();
        return;
    } catch (const std::exception& e) {
        // A std::exception adds its what() text after the step's sentence; any other throw leaves
        // only the sentence, closed with a full stop.
        failure = QStringLiteral("%1: %2").arg(what, QString::fromUtf8(e.what()));
    } catch (...) {
        failure = what + QLatin1Char('.');
    }
    // The sentence goes both into the outcome and, when a reporter is given, to the debug tab.
    out.failures << failure;
    if (report) report(failure);
}

}  // namespace

CloseOutcome closeSettings(Preferences& a, const ProblemReport& report, const TypedSettings& typed,
                           const QLocale& locale, ISettingsConsumers& consumers, bool quitting) {
    CloseOutcome out;
    const settings::ReadBack r = settings::readBack(typed, locale);
    a.prefsFileWaitTime = r.fileWaitTime;
    a.prefsDeleteAfterProcessing = typed.deleteAfterProcessing;
    a.prefsNumDecoders = r.numDecoders;
    a.prefsUtcOffset = r.utcOffset;
    a.prefsDataOffset = r.dataOffset;
    a.prefsBandwidthPercent = r.bandwidthPercent;
    a.dataFeedDelay = r.feedDelay;
    a.prefsRollingLogHours = r.rollHours;
    a.prefsStartRollingLogOnLaunch = typed.startRollingLogOnLaunch;
    a.prefsMonitorOnLaunch = typed.monitorOnLaunch;
    out.adjusted = r.adjusted;

    // When quitting, only these two steps are skipped; the read-back above and the file write
    // below still run.
    if (!quitting) {
        step(report, out, QStringLiteral("The main window could not take the new number of decoders"),
             [&] { consumers.applyDecoderTabs(a.prefsNumDecoders); });
        step(report, out, QStringLiteral("The demodulator settings could not be handed to the decoding library"),
             [&] { consumers.setDemodParams(); });
    }
    step(report, out, QStringLiteral("The preferences file could not be written"), [&] {
        QString why;
        // A false return is no throw, so this sentence goes only into the outcome and not through
        // report.
        if (!consumers.writePrefs(why))
            out.failures << (why.isEmpty() ? QStringLiteral("The preferences file could not be written.")
                                           : QStringLiteral("The preferences file could not be written: %1.").arg(why));
    });
    return out;
}

QString closeMessage(const CloseOutcome& outcome) {
    // Adjustments come first, then failures; with neither, the empty string means no message is
    // shown.
    QStringList lines = outcome.adjusted;
    lines += outcome.failures;
    if (lines.isEmpty()) return {};
    return QStringLiteral("Settings\n\n") + lines.join(QLatin1Char('\n'));
}
