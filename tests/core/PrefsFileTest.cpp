/*
 * Tests for reading and writing the preferences file, by comparing whole files byte for byte.
 * FileValues holds every item of the file and builds the expected bytes with PrefsBytes in file
 * order. The tests pass those bytes either through the real start-up read and quit write
 * (App::ReadPrefs and WritePrefs inside a ScopedDataHome) or straight through prefsfile::decode
 * and encode. Between them they cover the first-start defaults, the shared item table, values that
 * are mended, short, huge and damaged files, the cutting of texts, failed writes run in child
 * processes, and the cleanup of new files left by an interrupted replace.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CoreTestSupport.h"
#include "../support/InChild.h"
#include "../support/SmallFileSystem.h"
#include "../support/TestFifo.h"
#include "core/App.h"
#include "core/Preferences.h"
#include "core/PrefsFile.h"
#include "core/RegularFile.h"

namespace {

// Every item of the file as a plain value, laid out by the test's own builder.
struct FileValues {
    // The initial values are what a first start writes, so FileValues{}.build() is the default
    // file. The order of the members here does not matter for the file; only the order of calls in
    // build() decides the layout.
    bool invertWheel = false, hideTooltips = false;
    // Exactly 100 pairs of (suppress-bad value, frequency text) are written. A preferences entry
    // at index 100 is never written, as the first-start test checks.
    std::vector<std::pair<int64_t, QByteArray>> tabs = std::vector<std::pair<int64_t, QByteArray>>(100);
    int64_t autoScroll = 1, textSize = 14;
    QByteArray font;
    // Each colour is written as three 4-byte components. The default text colour is black and the
    // default background is white.
    int text[3] = {0, 0, 0}, background[3] = {255, 255, 255};
    bool noUpdateCheck = false;
    int64_t lastUpdate = 0, numDecoders = 1;
    // 400 four-byte slots. In the round-trip test, slot 399 reads back as windowSavedHeight[99].
    std::vector<int64_t> windowSlots = std::vector<int64_t>(400, 0);
    int selection[3] = {0, 0, 255};
    bool autoScrollMessages = true;
    int64_t lastTab = 0;
    bool openPlanes = false, openMessageList = false;
    int highlight[3] = {255, 0, 0};
    bool highlightText = false, alertText = false;
    std::vector<QByteArray> words;
    bool parity = false;
    QByteArray monitorDir;
    int64_t fileWait = 3;
    bool deleteAfter = false;
    int64_t utcOffset = 0, dataOffset = 0;
    bool openPerMinute = false, openFrequencies = false, agcOn = true, agcHang = false;
    double decay = 250, threshold = -360, slope = 10, gain = 10, ifWidth = 3500, bandwidth = 0;
    bool openFlights = false, updateMessages = true, openQueue = false;
    int64_t feedDelay = 100, rollingHours = 0;
    QByteArray rollingDir;
    std::vector<QByteArray> ignore;
    bool rollingOnLaunch = false, monitorOnLaunch = false;
    std::vector<int64_t> scores;
    int64_t minScore = 1;
    bool displayScore = false;
    QByteArray hideBelow, ratioSize, ratioScore, wordLenSize, wordLenScore;
    bool openModels = false;

    // Every call appends to p.bytes in the order the reader expects. Integers are 4-byte
    // little-endian and booleans one byte. A text is a length byte followed by its bytes, and each
    // list is preceded by its own count. Because the score list carries a count separate from the
    // word count, a file can hold different numbers of words and scores.
    QByteArray build() const {
        PrefsBytes p;
        p.zeros(100).b(invertWheel).b(hideTooltips).zeros(3);
        for (const auto& [v, f] : tabs) p.i32(v).text(f);
        p.i32(autoScroll).i32(textSize).text(font);
        p.rgb(text[0], text[1], text[2]).rgb(background[0], background[1], background[2]);
        p.b(noUpdateCheck).i32(lastUpdate).i32(numDecoders);
        for (int64_t v : windowSlots) p.i32(v);
        p.rgb(selection[0], selection[1], selection[2]).b(autoScrollMessages).i32(lastTab);
        p.b(openPlanes).b(openMessageList).rgb(highlight[0], highlight[1], highlight[2]);
        p.b(highlightText).b(alertText).i32(int64_t(words.size()));
        for (const auto& w : words) p.text(w);
        p.b(parity).text(monitorDir).i32(fileWait).b(deleteAfter).i32(utcOffset).i32(dataOffset);
        p.b(openPerMinute).b(openFrequencies).b(agcOn).b(agcHang);
        p.f64(decay).f64(threshold).f64(slope).f64(gain).f64(ifWidth).f64(bandwidth);
        p.b(openFlights).b(updateMessages).b(openQueue).i32(feedDelay).i32(rollingHours).text(rollingDir);
        p.i32(int64_t(ignore.size()));
        for (const auto& w : ignore) p.text(w);
        p.b(rollingOnLaunch).b(monitorOnLaunch).i32(int64_t(scores.size()));
        for (int64_t v : scores) p.i32(v);
        p.i32(minScore).b(displayScore).text(hideBelow).text(ratioSize).text(ratioScore);
        p.text(wordLenSize).text(wordLenScore).b(openModels);
        return p.bytes;
    }
};

// Fails the calling test if the file cannot be opened for writing. Opening write-only replaces
// whatever the file held.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// A file that cannot be opened reads as an empty array, so a missing file compares unequal to any
// real content.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads `in` as the program does at start-up and writes it back as at quit.
QByteArray readAndWriteBack(const QByteArray& in) {
    // A throwaway data home for this one round trip. makeVendor creates the folder the program
    // saves into; without it nothing is written.
    ScopedDataHome home;
    home.makeVendor();
    writeFile(home.prefs(), in);
    App a;
    a.ReadPrefs();
    // This is EXPECT and not ASSERT, so a failed write is still reported while the caller gets
    // whatever the file holds.
    EXPECT_TRUE(a.WritePrefs());
    return readFile(home.prefs());
}

}  // namespace

// A missing file gives the defaults, and the first write then produces exactly the bytes of
// FileValues{}.build().
TEST(PrefsFile, FirstStartWritesTheDefaultFile) {
    ScopedDataHome home;
    home.makeVendor();
    App a;
    a.ReadPrefs();
    EXPECT_EQ(a.prefs.prefsTextSize, 14);
    EXPECT_EQ(a.prefs.prefsNumDecoders, 1);
    EXPECT_EQ(a.prefs.prefsFileWaitTime, 3);  // the delay the guides give, watched with from the first start
    EXPECT_EQ(a.prefs.prefsSelectionColor, QColor(0, 0, 255));
    EXPECT_TRUE(a.prefs.prefsHighlightWords.isEmpty());
    ASSERT_TRUE(a.WritePrefs());
    const QByteArray file = readFile(home.prefs());
    // 2693 bytes breaks down as follows. 414 bytes come before the tab table: 100 plus 3 four-byte
    // reserved words and two booleans. There are 100 empty tab entries of 5 bytes each and 400
    // window slots of 4 bytes each. Four colours take 12 bytes each, and the rest are 4-byte
    // numbers, 8-byte doubles, one-byte booleans and empty one-byte texts.
    ASSERT_EQ(file.size(), 2693);
    EXPECT_EQ(file, FileValues{}.build());

    // The decoder-tab table begins at byte 414.
    a.prefs.prefsSuppressBad[0] = 7;
    // A 7-character frequency adds 7 bytes to its 5-byte entry. Changing the suppress-bad value
    // changes bytes but not the size.
    a.prefs.prefsFrequency[0] = "131.550";
    // Only indices 0 to 99 are written, so this text must leave the size unchanged.
    a.prefs.prefsFrequency[100] = "never written";
    ASSERT_TRUE(a.WritePrefs());
    const QByteArray tabbed = readFile(home.prefs());
    EXPECT_EQ(tabbed.size(), 2693 + 7);
    // The 12 bytes are the little-endian 7 in four bytes, the length byte 7, and the seven
    // characters of "131.550".
    EXPECT_EQ(tabbed.mid(414, 12), QByteArray("\x07\x00\x00\x00\x07" "131.550", 12));
}

// The table the defaults, the writer and the reader share: every item of the
// file once, in file order, with its encoding, whether a first start sets it,
// and sizes that add up to the most the reader takes.
TEST(PrefsFile, TableListsEveryItemOnceInFileOrder) {
    using E = prefsfile::Encoding;
    // One row of the expected table: the field names joined as the table gives them, the encoding,
    // and whether setDefaults sets the item.
    struct Expected {
        const char* field;
        E encoding;
        bool hasDefault;
    };
    // The rows are in file order, so a table entry that has moved, been added or been dropped
    // fails at its index.
    const std::vector<Expected> expected = {
        {"header", E::Reserved, false},
        {"prefsInvertScrollWheelPolarity", E::Boolean, false},
        {"prefsHideTooltips", E::Boolean, false},
        {"reserved", E::Reserved, false},
        {"prefsSuppressBad, prefsFrequency", E::TabTable, true},
        {"prefsAutoScroll", E::Int32, true},
        {"prefsTextSize", E::Int32, true},
        {"prefsTextFont", E::Text, true},
        {"prefsTextColor", E::Colour, true},
        {"prefsBackgroundColor", E::Colour, true},
        {"noUpdateCheck", E::Boolean, false},
        {"lastUpdateCheckVersion", E::UInt32, false},
        {"prefsNumDecoders", E::UInt32, true},
        {"windowSavedXPos, windowSavedYPos, windowSavedWidth, windowSavedHeight", E::WindowSlots, false},
        {"prefsSelectionColor", E::Colour, true},
        {"prefsAutoScrollMessagesWindows", E::Boolean, true},
        {"prefsLastDecoderTab", E::Int32, false},
        {"prefsOpenPlanesWindow", E::Boolean, false},
        {"prefsOpenMessageListWindow", E::Boolean, false},
        {"prefsHighlightColor", E::Colour, true},
        {"prefsHighlightText", E::Boolean, false},
        {"prefsAlertText", E::Boolean, false},
        {"prefsHighlightWords", E::Texts, false},
        {"prefsSuppressParityErrors", E::Boolean, false},
        {"prefsIqMonitorDirectory", E::Text, false},
        {"prefsFileWaitTime", E::UInt32, true},
        {"prefsDeleteAfterProcessing", E::Boolean, false},
        {"prefsUtcOffset", E::Int32, false},
        {"prefsDataOffset", E::Int32, false},
        {"prefsOpenMessagePerMinuteWindow", E::Boolean, false},
        {"prefsOpenFrequencyListWindow", E::Boolean, false},
        {"prefsAgcOn", E::Boolean, true},
        {"prefsAgcHang", E::Boolean, true},
        {"prefsAgcDecay", E::Double, true},
        {"prefsAgcThreshold", E::Double, true},
        {"prefsAgcSlope", E::Double, true},
        {"prefsAgcGain", E::Double, true},
        {"prefsIfWidth", E::Double, true},
        {"prefsBandwidthPercent", E::Double, true},
        {"prefsOpenFlightsWindow", E::Boolean, false},
        {"prefsUpdateMessagesWindows", E::Boolean, true},
        {"prefsOpenIqFilesToProcessWindow", E::Boolean, false},
        {"dataFeedDelay", E::UInt32, true},
        {"prefsRollingLogHours", E::Int32, false},
        {"prefsRollingLogDirectory", E::Text, false},
        {"msgTypesToIgnore", E::Texts, false},
        {"prefsStartRollingLogOnLaunch", E::Boolean, false},
        {"prefsMonitorOnLaunch", E::Boolean, false},
        {"prefsHighlightWordScores", E::Ints, false},
        {"prefsMinimumHighlightScore", E::Int32, true},
        {"prefsDisplayScore", E::Boolean, false},
        {"prefsHideBelowScore", E::Text, false},
        {"prefsNumLetRatioSize", E::Text, false},
        {"prefsNumLetRatioScore", E::Text, false},
        {"prefsMaxWordLenSize", E::Text, false},
        {"prefsMaxWordLenScore", E::Text, false},
        {"prefsOpenPlaneModelsWindow", E::Boolean, false},
    };
    // The defaults, encode and decode share this one table, which is why checking it here checks
    // all three.
    const std::vector<prefsfile::Item> items = prefsfile::items();
    // kItemCount is 57, the item count decode reaches on a whole file.
    ASSERT_EQ(int(items.size()), prefsfile::kItemCount);
    ASSERT_EQ(items.size(), expected.size());
    std::set<std::string> seen;
    qint64 bytes = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i + 1));
        EXPECT_STREQ(items[i].field, expected[i].field);
        EXPECT_EQ(items[i].encoding, expected[i].encoding);
        EXPECT_EQ(items[i].hasDefault, expected[i].hasDefault);
        // The field string is used as a key, so an item listed twice fails even if its neighbours
        // are right.
        EXPECT_TRUE(seen.insert(items[i].field).second) << "listed twice";
        // Summing the largest size of every item must give kMaxFileBytes, the most the reader ever
        // takes from a file.
        bytes += items[i].maxBytes;
    }
    EXPECT_EQ(bytes, prefsfile::kMaxFileBytes);
}

// Each case builds a file with some items out of range, reads it at start-up and writes it back.
// The written file must equal the mended values exactly, with every other byte unchanged.
TEST(PrefsFile, ValuesOutsideTheRulesAreMendedAndWrittenBackByteExact) {
    // Both lambdas start from the defaults. `in` changes what the damaged file holds and `out`
    // changes what must be written back.
    struct Case {
        const char* name;
        std::function<void(FileValues&)> in;   // the file as found
        std::function<void(FileValues&)> out;  // the file written back
    };
    // The rules shown by the cases are these. Text size 6 to 30 is kept; below that it becomes the
    // default 14, and above it becomes 30. Decoders outside 1 to 30 go to the nearer bound. The
    // decoder count, the file wait and the feed delay are read unsigned, so 0xFFFFFFFF clamps high
    // instead of reading as -1.
    const std::vector<Case> cases = {
        {"text size 5", [](FileValues& v) { v.textSize = 5; }, [](FileValues& v) { v.textSize = 14; }},
        {"text size 6", [](FileValues& v) { v.textSize = 6; }, [](FileValues& v) { v.textSize = 6; }},
        {"text size 30", [](FileValues& v) { v.textSize = 30; }, [](FileValues& v) { v.textSize = 30; }},
        {"text size 31", [](FileValues& v) { v.textSize = 31; }, [](FileValues& v) { v.textSize = 30; }},
        {"text size 2^31-1", [](FileValues& v) { v.textSize = 2147483647; }, [](FileValues& v) { v.textSize = 30; }},
        {"0 decoders", [](FileValues& v) { v.numDecoders = 0; }, [](FileValues& v) { v.numDecoders = 1; }},
        {"30 decoders", [](FileValues& v) { v.numDecoders = 30; }, [](FileValues& v) { v.numDecoders = 30; }},
        {"31 decoders", [](FileValues& v) { v.numDecoders = 31; }, [](FileValues& v) { v.numDecoders = 30; }},
        {"4294967295 decoders (unsigned)", [](FileValues& v) { v.numDecoders = 0xFFFFFFFF; },
         [](FileValues& v) { v.numDecoders = 30; }},
        {"grey on grey",
         [](FileValues& v) { v.text[0] = v.text[1] = v.text[2] = v.background[0] = v.background[1] = v.background[2] = 128; },
         [](FileValues& v) {
             // When the text colour equals the background, both go back to black on white, not
             // just one of them.
             v.text[0] = v.text[1] = v.text[2] = 0;
             v.background[0] = v.background[1] = v.background[2] = 255;
         }},
        {"text = background, selection then = black text",
         [](FileValues& v) {
             // These are comma operators. Text and background both become (10,20,30), so the pair
             // is reset. The selection (0,0,0) then equals the reset black text and goes back to
             // blue (0,0,255); this shows the selection check runs after the text reset.
             v.text[0] = v.background[0] = 10, v.text[1] = v.background[1] = 20, v.text[2] = v.background[2] = 30;
             // With only the text's blue changed to 1, selection black differs from the text and
             // is kept, as the next case shows.
             v.selection[2] = 0;
         },
         [](FileValues& v) { v.selection[2] = 255; }},
        {"selection black under text (0,0,1) stays",
         [](FileValues& v) { v.text[2] = 1, v.selection[2] = 0; },
         [](FileValues& v) { v.text[2] = 1, v.selection[2] = 0; }},
        {"bandwidth -5", [](FileValues& v) { v.bandwidth = -5; }, [](FileValues& v) { v.bandwidth = 0; }},
        {"bandwidth 100.5", [](FileValues& v) { v.bandwidth = 100.5; }, [](FileValues& v) { v.bandwidth = 100; }},
        {"bandwidth NaN", [](FileValues& v) { v.bandwidth = std::nan(""); }, [](FileValues& v) { v.bandwidth = 0; }},
        {"bandwidth +inf", [](FileValues& v) { v.bandwidth = INFINITY; }, [](FileValues& v) { v.bandwidth = 100; }},
        {"bandwidth -inf", [](FileValues& v) { v.bandwidth = -INFINITY; }, [](FileValues& v) { v.bandwidth = 0; }},
        {"demodulator settings NaN and inf keep their defaults",
         [](FileValues& v) {
             // Non-finite values leave every demodulator setting at its default, and -std::nan("")
             // is still a NaN. Bandwidth behaves differently: there, infinities take the nearer
             // bound of 0 to 100.
             v.decay = std::nan(""), v.threshold = INFINITY, v.slope = -INFINITY, v.gain = -std::nan("");
             v.ifWidth = std::nan("");
         },
         [](FileValues&) {}},
        {"demodulator settings within their ranges taken as they are",
         [](FileValues& v) { v.decay = 3600000, v.threshold = -1e-300, v.ifWidth = 0, v.gain = -1000; },
         [](FileValues& v) { v.decay = 3600000, v.threshold = -1e-300, v.ifWidth = 0, v.gain = -1000; }},
        {"demodulator settings beyond their ranges take the nearest bound",
         [](FileValues& v) {
             // Very large but finite values, up to the largest double, clamp to the nearer bound
             // and do not fall back to the default. The bounds shown are decay 3600000, threshold
             // and slope -1000, gain 1000 and IF width 0.
             v.decay = 1e300, v.threshold = -1e300, v.gain = 1.7976931348623157e308, v.slope = -1e10;
             v.ifWidth = -5;
         },
         [](FileValues& v) { v.decay = 3600000, v.threshold = -1000, v.gain = 1000, v.slope = -1000, v.ifWidth = 0; }},
        // What the settings window offers (1 to 10 s) reads back as chosen; a 0
        // (files written at a first start held it) gives 3 s.
        {"file wait 1", [](FileValues& v) { v.fileWait = 1; }, [](FileValues& v) { v.fileWait = 1; }},
        {"file wait 2", [](FileValues& v) { v.fileWait = 2; }, [](FileValues& v) { v.fileWait = 2; }},
        {"file wait 0", [](FileValues& v) { v.fileWait = 0; }, [](FileValues& v) { v.fileWait = 3; }},
        // The settings window's bounds hold for what a damaged file gives.
        {"file wait 10", [](FileValues& v) { v.fileWait = 10; }, [](FileValues& v) { v.fileWait = 10; }},
        {"file wait 11", [](FileValues& v) { v.fileWait = 11; }, [](FileValues& v) { v.fileWait = 10; }},
        {"file wait 4294967295 (unsigned)", [](FileValues& v) { v.fileWait = 0xFFFFFFFF; },
         [](FileValues& v) { v.fileWait = 10; }},
        {"feed delay 60000", [](FileValues& v) { v.feedDelay = 60000; }, [](FileValues& v) { v.feedDelay = 60000; }},
        {"feed delay 60001", [](FileValues& v) { v.feedDelay = 60001; }, [](FileValues& v) { v.feedDelay = 60000; }},
        {"feed delay 4294967295 (unsigned)", [](FileValues& v) { v.feedDelay = 0xFFFFFFFF; },
         [](FileValues& v) { v.feedDelay = 60000; }},
        {"UTC offset -24", [](FileValues& v) { v.utcOffset = -24; }, [](FileValues& v) { v.utcOffset = -24; }},
        {"UTC offset 25", [](FileValues& v) { v.utcOffset = 25; }, [](FileValues& v) { v.utcOffset = 24; }},
        {"UTC offset 2^31-1", [](FileValues& v) { v.utcOffset = 2147483647; }, [](FileValues& v) { v.utcOffset = 24; }},
        {"UTC offset -2^31", [](FileValues& v) { v.utcOffset = -2147483648LL; },
         [](FileValues& v) { v.utcOffset = -24; }},
        {"data offset -1", [](FileValues& v) { v.dataOffset = -1; }, [](FileValues& v) { v.dataOffset = 0; }},
        {"data offset 2^31-1", [](FileValues& v) { v.dataOffset = 2147483647; },
         [](FileValues& v) { v.dataOffset = 2147483647; }},
        {"roll hours -1", [](FileValues& v) { v.rollingHours = -1; }, [](FileValues& v) { v.rollingHours = 0; }},
        {"roll hours 8760", [](FileValues& v) { v.rollingHours = 8760; }, [](FileValues& v) { v.rollingHours = 8760; }},
        {"roll hours 8761", [](FileValues& v) { v.rollingHours = 8761; }, [](FileValues& v) { v.rollingHours = 8760; }},
        {"minimum score 0", [](FileValues& v) { v.minScore = 0; }, [](FileValues& v) { v.minScore = 1; }},
        {"minimum score -4", [](FileValues& v) { v.minScore = -4; }, [](FileValues& v) { v.minScore = 1; }},
        {"three words, one score",
         [](FileValues& v) { v.words = {"MAYDAY", "PAN", "FIRE"}, v.scores = {5}; },
         [](FileValues& v) { v.words = {"MAYDAY", "PAN", "FIRE"}, v.scores = {5, 0, 0}; }},
        {"one word, three scores",
         [](FileValues& v) { v.words = {"MAYDAY"}, v.scores = {5, 6, 7}; },
         [](FileValues& v) { v.words = {"MAYDAY"}, v.scores = {5, 6, 7}; }},
    };
    // The in and out values start from fresh defaults for each case, so no case leaks into the
    // next.
    for (const Case& c : cases) {
        FileValues in, out;
        c.in(in);
        c.out(out);
        EXPECT_EQ(readAndWriteBack(in.build()), out.build()) << c.name;
    }
}

// Every item is set away from its default, so a round trip that drops or reorders any one of them
// changes the bytes.
TEST(PrefsFile, EveryFieldSurvivesAWriteAndARead) {
    FileValues v;
    v.invertWheel = v.hideTooltips = true;
    // The suppress-bad values run from -50 to 49 to cover negative signed values. The frequencies
    // run from "130.525" to "229.525".
    for (int i = 0; i < 100; ++i) v.tabs[i] = {i - 50, QByteArray::number(130 + i) + ".525"};
    v.autoScroll = -3, v.textSize = 22, v.font = "DejaVu Sans Mono";
    v.text[0] = 1, v.background[1] = 2, v.selection[0] = 3, v.highlight[2] = 4;
    // 0xFFFFFFF0 is above the signed 32-bit maximum, so it only reads back intact if the field is
    // unsigned.
    v.noUpdateCheck = true, v.lastUpdate = 0xFFFFFFF0, v.numDecoders = 12;
    for (int i = 0; i < 400; ++i) v.windowSlots[i] = i * 37 - 1000;
    v.autoScrollMessages = false, v.lastTab = 5, v.openPlanes = v.openMessageList = true;
    // The list includes an empty word and a UTF-8 word, to check zero-length texts and multi-byte
    // characters inside lists.
    v.highlightText = v.alertText = true, v.words = {"MAYDAY", "", "\xc3\xa9t\xc3\xa9"};
    v.parity = true, v.monitorDir = "/srv/iq", v.fileWait = 9, v.deleteAfter = true;
    v.utcOffset = -7, v.dataOffset = 2048, v.openPerMinute = v.openFrequencies = true;
    v.agcOn = false, v.agcHang = true, v.decay = 1.5, v.threshold = -99.25, v.slope = 3, v.gain = 0.125;
    v.ifWidth = 2400, v.bandwidth = 87.5, v.openFlights = true, v.updateMessages = false, v.openQueue = true;
    // A feed delay of 0 is kept, since only an upper bound applies to it.
    v.feedDelay = 0, v.rollingHours = 6, v.rollingDir = "/var/log/acars", v.ignore = {"_d", "H1", "Q0"};
    v.rollingOnLaunch = v.monitorOnLaunch = true, v.scores = {3, -2, 9, 11};
    v.minScore = 4, v.displayScore = true, v.hideBelow = "2", v.ratioSize = "", v.ratioScore = "x";
    v.wordLenSize = "12", v.wordLenScore = "-1", v.openModels = true;
    const QByteArray file = v.build();
    EXPECT_EQ(readAndWriteBack(file), file);

    // Spot checks of the fields themselves.
    ScopedDataHome home;
    home.makeVendor();
    writeFile(home.prefs(), file);
    App a;
    a.ReadPrefs();
    // Read as signed, this value would come back negative.
    EXPECT_EQ(a.prefs.lastUpdateCheckVersion, 0xFFFFFFF0LL);  // unsigned: no sign
    EXPECT_EQ(a.prefs.prefsUtcOffset, -7);                     // signed
    EXPECT_EQ(a.prefs.prefsFrequency[99], "229.525");
    EXPECT_EQ(a.prefs.prefsSuppressBad[0], -50);
    EXPECT_EQ(a.prefs.prefsHighlightWords, QStringList({"MAYDAY", "", QString::fromUtf8("\xc3\xa9t\xc3\xa9")}));
    EXPECT_EQ(a.prefs.prefsTextColor, QColor(1, 0, 0));
    EXPECT_DOUBLE_EQ(a.prefs.prefsAgcThreshold, -99.25);
    // Slots were filled with i*37-1000, so height 99 must hold slot 399's value.
    EXPECT_EQ(a.prefs.windowSavedHeight[99], 399 * 37 - 1000);
}

// The file's table works on the preferences alone: no application object is
// made, so a reach for one would fail here.
TEST(PrefsFile, PlainPreferencesValueTakesTheDefaultsAndRoundTrips) {
    // A bare Preferences value with no App, as the comment above the test requires.
    Preferences first;
    prefsfile::setDefaults(first);
    // setDefaults followed by encode gives the same bytes as the first-start file.
    EXPECT_EQ(prefsfile::encode(first), FileValues{}.build());

    FileValues v;
    v.words = {"PAN", "WX"}, v.scores = {2, 5}, v.ignore = {"SQ"}, v.minScore = 3, v.numDecoders = 4;
    v.background[0] = 10, v.decay = 80, v.fileWait = 5, v.rollingDir = "/tmp/logs", v.openModels = true;
    const QByteArray file = v.build();
    Preferences read;
    // decode returns how many items it read in full, which is every item for a whole file.
    EXPECT_EQ(prefsfile::decode(read, file), prefsfile::kItemCount);
    EXPECT_EQ(prefsfile::encode(read), file);
    EXPECT_EQ(read.prefsHighlightWordScores, QVector<int64_t>({2, 5}));
    // The ignore list holds "SQ", so this lower-case query also matches.
    EXPECT_TRUE(read.ShouldWeIgnoreMsgType(QStringLiteral("sq")));
}

// Each text has a one-byte length, so it is cut to at most 255 bytes, and never in the middle of a
// UTF-8 character.
TEST(PrefsFile, TextsAreCutToWholeCharactersWithinTheLengthByte) {
    ScopedDataHome home;
    home.makeVendor();
    App a;
    a.ReadPrefs();
    // 255 one-byte characters fill the length byte exactly and must come back uncut.
    const QString exactly255(255, QLatin1Char('x'));
    a.prefs.prefsTextFont = exactly255;
    // Each "é" takes two bytes in UTF-8. 128 of them would need 256 bytes, and 255 bytes would
    // split a character, so 127 characters (254 bytes) remain.
    a.prefs.prefsIqMonitorDirectory = QString(200, QChar(0x00E9));  // 400 bytes of "é"
    ASSERT_TRUE(a.WritePrefs());
    App b;
    b.ReadPrefs();
    EXPECT_EQ(b.prefs.prefsTextFont, exactly255);
    EXPECT_EQ(b.prefs.prefsIqMonitorDirectory, QString(127, QChar(0x00E9)));  // 254 bytes
    // Each text adds its byte count to the default size: 255 bytes for the font and 254 for the
    // folder.
    EXPECT_EQ(readFile(home.prefs()).size(), 2693 + 255 + 254);
}

TEST(PrefsFile, ShortFileKeepsTheItemsReadAndDefaultsTheRest) {
    FileValues v;
    v.textSize = 20, v.numDecoders = 7, v.selection[0] = 9, v.words = {"A", "B"}, v.scores = {4, 4};
    v.decay = 1, v.minScore = 8, v.openModels = true;
    // The fixed items come first in the file, so byte 956 lies past the decoder count but short of
    // the 400 window slots.
    const QByteArray full = v.build();

    // Cut after item 13 (the decoder count, byte 956): items 1..13 stand.
    {
        App a;
        // decode changes only the items it reads, so the defaults must be set first for the unread
        // ones to have values.
        prefsfile::setDefaults(a.prefs);
        // The 956 bytes are 414 before the tab table, then the table, two numbers, an empty font
        // text, two colours, a boolean and two more numbers, which ends item 13.
        EXPECT_EQ(prefsfile::decode(a.prefs, full.left(956)), 13);
        EXPECT_EQ(a.prefs.prefsTextSize, 20);
        EXPECT_EQ(a.prefs.prefsNumDecoders, 7);
        // The selection colour is item 15 and lies past the cut, so it keeps the blue default.
        EXPECT_EQ(a.prefs.prefsSelectionColor, QColor(0, 0, 255));
        EXPECT_DOUBLE_EQ(a.prefs.prefsAgcDecay, 250);
    }
    // Every possible cut: never a crash, the item count only grows, and a cut
    // inside the highlight words still leaves a score per word.
    int lastItems = 0;
    // Cuts run from an empty file to the whole file, 2694 decodes in all. The item count must
    // never fall as the cut grows.
    for (int cut = 0; cut <= full.size(); ++cut) {
        App a;
        prefsfile::setDefaults(a.prefs);
        const int items = prefsfile::decode(a.prefs, full.left(cut));
        ASSERT_GE(items, lastItems) << cut;
        lastItems = items;
        // A cut that lands between the word list and the score list must not leave a word without
        // a score.
        ASSERT_GE(a.prefs.prefsHighlightWordScores.size(), a.prefs.prefsHighlightWords.size()) << cut;
    }
    // Only the whole file gives every item, which is kItemCount.
    EXPECT_EQ(lastItems, 57);

    // Through the real file: a 10-byte file gives the defaults.
    ScopedDataHome home;
    home.makeVendor();
    // Ten bytes are shorter than the 400-byte header, so no item is read and everything keeps its
    // default.
    writeFile(home.prefs(), QByteArray(10, '\x05'));
    App a;
    a.ReadPrefs();
    EXPECT_EQ(a.prefs.prefsTextSize, 14);
    EXPECT_EQ(a.prefs.prefsNumDecoders, 1);
}

// A list count bigger than the remaining bytes can hold stops decoding at that item. The list
// stays empty rather than partly filled, and nothing after it is read.
TEST(PrefsFile, CountLargerThanTheBytesLeftEndsTheRead) {
    FileValues v;
    v.minScore = 8;
    QByteArray file = v.build();
    // The highlight-word count sits after item 22; make it claim 4 billion words.
    const int wordCountAt = 2589;
    // With no words, the count is four zero bytes, which confirms the offset before it is
    // overwritten.
    ASSERT_EQ(file.mid(wordCountAt, 4), QByteArray(4, '\0'));
    // Claims 4294967295 words where only about a hundred bytes remain.
    file.replace(wordCountAt, 4, QByteArray("\xff\xff\xff\xff", 4));
    App a;
    prefsfile::setDefaults(a.prefs);
    // Items 1 to 22 were read and item 23, the word list, was not.
    EXPECT_EQ(prefsfile::decode(a.prefs, file), 22);
    EXPECT_TRUE(a.prefs.prefsHighlightWords.isEmpty());
    EXPECT_EQ(a.prefs.prefsMinimumHighlightScore, 1);  // not reached: default

    // A count of a few texts that the bytes left cannot all hold.
    FileValues w;
    w.words = {"ONE"};
    // 2589+4+4 keeps the count and the 4 bytes of "ONE" (its length byte and three letters), and
    // ends the file just after them.
    QByteArray cut = w.build().left(2589 + 4 + 4);  // count, then "ONE" is 4 bytes: cut inside the list
    // Sets the low byte of the little-endian count, so the list now claims three texts while only
    // one is present.
    cut[2589] = 3;
    App b;
    prefsfile::setDefaults(b.prefs);
    EXPECT_EQ(prefsfile::decode(b.prefs, cut), 22);
    EXPECT_TRUE(b.prefs.prefsHighlightWords.isEmpty());
}

// The writer keeps each list to the entries the reader takes back: a list grown
// past them loses its surplus at the next start, never the items after it.
TEST(PrefsFile, LongestListsWrittenAreReadBackWithEveryItemAfterThem) {
    // Each list grows 5 past kMaxListEntries with 255-byte texts. This makes every list as long as
    // the writer allows.
    ScopedDataHome home;
    home.makeVendor();
    App a;
    a.ReadPrefs();
    for (qsizetype i = 0; i < prefsfile::kMaxListEntries + 5; ++i) {
        // The number is padded with 'W' to 255 characters, all ASCII, so each text is exactly the
        // largest a length byte holds.
        const QString longest = QString::number(i).leftJustified(255, u'W');  // 255 bytes each
        a.prefs.prefsHighlightWords << longest;
        a.prefs.msgTypesToIgnore << longest;
        a.prefs.prefsHighlightWordScores << i;
    }
    a.prefs.prefsMinimumHighlightScore = 9;
    a.prefs.prefsOpenPlaneModelsWindow = true;
    ASSERT_TRUE(a.WritePrefs());
    // Even the longest lists keep the file within the most the reader takes.
    EXPECT_LE(QFileInfo(home.prefs()).size(), prefsfile::kMaxFileBytes);

    QStringList problems;
    App b;
    // Collects each line the App would show in its Debug tab.
    b.installDebugLine([&](const QString& line) { problems << line; });
    b.ReadPrefs();
    // Any report would mean the reader met an item it could not fully read.
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    // Only the first kMaxListEntries of each list are written, and the items after the lists still
    // read back.
    EXPECT_EQ(b.prefs.prefsHighlightWords, a.prefs.prefsHighlightWords.mid(0, prefsfile::kMaxListEntries));
    EXPECT_EQ(b.prefs.msgTypesToIgnore, a.prefs.msgTypesToIgnore.mid(0, prefsfile::kMaxListEntries));
    EXPECT_EQ(b.prefs.prefsHighlightWordScores, a.prefs.prefsHighlightWordScores.mid(0, prefsfile::kMaxListEntries));
    EXPECT_EQ(b.prefs.prefsMinimumHighlightScore, 9);
    EXPECT_TRUE(b.prefs.prefsOpenPlaneModelsWindow);
}

// The report of a short file quotes its folder as it is, "%" signs and all.
TEST(PrefsFile, ShortFileIsReportedWithItsPathAsItIs) {
    ScopedDataHome home;  // puts the data folder back afterwards
    // If the report were built by substituting arguments into a string that contains the path,
    // these placeholders would be replaced and the quoted path would change.
    const QString odd = home.path() + "/data %1 %3 %2";
    // The program finds its data folder through this variable, so the odd folder becomes the one
    // it reads from.
    qputenv("XDG_DATA_HOME", odd.toUtf8());
    const QString prefs = odd + "/VornakSystems/VKQ Pexarin ACARS Prefs";
    ASSERT_TRUE(QDir().mkpath(odd + "/VornakSystems"));
    // A 3-byte file ends inside the header, so the read reports a short file.
    writeFile(prefs, FileValues{}.build().left(3));
    QStringList problems;
    App a;
    a.installDebugLine([&](const QString& line) { problems << line; });
    a.ReadPrefs();
    ASSERT_EQ(problems.size(), 1);
    // Everything before " ends early (" must be the fixed wording followed by the path, unchanged.
    EXPECT_EQ(problems[0].section(" ends early (", 0, 0), "The preferences file " + prefs);
    EXPECT_TRUE(problems[0].endsWith(QStringLiteral(" items); the rest keep their defaults"))) << problems[0].toStdString();
    // The report gives the total item count, 57.
    EXPECT_TRUE(problems[0].contains(QStringLiteral(" of %1 items").arg(prefsfile::kItemCount)));
}

// Components are 4-byte values in the file. -1 clamps to 0, and both 256 and 0x7fffffff clamp to
// 255.
TEST(PrefsFile, DamagedColourComponentsStayWithinRange) {
    FileValues v;
    v.text[0] = -1, v.text[1] = 256, v.text[2] = 0x7fffffff;
    App a;
    prefsfile::setDefaults(a.prefs);
    prefsfile::decode(a.prefs, v.build());
    EXPECT_EQ(a.prefs.prefsTextColor, QColor(0, 255, 255));
}

// Without the folder, the read still gives the defaults, and the write reports failure.
TEST(PrefsFile, NoFolderMeansDefaultsAndNothingWritten) {
    ScopedDataHome home;  // the maker's folder does not exist
    App a;
    a.ReadPrefs();
    EXPECT_EQ(a.prefs.prefsTextSize, 14);
    EXPECT_FALSE(a.WritePrefs());
    // The write must not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(home.vendor()));
}

// The old 10000-byte file is longer than 2693 bytes. An equal result shows no old tail survives
// the replace.
TEST(PrefsFile, WriteReplacesTheWholeFile) {
    ScopedDataHome home;
    home.makeVendor();
    writeFile(home.prefs(), QByteArray(10000, 'z'));
    App a;
    prefsfile::setDefaults(a.prefs);
    ASSERT_TRUE(a.WritePrefs());
    EXPECT_EQ(readFile(home.prefs()), FileValues{}.build());
    // Hidden is included so that a dot-named temporary would also be counted. Only the preferences
    // file may remain.
    EXPECT_EQ(QDir(home.vendor()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left over
}

// The read must not block opening a FIFO that no writer ever feeds. The write must refuse it and
// not replace it.
TEST(PrefsFile, SpecialFileAtThePathIsNeitherWaitedOnNorWritten) {
    ScopedDataHome home;
    home.makeVendor();
    TestFifo fifo(home.prefs());
    ASSERT_TRUE(fifo.made());
    QStringList problems;
    App a;
    a.installDebugLine([&](const QString& line) { problems << line; });
    // An open of a FIFO for reading with no writer would block here.
    a.ReadPrefs();  // no writer ever comes: the open must not wait for one
    EXPECT_EQ(a.prefs.prefsTextSize, 14);
    EXPECT_FALSE(a.WritePrefs());
    EXPECT_FALSE(fifo.rescued()) << "the preferences were read or written through the FIFO";
    // The read gives the first report and the write gives the second, in that order.
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0].endsWith("Not a regular file")) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].endsWith("is not a regular file")) << problems[1].toStdString();
    // stat (not lstat) must still find a FIFO at the path, so the write did not swap in a regular
    // file.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(home.prefs()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}


// Settings that cannot be saved, at whatever point the disk refuses them, leave
// the saved file whole and no new file beside it, and the reason is said in the
// Debug tab and on standard error. Each case runs in its own process.
TEST(PrefsFile, AFailedWriteKeepsTheSavedFileWhole) {
    // One way the disk can refuse the second save, together with the errno text expected in every
    // report.
    struct Case {
        const char* what;
        // When true, the data home is on a small file system of its own, so it can be filled or
        // remounted read-only without touching the real disk.
        bool mounted;                                   // on a small file system of its own
        std::function<void(const QString& vendor)> spoil;  // after the first save
        const char* reason;
    };
    const Case cases[] = {
        {"a full disk", true, [](const QString& vendor) { fillFileSystem(QFileInfo(vendor).path()); }, "No space left on device"},
        {"a file system made read-only", true,
         [](const QString& vendor) {
             ::mount(nullptr, QFile::encodeName(QFileInfo(vendor).path()).constData(), nullptr,
                     MS_REMOUNT | MS_RDONLY, nullptr);
         },
         "Read-only file system"},
        // The limit is below the file's size, so the write stops part way;
        // SIGXFSZ is ignored as the program ignores it.
        {"a file-size limit", false,
         [](const QString&) {
             // Without this, going over the file-size limit would kill the child with SIGXFSZ.
             // With it, the write fails with EFBIG ("File too large").
             std::signal(SIGXFSZ, SIG_IGN);
             // Only the soft limit is lowered, to 2000 bytes. That is below the 2693-byte file, so
             // the second write stops part way. The first save happened before this runs.
             rlimit limit{};
             ::getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 2000;
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         "File too large"},
    };
    // Each case has a fresh data home, and inChild carries back a string that is empty when every
    // check passed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedDataHome home;
        const std::string found = inChild([&]() -> std::string {
            if (c.mounted) {
                const std::string mounted = mountSmallFileSystem(home.path());
                // A non-empty result from the mount helper becomes the case's result. Results
                // starting with "skip:" are printed and passed over below.
                if (!mounted.empty()) return mounted;
            }
            home.makeVendor();
            App a;
            QStringList lines;
            a.installDebugLine([&](const QString& line) { lines << line; });
            prefsfile::setDefaults(a.prefs);
            // The two saves use different text sizes, so a second write that got through would
            // change the file's bytes.
            a.prefs.prefsTextSize = 21;
            if (!a.WritePrefs()) return "the first save failed: " + lines.join(" | ").toStdString();
            const QByteArray saved = readFile(home.prefs());
            c.spoil(home.vendor());
            a.prefs.prefsTextSize = 22;
            // Captures standard error around the failing write only, so the message found must
            // come from it.
            testing::internal::CaptureStderr();
            QString why;
            const bool written = a.WritePrefs(&why);
            const std::string err = testing::internal::GetCapturedStderr();
            const std::string said =
                ("Could not write the preferences file " + home.prefs() + ": " + c.reason).toStdString();
            std::string wrong;
            if (written) wrong += "the save was reported as done; ";
            // what the settings window's message gives
            if (why != QStringLiteral("%1 (%2)").arg(QLatin1String(c.reason), home.prefs()))
                wrong += "reason: " + why.toStdString() + "; ";
            // Exactly one Debug line is allowed, worded like the standard-error message.
            if (lines.size() != 1 || lines[0].toStdString() != said)
                wrong += "Debug tab: " + lines.join(" | ").toStdString() + "; ";
            if (err.find(said) == std::string::npos) wrong += "standard error: " + err + "; ";
            if (readFile(home.prefs()) != saved) wrong += "the saved file changed; ";
            const QStringList left = QDir(home.vendor()).entryList(QDir::Files | QDir::Hidden);
            // The spoil functions can stop a write part way, so a temporary left beside the file
            // would show up here.
            if (left != QStringList{QFileInfo(home.prefs()).fileName()}) wrong += "files left: " + left.join(", ").toStdString();
            return wrong;
        });
        if (found.rfind("skip:", 0) == 0) {
            std::printf("%s: %s\n", c.what, found.c_str());
            continue;
        }
        // An empty string means every check above held.
        EXPECT_EQ(found, "");
    }
}

namespace {
// The most memory the process has held since the last reset, in kB.
long peakKb() {
    // Linux reports the peak resident size as the VmHWM line of this file.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    // -1 when the file or the line is absent. resetPeak failing first makes the test skip in that
    // case.
    return -1;
}
bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing "5" to clear_refs resets the peak resident size. This is true only if the
    // open succeeded and the one byte was written.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}
}  // namespace

// A file of any size is read no further than the items can reach: a preferences
// file grown to a gigabyte neither fills the memory nor holds up the start.
TEST(PrefsFile, HugeFileIsReadNoFurtherThanTheItemsReach) {
    // The real items come first and are followed by about a gigabyte of zeros, which the reader
    // must never load.
    ScopedDataHome home;
    home.makeVendor();
    FileValues v;
    v.textSize = 21;
    v.openModels = true;
    writeFile(home.prefs(), v.build());
    constexpr qint64 kHuge = qint64(1) << 30;
    // Extending with truncate makes the file sparse, so the gigabyte costs no disk space.
    ASSERT_EQ(::truncate(QFile::encodeName(home.prefs()).constData(), kHuge), 0);  // sparse: no disk used
    if (!resetPeak()) GTEST_SKIP() << "the peak memory cannot be reset here";
    const long before = peakKb();
    QStringList problems;
    App a;
    a.installDebugLine([&](const QString& line) { problems << line; });
    a.ReadPrefs();
    // The peak was reset just before the read, so this growth is what the read itself held.
    const long grown = peakKb() - before;
    EXPECT_EQ(a.prefs.prefsTextSize, 21);
    EXPECT_TRUE(a.prefs.prefsOpenPlaneModelsWindow);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    // 64 MiB allows far less than the 1 GiB file. kMaxFileBytes below 8 MiB bounds what the reader
    // may take.
    EXPECT_LT(grown, 64 * 1024) << "kB more memory held while reading";
    EXPECT_LT(prefsfile::kMaxFileBytes, 8 * 1024 * 1024);
}

// A preferences write cut off by SIGKILL leaves its new file beside the saved
// one; the next start removes it, and only files of exactly that name. The
// plain names earlier versions gave are a user's copies' names too: kept, and named.
TEST(PrefsFile, NewFileOfAWriteCutOffIsRemovedAndNothingElse) {
    // The real preferences name is used inside a temporary folder, because the cleanup looks only
    // at names built from it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VKQ Pexarin ACARS Prefs"));
    writeFile(path, "saved");
    // A writer killed part way through a large write.
    QString leftover;
    // Up to five tries to catch a child while its new file exists. When no try succeeds, the test
    // is skipped.
    for (int attempt = 0; attempt < 5 && leftover.isEmpty(); ++attempt) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // 64 MiB makes the write last long enough for the parent to see the new file and kill
            // the child inside it.
            regularfile::replaceWhole(path, QByteArray(64 << 20, '\0'));
            ::_exit(0);
        }
        // Polls the folder for a name starting with the preferences name and a dot; the first one
        // seen is the child's new file.
        for (int look = 0; look < 200000 && leftover.isEmpty(); ++look) {
            const QStringList names = QDir(dir.path()).entryList({QStringLiteral("VKQ Pexarin ACARS Prefs.*")}, QDir::Files);
            if (!names.isEmpty()) {
                ::kill(writer, SIGKILL);
                leftover = dir.filePath(names.first());
            }
        }
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    // The child may have finished or not yet begun on every try.
    if (leftover.isEmpty()) GTEST_SKIP() << "no write could be cut off part way";
    ASSERT_TRUE(QFile::exists(leftover));

    // Names of that form, and names that only look like it.
    const QStringList ofTheForm = {path + ".vkq-new-0", path + ".vkq-new-1z141z3"};
    // The plain form of earlier versions, which a user's copies share: kept, and named.
    const QStringList earlierForm = {path + ".1z141z3", path + ".k3x9ab", path + ".bak123", path + ".save01",
                                     path + ".copy22",  path + ".test01", path + ".ok2024", path + ".good01",
                                     path + ".b4upgr"};
    // These names look close to the removable form but are not: a value too big, a leading zero,
    // capitals, a trailing "~" or extension, or an empty suffix. Plain suffixes a user might give
    // a copy, and names not built from the preferences name, are also here.
    const QStringList others = {path + ".vkq-new-1z141z4",  // more than 32 bits
                                path + ".vkq-new-0k3x9", path + ".vkq-new-K3X9", path + ".vkq-new-k3x9~",
                                path + ".vkq-new-", path + ".vkq-new-k3x9.txt", path + ".1z141z4", path + ".0k3x9ab",
                                // names a user may give a copy
                                path + ".bak", path + ".backup", path + ".orig", path + ".2024", path + ".k3x9",
                                path + ".", dir.filePath(QStringLiteral("other.k3x9")),
                                dir.filePath(QStringLiteral("temp"))};
    // Every decoy is a regular file, so only its name can keep it from being removed.
    for (const QString& f : ofTheForm + earlierForm + others) writeFile(f, "x");
    // A folder with a removable-looking name must stay.
    ASSERT_TRUE(QDir().mkpath(path + ".vkq-new-k3x8"));  // a folder
    // A link with a removable-looking name must stay; only regular files of the form go.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("temp")), path + ".vkq-new-k3x7"));  // a link

    QStringList failures, leftAlone;
    // Returns the paths it removed. Names that failed to go are put in failures, and plain-form
    // names kept are put in leftAlone.
    QStringList removed = regularfile::removeLeftoversOfReplace(path, &failures, &leftAlone);
    removed.sort();
    QStringList expected = ofTheForm;
    expected << leftover;
    expected.sort();
    // Removed is exactly the files of the form plus the one the killed child left.
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    leftAlone.sort();
    QStringList named = earlierForm;
    named.sort();
    // The names of the plain form are kept and named back to the caller.
    EXPECT_EQ(leftAlone, named);
    for (const QString& f : expected) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    // isSymLink also covers the link, which QFileInfo::exists would not report if its target were
    // gone.
    for (const QString& f : earlierForm + others + QStringList{path + ".vkq-new-k3x8", path + ".vkq-new-k3x7"})
        EXPECT_TRUE(QFileInfo(f).exists() || QFileInfo(f).isSymLink()) << f.toStdString();
    // The saved file itself is never touched by the cleanup.
    EXPECT_EQ(readFile(path), QByteArray("saved"));
}
