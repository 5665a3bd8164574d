/*
 * Carries each decoded message to its places in the program. ProcessDecodeText stamps the message
 * with its own time and looks up its aircraft. It adds the aircraft fields and the decoder's
 * frequency to the first line, then hands the message to LogPlane. LogPlane stores it in the
 * statistics and counts it in the all-frequencies counter and in its frequency's counter, creating
 * that counter and its graph on first use. Only then are ignored labels dropped; the rest go to
 * the decode log and, unless their score hides them, to the text areas. Timer2_Action, the status
 * tick, tries held log records again and refreshes the logging status.
 */
#include "messages/MessageProcessor.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/TextUtil.h"
#include "graphs/GTGraph.h"
#include "graphs/GTSeries.h"
#include "messages/HighlightScoring.h"
#include "core/IDecoderLibrary.h"
#include "decoderlib/qorvlib.h"

namespace {
constexpr int kTimeTextBytes = QORV_TIME_TEXT_BYTES;
constexpr qsizetype kMaxTextAfterStamp = 9999;

// Seconds since 1904 become Unix seconds, cut towards zero. NaN and infinities give 0, and values
// at or beyond ±2^63 clamp to the int64 ends, so the cast never overflows.
int64_t toUnixSeconds(double seconds1904) {
    const double v = std::trunc(seconds1904 - double(Date1904::kUnixEpochOffset));
    if (!std::isfinite(v)) return 0;
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}
}  // namespace

// The decode logger's report lines go to the debug tab. The lambda reaches display_ only when
// called, after construction.
MessageProcessor::MessageProcessor(const Preferences& prefs, AppStatistics& stats, AppServices& services,
                                   const bool& kioskOpen, IDecodeDisplay& display, const IProcessingState& state,
                                   const IAircraftLookup& aircraft, DecodeLogger::Clock nowUtc)
    : prefs_(prefs),
      stats_(stats),
      services_(services),
      kioskOpen_(kioskOpen),
      display_(display),
      state_(state),
      aircraft_(aircraft),
      log_(prefs, services, [this](const QString& line) { display_.appendDebugLine(line); }, std::move(nowUtc)) {}

MessageProcessor::Stamp MessageProcessor::FixTimestamp(const QString& message) const {
    const qsizetype open = message.indexOf(QLatin1Char('['));
    const qsizetype close = message.indexOf(QLatin1Char(']'));
    // Only the first "[" and the first "]" count. Without both, or with "]" first, the message
    // comes back untouched and has no time of its own.
    if (open < 0 || close < 0 || close < open) return {message, std::nullopt};

    // The library writes the message's offset from the recording's start between
    // the brackets, so the stamp is the message's own time however fast the
    // recording is decoded.
    bool ok = false;
    const double offset = message.mid(open + 1, close - open - 1).trimmed().toDouble(&ok);
    std::optional<double> messageTime;
    // Example: a start of 3600 and "[12.5]" give a message time of 3612.5. An unreadable or
    // negative offset falls back to how far decoding has got, and the result then carries no
    // message time.
    if (ok && std::isfinite(offset) && offset >= 0) messageTime = state_.fileStartTimestamp() + offset;
    const double when = messageTime ? *messageTime : state_.fileStartTimestamp() + state_.currentFileSecond();

    // The buffer is zero-filled and read with strnlen bounded one short of its size, so the time
    // text stays inside the buffer even when the library fills it.
    QByteArray buffer(kTimeTextBytes, '\0');
    services_.decoderLibrary().TSRN_ACARS_DisplayTime(toUnixSeconds(when), buffer.data());
    const QString timeText = QString::fromLatin1(buffer.constData(), qsizetype(strnlen(buffer.constData(), kTimeTextBytes - 1)));

    // Keeps everything up to "[", puts the time text in place of the offset, then keeps "]" and at
    // most 9999 characters from it on.
    return {message.left(open + 1) + timeText + message.mid(close, kMaxTextAfterStamp), messageTime};
}

