#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TempAircraftFolders.h"
#include "aircraft/AircraftTable.h"

namespace {

const char* kHeading =
    "\"icao24\",\"registration\",\"manufacturericao\",\"manufacturername\",\"model\",\"typecode\","
    "\"serialnumber\",\"linenumber\",\"icaoaircrafttype\",\"operator\",\"operatorcallsign\",\"operatoricao\","
    "\"operatoriata\",\"owner\",\"testreg\",\"registered\",\"reguntil\",\"status\",\"built\",\"firstflightdate\","
    "\"seatconfiguration\",\"engines\"\n";

// A row of n quoted fields: field 0 the icao24, field 1 the tail, the others "fK".
QByteArray row(const QString& icao, const QString& tail, int n = 22) {
    QStringList f;
    for (int i = 0; i < n; ++i) f << (i == 0 ? icao : i == 1 ? tail : QStringLiteral("f%1").arg(i));
    return ("\"" + f.join("\",\"") + "\"\n").toUtf8();
}

struct TableFixture : ::testing::Test, TempAircraftFolders {
    QStringList debug;
    void write(const QString& sub, const QByteArray& body) {
        QFile f(dir.filePath(sub + "/aircraftDatabase.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    AircraftTable::DebugLine sink() {
        return [this](const QString& s) { debug << s; };
    }
    // Loads and waits until the new table is in place.
    bool load(AircraftTable& t, bool withSink = false) {
        const bool found = t.ReadFileAircraftDatabase(withSink ? sink() : AircraftTable::DebugLine{});
        t.waitForLoad();
        return found;
    }
};

TEST_F(TableFixture, ColumnsFieldCountAndCountLine) {
    QByteArray body = kHeading;
    body += row("a1", "G-ABCD");              // 22 fields: taken
    body += row("a2", "N21", 21);             // 21 fields: skipped
    body += row("a3", "N-23", 23);            // 23 fields: taken
    body += "\n";                             // empty line: skipped
    body += "icao,unquoted,line,with,commas\r\n";
    write("vendor", body);
    AircraftTable t(folders);
    ASSERT_TRUE(load(t, true));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(debug, QStringList{"2 loaded from aircraftDatabase.csv database"});

    auto g = t.FindAircraftInDatabase("G-ABCD");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->tail, "GABCD");
    EXPECT_EQ(g->manufacturer, "f3");
    EXPECT_EQ(g->model, "f4");
    EXPECT_EQ(g->subModel, "f5");
    EXPECT_EQ(g->operator_, "f9");
    EXPECT_EQ(g->engines, "f21");  // the closing quotation mark is not part of the value

    auto n = t.FindAircraftInDatabase("N23");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->engines, "f21");
}

// Quoted fields are read the CSV way; a damaged line costs that line only.
TEST_F(TableFixture, CsvQuotingAndDamagedLines) {
    auto fields = [](const QByteArray& tail, const QByteArray& model, const QByteArray& end = "\n") {
        QByteArray r = "\"x\"," + tail + ",\"f2\",\"Maker, Inc.\"," + model;
        for (int i = 5; i < 22; ++i) r += ",\"f" + QByteArray::number(i) + "\"";
        return r + end;
    };
    QByteArray body = kHeading;
    body += fields("\"G-NL\"", "\"line one\nline two\"");        // a line break inside quotes
    body += fields("\"G-CR\"", "\"one\r\ntwo\"", "\r\n");         // CR LF inside and at the end
    body += fields("\"G-QQ\"", "\"the \"\"X\"\" model\"");         // doubled quotation marks
    body += fields("G-UNQ", "plain");                            // unquoted fields
    body += fields("\"G-BAD1\"x", "\"m\"");                      // text after the closing quote
    body += fields("\"G-AFT1\"", "\"m\"");
    body += fields("\"G-BAD2", "\"m\"");                         // closed too early: damaged
    body += fields("\"G-AFT2\"", "\"m\"");
    body += QByteArray(300000, 'z') + "\n";                      // a line far too long
    body += fields("\"G-AFT3\"", "\"m\"");
    body += fields("\"G-OPEN\"", "\"never closed");              // runs to the end of the file
    write("app", body);
    AircraftTable t(folders);
    ASSERT_TRUE(load(t));

    struct Case { const char* query; const char* model; };
    const Case cases[] = {
        // a line break inside quotes becomes a blank: the texts go into one-line places
        {"G-NL", "line one line two"}, {"G-CR", "one  two"}, {"G-QQ", "the \"X\" model"},
        {"G-UNQ", "plain"}, {"G-AFT1", "m"}, {"G-AFT2", "m"}, {"G-AFT3", "m"},
        {"G-BAD1", nullptr}, {"G-BAD2", nullptr}, {"G-OPEN", nullptr},
    };
    for (const Case& c : cases) {
        auto r = t.FindAircraftInDatabase(c.query);
        if (!c.model) {
            EXPECT_FALSE(r) << c.query;
            continue;
        }
        ASSERT_TRUE(r) << c.query;
        EXPECT_EQ(r->model, c.model) << c.query;
        EXPECT_EQ(r->manufacturer, "Maker, Inc.") << c.query;
        EXPECT_EQ(r->engines, "f21") << c.query;
    }
    EXPECT_EQ(t.size(), 7u);
}

TEST_F(TableFixture, LookUpVariants) {
    QByteArray body = kHeading;
    for (const char* tail : {"G-ABCD", "N 123", "D-AIZZ", "c-gxyz", "N12", "EI.ABC", "9H-AAA", "ÖÄ-ÜSS"})
        body += row("x", QString::fromUtf8(tail));
    write("docs", body);
    AircraftTable t(folders);
    ASSERT_TRUE(load(t));

    struct Case { const char* query; const char* tail; };
    const Case cases[] = {
        {"G-ABCD", "GABCD"}, {"g-abcd", "GABCD"}, {".GABCD", "GABCD"}, {"G ABCD", "GABCD"},
        {"G.ABCD", "GABCD"}, {"C-GXYZ", "cgxyz"}, {"...N12", "N12"}, {"9HAAA", "9HAAA"},
        {"DAIZZ", "DAIZZ"}, {"öä-üss", "ÖÄÜSS"},
        // a stored blank or dot is found like a typed one; the tail keeps it
        {"N 123", "N 123"}, {"N123", "N 123"}, {"EI.ABC", "EI.ABC"}, {"EIABC", "EI.ABC"},
        {"", nullptr}, {"ZZZZZ", nullptr},
    };
    for (const Case& c : cases) {
        auto r = t.FindAircraftInDatabase(QString::fromUtf8(c.query));
        if (c.tail) {
            ASSERT_TRUE(r) << c.query;
            EXPECT_EQ(r->tail, QString::fromUtf8(c.tail)) << c.query;
        } else {
            EXPECT_FALSE(r) << c.query;
        }
    }
    // sorted by the look-up's key, without regard to case
    auto key = [&](size_t i) { return AircraftTable::lookupKey(t.recordAt(i)->tail); };
    for (size_t i = 1; i < t.size(); ++i) EXPECT_LE(key(i - 1).compare(key(i), Qt::CaseInsensitive), 0);
}

TEST_F(TableFixture, SingleRecordDuplicatesAndEmptyTable) {
    AircraftTable empty(folders);
    EXPECT_FALSE(empty.FindAircraftInDatabase("G-ABCD"));

    write("app", QByteArray(kHeading) + row("one", "G-ONE"));
    AircraftTable t(folders);
    ASSERT_TRUE(load(t));
    EXPECT_TRUE(t.FindAircraftInDatabase("GONE"));
    EXPECT_FALSE(t.FindAircraftInDatabase("GTWO"));

    QByteArray dup = kHeading;
    for (const char* tail : {"N1", "n1", "N0"}) dup += QByteArray(row("x", tail)).replace("f4", tail + QByteArray("-model"));
    write("app", dup);
    ASSERT_TRUE(load(t));
    auto r = t.FindAircraftInDatabase("N1");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->model == "N1-model" || r->model == "n1-model");
    // equal tails keep their file order (stable sort)
    EXPECT_EQ(t.recordAt(1)->model, "N1-model");
    EXPECT_EQ(t.recordAt(2)->model, "n1-model");
}

