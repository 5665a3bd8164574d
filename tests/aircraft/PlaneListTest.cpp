/*
 * Checks how PlaneList fills a block of 72-byte records from a registration list file and then
 * from built-in comma-separated text. Each test writes files into the temporary folders, sets the
 * built-in text and calls build(), which runs ReadPlanes on a fresh AircraftTable and waits for
 * its load. Records are read back by field or as raw bytes, and debug holds one count line per
 * source, list first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TempAircraftFolders.h"
#include "aircraft/AircraftTable.h"
#include "aircraft/PlaneList.h"

namespace {

struct PlaneFixture : ::testing::Test, TempAircraftFolders {
    QStringList debug;
    PlaneList planes;
    QString builtIn;
    void SetUp() override {
        // The lambda reads builtIn only when called, so each test may set the text after SetUp and
        // before build().
        planes.setBuiltInText([this] { return builtIn; });
    }
    void write(const QString& rel, const QByteArray& body) {
        QFile f(dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    void build() {
        AircraftTable table(folders);
        debug.clear();
        planes.ReadPlanes(table, [this](const QString& s) { debug << s; });
        // Waiting lets the table's load finish, and its count line reach debug, before the table
        // leaves this scope.
        table.waitForLoad();
    }
    // The 72 bytes of record n.
    QByteArray record(int n) const { return planes.planeListMB().mid(qsizetype(n) * 72, 72); }
};

TEST_F(PlaneFixture, RegistrationListLines) {
    QString longDesc = QString(70, u'x');
    // Each list line gives a 7-character registration, skips the 8th character and keeps up to 60
    // bytes of description, so "ABCDEFGHIJ" gives "ABCDEFG" and "IJ".
    write("docs/ACARS.TXT", ("N12345A Boeing 737\nABCDEFGHIJ\r\nN12\n\r" + longDesc.prepend("G-ABCDE ") + "\n")
                                .toUtf8());
    builtIn = "N123,Boeing,737,800\n";
    build();
    ASSERT_EQ(planes.numberPlanes(), 6);  // 5 lines from the list + 1 built-in
    EXPECT_EQ(planes.registrationAt(0), "N12345A");
    EXPECT_EQ(planes.descriptionAt(0), "Boeing 737");
    EXPECT_EQ(planes.registrationAt(1), "ABCDEFG");  // the 8th character is skipped
    EXPECT_EQ(planes.descriptionAt(1), "IJ");
    EXPECT_EQ(planes.registrationAt(2), "N12");
    EXPECT_EQ(planes.descriptionAt(2), "");
    EXPECT_EQ(planes.registrationAt(3), "");        // the empty line between CR LF and CR
    EXPECT_EQ(planes.registrationAt(4), "G-ABCDE");
    EXPECT_EQ(planes.descriptionAt(4), QByteArray(60, 'x'));
    EXPECT_EQ(planes.registrationAt(5), "...N123");
    EXPECT_EQ(planes.descriptionAt(5), "Boeing 737 800");
    EXPECT_EQ(debug, (QStringList{"5 loaded from ACARS.TXT", "1 loaded from AIRCRAFT database"}));
}

TEST_F(PlaneFixture, RecordBytesAndUtf8Cuts) {
    // multi-byte characters: "ÉÉÉÉ" is 8 bytes, so the registration keeps 3 characters (6 bytes)
    write("app/ACARS.TXT", QString("ÉÉÉÉ123 " + QString(40, QChar(0x00E9))).toUtf8() + "\n");
    // Only the application folder's list is read when it exists, so this file adds nothing.
    write("docs/ACARS.TXT", "IGNORED the application folder wins\n");
    build();
    ASSERT_EQ(planes.numberPlanes(), 1);
    const QByteArray r = record(0);
    EXPECT_EQ(QByteArray(r.constData()), QString("ÉÉÉ").toUtf8());
    EXPECT_EQ(r[7], '\0');
    EXPECT_EQ(QByteArray(r.constData() + 8).size(), 60);  // 30 two-byte characters, whole
    EXPECT_EQ(QByteArray(r.constData() + 8), QString(30, QChar(0x00E9)).toUtf8());
    EXPECT_EQ(r.mid(68), QByteArray(4, '\0'));
    // the next record is untouched
    EXPECT_EQ(planes.planeListMB().mid(72, 72), QByteArray(72, '\0'));
    // The block spans 100000 records of 72 bytes here, even with only one of them filled.
    EXPECT_EQ(planes.planeListMB().size(), 7200000);
}

TEST_F(PlaneFixture, BuiltInListRules) {
    // SHORT has too few fields, LONGREG99's fifth field is dropped, and LAST has no closing
    // newline, so three records result.
    builtIn = QString("N123,Boeing,737,800\n") + "SHORT,Two,Fields\n" + "LONGREG99,A,B,C,extra\n" +
              "G-ABC,Airbus," + QString(70, u'y') + ",x\n" + "LAST,never,read,here";
    build();
    EXPECT_EQ(debug, (QStringList{"0 loaded from ACARS.TXT", "3 loaded from AIRCRAFT database"}));
    ASSERT_EQ(planes.numberPlanes(), 3);
    EXPECT_EQ(planes.registrationAt(0), "...N123");
    EXPECT_EQ(planes.registrationAt(1), "LONGREG");  // not padded; cut to the field
    EXPECT_EQ(planes.descriptionAt(1), "A B C");
    EXPECT_EQ(planes.registrationAt(2), "..G-ABC");
    EXPECT_EQ(planes.descriptionAt(2).size(), 60);
}

TEST_F(PlaneFixture, DatabaseLoadedMeansNoBuiltIn) {
    // A database file that loads, even with no rows, makes ReadPlanes skip the built-in text.
    write("vendor/aircraftDatabase.csv", "heading only\n");
    write("app/ACARS.TXT", "N1 one\n");
    builtIn = "N123,Boeing,737,800\n";
    build();
    EXPECT_EQ(planes.numberPlanes(), 1);
    EXPECT_EQ(debug, (QStringList{"1 loaded from ACARS.TXT", "0 loaded from aircraftDatabase.csv database"}));
}

TEST_F(PlaneFixture, NeverMoreThanTheBlockHolds) {
    QByteArray list;
    list.reserve(100001 * 4);
    // One line more than the block holds: the last line is dropped and the built-in text finds no
    // room.
    for (int i = 0; i < 100001; ++i) list += "N1\n";
    write("app/ACARS.TXT", list);
    builtIn = "N123,Boeing,737,800\n";
    build();
    EXPECT_EQ(planes.numberPlanes(), 100000);
    EXPECT_EQ(debug, (QStringList{"100000 loaded from ACARS.TXT", "0 loaded from AIRCRAFT database"}));
}

}  // namespace