QString MessageProcessor::AppendFrequency(const QString& message, const QString& frequency, const QString& info) {
    QChar lineEnd;
    // "\r" wins when the message holds both. A message with no line end is returned as it is,
    // without info or frequency.
    if (message.contains(QLatin1Char('\r'))) lineEnd = QLatin1Char('\r');
    else if (message.contains(QLatin1Char('\n'))) lineEnd = QLatin1Char('\n');
    else return message;

    const QStringList lines = message.split(lineEnd);
    QString out = lines.front() + info + QStringLiteral(" (") + frequency + QLatin1Char(')') + lineEnd;
    // Every piece of the split gets a line end back, including the empty piece after a trailing
    // line end, so such a message comes out with one more line end.
    for (qsizetype i = 1; i < lines.size(); ++i) out += lines.at(i) + lineEnd;
    return out;
}

QString MessageProcessor::flightOf(const QString& stamped) {
    qsizetype lineEnd = stamped.indexOf(QLatin1Char('\r'));
    if (lineEnd < 0) lineEnd = stamped.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0) return QString();
    // Example: with the first line end at 20, the identifier starts at 26. A blank at 29 gives the
    // three characters 26 to 28; with no blank, up to six characters are taken from 26.
    const qsizetype start = lineEnd + 6;
    if (start >= stamped.size()) return QString();
    // A flight identifier has six characters; the free text often follows it
    // with no blank in between.
    const qsizetype blank = stamped.indexOf(QLatin1Char(' '), start);
    return blank < 0 ? stamped.mid(start, 6) : stamped.mid(start, std::min<qsizetype>(6, blank - start));
}

void MessageProcessor::ProcessDecodeText(const QString& message, int decoder, int tab) {
    const Stamp stamp = FixTimestamp(message);
    const QString& stamped = stamp.text;
    // A stamped text of two characters or fewer is not logged, counted or shown.
    if (stamped.size() <= 2) return;

    // Fixed positions: the registration is the first seven characters, and the label is the two at
    // 9 and 10.
    const QString tail = stamped.left(7);
    const QString label = stamped.mid(9, 2);
    const QString flight = flightOf(stamped);

    QString info, model;
    if (const auto a = aircraft_.FindAircraftInDatabase(tail)) {
        info = QLatin1Char('[') + a->manufacturer + QLatin1Char(' ') + a->model + QLatin1Char(' ') + a->subModel +
               QLatin1Char(' ') + a->operatorName + QLatin1Char(' ') + a->engines + QLatin1Char(']');
        model = a->manufacturer + QLatin1Char(' ') + a->model + QLatin1Char(' ') + a->subModel;
    }

    // A decoder missing from the plan counts as 0 kHz, and 0 is the frequency appended.
    const int64_t kHz = state_.decoderFrequencykHz(decoder).value_or(0);
    const QString annotated = AppendFrequency(stamped, text::formatHashDot000(double(kHz) / 1000.0), info);

    // LogPlane runs before the ignore test, so ignored labels are still stored and counted. They
    // are neither written to the decode log nor shown.
    LogPlane(tail, flight, annotated, decoder, model, stamp.messageTime);

    // Scoring and display both see the two line ends that keep shown messages apart.
    const QString displayText = annotated + QStringLiteral("\n\n");
    if (prefs_.ShouldWeIgnoreMsgType(label)) return;

    log_.logMessage(annotated);

    const std::optional<StyledRun> run = HighlightDecodeText(highlightSettings(prefs_), displayText, [this] { display_.beep(); });
    if (!run) return;

    // kioskOpen_ is read once, so the kiosk's append and scroll agree even if the flag changes
    // during these calls.
    const bool kiosk = kioskOpen_;
    display_.appendToDecoderTab(tab, *run);
    display_.appendToCombined(*run);
    if (kiosk) display_.appendToKiosk(*run);

    if (prefs_.prefsAutoScrollMessagesWindows) {
        display_.scrollDecoderTabToEnd(tab);
        display_.scrollCombinedToEnd();
        if (kiosk) display_.scrollKioskToEnd();
    }
    // A decoder tab the user is not looking at always follows its newest message.
    if (display_.selectedPage() != tab) display_.scrollDecoderTabToEnd(tab);
}

