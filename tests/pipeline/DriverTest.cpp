#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

#include "PipelineFakes.h"
#include "graphs/GTSeries.h"
#include "pipeline/QueueEstimate.h"
#include "recordings/RecordingFileClass.h"

namespace {

using Driver = PipelineFixture;

TEST_F(Driver, IdleWithEmptyQueue) {
    for (int i = 0; i < 3; ++i) driver->tick();
    EXPECT_EQ(view.progress, "File done processing");
    EXPECT_EQ(view.title, "Vornak Pexarin ACARS ");
    EXPECT_EQ(view.trims, 3);
    EXPECT_EQ(view.shows, 3);  // every tick shows what waits
    EXPECT_TRUE(view.debug.isEmpty());
    EXPECT_FALSE(lib->calls.contains("ProcessAcarsIqFile"));
}

TEST_F(Driver, BusyBeforeAnyRecordingShowsSecondsOnly) {
    lib->feedStatus = 0;
    lib->statusSeconds = 12;
    driver->tick();
    EXPECT_EQ(view.progress, "12");
}

// The library reads a recording's samples to where its header says they end
// (a chunk may follow them), and to the file's end where it says nothing.
TEST_F(Driver, TheSamplesEndWhereTheHeaderSays) {
    for (const uint64_t end : {uint64_t(480000044), uint64_t(0)}) {
        SCOPED_TRACE(end);
        SetUp();
        const QString path = recording("listed.wav");
        reader.headers[path].dataEnd = end;
        driver->ProcessFile(path);
        const qsizetype at = lib->calls.indexOf("ProcessAcarsIqFile");
        ASSERT_GT(at, 0);
        EXPECT_EQ(lib->calls[at - 1], QStringLiteral("DataEnd %1").arg(end));
    }
}

TEST_F(Driver, TwoRecordingsOneAfterTheOther) {
    app().prefs.prefsDeleteAfterProcessing = true;
    view.tabFrequencies = {"131.550", "131.625"};
    lib->decoderMHz = {131.550, 131.625};
    const QString first = recording("first.wav", 1700000000, 600);
    const QString second = recording("second.wav", 1700000600, 300);
    driver->queue.append(first, 1700000000, "1");
    driver->queue.append(second, 1700000600, "2");

    driver->tick();  // idle: starts the first
    EXPECT_EQ(lib->startedPath, QFile::encodeName(first));
    EXPECT_EQ(lib->startedDataStart, 44);
    EXPECT_EQ(lib->startedBits, 16);
    EXPECT_EQ(lib->startedCentre, 130450000);
    EXPECT_EQ(lib->startedRate, 2400000);
    EXPECT_EQ(lib->calls.first(), "Delay 100");
    EXPECT_EQ(driver->queue.size(), 1u);
    EXPECT_EQ(view.queueRefreshes, 1);
    EXPECT_EQ(view.decoderCount, "Num decoders: 2");
    ASSERT_EQ(view.debug.size(), 1);
    EXPECT_EQ(view.debug[0], "Starting file first.wav at 10:00:00    129.250 - 131.650 MHz");
    EXPECT_DOUBLE_EQ(driver->fileStartTimestamp, 1700000000.0 + 2082844800.0);

    lib->statusSeconds = 300;
    driver->tick();  // busy
    EXPECT_EQ(view.progress, "300 / 600 seconds");
    EXPECT_DOUBLE_EQ(*driver->currentFileDate, driver->fileStartTimestamp + 300);
    EXPECT_EQ(view.debug.size(), 1);

    now = now.addSecs(120);
    lib->statusSeconds = 600;
    lib->feedStatus = 1;  // done
    driver->tick();
    EXPECT_EQ(view.progress, "File done processing");
    // The deletion runs off the main thread; the next recording waits for it,
    // and starts in this tick only when the deletion has already ended.
    finishDeletions();
    driver->tick();
    ASSERT_GE(view.debug.size(), 4);
    EXPECT_EQ(view.debug[1], "Ending file first.wav of length 600 seconds, at 10:02:00 processing took 120 seconds 5.00x");
    EXPECT_EQ(view.debug[2], "Deleted file " + QDir::toNativeSeparators(first));
    EXPECT_EQ(view.debug[3], "Starting file second.wav at 10:02:00    129.250 - 131.650 MHz");
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(driver->processedSeconds, 120);
    EXPECT_EQ(driver->processedFileBytes, 1000);
    EXPECT_TRUE(driver->queue.empty());
    // same centre and rate, nothing changed: the second start plans nothing
    EXPECT_EQ(lib->calls.count("Decoders"), 1);
}

// The decoders, and with them every tab's Good and Bad counts, are set up afresh
// only when what they are made from changed since they last were.
TEST_F(Driver, DecodersAreSetUpAgainOnlyWhenWhatTheyAreMadeFromChanged) {
    view.tabFrequencies = {"130.450"};
    const QString path = recording("r.wav");
    Preferences& p = app().prefs;
    RecordingHeader& header = reader.headers[path];
    driver->SetDemodParams();  // as the main window's opening does
    struct Step {
        const char* what;
        std::function<void()> change;
        bool setUpAgain;
    };
    const Step steps[] = {
        {"the first recording", [] {}, true},
        {"another recording like it", [] {}, false},
        {"settings closed unchanged", [&] { driver->SetDemodParams(); }, false},
        {"a demodulator setting changed", [&] { p.prefsIfWidth = 4000; driver->SetDemodParams(); }, true},
        {"the same settings again", [&] { driver->SetDemodParams(); }, false},
        {"parity errors suppressed", [&] { p.prefsSuppressParityErrors = true; }, true},
        {"another band (the Bandwidth setting)", [&] { header.Bandwidth = 2000000; }, true},
        {"a tab's channel changed", [&] { driver->frequencyFieldChanged(); }, true},
        {"another rate", [&] { header.samples_per_sec = 2000000; }, true},
        {"nothing", [] {}, false},
    };
    for (const Step& step : steps) {
        step.change();
        const qsizetype before = lib->calls.count("Decoders");
        driver->ProcessFile(path);
        ASSERT_TRUE(driver->haveStartedProcessingFile) << step.what;
        EXPECT_EQ(lib->calls.count("Decoders") - before, step.setUpAgain ? 1 : 0) << step.what;
        lib->feedStatus = 1;
        driver->tick();
    }
}

// A channel the recording's band cannot carry decodes nothing in the library, which
// has no way to say so: one line a recording, in the Debug tab and on standard
// error, says which and why.
TEST_F(Driver, ChannelsTheBandCannotCarrySayWhy) {
    struct Case {
        const char* what;
        double rate, bandwidth;
        std::vector<double> decoderMHz;  // as the library plans them
        QStringList otherTabs;           // tabs' channels the library plans no decoder for
        QStringList lines;               // after "Starting file"
    };
    const Case cases[] = {
        {"12 kS/s: on the centre and 5 kHz off decode", 12000, 12000, {131.550, 131.555}, {}, {}},
        {"8 kS/s: 4 kHz off the centre, on the band's edge, decodes", 8000, 8000, {131.550, 131.554, 131.546}, {}, {}},
        {"a header's bandwidth beyond its rate", 12000, 48000, {131.570, 131.530}, {},
         {"131.570, 131.530 MHz are not decoded in %1: they lie outside the band of this recording (12000 samples/s "
          "around 131.550 MHz)."}},
        {"a tab's channel wholly outside the band", 12000, 12000, {131.550}, {"131.625", "0", ""},
         {"131.625 MHz is not decoded in %1: it lies outside the band of this recording (12000 samples/s around "
          "131.550 MHz)."}},
        {"too narrow a band", 5000, 5000, {131.550}, {},
         {"131.550 MHz is not decoded in %1: 5000 samples/s is too narrow a band for an ACARS signal (6000 samples/s "
          "at least)."}},
        {"too narrow a band, and tabs outside it", 5000, 5000, {131.550}, {"131.725", "131.825"},
         {"131.550 MHz is not decoded in %1: 5000 samples/s is too narrow a band for an ACARS signal (6000 samples/s "
          "at least); 131.725, 131.825 MHz are not decoded: they lie outside the band of this recording (5000 "
          "samples/s around 131.550 MHz)."}},
        {"a band narrowed by the settings", 2400000, 240000, {131.550}, {"130.550"},
         {"130.550 MHz is not decoded in %1: it lies outside the band of this recording (131.430 - 131.670 MHz)."}},
        {"2.4 MS/s", 2400000, 2400000, {131.550, 130.400}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const QString path = recording("kiwi.wav");
        RecordingHeader& h = reader.headers[path];
        h.CenterFreq = 131550000;
        h.samples_per_sec = c.rate;
        h.Bandwidth = int64_t(c.bandwidth);
        lib->decoderMHz = c.decoderMHz;
        view.tabFrequencies.clear();
        for (double mhz : c.decoderMHz) view.tabFrequencies << QString::number(mhz, 'f', 3);
        view.tabFrequencies << c.otherTabs;
        driver->ProcessFile(path);
        ASSERT_TRUE(lib->calls.contains("ProcessAcarsIqFile"));
        ASSERT_EQ(view.debug.size(), c.lines.size() + 1) << view.debug.join("\n").toStdString();
        EXPECT_TRUE(view.debug[0].startsWith("Starting file kiwi.wav"));
        QStringList lines;
        for (const QString& line : c.lines) lines << QString(line).replace("%1", QDir::toNativeSeparators(path));
        EXPECT_EQ(view.debug.mid(1), lines);
        EXPECT_EQ(standardError, lines);
        view.debug.clear();
    }
}

TEST_F(Driver, HeaderCheckAtProcessing) {
    struct Case {
        const char* what;
        void (*spoil)(RecordingHeader&);
        const char* why;  // empty: the recording passes
    };
    const Case cases[] = {
        {"data_len", [](RecordingHeader& h) { h.data_len = 0; }, "its header gives no sample data"},
        {"Bandwidth", [](RecordingHeader& h) { h.Bandwidth = 0; },
         "its header gives no bandwidth (sample rate 2400000)"},
        {"CenterFreq", [](RecordingHeader& h) { h.CenterFreq = 0; }, "its header gives no centre frequency"},
        {"bits_per_sample", [](RecordingHeader& h) { h.bits_per_sample = 0; }, "its header gives no sample width"},
        {"dt1", [](RecordingHeader& h) { h.dt1.reset(); }, "its header gives no start date"},
        {"dt2", [](RecordingHeader& h) { h.dt2.reset(); }, "its header gives no end date"},
        {"numberSeconds", [](RecordingHeader& h) { h.numberSeconds = 0; },
         "its header gives a length of 0 seconds (sample rate 2400000)"},
        {"startTimestamp", [](RecordingHeader& h) { h.startTimestamp = 0; }, "its header gives no start time"},
        {"endTimestamp", [](RecordingHeader& h) { h.endTimestamp = 0; }, "its header gives no end time"},
        // the first missing field is the one named
        {"several", [](RecordingHeader& h) { h.CenterFreq = 0, h.endTimestamp = 0; },
         "its header gives no centre frequency"},
        // a width the decoding library cannot read
        {"12-bit samples", [](RecordingHeader& h) { h.bits_per_sample = 12; },
         "its samples are 12 bits wide, and only 8, 16, 24 and 32-bit samples can be decoded"},
        {"samples_per_sec", [](RecordingHeader& h) { h.samples_per_sec = 0; }, ""},
        {"dataStartPositon", [](RecordingHeader& h) { h.dataStartPositon = 0; }, ""},
    };
    for (const Case& c : cases) {
        SetUp();
        const QString path = recording(QString("r_%1.wav").arg(c.what));
        c.spoil(reader.headers[path]);
        const bool passes = *c.why == 0;
        driver->ProcessFile(path);
        EXPECT_EQ(lib->calls.contains("ProcessAcarsIqFile"), passes) << c.what;
        EXPECT_EQ(driver->haveStartedProcessingFile, passes) << c.what;
        EXPECT_TRUE(QFileInfo::exists(path)) << c.what;  // deletion is off
        if (!passes) {
            // a skipped recording says which file and why
            EXPECT_EQ(view.debug, QStringList{QDir::toNativeSeparators(path) + " cannot be decoded: " + c.why +
                                              ". Skipping."})
                << c.what;
        }
        view.debug.clear();
    }
}

// A recording with no tab's channel inside its band (129.250 - 131.650 MHz) would
// decode to nothing: it is skipped with the band named, and kept.
TEST_F(Driver, NoTabChannelInsideTheBand) {
    struct Case {
        const char* what;
        QStringList tabs;
        bool deleteAfter;
        bool decoded;
    };
    const Case cases[] = {
        {"no tabs", {}, false, false},
        {"empty fields only", {"", "0", "abc"}, true, false},
        {"just above the band", {"131.651", "136.900"}, true, false},
        {"just below the band", {"129.249"}, false, false},
        {"upper edge", {"131.650"}, true, true},
        {"lower edge", {"129.250"}, false, true},
        {"one of several", {"136.900", "", "131.550"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        view.debug.clear();
        view.tabFrequencies = c.tabs;
        app().prefs.prefsDeleteAfterProcessing = c.deleteAfter;
        const QString path = recording("r.wav");
        driver->ProcessFile(path);
        EXPECT_EQ(lib->calls.contains("ProcessAcarsIqFile"), c.decoded);
        EXPECT_EQ(driver->haveStartedProcessingFile, c.decoded);
        if (!c.decoded) {
            EXPECT_EQ(view.debug, QStringList{QDir::toNativeSeparators(path) +
                                              " cannot be decoded: no decoder tab's frequency lies inside its band "
                                              "(129.250 - 131.650 MHz). Skipping" +
                                              (c.deleteAfter ? "; the file is kept." : ".")});
            EXPECT_FALSE(lib->calls.contains("Decoders"));
            EXPECT_TRUE(QFileInfo::exists(path));
        }
        QFile::remove(path);
    }
}

// With deletion on, a recording skipped at its turn, for whatever reason, is
// kept, and its line says so; only a recording decoded to its end is deleted.
TEST_F(Driver, SkippedRecordingsAreNeverDeleted) {
    app().prefs.prefsDeleteAfterProcessing = true;
    const QString noEnd = recording("no-end.wav");
    reader.headers[noEnd].endTimestamp = 0;
    const QString noCentre = recording("no-centre.wav");
    reader.headers[noCentre].CenterFreq = 0;
    const QString unreadable = recording("unreadable.wav");
    reader.failing.insert(unreadable);
    const QString outOfBand = recording("out-of-band.wav");
    reader.headers[outOfBand].CenterFreq = 150000000;
    ASSERT_TRUE(driver->AddIqFile(outOfBand));
    // Queued while their headers were whole; they changed since.
    for (const QString& path : {noEnd, noCentre, unreadable}) driver->queue.append(path, 1, "");
    view.debug.clear();
    for (int i = 0; i < 4; ++i) driver->tick();
    EXPECT_FALSE(lib->calls.contains("ProcessAcarsIqFile"));
    for (const QString& path : {noEnd, noCentre, unreadable, outOfBand}) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
    EXPECT_EQ(view.debug,
              (QStringList{native(outOfBand) + " cannot be decoded: no decoder tab's frequency lies inside its band "
                                               "(148.800 - 151.200 MHz). Skipping; the file is kept.",
                           native(noEnd) + " cannot be decoded: its header gives no end time. Skipping; the file is kept.",
                           native(noCentre) + " cannot be decoded: its header gives no centre frequency. Skipping; the "
                                              "file is kept.",
                           native(unreadable) + " cannot be opened. Skipping; the file is kept.",
                           "Error: 5 Permission denied"}));
    EXPECT_EQ(standardError, view.debug);  // every one of them
}

TEST_F(Driver, VanishedOrUnreadableHeadIsSkipped) {
    const QString gone = dir.filePath("gone.wav");
    const QString locked = makeFile("locked.wav");
    reader.failing.insert(locked);
    const QString good = recording("good.wav");
    driver->queue.append(gone, 1, "");
    driver->queue.append(locked, 2, "");
    driver->queue.append(good, 3, "");
    driver->tick();  // gone: skipped with a line
    EXPECT_EQ(view.debug, QStringList{QDir::toNativeSeparators(gone) + " is no longer there. Skipping."});
    EXPECT_FALSE(lib->calls.contains("ProcessAcarsIqFile"));
    view.debug.clear();
    driver->tick();  // unreadable: skipped with a line, no escape from the tick
    ASSERT_EQ(view.debug.size(), 2);
    EXPECT_TRUE(view.debug[0].endsWith("locked.wav cannot be opened. Skipping."));
    driver->tick();
    EXPECT_EQ(lib->startedPath, QFile::encodeName(good));
}

// Recordings the readers take at queueing but whose header the decoding cannot
// use, read by the program's own readers: each is skipped at its turn with a
// debug line naming it and the reason, and the library is never called.
TEST_F(Driver, UnusableRecordingsFromTheReadersSayWhyTheyAreSkipped) {
    struct Case {
        const char* name;
        qint64 bytes;
        const char* why;  // what follows the path; %1 the file's name
    };
    const QString tooShort = " is not a recording this program can read (%1 cannot be read: it holds only %2 bytes, "
                             "too short to hold a recording's header (this program reads the first 3000 bytes as one))";
    const Case cases[] = {
        // less than a second of samples
        {"gqrx_20240312_100000_131550000_2400000_fc.raw", 48000,
         " cannot be decoded: it holds less than a second of samples (6000 I/Q samples at 2400000 samples/s)"},
        // cut below a header's length after it was queued: the reason its message box gives
        // (before, "its header gives no sample data")
        {"gqrx_20240312_100000_131550000_2400_fc.raw", 100, "100"},
        // SDR++ WAVs whose "fmt " chunk states a rate of 0, and one that holds its header only
        {"baseband_131550000Hz_10-00-00_12-03-2024.wav", -4000,
         " cannot be decoded: its header gives no bandwidth (sample rate 0)"},
        {"baseband_131550000Hz_10-00-01_12-03-2024.wav", -44, "44"},
    };
    for (const bool deleteAfter : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SetUp();
            app().prefs.prefsDeleteAfterProcessing = deleteAfter;
            app().prefs.prefsBandwidthPercent = 0;  // the bandwidth is the file's own
            driver->setRecordingReader([](const QString& path, bool quiet) {
                return readRecordingHeader(RecordingReaderContext::from(app().prefs, app().services), path, quiet);
            });
            // A negative size: a WAV file of that many bytes whose "fmt " chunk states a rate of 0.
            QString path;
            if (c.bytes > 0) {
                path = makeFile(c.name, c.bytes);
            } else {
                path = dir.filePath(c.name);
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                const uint32_t total = uint32_t(-c.bytes);
                QByteArray h("RIFF____WAVEfmt \x10\0\0\0\x01\0\x02\0\0\0\0\0\0\0\0\0\x04\0\x10\0data____", 44);
                for (int i = 0; i < 4; ++i) {
                    h[4 + i] = char(((total - 8) >> (8 * i)) & 0xff);
                    h[40 + i] = char(((total - 44) >> (8 * i)) & 0xff);
                }
                f.write(h + QByteArray(qsizetype(total - 44), '\0'));
            }
            driver->queue.append(path, 1, "");
            driver->tick();
            EXPECT_FALSE(lib->calls.contains("ProcessAcarsIqFile"));
            EXPECT_TRUE(driver->queue.empty());
            EXPECT_TRUE(QFileInfo::exists(path));
            const QString why = c.why[0] == ' ' ? QString(c.why) : tooShort.arg(c.name, c.why);
            EXPECT_EQ(view.debug, QStringList{QDir::toNativeSeparators(path) + why +
                                              (deleteAfter ? ". Skipping; the file is kept." : ". Skipping.")});
            view.debug.clear();
        }
    }
}

// Files under a recorder's name that are no recording it could have made, and
// one too short to decode: the Debug tab's line names what is wrong with each,
// whether it is refused as it is opened or skipped at its turn.
TEST_F(Driver, RefusedAndSkippedRecordingsNameWhatIsWrong) {
    driver->setRecordingReader([](const QString& path, bool quiet) {
        return readRecordingHeader(RecordingReaderContext::from(app().prefs, app().services), path, quiet);
    });
    const auto le = [](uint32_t v) {
        QByteArray out;
        for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
        return out;
    };
    const QByteArray fmt = "fmt " + le(16) + QByteArray("\x01\0\x02\0", 4) + le(250000) + le(1000000) +
                           QByteArray("\x04\0\x10\0", 4);
    const QByteArray data = QByteArray(3000, '\x11');  // 750 I/Q samples
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* refused;  // the reader's reason; null: read, but too short to decode
        const char* skipped;
    };
    const Case cases[] = {
        {"baseband_131550000Hz_10-00-00_12-03-2024.wav", QByteArray("hello world\n").repeated(300),
         "it is not a WAV file: it does not begin with a RIFF or RF64 WAVE header", nullptr},
        {"baseband_131550000Hz_10-00-01_12-03-2024.wav",
         "RIFF" + le(4000036) + "WAVE" + "data" + le(4000000) + data + fmt, "it has no \"fmt \" chunk in its first "
         "3,000 bytes", nullptr},
        {"baseband_131550000Hz_10-00-02_12-03-2024.wav",
         "RIFF" + le(3036) + "WAVE" + fmt + "dat " + le(3000) + data,
         "it has no \"data\" chunk in its first 3,000 bytes", nullptr},
        {"baseband_131550000Hz_10-00-03_12-03-2024.wav", "RIFF" + le(3036) + "WAVE" + fmt + "data" + le(3000) + data,
         nullptr, "it holds less than a second of samples (750 I/Q samples at 250000 samples/s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name), native = QDir::toNativeSeparators(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        view.debug.clear();
        // Opened by hand, both kinds are refused at once: nothing is queued.
        EXPECT_FALSE(driver->AddIqFile(path, true));
        if (c.refused) {
            const QString line = native + " is not a recording this program can read (" + c.name +
                                 " cannot be read: " + c.refused + "). Skipping.";
            EXPECT_EQ(view.debug, QStringList{line});
            // Queued while it was whole and changed since, it is refused at its turn: its
            // line gives the reason its message box gives. (Before, "its header gives no
            // sample data".)
            view.debug.clear();
            prompt->messages.clear();
            driver->queue.append(path, 1, "");
            driver->tick();
            EXPECT_FALSE(lib->calls.contains("ProcessAcarsIqFile"));
            EXPECT_EQ(prompt->messages, QStringList{QString(c.name) + " cannot be read: " + c.refused + "."});
            EXPECT_EQ(view.debug, QStringList{line});
            continue;
        }
        EXPECT_EQ(view.debug, QStringList{native + " cannot be decoded: " + c.skipped + ". Skipping."});
        // Queued another way (the watched folder hands files straight to the queue), it is skipped at its turn
        // with the same line.
        view.debug.clear();
        driver->queue.append(path, 1, "");
        driver->tick();
        EXPECT_FALSE(lib->calls.contains("ProcessAcarsIqFile"));
        EXPECT_EQ(view.debug, QStringList{native + " cannot be decoded: " + c.skipped + ". Skipping."});
    }
}

TEST_F(Driver, AbortedRecordingIsKept) {
    app().prefs.prefsDeleteAfterProcessing = true;
    const QString path = recording("aborted.wav");
    driver->queue.append(path, 1, "");
    driver->tick();
    ASSERT_TRUE(driver->haveStartedProcessingFile);
    driver->AbortAnyProcessing();  // the library turns idle
    driver->tick();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(driver->haveStartedProcessingFile);
    ASSERT_GE(view.debug.size(), 2);
    EXPECT_TRUE(view.debug[view.debug.size() - 2].startsWith("Ending file aborted.wav"));
    EXPECT_EQ(view.debug.last(),
              "Kept file " + QDir::toNativeSeparators(path) + ": its decoding was stopped before its end");
    // the next one is deleted as usual
    const QString next = recording("next.wav");
    driver->queue.append(next, 2, "");
    driver->tick();
    lib->feedStatus = 1;
    driver->tick();
    finishDeletions();
    EXPECT_FALSE(QFileInfo::exists(next));
}

// Delete after processing removes the file that was decoded, and only that one:
// a file that took its name, or the same file written to meanwhile, is kept
// with a line saying why (on the real file system).
TEST_F(Driver, OnlyTheFileThatWasDecodedIsDeleted) {
    struct Case {
        const char* what;
        void (*meanwhile)(const QString& path);
        bool kept;
        const char* line;  // the line after "Ending file ..."; empty: none
    };
    const Case cases[] = {
        {"untouched", [](const QString&) {}, false, "Deleted file %1"},
        {"moved away and another put under its name",
         [](const QString& path) {
             ASSERT_TRUE(QFile::rename(path, path + ".moved"));
             QFile other(path);
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             other.write(QByteArray(1000, 'y'));  // even of the same size
         },
         true, "Kept file %1: another file took its name while it was decoded"},
        {"written to while it was decoded",
         [](const QString& path) {
             QFile same(path);
             ASSERT_TRUE(same.open(QIODevice::Append));
             same.write("more");
         },
         true, "Kept file %1: it changed while it was decoded"},
        {"moved away, nothing in its place",
         [](const QString& path) { ASSERT_TRUE(QFile::rename(path, path + ".moved")); }, false,
         "Did not delete file %1: it was moved away or deleted while it was decoded"},
        {"rewritten in place, its size kept and its time set back",
         [](const QString& path) {
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
             {
                 QFile same(path);
                 ASSERT_TRUE(same.open(QIODevice::ReadWrite));
                 same.write(QByteArray(1000, 'z'));
             }
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
         },
         true, "Kept file %1: it changed while it was decoded"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        view.debug.clear();
        app().prefs.prefsDeleteAfterProcessing = true;
        const QString path = recording(QStringLiteral("r%1.wav").arg(++n));
        ASSERT_NO_FATAL_FAILURE(decodeToItsEnd(path, [&] { c.meanwhile(path); }));
        EXPECT_EQ(QFileInfo::exists(path), c.kept);
        if (QFileInfo::exists(path + ".moved")) {
            EXPECT_EQ(QFileInfo(path + ".moved").size(), 1000);
        }
        const QStringList expected = *c.line ? QStringList{QString::fromLatin1(c.line).arg(QDir::toNativeSeparators(path))}
                                             : QStringList{};
        EXPECT_EQ(view.debug.mid(2), expected);  // after the start and end lines
    }
}

// A failed deletion is one line: the file, the system's error number and its text, and that it is kept.
TEST_F(Driver, FailedDeletionGivesTheSystemsError) {
    app().prefs.prefsDeleteAfterProcessing = true;
    driver->setFileRemover([](const char*) {
        errno = EACCES;
        return -1;
    });
    const QString path = recording("kept.wav");
    driver->queue.append(path, 1, "");
    driver->tick();
    lib->feedStatus = 1;
    driver->tick();
    finishDeletions();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(view.debug.mid(2), (QStringList{"Could not delete file " + QDir::toNativeSeparators(path) + ": " +
                                              QString::fromLocal8Bit(std::strerror(EACCES)) +
                                              " (error 13); it is kept"}));
}

// A recording shorter than its header states (a copy still under way, or one
// cut off) is decoded as far as it goes, said to be short, and never deleted.
TEST_F(Driver, RecordingShorterThanItsHeaderStatesIsKept) {
    struct Case {
        const char* what;
        uint64_t stated;  // the 1000-byte file's length as its header states it
        bool deleted;
    };
    const Case cases[] = {{"a quarter of it", 4000, false},
                          {"one byte short", 1001, false},
                          {"whole", 1000, true},
                          {"no length stated", 0, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        view.debug.clear();
        app().prefs.prefsDeleteAfterProcessing = true;
        const QString path = recording(QStringLiteral("r%1.wav").arg(++n));
        reader.headers[path].statedFileBytes = c.stated;
        ASSERT_NO_FATAL_FAILURE(decodeToItsEnd(path));
        EXPECT_EQ(QFileInfo::exists(path), !c.deleted);
        const QString native = QDir::toNativeSeparators(path);
        if (c.deleted) {
            EXPECT_EQ(view.debug.last(), "Deleted file " + native);
            continue;
        }
        ASSERT_EQ(view.debug.size(), 4);
        const QString percent = QString::number(100000.0 / double(c.stated), 'f', 1);
        EXPECT_EQ(view.debug[0], native + " is shorter than its header states: 1000 of " + QString::number(c.stated) +
                                     " bytes (" + percent + " %). Decoding what it holds; the file is kept.");
        EXPECT_TRUE(view.debug[1].startsWith("Starting file"));
        EXPECT_EQ(view.debug[3], "Kept file " + native + ": it is shorter than its header states");
    }
}

// When the main window closes (at quit too), the recording cut off mid-decode
// and those still queued are named, once; one the library has finished is
// ended as on a tick.
TEST_F(Driver, RecordingsLeftUndecodedAtCloseAreNamed) {
    app().prefs.prefsDeleteAfterProcessing = true;
    const QString first = recording("first.wav");
    const QString second = recording("second.wav");
    const QString third = recording("third.wav");
    for (const QString& path : {first, second, third}) driver->queue.append(path, 1, "");
    driver->tick();
    lib->statusSeconds = 120;
    driver->tick();
    view.debug.clear();
    const QStringList lines = driver->reportLeftUndecoded();
    const QString hint = "These recordings are kept as they are. To have them decoded, open them with File > Open I/Q "
                         "File..., or move them out of the watched folder now and back into it once monitoring is on "
                         "again (only names that come into the folder while it is watched are taken).";
    EXPECT_EQ(lines, (QStringList{"Not decoded to its end (stopped at 120 of 600 seconds): " + QDir::toNativeSeparators(first),
                                  "Not decoded (still queued): " + QDir::toNativeSeparators(second),
                                  "Not decoded (still queued): " + QDir::toNativeSeparators(third), hint}));
    EXPECT_EQ(view.debug, lines);
    EXPECT_EQ(standardError, lines);
    EXPECT_TRUE(driver->queue.empty());
    EXPECT_TRUE(driver->reportLeftUndecoded().isEmpty());  // said once
    for (const QString& path : {first, second, third}) EXPECT_TRUE(QFileInfo::exists(path));

    // Finished by the library, not yet ended by a tick: ended now, nothing left.
    SetUp();
    app().prefs.prefsDeleteAfterProcessing = true;
    const QString done = recording("done.wav");
    driver->queue.append(done, 1, "");
    driver->tick();
    lib->feedStatus = 1;
    view.debug.clear();
    EXPECT_TRUE(driver->reportLeftUndecoded().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(done));
    EXPECT_EQ(view.debug.last(), "Deleted file " + QDir::toNativeSeparators(done));
}

// A recording stopped before its end (at quit, or aborted) is never said to be
// stopped at its end: its length is given to the tenth above where its samples
// tell it, the seconds reached are this recording's own (not those of the one
// before, ended in the same tick), and a stop in its first or last second says
// so. (Before, a recording of 2.27 seconds of which nothing was decoded read
// "stopped at 2 of 2 seconds".)
TEST_F(Driver, AStopBeforeTheEndNeverReadsAsTheEnd) {
    // A recording of `samples` I/Q samples at 1000 samples/s, 16 bits (its header: whole seconds).
    const auto lasting = [this](const QString& name, uint64_t samples) {
        const QString path = makeFile(name, qint64(44 + 4 * samples));
        RecordingHeader h = goodHeader(1700000000, int64_t(samples / 1000));
        h.samples_per_sec = 1000;
        h.fileBytes = 44 + 4 * samples;
        reader.headers[path] = h;
        return path;
    };
    struct Case {
        const char* what;
        uint64_t samples;
        int64_t reached;       // whole seconds the library has read of it
        bool afterAnother;     // started in the tick that ended one read to its 2nd second
        const char* stopped;   // what the line says
    };
    const Case cases[] = {
        {"nothing of it read, after another", 2270, 0, true, "within the first of its 2.3 seconds"},
        {"stopped after its 2nd of 2.27 seconds", 2270, 2, false, "at 2 of 2.3 seconds"},
        {"read to its end, not ended", 2000, 2, false, "within the last of its 2 seconds"},
        {"halfway", 30000, 13, false, "at 13 of 30 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool abort : {false, true}) {
            SetUp();
            const QString path = lasting(QStringLiteral("rec-%1.wav").arg(abort), c.samples);
            if (c.afterAnother) {
                driver->queue.append(lasting("before.wav", 2000), 1, "");
                driver->tick();
                lib->statusSeconds = 2;
                lib->feedStatus = 1;
            }
            driver->queue.append(path, 2, "");
            driver->tick();  // (ends the one before, and) starts it
            ASSERT_TRUE(driver->haveStartedProcessingFile);
            ASSERT_EQ(QString::fromUtf8(lib->startedPath), path);
            lib->statusSeconds = c.reached;  // (the library counts each recording from 0)
            view.debug.clear();
            if (abort) {
                driver->AbortAnyProcessing();
                driver->tick();
            } else {
                driver->reportLeftUndecoded();
            }
            EXPECT_EQ(standardError.filter("Not decoded to its end"),
                      QStringList{"Not decoded to its end (stopped " + QString(c.stopped) +
                                  "): " + QDir::toNativeSeparators(path)});
            if (!abort) continue;
            const QString aborted = QString(c.stopped).startsWith("within the last")
                                        ? QStringLiteral("within its last second")
                                        : "at second " + QString::number(c.reached);
            EXPECT_EQ(view.debug.filter("Ending file").value(0).section(", at ", 0, 0),
                      "Ending file " + QFileInfo(path).fileName() + " of length " + QString::number(c.samples / 1000) +
                          " seconds, aborted " + aborted);
        }
    }
}

// An abort that comes when the library has finished the recording, before a
// tick has ended it, ends it as decoded: nothing is said to be stopped.
TEST_F(Driver, AbortAfterTheLibraryFinishedEndsTheRecordingAsDecoded) {
    const QString path = recording("finished.wav", 1700000000, 20);
    const QString queued = recording("queued.wav");
    driver->queue.append(path, 1, "");
    driver->tick();
    driver->queue.append(queued, 2, "");
    lib->statusSeconds = 20;
    lib->feedStatus = 1;
    driver->AbortAnyProcessing();
    EXPECT_FALSE(driver->haveStartedProcessingFile);
    EXPECT_EQ(standardError, QStringList({"Not decoded (still queued): " + QDir::toNativeSeparators(queued),
                                          DirectoryMonitor::keptAdvice()}));
    ASSERT_GE(view.debug.size(), 2);
    EXPECT_TRUE(view.debug[1].startsWith("Ending file finished.wav of length 20 seconds, at "))
        << view.debug[1].toStdString();
}

// A deletion that has not ended when the window closes (a hung file system)
// is named once, however often the window's end asks (its close, then its
// destruction).
TEST_F(Driver, ADeletionNotEndedAtCloseIsNamedOnce) {
    app().prefs.prefsDeleteAfterProcessing = true;
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    driver->setFileRemover([&](const char* path) {
        const std::lock_guard<std::mutex> wait(gate);
        return ::unlink(path);
    });
    const QString path = recording("hung.wav");
    driver->queue.append(path, 1, "");
    driver->tick();
    lib->feedStatus = 1;
    driver->tick();  // its deletion asked for, and held up
    driver->setQuitDeadline(WorkerThread::Clock::now());
    view.debug.clear();
    driver->reportLeftUndecoded();
    const QStringList said = view.debug;
    ASSERT_EQ(said.size(), 1);  // "The deletion of ... has not ended", or "Not deleted (its deletion had not started)"
    EXPECT_TRUE(said[0].contains(QDir::toNativeSeparators(path)));
    driver->reportLeftUndecoded();
    EXPECT_EQ(view.debug, said);
    held.unlock();
    finishDeletions();
}

TEST_F(Driver, AbortKeepsTheLastFinishedRecordingsSpeed) {
    // Starts the head of the queue and has the library finish it `seconds` later.
    const auto decodeHead = [this](int seconds) {
        driver->tick();
        now = now.addSecs(seconds);
        lib->feedStatus = 1;
        driver->tick();
    };
    const QString done = recording("done.wav");  // 1000 bytes
    driver->queue.append(done, 1, "");
    decodeHead(120);
    ASSERT_EQ(driver->processedSeconds, 120);
    ASSERT_EQ(driver->processedFileBytes, 1000);

    // A bigger recording aborted after 10 seconds leaves the figures alone...
    const QString big = makeFile("big.wav", 50000);
    reader.headers[big] = goodHeader();
    const QString waiting = makeFile("waiting.wav", 3000000);
    reader.headers[waiting] = goodHeader();
    driver->queue.append(big, 2, "");
    driver->tick();
    ASSERT_TRUE(driver->haveStartedProcessingFile);
    now = now.addSecs(10);
    driver->AbortAnyProcessing();
    driver->tick();
    EXPECT_TRUE(view.debug.last().startsWith("Ending file big.wav"));
    EXPECT_EQ(driver->processedSeconds, 120);
    EXPECT_EQ(driver->processedFileBytes, 1000);
    // ...so the estimate still goes by 1000 bytes in 120 seconds: 3 MB take 100 hours.
    driver->queue.append(waiting, 3, "");
    const QueueListing listing = buildQueueListing(driver->queue, driver->processedFileBytes, driver->processedSeconds);
    ASSERT_TRUE(listing.title);
    EXPECT_TRUE(listing.title->startsWith("Estimated time left: 100:00")) << listing.title->toStdString();

    // The next recording decoded to its end replaces them.
    decodeHead(30);
    EXPECT_EQ(driver->processedSeconds, 30);
    EXPECT_EQ(driver->processedFileBytes, 3000000);
}

TEST_F(Driver, InstantRecordingHasNoSpeedFigure) {
    const QString path = recording("instant.wav");
    driver->ProcessFile(path);
    lib->feedStatus = 1;
    driver->tick();  // the clock has not moved: elapsed 0
    EXPECT_TRUE(view.debug.last().endsWith("processing took 0 seconds --x")) << view.debug.last().toStdString();
    EXPECT_EQ(driver->processedSeconds, 0);
}

// ---- planning ----

TEST_F(Driver, PlanningMapsTabsToDecoders) {
    view.tabFrequencies = {"131.550", "131.55", "131.5500", "", "abc", "130.025", "136.900"};
    lib->decoderMHz = {131.550, 130.025, 0.0, 130.025};
    app().prefs.prefsSuppressParityErrors = true;
    driver->planDecoders(130450000, 2400000, 2400000);
    // distinct channels in first-tab order; empty and non-numeric fields give 0 once
    const std::vector<double> channels{131550000, 0, 130025000, 136900000};
    ASSERT_EQ(lib->channelsHz.size(), channels.size());
    for (size_t i = 0; i < channels.size(); ++i) EXPECT_NEAR(lib->channelsHz[i], channels[i], 1e-3);
    EXPECT_EQ(driver->numberActiveDecoders, 4);
    EXPECT_EQ(driver->decoderFrequencies, (std::vector<int64_t>{131550, 130025, 0, 130025}));
    // the last decoder of a frequency wins; no decoder: -1
    EXPECT_EQ(driver->decoderForTabFrequency, (std::vector<int64_t>{0, 0, 0, 2, 2, 3, -1}));
    EXPECT_EQ(lib->parity, (std::vector<std::pair<int64_t, int64_t>>{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(view.decoderCount, "Num decoders: 4");
}

TEST_F(Driver, RePlanRules) {
    view.tabFrequencies = {"131.550"};
    lib->decoderMHz = {131.550};
    auto plans = [&] { return lib->calls.count("Decoders"); };
    driver->SetDemodParams();
    EXPECT_TRUE(lib->calls.last().startsWith("Demod "));
    driver->planDecoders(130e6, 2.4e6, 2e6);
    EXPECT_EQ(plans(), 1);
    driver->planDecoders(130e6, 2.4e6, 2e6);  // nothing changed
    EXPECT_EQ(plans(), 1);
    driver->planDecoders(130e6, 2.0e6, 2e6);  // the sample rate alone
    EXPECT_EQ(plans(), 2);
    driver->planDecoders(131e6, 2.0e6, 2e6);  // the centre
    EXPECT_EQ(plans(), 3);
    driver->frequencyFieldChanged();
    driver->planDecoders(131e6, 2.0e6, 2e6);
    EXPECT_EQ(plans(), 4);
    driver->SetDemodParams();  // the same settings again
    driver->planDecoders(131e6, 2.0e6, 2e6);
    EXPECT_EQ(plans(), 4);
    app().prefs.prefsAgcGain += 1;
    driver->SetDemodParams();
    driver->planDecoders(131e6, 2.0e6, 2e6);
    EXPECT_EQ(plans(), 5);
}

TEST_F(Driver, DecoderCountIsClamped) {
    view.tabFrequencies = {"131.550"};
    for (auto [reported, kept] : {std::pair<int64_t, int64_t>{500, 101}, {-3, 0}, {101, 101}}) {
        lib->reportedCount = reported;
        driver->frequencyFieldChanged();
        driver->planDecoders(130e6, 2.4e6, 2e6);
        EXPECT_EQ(driver->numberActiveDecoders, kept);
        EXPECT_EQ(driver->decoderFrequencies.size(), size_t(kept));
        driver->tick();  // pulls every decoder without stepping outside the lists
    }
}

// ---- decoded text and packets ----

struct Retrieval : PipelineFixture {
    void SetUp() override {
        PipelineFixture::SetUp();
        view.tabFrequencies = {"131.550", "131.725", "131.550"};
        lib->decoderMHz = {131.550, 131.725, 130.025};
        driver->planDecoders(130e6, 2.4e6, 2e6);
    }
};

TEST_F(Retrieval, CutsAtSeparatorsAndHandsToEveryTab) {
    static const char kRead[] = "\x01" "first\r\n" "\x01\x01" "caf\xE9" "\x01" "partial";
    lib->text[0].push_back(QByteArray(kRead, sizeof kRead - 1));
    lib->text[1].push_back("other\x01");
    lib->text[2].push_back("unshown\x01");
    driver->tick();
    using M = std::tuple<QString, int, int>;
    const std::vector<M> expected = {
        {"", 0, 0}, {"", 0, 2}, {"first\r\n", 0, 0}, {"first\r\n", 0, 2}, {"", 0, 0},
        {"", 0, 2}, {QString::fromLatin1("caf\xE9"), 0, 0}, {QString::fromLatin1("caf\xE9"), 0, 2},
        {"other", 1, 1},
    };
    EXPECT_EQ(sink.got, expected);
    // the partial text is not carried over
    sink.got.clear();
    lib->text[0].push_back("next\x01");
    driver->tick();
    EXPECT_EQ(sink.got, (std::vector<M>{{"next", 0, 0}, {"next", 0, 2}}));
}

TEST_F(Retrieval, ReadCountBeyondTheBufferIsClamped) {
    QByteArray big(10000, 'a');
    big[9999] = 0x01;
    lib->text[0].push_back(big);
    lib->readResult = 1000000;
    driver->tick();
    ASSERT_EQ(sink.got.size(), 2u);
    EXPECT_EQ(std::get<0>(sink.got[0]).size(), 9999);
    lib->text[0].push_back("lost\x01");
    lib->readResult = -5;
    driver->tick();
    EXPECT_EQ(sink.got.size(), 2u);
}

TEST(PacketText, Percentages) {
    struct Case { int64_t g, b; const char* text; };
    const Case cases[] = {
        {3, 1, "Good: 3   Bad: 1   75%"}, {2, 1, "Good: 2   Bad: 1   67%"}, {0, 0, "Good: 0   Bad: 0   0%"},
        {1, 7, "Good: 1   Bad: 7   13%"}, {0, 4, "Good: 0   Bad: 4   0%"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProcessingDriver::packetStatsText(c.g, c.b), c.text);
}

TEST_F(Retrieval, PacketLabelsAndResets) {
    lib->good = {{0, 3}, {1, 5}, {2, 50}};
    lib->bad = {{0, 1}, {1, 5}, {2, 50}};
    driver->tick();
    EXPECT_EQ(view.tabStatus[0], "Good: 3   Bad: 1   75%");
    EXPECT_EQ(view.tabStatus[2], "Good: 3   Bad: 1   75%");
    EXPECT_EQ(view.tabStatus[1], "Good: 5   Bad: 5   50%");
    // decoder 2 is shown by no tab: its counts are not read
    EXPECT_EQ(view.combined, "Good: 8   Bad: 6   57%");

    driver->PushButtonResetStats_Action(1);
    EXPECT_TRUE(lib->calls.contains("Reset 1"));
    EXPECT_EQ(view.combined, "Good: 3   Bad: 1   75%");
    EXPECT_EQ(view.tabStatus[1], "Good: 5   Bad: 5   50%");  // rewritten by the next tick only
    driver->PushButtonResetStats_Action(7);  // no such tab
    driver->PushButtonResetCombined_Action();
    EXPECT_TRUE(lib->calls.contains("Reset 0"));
    EXPECT_TRUE(lib->calls.contains("Reset 2"));
    EXPECT_EQ(view.combined, "Good: 0   Bad: 0   0%");

    // a new plan with fewer decoders: the combined label sums the current ones only
    lib->good = {{0, 3}, {1, 5}};
    lib->bad = {{0, 1}, {1, 5}};
    driver->tick();
    lib->decoderMHz = {131.550};
    driver->frequencyFieldChanged();
    driver->planDecoders(130e6, 2.4e6, 2e6);
    driver->tick();
    EXPECT_EQ(driver->goodPacketsForDecoder[1], 5);
    EXPECT_EQ(view.combined, "Good: 3   Bad: 1   75%");
    // a tab whose frequency matches no decoder: its button does nothing
    lib->calls.clear();
    driver->PushButtonResetStats_Action(1);
    EXPECT_TRUE(lib->calls.isEmpty());
}

// ---- minute closing ----

struct Minutes : Retrieval {
    std::shared_ptr<GTSeries> series = std::make_shared<GTSeries>();
    void SetUp() override {
        Retrieval::SetUp();
        TimesReceivedClass counter;
        counter.timesReceivedSeries = series;
        app().stats.timesReceived.push_back(counter);
        app().stats.timesReceived.push_back(TimesReceivedClass{});  // a counter without a series
    }
    void at(double secondsPastStart) {
        lib->statusSeconds = int64_t(secondsPastStart);
        driver->tick();
    }
};

TEST_F(Minutes, ClosesWhenTheMinuteChanges) {
    driver->fileStartTimestamp = 60.0 * 1000000;  // a minute start S
    const double S = driver->fileStartTimestamp;
    at(30);
    EXPECT_TRUE(series->myDataPoints.empty());  // the first call adds no point
    app().stats.timesReceived[0].messagesThisMinute = 4;
    app().stats.timesReceived[1].messagesThisMinute = 2;
    at(50);
    EXPECT_TRUE(series->myDataPoints.empty());
    at(75);
    ASSERT_EQ(series->myDataPoints.size(), 1u);
    EXPECT_DOUBLE_EQ(series->myDataPoints[0]->XValue(), S);
    EXPECT_DOUBLE_EQ(series->myDataPoints[0]->YValue(), 4);
    EXPECT_EQ(app().stats.timesReceived[0].messagesThisMinute, 0);
    EXPECT_EQ(app().stats.timesReceived[1].messagesThisMinute, 0);
    EXPECT_DOUBLE_EQ(app().stats.timeStampForCurrentMinute, S + 60);

    // a three-minute jump: one point, for the minute that was open
    app().stats.timesReceived[0].messagesThisMinute = 7;
    at(75 + 180);
    ASSERT_EQ(series->myDataPoints.size(), 2u);
    EXPECT_DOUBLE_EQ(series->myDataPoints[1]->XValue(), S + 60);
    EXPECT_DOUBLE_EQ(series->myDataPoints[1]->YValue(), 7);
    EXPECT_DOUBLE_EQ(app().stats.timeStampForCurrentMinute, S + 240);

    // a recording that starts earlier: the time stands at the latest seen
    driver->fileStartTimestamp = S - 3600;
    at(10);
    EXPECT_EQ(series->myDataPoints.size(), 2u);
    EXPECT_DOUBLE_EQ(app().stats.timeStampForCurrentMinute, S + 240);
}

TEST_F(Minutes, SeriesKeepEveryMinuteOfTheRunUpToAWeekOfThem) {
    constexpr size_t kWeek = 7 * 24 * 60;
    driver->fileStartTimestamp = 60.0 * 1000000;
    const double S = driver->fileStartTimestamp;
    at(30);
    for (int minute = 0; minute < 60; ++minute) {
        app().stats.timesReceived[0].messagesThisMinute = minute % 5;
        at(30 + 60.0 * (minute + 1));
    }
    ASSERT_EQ(series->myDataPoints.size(), 60u);

    // a recording dated four days later: the hour before stays beside its minutes
    driver->fileStartTimestamp = S + 4 * 86400;
    at(10);
    at(70);
    ASSERT_EQ(series->myDataPoints.size(), 62u);
    EXPECT_DOUBLE_EQ(series->myDataPoints.front()->XValue(), S);
    EXPECT_DOUBLE_EQ(series->myDataPoints[59]->XValue(), S + 59 * 60);
    EXPECT_DOUBLE_EQ(series->myDataPoints.back()->XValue(), S + 4 * 86400);
    EXPECT_DOUBLE_EQ(series->XMin(), S);

    // a week of minutes at most: the oldest go first
    const double later = S + 30 * 86400;
    driver->fileStartTimestamp = later;
    at(10);
    while (series->myDataPoints.size() < kWeek) series->AddDataValue(later - 60.0 * double(kWeek - series->Count()), 1);
    at(70);
    ASSERT_EQ(series->myDataPoints.size(), kWeek);
    EXPECT_DOUBLE_EQ(series->myDataPoints.front()->XValue(), S + 60);
    EXPECT_DOUBLE_EQ(series->myDataPoints.back()->XValue(), later);
    EXPECT_DOUBLE_EQ(series->XMin(), S + 60);
}

}  // namespace

namespace {

TEST_F(Driver, RecordingCutShortWhileDecodedEndsWithTheSecondsReallyRead) {
    struct Case {
        const char* what;
        qint64 bytesLeft;  // the recording has 1000 bytes at the start
        int64_t expected;
    };
    const Case cases[] = {
        {"cut short: the library's seconds", 400, 240},
        {"untouched: the header's seconds", 1000, 600},
        {"grown meanwhile: the header's seconds", 2000, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = recording(QStringLiteral("%1.wav").arg(c.bytesLeft));  // 600 s
        driver->queue.append(path, 1, "");
        lib->feedStatus = 1;
        driver->tick();
        ASSERT_TRUE(driver->haveStartedProcessingFile);
        ASSERT_TRUE(QFile::resize(path, c.bytesLeft));
        lib->statusSeconds = 240;  // where the library found the file's end
        lib->feedStatus = 1;
        driver->tick();
        EXPECT_TRUE(view.debug.last().startsWith(QStringLiteral("Ending file %1.wav of length %2 seconds")
                                                     .arg(c.bytesLeft)
                                                     .arg(c.expected)))
            << view.debug.last().toStdString();
    }
}

}  // namespace

namespace {

// Only a recording of which every tab channel inside its band could be decoded
// is deleted: one whose band is too narrow for a tab's channel in it, down to
// the 2.4 samples/s a name can be read with, decodes nothing there and is kept.
TEST_F(Driver, RecordingWithATabChannelItCannotCarryIsKept) {
    struct Case {
        const char* what;
        double rate;
        QStringList tabs;
        QString last;  // %1: the path
    };
    const Case cases[] = {
        {"5000 samples/s, a tab on its centre", 5000, {"131.550"},
         "Kept file %1: 131.550 MHz inside its band was not decoded"},
        {"2.4 samples/s, a tab on its centre", 2.4, {"131.550"},
         "Kept file %1: 131.550 MHz inside its band was not decoded"},
        {"12000 samples/s, tabs on its centre and outside its band", 12000, {"131.550", "136.900", "131.525"},
         "Deleted file %1"},
        {"a tab inside a band narrowed by the settings, one outside it", 48000, {"131.550", "131.570"},
         "Deleted file %1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        view.debug.clear();
        app().prefs.prefsDeleteAfterProcessing = true;
        view.tabFrequencies = c.tabs;
        const QString path = recording(QStringLiteral("r%1.wav").arg(++n));
        RecordingHeader& h = reader.headers[path];
        h.CenterFreq = 131550000;
        h.samples_per_sec = c.rate;
        h.Bandwidth = c.rate == 48000 ? 24000 : int64_t(c.rate);
        ASSERT_NO_FATAL_FAILURE(decodeToItsEnd(path));
        EXPECT_EQ(QFileInfo::exists(path), !QString(c.last).startsWith("Deleted"));
        EXPECT_EQ(view.debug.last(), QString(c.last).replace("%1", QDir::toNativeSeparators(path)));
        EXPECT_EQ(standardError.last(), view.debug.last());
    }
}

// A copy into the folder that pauses: a process writes 40 % of a Gqrx recording,
// which is decoded as far as it goes, and the rest later. With deletion on, the
// file is kept whether the writer still holds it when the decoding ends or has
// written the rest and gone by then; every byte it wrote is in the file.
TEST_F(Driver, RecordingAWriterPausedInIsNeverDeleted) {
    struct Case {
        const char* what;
        bool deleteAfter;
        bool restBeforeTheEnd;  // the writer goes on before the decoding ends
        const char* line;       // after "Ending file"; %1 the path, %2 the writer; empty: none
    };
    const Case cases[] = {
        {"held open for writing when the decoding ends", true, false,
         "Kept file %1: it is still open for writing by %2"},
        {"grown and closed before the decoding ends", true, true, "Kept file %1: it changed while it was decoded"},
        {"deletion off", false, false, ""},
    };
    QByteArray whole(1000000, '\0');
    for (qsizetype i = 0; i < whole.size(); ++i) whole[i] = char((uint64_t(i) * 7919) >> 3);
    const QString source = dir.filePath("source.bin");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole);
    }
    const qint64 part = whole.size() * 4 / 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        view.debug.clear();
        app().prefs.prefsDeleteAfterProcessing = c.deleteAfter;
        app().prefs.prefsBandwidthPercent = 0;
        driver->setRecordingReader([](const QString& path, bool quiet) {
            return readRecordingHeader(RecordingReaderContext::from(app().prefs, app().services), path, quiet);
        });
        view.tabFrequencies = {"131.600"};
        const QString path = dir.filePath("gqrx_20240315_124500_131600000_48000_fc.raw");
        QFile::remove(path);
        QProcess writer;
        writer.start("sh", {"-c",
                            "exec 3>>\"$1\"; head -c \"$3\" \"$2\" >&3; echo paused; read x; "
                            "tail -c +\"$(($3 + 1))\" \"$2\" >&3; exec 3>&-; echo done",
                            "sh", path, source, QString::number(part)});
        ASSERT_TRUE(writer.waitForReadyRead(30000));
        ASSERT_EQ(QFileInfo(path).size(), part);
        const auto goOn = [&] {
            writer.write("\n");
            writer.closeWriteChannel();
            ASSERT_TRUE(writer.waitForFinished(30000));
        };

        driver->queue.append(path, 1, "");
        driver->tick();
        ASSERT_TRUE(driver->haveStartedProcessingFile) << view.debug.join("\n").toStdString();
        if (c.restBeforeTheEnd) goOn();
        lib->statusSeconds = 1;
        lib->feedStatus = 1;  // the library reached the end of what was there
        driver->tick();
        finishDeletions();
        const QString writerName = QStringLiteral("sh (process %1)").arg(writer.processId());
        if (!c.restBeforeTheEnd) goOn();

        ASSERT_GE(view.debug.size(), 2);
        EXPECT_TRUE(view.debug[1].startsWith("Ending file")) << view.debug[1].toStdString();
        EXPECT_EQ(view.debug.mid(2), *c.line ? QStringList{QString::fromLatin1(c.line)
                                                                .replace("%1", QDir::toNativeSeparators(path))
                                                                .replace("%2", writerName)}
                                             : QStringList{});
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll() == whole);
    }
}

}  // namespace
