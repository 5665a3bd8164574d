#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
};

TEST_F(TableFixture, ColumnsFieldCountAndCountLine) {
    QByteArray body = kHeading;
    body += row("a1", "G-ABCD");              // 22 fields: taken
    body += row("a2", "N21", 21);             // 21 fields: skipped
    body += row("a3", "N-23", 23);            // 23 fields: taken, engines stops at field 21
    body += "\n";                             // empty line: skipped
    body += "icao,unquoted,line,with,commas\r\n";
    write("vendor", body);
    AircraftTable t(folders);
    ASSERT_TRUE(t.ReadFileAircraftDatabase(sink()));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(debug, QStringList{"2 loaded from aircraftDatabase.csv database"});

    auto g = t.FindAircraftInDatabase("G-ABCD");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->icao24, "a1");
    EXPECT_EQ(g->tail, "GABCD");
    EXPECT_EQ(g->manufacturerICAO, "f2");
    EXPECT_EQ(g->manufacturer, "f3");
    EXPECT_EQ(g->model, "f4");
    EXPECT_EQ(g->subModel, "f5");
    EXPECT_EQ(g->serialNumber, "f6");
    EXPECT_EQ(g->icaoAircraftType, "f7");
    EXPECT_EQ(g->operator_, "f9");
    EXPECT_EQ(g->operatorCallsign, "f10");
    EXPECT_EQ(g->operatorICAO, "f11");
    EXPECT_EQ(g->operatorIATA, "f12");
    EXPECT_EQ(g->owner, "f13");
    EXPECT_EQ(g->registered, "f15");
    EXPECT_EQ(g->registeredUntil, "f16");
    EXPECT_EQ(g->built, "f18");
    EXPECT_EQ(g->engines, "f21\"");  // the last field keeps the closing quote

    auto n = t.FindAircraftInDatabase("N23");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->engines, "f21");
}

TEST_F(TableFixture, LookUpVariants) {
    QByteArray body = kHeading;
    for (const char* tail : {"G-ABCD", "N 123", "D-AIZZ", "c-gxyz", "N12", "EI.ABC", "9H-AAA"})
        body += row("x", tail);
    write("docs", body);
    AircraftTable t(folders);
    ASSERT_TRUE(t.ReadFileAircraftDatabase());

    struct Case { const char* query; const char* tail; };
    const Case cases[] = {
        {"G-ABCD", "GABCD"}, {"g-abcd", "GABCD"}, {".GABCD", "GABCD"}, {"G ABCD", "GABCD"},
        {"G.ABCD", "GABCD"}, {"C-GXYZ", "cgxyz"}, {"...N12", "N12"}, {"9HAAA", "9HAAA"},
        {"DAIZZ", "DAIZZ"},
        // a stored blank or dot is never found
        {"N 123", nullptr}, {"N123", nullptr}, {"EI.ABC", nullptr}, {"EIABC", nullptr},
        {"", nullptr}, {"ZZZZZ", nullptr},
    };
    for (const Case& c : cases) {
        auto r = t.FindAircraftInDatabase(c.query);
        if (c.tail) {
            ASSERT_TRUE(r) << c.query;
            EXPECT_EQ(r->tail, c.tail) << c.query;
        } else {
            EXPECT_FALSE(r) << c.query;
        }
    }
    // sorted without regard to case
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_LE(t.aircrafts()[i - 1]->tail.compare(t.aircrafts()[i]->tail, Qt::CaseInsensitive), 0);
}

TEST_F(TableFixture, SingleRecordDuplicatesAndEmptyTable) {
    AircraftTable empty(folders);
    EXPECT_FALSE(empty.FindAircraftInDatabase("G-ABCD"));

    write("app", QByteArray(kHeading) + row("one", "G-ONE"));
    AircraftTable t(folders);
    ASSERT_TRUE(t.ReadFileAircraftDatabase());
    EXPECT_TRUE(t.FindAircraftInDatabase("GONE"));
    EXPECT_FALSE(t.FindAircraftInDatabase("GTWO"));

    write("app", QByteArray(kHeading) + row("a", "N1") + row("b", "n1") + row("c", "N0"));
    ASSERT_TRUE(t.ReadFileAircraftDatabase());
    auto r = t.FindAircraftInDatabase("N1");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->icao24 == "a" || r->icao24 == "b");
    // equal tails keep their file order (stable sort)
    EXPECT_EQ(t.aircrafts()[1]->icao24, "a");
    EXPECT_EQ(t.aircrafts()[2]->icao24, "b");
}

TEST_F(TableFixture, PlaceOrderAndFailures) {
    AircraftTable t(folders);
    EXPECT_FALSE(t.ReadFileAircraftDatabase(sink()));  // no file anywhere
    EXPECT_TRUE(debug.isEmpty());

    write("vendor", QByteArray(kHeading) + row("v", "VEND"));
    write("docs", QByteArray(kHeading) + row("d", "DOCS"));
    ASSERT_TRUE(t.ReadFileAircraftDatabase());
    EXPECT_TRUE(t.FindAircraftInDatabase("DOCS"));

    write("app", QByteArray(kHeading) + row("a", "APPF"));
    ASSERT_TRUE(t.ReadFileAircraftDatabase());
    EXPECT_TRUE(t.FindAircraftInDatabase("APPF"));
    EXPECT_FALSE(t.FindAircraftInDatabase("DOCS"));

    // a file that cannot be opened keeps the table
    QFile::setPermissions(dir.filePath("app/aircraftDatabase.csv"), QFileDevice::Permissions{});
    QFile probe(dir.filePath("app/aircraftDatabase.csv"));
    if (!probe.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(t.ReadFileAircraftDatabase());
        EXPECT_TRUE(t.FindAircraftInDatabase("APPF"));
    }
    QFile::setPermissions(dir.filePath("app/aircraftDatabase.csv"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // heading only: true, empty table, count line 0
    write("app", kHeading);
    debug.clear();
    ASSERT_TRUE(t.ReadFileAircraftDatabase(sink()));
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(debug, QStringList{"0 loaded from aircraftDatabase.csv database"});
}

TEST_F(TableFixture, RecordsStayValidAfterReload) {
    write("app", QByteArray(kHeading) + row("old", "G-KEEP"));
    AircraftTable t(folders);
    ASSERT_TRUE(t.ReadFileAircraftDatabase());
    auto held = t.FindAircraftInDatabase("GKEEP");
    write("app", kHeading);
    ASSERT_TRUE(t.ReadFileAircraftDatabase());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->icao24, "old");
}

}  // namespace