void MessageProcessor::LogPlane(const QString& plane, const QString& flight, const QString& msg, int decoder,
                                const QString& model, std::optional<double> messageTime) {
    const int64_t kHz = state_.decoderFrequencykHz(decoder).value_or(0);
    // The time is the message's own when its stamp had one. Otherwise it is the recording time of
    // the last tick, and before any tick, start plus decoded seconds.
    const double when = messageTime ? *messageTime
                                    : state_.currentFileDate().value_or(state_.fileStartTimestamp() +
                                                                        state_.currentFileSecond());
    LogClass entry;
    entry.dt = Date1904::fromTotalSeconds(when);
    entry.plane = plane;
    entry.msg = msg;
    entry.frequencykHz = kHz;
    entry.flight = flight;
    entry.model = model;
    stats_.toLog.append(std::move(entry));

    // Frequency 0 is the all-frequencies counter. Each message counts there and in the counter for
    // kHz / 1000.
    NewDecodeForFrequency(0, when);
    NewDecodeForFrequency(double(kHz) / 1000.0, when);
}

QString MessageProcessor::counterTitle(double frequency) {
    if (frequency == 0) return QStringLiteral("ACARS Messages Per Minute All Frequencies");
    return QStringLiteral("ACARS Messages Per Minute ") + text::formatZeroDot000(frequency) + QStringLiteral(" MHz");
}

void MessageProcessor::NewDecodeForFrequency(double frequency, double recordingTime) {
    for (TimesReceivedClass& counter : stats_.timesReceived) {
        // Counters are found by exact comparison. Both sides come from the same kHz / 1000
        // division, so the same kHz meets the same counter.
        if (counter.frequency == frequency) {
            stats_.countMessage(counter, recordingTime);
            return;
        }
    }
    services_.WriteToSyslogWindow(QStringLiteral("NEW entry for frequency ") + QString::number(frequency));

    TimesReceivedClass counter;
    counter.frequency = frequency;
    // The graph draws the counter's series: one blue hollow square per closed
    // minute, joined by segments, on a time axis labelled hour:minute.
    auto graph = std::make_shared<GTGraph>();
    graph->text(counterTitle(frequency));
    graph->textSize(24);
    graph->titleBottomMargin(10);
    graph->textColor = Qt::black;
    graph->textFont = QStringLiteral("Times");
    graph->titleVisible = true;
    graph->marginRight = 20;
    graph->backColor = Qt::white;
    graph->hasBackColor = true;

    auto series = std::make_shared<GTSeries>(GTSeries::kScatter);
    series->GridPenSize(1);
    series->GridPenColor(Qt::black);
    series->Name(QStringLiteral("scroller"));
    series->PenColor(QColor(0, 0, 255));
    series->PlotSymbol(3);
    series->PlotSymbolSize(3);
    series->XGridVisible(true);
    series->YGridVisible(true);
    GTAxis& time = series->XAxis();
    time.text(QStringLiteral("Time"));
    time.top(false);
    time.ticksAreValues(false);
    time.tickLabelsVisible(true);
    time.myTickType = 2;
    GTAxis& count = series->YAxis();
    count.text(QStringLiteral("ACARS Messages Per Minute"));
    count.right(false);
    count.tickLabelsVisible(true);
    count.tickLabelsVertical(false);
    graph->addSeries(series);

    counter.timesReceivedGraph = std::move(graph);
    counter.timesReceivedSeries = std::move(series);
    stats_.timesReceived.push_back(std::move(counter));
    // Counted through back() after it is stored, since the local counter was moved from.
    stats_.countMessage(stats_.timesReceived.back(), recordingTime);
}

void MessageProcessor::Timer2_Action() {
    // The debug tab follows its end on each tick only while auto-scroll is on.
    if (prefs_.prefsAutoScrollMessagesWindows) display_.scrollDebugToEnd();
    // Records held while the log could not be written go out once it can be,
    // messages or none.
    log_.writeHeld();
    // With no log on, statusLine gives none and the label keeps its last text.
    if (const auto status = log_.statusLine()) display_.setLoggingStatus(*status);
}