TEST_F(TableFixture, PlaceOrderAndFailures) {
    AircraftTable t(folders);
    EXPECT_FALSE(load(t, true));  // no file anywhere
    EXPECT_TRUE(debug.isEmpty());

    write("vendor", QByteArray(kHeading) + row("v", "VEND"));
    write("docs", QByteArray(kHeading) + row("d", "DOCS"));
    ASSERT_TRUE(load(t));
    EXPECT_TRUE(t.FindAircraftInDatabase("DOCS"));

    write("app", QByteArray(kHeading) + row("a", "APPF"));
    ASSERT_TRUE(load(t));
    EXPECT_TRUE(t.FindAircraftInDatabase("APPF"));
    EXPECT_FALSE(t.FindAircraftInDatabase("DOCS"));

    // a file that cannot be opened keeps the table
    QFile::setPermissions(dir.filePath("app/aircraftDatabase.csv"), QFileDevice::Permissions{});
    QFile probe(dir.filePath("app/aircraftDatabase.csv"));
    if (!probe.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(load(t));
        EXPECT_TRUE(t.FindAircraftInDatabase("APPF"));
    }
    QFile::setPermissions(dir.filePath("app/aircraftDatabase.csv"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // heading only: true, empty table, count line 0
    write("app", kHeading);
    debug.clear();
    ASSERT_TRUE(load(t, true));
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(debug, QStringList{"0 loaded from aircraftDatabase.csv database"});
}

TEST_F(TableFixture, RecordsStayValidAfterReload) {
    write("app", QByteArray(kHeading) + row("old", "G-KEEP"));
    AircraftTable t(folders);
    ASSERT_TRUE(load(t));
    auto held = t.FindAircraftInDatabase("GKEEP");
    write("app", kHeading);
    ASSERT_TRUE(load(t));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->tail, "GKEEP");
}

// The read runs on a thread of its own; the owner's event loop puts the new
// table in place. Until then look-ups find nothing, as with no file.
TEST_F(TableFixture, LoadEndsThroughTheEventLoop) {
    write("app", QByteArray(kHeading) + row("a", "G-ONE"));
    AircraftTable t(folders);
    ASSERT_TRUE(load(t));
    ASSERT_TRUE(t.FindAircraftInDatabase("G-ONE"));

    write("app", QByteArray(kHeading) + row("a", "G-TWO") + row("b", "G-THREE"));
    ASSERT_TRUE(t.ReadFileAircraftDatabase(sink()));
    EXPECT_TRUE(t.isLoading());
    EXPECT_FALSE(t.FindAircraftInDatabase("G-ONE"));  // emptied at once
    EXPECT_FALSE(t.FindAircraftInDatabase("G-TWO"));
    EXPECT_TRUE(debug.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.isLoading(); }, 10000));
    EXPECT_TRUE(t.FindAircraftInDatabase("G-TWO"));
    EXPECT_EQ(debug, QStringList{"2 loaded from aircraftDatabase.csv database"});
}

