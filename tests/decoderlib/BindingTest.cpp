// The program's binding to the library, and the contract calls that need no signal.
#include <gtest/gtest.h>

#include <climits>

#include <QStringList>
#include <chrono>
#include <cstring>
#include <thread>

#include "LibraryHarness.h"

// Built on a path that does not exist, the binding must stay unavailable, say why, and answer
// every call without a library behind it.
TEST(Binding, MissingLibraryIsReportedOnceAndEveryCallIsHarmless)
{
    DecoderLibrary lib(QStringLiteral("/nonexistent/dir/libqorvlibtest.so"));
    EXPECT_FALSE(lib.available());
    EXPECT_FALSE(lib.errorText().isEmpty());
    QStringList reports;
    // The first reporter receives the load failure. Setting a second one must not repeat it, so
    // exactly one report arrives in all.
    lib.setReporter([&](const QString& s) { reports << s; });
    lib.setReporter([&](const QString& s) { reports << s; });
    EXPECT_EQ(reports.size(), 1);

    char buf[16] = {};
    double dec[4] = {};
    lib.set_debug_build(1);
    // Without a library each call gives a fixed answer. The counts, reads and decoder setup give
    // 0, the feed status gives 1, and the time buffer gets an empty string.
    lib.ProcessAcarsIqFile("/x", 0, 16, 1, 1);
    EXPECT_EQ(lib.SetTessareneAcarsDecoders(dec, 1, 1, 1), 0);
    EXPECT_EQ(lib.ReadAcarsDecodeText(buf, 16, 0), 0);
    EXPECT_EQ(lib.TessareneAcarsGetStatus(0), 0);
    EXPECT_EQ(lib.GetDataFeedTaskStatus(), 1);
    EXPECT_EQ(lib.GetAcarsGoodPackets(0), 0);
    lib.TSRN_ACARS_DisplayTime(0, buf);
    EXPECT_EQ(buf[0], 0);
    lib.AbortDataFeedTask(1);
    lib.QuitTessareneAcarsStuff();
}

TEST(Binding, LibraryLackingEntryPointsIsRefusedWhole)
{
    // The stub lacks ProcessAcarsIqFile, and the error text must name that entry point.
    DecoderLibrary lib(QStringLiteral(QORV_STUB_PATH));
    EXPECT_FALSE(lib.available());
    EXPECT_TRUE(lib.errorText().contains(QStringLiteral("ProcessAcarsIqFile")));
    EXPECT_EQ(lib.GetDataFeedTaskStatus(), 1); // not the stub's 0: nothing of it is used
}

TEST(Binding, RelativePathIsNeverSearched)
{
    // A bare file name is not looked up on the loader's search path, so the binding stays
    // unavailable.
    DecoderLibrary lib(QStringLiteral("libqorvlibtest.so"));
    EXPECT_FALSE(lib.available());
}

TEST(Binding, DefaultPathIsBesideTheProgram)
{
    const QString p = DecoderLibrary::defaultPath();
    EXPECT_TRUE(p.startsWith(QLatin1Char('/')));
    EXPECT_TRUE(p.endsWith(QStringLiteral("/libqorvlibtest.so")));
}

TEST(Contract, BoundLibraryStartsIdleWithNothingToRead)
{
    LibraryHarness h;
    ASSERT_TRUE(h.lib.available()) << h.lib.errorText().toStdString();
    EXPECT_GT(h.lib.GetDataFeedTaskStatus(), 0);
    // The seconds fed are those of the last recording: none unless an earlier test
    // of this process fed one.
    if (LibraryHarness::bound == 1) {
        EXPECT_EQ(h.lib.TessareneAcarsGetStatus(0), 0);
    } else {
        EXPECT_GE(h.lib.TessareneAcarsGetStatus(0), 0);
    }
    char buf[100];
    // Nothing is waiting, so each read returns 0 characters whatever the third argument is. A null
    // buffer is accepted as well.
    EXPECT_EQ(h.lib.ReadAcarsDecodeText(buf, 100, 0), 0);
    EXPECT_EQ(h.lib.ReadAcarsDecodeText(buf, 100, 500), 0);
    EXPECT_EQ(h.lib.ReadAcarsDecodeText(nullptr, 100, 0), 0);
}

TEST(Contract, DecodersArePlannedForChannelsInsideTheBand)
{
    LibraryHarness h;
    // Band 130.0 .. 132.0 MHz: both edges inside, 0 Hz and the outside channel get none.
    const std::vector<double> ch = {131.55e6, 0.0, 130.0e6, 132.0e6, 132.0001e6, 129.9e6, 131.725e6};
    // With 2.0e6 as the band and 131 MHz as the centre, the band runs from 130.0 to 132.0 MHz. The
    // four channels inside keep their input order.
    ASSERT_EQ(h.plan(ch, 131e6, 2.4e6, 2.0e6), 4);
    EXPECT_EQ(h.decoderMHz, (std::vector<double>{131.55, 130.0, 132.0, 131.725}));

    std::vector<double> many;
    for (int i = 0; i < 150; ++i)
        many.push_back(130e6 + i * 1000.0);
    // All 150 channels, 130.000 to 130.149 MHz, lie inside 129.6 to 130.6 MHz, so 101 is the most
    // decoders one plan holds. An empty list plans none.
    EXPECT_EQ(h.plan(many, 130.1e6, 1e6, 1e6), 101);
    EXPECT_EQ(h.plan({}, 130e6, 1e6, 1e6), 0);
}

TEST(Contract, DisplayTimeIsUtc)
{
    LibraryHarness h;
    struct {
        int64_t secs;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00"},
        {1700000000, "2023-11-14 22:13:20"},
        {951782400, "2000-02-29 00:00:00"},
        {-86400, "1969-12-31 00:00:00"},
        // Beyond the calendar: empty, never an overflowing year.
        {INT64_MAX, ""},
        {INT64_MIN, ""},
        {(int64_t{INT_MAX} + 1000 - 1970) * 31556952, ""}, // a year past INT_MAX that the C library still gives
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secs);
        char buf[2000];
        // The buffer is filled with 'x' first, so an empty result proves the call wrote the
        // terminator itself.
        std::memset(buf, 'x', sizeof buf - 1);
        buf[sizeof buf - 1] = 0;
        h.lib.TSRN_ACARS_DisplayTime(c.secs, buf);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(Contract, PlaneListIsCopiedAndPacketCountsReset)
{
    LibraryHarness h;
    std::vector<char> planes(72 * 2, 0);
    std::strcpy(planes.data(), "N12345");
    std::strcpy(planes.data() + 8, "B738");
    h.lib.CreateTessareneAcarsStuff(planes.data(), 2);
    planes.assign(planes.size(), 'x'); // the caller's block may change afterwards
    // A null list with a count of 5 must be accepted without being read.
    h.lib.CreateTessareneAcarsStuff(nullptr, 5);
    h.lib.ResetAcarsGoodBadPackets(0);
    // A negative index is accepted too. After the resets the counts read 0, even at index 200.
    h.lib.ResetAcarsGoodBadPackets(-3);
    EXPECT_EQ(h.lib.GetAcarsGoodPackets(0), 0);
    EXPECT_EQ(h.lib.GetAcarsBadPackets(200), 0);
}
