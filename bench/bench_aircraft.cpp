// Aircraft table: time to load an aircraft-metadata file of N rows (made up here,
// in the dataset's shape) and the time of one look-up by registration.
// Usage: bench_aircraft [rows (default 500000)] [look-ups (default 1000000)]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "aircraft/AircraftTable.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 500000;
    const long long lookups = argc > 2 ? std::atoll(argv[2]) : 1000000;
    if (rows <= 0 || lookups <= 0) {
        std::fprintf(stderr, "usage: bench_aircraft [rows] [look-ups]\n");
        return 2;
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("aircraftDatabase.csv")));
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QByteArray heading = "\"icao24\",\"registration\"";
    for (int k = 2; k < 27; ++k) heading += ",\"column" + QByteArray::number(k) + "\"";
    file.write(heading + "\n");
    for (long long i = 0; i < rows; ++i) {
        QByteArray row = "\"" + QByteArray::number(i, 16) + "\",\"N-" + QByteArray::number(i * 7919 % 1000003) + "\"";
        for (int k = 2; k < 27; ++k) row += ",\"Value of column " + QByteArray::number(k) + "\"";
        file.write(row + "\n");
    }
    file.close();

    AircraftFolders folders;
    folders.applicationFolder = dir.path();
    AircraftTable table(folders);
    QElapsedTimer clock;
    clock.start();
    table.ReadFileAircraftDatabase();
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;

    long long found = 0;
    clock.restart();
    for (long long i = 0; i < lookups; ++i)
        found += table.FindAircraftInDatabase(QStringLiteral("N-%1").arg(i % 1000003)) ? 1 : 0;
    const double lookNs = double(clock.nsecsElapsed()) / double(lookups);

    std::printf("file %.1f MB, %zu records: load %.0f ms (%.1f MB/s)\n", double(QFileInfo(file).size()) / 1e6,
                table.size(), loadMs, double(QFileInfo(file).size()) / 1e3 / loadMs);
    std::printf("%lld look-ups (%lld found): %.0f ns each\n", lookups, found, lookNs);
    return 0;
}