// A big file: a second load replaces the running one, and a table that goes
// away while it loads stops the read without a word.
TEST_F(TableFixture, LoadsCanBeReplacedOrDropped) {
    {
        QFile f(dir.filePath("docs/aircraftDatabase.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kHeading);
        const QByteArray many = row("b", "N-BIG").repeated(20000);
        for (int i = 0; i < 10; ++i) f.write(many);  // about 20 MB
    }
    write("app", QByteArray(kHeading) + row("a", "G-SMALL"));
    const QString big = dir.filePath("docs/aircraftDatabase.csv");
    const QString small = dir.filePath("app/aircraftDatabase.csv");

    AircraftTable t(folders);
    ASSERT_TRUE(t.loadFile(big, sink()));
    ASSERT_TRUE(t.loadFile(small, sink()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.isLoading(); }, 20000));
    QTest::qWait(50);  // a late hand-over of the first load would land here
    EXPECT_TRUE(t.FindAircraftInDatabase("G-SMALL"));
    EXPECT_FALSE(t.FindAircraftInDatabase("N-BIG"));
    EXPECT_EQ(debug, QStringList{"1 loaded from aircraftDatabase.csv database"});

    debug.clear();
    {
        AircraftTable gone(folders);
        ASSERT_TRUE(gone.loadFile(big, sink()));
    }
    QTest::qWait(50);
    EXPECT_TRUE(debug.isEmpty());
}

}  // namespace
