/*
 * Tests MessageProcessor against the fakes. It covers timestamp rewriting inside square brackets,
 * appending aircraft info and the frequency to the first line, and reading the flight number. It
 * also covers ProcessDecodeText, which queues a log record, updates per-minute counters with their
 * graphs, feeds the rolling log and its status line, and shows styled text in the decoder tab, the
 * combined view and the kiosk. The fixture builds an App with a FakeLibrary and hands the
 * processor the App's preferences, stats, services and kiosk flag plus the fake display, state and
 * lookup. Tests then read the queue, the counters and the fakes' records.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "Fakes.h"
#include "core/App.h"
#include "graphs/GTGraph.h"
#include "graphs/GTSeries.h"
#include "messages/MessageProcessor.h"

namespace {

const QString CR = QStringLiteral("\r");
const QString LF = QStringLiteral("\n");

class Processing : public ::testing::Test {
protected:
    Processing() {
        // Ownership moves into the App's services, so library is a borrowed pointer that stays
        // usable while a holds the library.
        auto lib = std::make_unique<FakeLibrary>();
        library = lib.get();
        a.services.setDecoderLibrary(std::move(lib));
        a.prefs.prefsMinimumHighlightScore = 1;
        a.prefs.prefsAutoScrollMessagesWindows = true;
        state.start = 3'800'000'000.0;  // seconds since 1904
        state.second = 25;
        // The progress is 25 seconds into the file, and the current file date is start plus that
        // progress.
        state.date = state.start + state.second;
    }
    std::vector<LogClass> drainQueue() {
        std::vector<LogClass> out;
        while (auto e = a.stats.toLog.takeHead()) out.push_back(*e);
        return out;
    }
    std::vector<QString> shownWhere() const {
        std::vector<QString> out;
        for (const auto& s : display.shown) out.push_back(s.where);
        return out;
    }

    App a;
    FakeLibrary* library = nullptr;
    FakeDisplay display;
    FakeState state;
    FakeAircraft aircraft;
    // Declared after every object it refers to, so all of its references bind to members that are
    // already constructed.
    MessageProcessor p{a.prefs, a.stats, a.services, a.KioskWindowIsOpen, display, state, aircraft};
};

// A message as the library lays it out: address, two blanks, label, mode and
// block id, the bracketed offset, CR LF, message number, flight, text.
QString libraryMessage(const QString& offset = QStringLiteral("12")) {
    return QStringLiteral(".N123AB  H1 2 1 [") + offset + QStringLiteral("]\r\nM01AAB1234 HELLO WORLD");
}

TEST_F(Processing, FixTimestampTable) {
    const double start = state.start;
    // FakeLibrary echoes the seconds it receives, so unix0 plus an offset is exactly what the
    // stamped text must contain.
    const int64_t unix0 = int64_t(start) - 2082844800;
    struct Case { const char* name; QString in; QString out; std::optional<double> own; };
    // "[12]" becomes unix0 + 12, and the message time is start + 12. "[7.9]" is truncated to 7 in
    // the text but keeps start + 7.9 as its time. Brackets without a number fall back to the 25
    // seconds reached so far and give no message time. Texts lacking a "[" followed later by "]"
    // pass through unchanged.
    const Case cases[] = {
        {"offset between brackets", QStringLiteral("AB [12]CD"), QStringLiteral("AB [%1]CD").arg(unix0 + 12), start + 12},
        {"fractional offset truncated", QStringLiteral("[7.9]"), QStringLiteral("[%1]").arg(unix0 + 7), start + 7.9},
        {"no number: time reached so far", QStringLiteral("x[abc]y"), QStringLiteral("x[%1]y").arg(unix0 + 25), std::nullopt},
        {"empty brackets", QStringLiteral("[]"), QStringLiteral("[%1]").arg(unix0 + 25), std::nullopt},
        {"no brackets", QStringLiteral("plain text"), QStringLiteral("plain text"), std::nullopt},
        {"only [", QStringLiteral("a[b"), QStringLiteral("a[b"), std::nullopt},
        {"] before [", QStringLiteral("a]b[c]"), QStringLiteral("a]b[c]"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto s = p.FixTimestamp(c.in);
        EXPECT_EQ(s.text, c.out) << c.name;
        EXPECT_EQ(s.messageTime, c.own) << c.name;
    }
    // Only the stamped cases called the library.
    EXPECT_EQ(library->timeCalls.size(), 4u);
}

// An empty time text leaves empty brackets. The stamped result is limited in length: a
// 20003-character input comes back with 10000 characters.
TEST_F(Processing, FixTimestampEmptyTimeTextAndLongTail) {
    library->fixedTime = QByteArray();
    EXPECT_EQ(p.FixTimestamp(QStringLiteral("AB[5]CD")).text, QStringLiteral("AB[]CD"));
    const QString longTail = QStringLiteral("[1]") + QString(20000, QLatin1Char('z'));
    EXPECT_EQ(p.FixTimestamp(longTail).text.size(), 1 + 9999);
}

TEST(AppendFrequency, LineEndTable) {
    // The info and the bracketed frequency go just before the first line end. One more line-end
    // character is then appended: CR after CR LF or bare CR, LF after bare LF. A text with no line
    // end comes back as given.
    const QString info = QStringLiteral("[Boeing 737 800 Op 2]");
    struct Case { const char* name; QString in; QString out; };
    const Case cases[] = {
        {"CR LF", QStringLiteral("L1\r\nL2"), QStringLiteral("L1[Boeing 737 800 Op 2] (131.550)\r\nL2\r")},
        {"LF only", QStringLiteral("L1\nL2\n"), QStringLiteral("L1[Boeing 737 800 Op 2] (131.550)\nL2\n\n")},
        {"ending CR gains one", QStringLiteral("L1\rL2\r"), QStringLiteral("L1[Boeing 737 800 Op 2] (131.550)\rL2\r\r")},
        {"no line end unchanged", QStringLiteral("L1 only"), QStringLiteral("L1 only")},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageProcessor::AppendFrequency(c.in, QStringLiteral("131.550"), info), c.out) << c.name;
}

TEST(FlightRule, Table) {
    struct Case { const char* name; QString in; QString flight; };
    // The flight starts six characters after the first line-end character. With CR LF that skips
    // the LF and "M01A", but with a bare LF it lands one later and loses the "A". It runs to the
    // next blank, to at most six characters, or to the end of the text, whichever comes first.
    const Case cases[] = {
        {"CR LF, blank after", QStringLiteral("head\r\nM01AAB1234 TEXT"), QStringLiteral("AB1234")},
        {"ends at the blank", QStringLiteral("head\r\nM01AAB12 T"), QStringLiteral("AB12")},
        {"at most 6 before the text", QStringLiteral("head\r\nM01AAB1234#12 T"), QStringLiteral("AB1234")},
        {"no blank: 6 characters", QStringLiteral("head\r\nM01AAB12345678"), QStringLiteral("AB1234")},
        {"text ends first", QStringLiteral("head\r\nM01AAB1"), QStringLiteral("AB1")},
        {"LF only counts from LF", QStringLiteral("head\nM01AAB1234 T"), QStringLiteral("B1234")},
        {"blank at start", QStringLiteral("head\r\nM01A  X"), QString()},
        {"no line end", QStringLiteral("head M01AAB1234"), QString()},
        {"line end at the end", QStringLiteral("head\r\n"), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageProcessor::flightOf(c.in), c.flight) << c.name;
}

TEST_F(Processing, WholeMessageQueuedCountedLoggedShown) {
    // The key is the whole address, dot included, as it begins the message. The model joins the
    // first three fields with blanks, and the info joins all five, so the empty third field leaves
    // a double blank.
    aircraft.byTail[QStringLiteral(".N123AB")] = {QStringLiteral("Boeing"), QStringLiteral("737"), QString(),
                                                  QStringLiteral("Acme Air"), QStringLiteral("2")};
    p.ProcessDecodeText(libraryMessage(), 0, 0);

    const auto queued = drainQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].plane, QStringLiteral(".N123AB"));
    EXPECT_EQ(queued[0].flight, QStringLiteral("AB1234"));
    EXPECT_EQ(queued[0].frequencykHz, 131550);
    EXPECT_EQ(queued[0].model, QStringLiteral("Boeing 737 "));
    // The record takes its time from the bracketed offset 12, while the shown text adds two line
    // feeds to the queued message.
    EXPECT_EQ(queued[0].dt.totalSeconds(), state.start + 12);  // its own time, not the progress
    EXPECT_EQ(queued[0].msg, QStringLiteral(".N123AB  H1 2 1 [%1][Boeing 737  Acme Air 2] (131.550)\r\nM01AAB1234 HELLO WORLD\r")
                                 .arg(int64_t(state.start) - 2082844800 + 12));

    EXPECT_EQ(shownWhere(), (std::vector<QString>{"tab0", "combined"}));
    EXPECT_EQ(display.shown[0].run.text, queued[0].msg + QStringLiteral("\n\n"));
    EXPECT_EQ(display.shown[0].run, display.shown[1].run);

    // Counter 0 collects all channels with frequency 0, and a counter for 131.55 MHz is added when
    // that channel is first seen.
    ASSERT_EQ(a.stats.timesReceived.size(), 2u);
    EXPECT_EQ(a.stats.timesReceived[0].frequency, 0.0);
    EXPECT_EQ(a.stats.timesReceived[1].frequency, 131.55);
    EXPECT_EQ(a.stats.timesReceived[0].messagesThisMinute, 1);
    EXPECT_TRUE(a.stats.timesReceived[1].timesReceivedGraph && a.stats.timesReceived[1].timesReceivedSeries);

    // Each counter's graph: titled for its channel, one blue scatter series of
    // hollow squares on a time axis and a count axis, both grids on.
    const GTGraph& graph = *a.stats.timesReceived[1].timesReceivedGraph;
    EXPECT_EQ(graph.text(), QStringLiteral("ACARS Messages Per Minute 131.550 MHz"));
    EXPECT_EQ(a.stats.timesReceived[0].timesReceivedGraph->text(), QStringLiteral("ACARS Messages Per Minute All Frequencies"));
    EXPECT_EQ(graph.textSize(), 24);
    EXPECT_EQ(graph.titleBottomMargin(), 10);
    EXPECT_EQ(graph.textFont, QStringLiteral("Times"));
    EXPECT_TRUE(graph.titleVisible && graph.hasBackColor);
    EXPECT_EQ(graph.backColor, QColor(Qt::white));
    EXPECT_EQ(graph.marginRight, 20);
    ASSERT_EQ(graph.count(), 1);
    GTSeries& series = *a.stats.timesReceived[1].timesReceivedSeries;
    EXPECT_EQ(graph.Series(int64_t(0)).get(), &series);
    EXPECT_EQ(series.Type(), GTSeries::kScatter);
    EXPECT_EQ(series.Name(), QStringLiteral("scroller"));
    EXPECT_EQ(series.PenColor(), QColor(0, 0, 255));
    EXPECT_EQ(series.PlotSymbol(), 3);
    EXPECT_EQ(series.PlotSymbolSize(), 3);
    EXPECT_TRUE(series.XGridVisible() && series.YGridVisible());
    EXPECT_EQ(series.XAxis().text(), QStringLiteral("Time"));
    EXPECT_TRUE(series.XAxis().bottom());
    EXPECT_EQ(series.XAxis().tickType(), 2);
    EXPECT_FALSE(series.XAxis().ticksAreValues());
    EXPECT_EQ(series.YAxis().text(), QStringLiteral("ACARS Messages Per Minute"));
    EXPECT_TRUE(series.YAxis().left());
    EXPECT_FALSE(series.YAxis().tickLabelsVertical());
    EXPECT_EQ(series.XAxis().GridPenSize(), 1);
}

// A log that resumes or pauses at a message says so on the status line at
// once, not at the next status tick.
TEST_F(Processing, StatusLineFollowsTheLogAtTheMessageThatPausesOrResumesIt) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    // With the folder missing, starting the rolling log leaves it paused. Creating the folder lets
    // the next message resume it, and the status line shows the count at once. Removing the folder
    // pauses it again, holding that message.
    a.prefs.prefsRollingLogDirectory = folder;
    a.prefs.prefsRollingLogHours = 0;
    p.log()._FileStartRollingLog_Action();
    ASSERT_TRUE(p.log().paused());  // its folder is missing

    ASSERT_TRUE(QDir().mkpath(folder));
    p.ProcessDecodeText(libraryMessage(), 0, 0);
    EXPECT_TRUE(display.loggingStatus.startsWith(QStringLiteral("Logging to "))) << display.loggingStatus.toStdString();
    EXPECT_TRUE(display.loggingStatus.endsWith(QStringLiteral(" 1 messages,  kB"))) << display.loggingStatus.toStdString();

    ASSERT_TRUE(QDir(folder).removeRecursively());
    p.ProcessDecodeText(libraryMessage(), 0, 0);
    EXPECT_TRUE(display.loggingStatus.startsWith(QStringLiteral("Logging paused: "))) << display.loggingStatus.toStdString();
    EXPECT_TRUE(display.loggingStatus.contains(QStringLiteral("1 message held"))) << display.loggingStatus.toStdString();
}

TEST_F(Processing, ShortMessagesAndMissingParts) {
    library->fixedTime = QByteArray();
    // With an empty time text "[]" stays two characters, below the three needed, so neither it nor
    // "AB" is queued, counted or shown.
    p.ProcessDecodeText(QStringLiteral("[]"), 0, 0);  // 2 characters after stamping: nothing at all
    p.ProcessDecodeText(QStringLiteral("AB"), 0, 0);
    EXPECT_TRUE(drainQueue().empty());
    EXPECT_TRUE(display.shown.empty());
    EXPECT_TRUE(a.stats.timesReceived.empty());

    // With no line end the whole text is the plane, there is no flight, info or frequency, and the
    // time falls back to the current file date.
    p.ProcessDecodeText(QStringLiteral("ABC"), 0, 0);  // 3 characters: goes all the way
    const auto q = drainQueue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].plane, QStringLiteral("ABC"));
    EXPECT_EQ(q[0].flight, QString());
    EXPECT_EQ(q[0].msg, QStringLiteral("ABC"));  // no line end: no info, no frequency
    EXPECT_EQ(q[0].dt.totalSeconds(), *state.date);
    ASSERT_EQ(display.shown.size(), 2u);
    EXPECT_EQ(display.shown[0].run.text, QStringLiteral("ABC\n\n"));
}

TEST_F(Processing, IgnoredLabelCountedButNotLoggedOrShown) {
    // The ignore list matches the label in any case ("h1" against "H1"). The message is still
    // queued and counted, but neither shown nor beeped, even with alert on and minimum 0.
    a.prefs.msgTypesToIgnore = {QStringLiteral("h1")};
    a.prefs.prefsAlertText = true;
    a.prefs.prefsMinimumHighlightScore = 0;
    p.ProcessDecodeText(libraryMessage(), 0, 0);
    EXPECT_EQ(drainQueue().size(), 1u);
    EXPECT_EQ(a.stats.timesReceived.size(), 2u);
    EXPECT_TRUE(display.shown.empty());
    EXPECT_EQ(display.beeps, 0);
}

TEST_F(Processing, HiddenByScoreStillQueuedAndBeeps) {
    // One "HELLO" scores 3: that is below the hide threshold 5 but reaches minimum 1, so the
    // message is hidden yet queued and beeps.
    a.prefs.prefsHideBelowScore = QStringLiteral("5");
    a.prefs.prefsAlertText = true;
    a.prefs.prefsHighlightWords = {QStringLiteral("hello")};
    a.prefs.prefsHighlightWordScores = {3};
    p.ProcessDecodeText(libraryMessage(), 0, 0);
    EXPECT_EQ(drainQueue().size(), 1u);
    EXPECT_TRUE(display.shown.empty());
    EXPECT_EQ(display.beeps, 1);
}

TEST_F(Processing, KioskAndScrollRules) {
    // With the kiosk open, a message also goes to the kiosk, and with auto-scroll on all three
    // views follow in display order.
    a.KioskWindowIsOpen = true;
    display.page = 0;
    p.ProcessDecodeText(libraryMessage(), 0, 0);
    EXPECT_EQ(shownWhere(), (std::vector<QString>{"tab0", "combined", "kiosk"}));
    EXPECT_EQ(display.scrolls, (std::vector<QString>{"tab0", "combined", "kiosk"}));

    // Auto-scroll off: only a decoder tab the user is not looking at follows.
    a.prefs.prefsAutoScrollMessagesWindows = false;
    display.scrolls.clear();
    p.ProcessDecodeText(libraryMessage(), 0, 0);
    EXPECT_TRUE(display.scrolls.empty());
    // Page 0 is the viewed tab, so only the message for tab 1 scrolls its tab.
    p.ProcessDecodeText(libraryMessage(), 0, 1);
    EXPECT_EQ(display.scrolls, (std::vector<QString>{"tab1"}));
}

TEST_F(Processing, CountersPerChannelAndTitles) {
    // Counter 0 counts all three messages, and the 131.550 counter counts the same decoder twice.
    // Decoder 1 adds a third counter at 131.725, and its kHz value and bracketed text use that
    // frequency.
    state.decoderkHz = {131550, 131725};
    p.ProcessDecodeText(libraryMessage(), 0, 0);
    p.ProcessDecodeText(libraryMessage(), 0, 1);  // same decoder shown in a second tab: counted again
    p.ProcessDecodeText(libraryMessage(), 1, 2);
    ASSERT_EQ(a.stats.timesReceived.size(), 3u);
    EXPECT_EQ(a.stats.timesReceived[0].messagesThisMinute, 3);
    EXPECT_EQ(a.stats.timesReceived[1].messagesThisMinute, 2);
    EXPECT_EQ(a.stats.timesReceived[2].frequency, 131.725);
    EXPECT_EQ(a.stats.timesReceived[2].messagesThisMinute, 1);
    const auto q = drainQueue();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[2].frequencykHz, 131725);
    EXPECT_TRUE(q[2].msg.contains(QStringLiteral("(131.725)")));

    // Titles print the MHz value with three digits before the point, zero-padded, and three after;
    // a frequency of 0 reads as all frequencies.
    EXPECT_EQ(MessageProcessor::counterTitle(131.55), QStringLiteral("ACARS Messages Per Minute 131.550 MHz"));
    EXPECT_EQ(MessageProcessor::counterTitle(85.5), QStringLiteral("ACARS Messages Per Minute 085.500 MHz"));
    EXPECT_EQ(MessageProcessor::counterTitle(0), QStringLiteral("ACARS Messages Per Minute All Frequencies"));

    // Clearing the summaries keeps the counters and their counts.
    a.stats.timesReceived[1].timesReceivedSeries->AddDataValue(1, 2);
    a.ClearTheSummaries();
    EXPECT_EQ(a.stats.timesReceived.size(), 3u);
    EXPECT_EQ(a.stats.timesReceived[1].messagesThisMinute, 2);
    EXPECT_TRUE(a.stats.timesReceived[1].timesReceivedSeries->myDataPoints.empty());
}

TEST_F(Processing, QueuedTimeStaysWhenRecordingMovesOn) {
    // Without a bracketed offset, the record takes the file date at the time of processing, start
    // + 25, and keeps it after the date later moves 60 seconds on.
    p.ProcessDecodeText(QStringLiteral("ABCDEFG  H1 no stamp"), 0, 0);
    state.date = *state.date + 60;
    const auto q = drainQueue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].dt.totalSeconds(), state.start + 25);
}

TEST_F(Processing, UnknownDecoderDoesNotCrash) {
    // Decoder 7 lies past the single configured decoder, so it gets frequency 0 kHz, which is
    // written as "(.000)".
    p.ProcessDecodeText(libraryMessage(), 7, 0);
    const auto q = drainQueue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].frequencykHz, 0);
    EXPECT_TRUE(q[0].msg.contains(QStringLiteral("(.000)")));
}

}  // namespace
