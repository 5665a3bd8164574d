// Aircraft table: loading an aircraft-metadata file (made up here in the
// dataset's shape, or one given), how long the load takes, how much memory the
// process needed at its peak, how long the event loop of the thread that asked
// for the load was ever kept waiting meanwhile, and the time of one look-up.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "BenchOptions.h"
#include "aircraft/AircraftTable.h"

namespace {

// User and system time of the whole process, in seconds.
double cpuSec() {
    // Seconds and microseconds are summed apart and then joined, so a microsecond total above one
    // million still comes out right.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark that never falls, so a later call
// reports the largest footprint reached so far.
double peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Writes rows of the dataset's 27 columns until the file holds `bytes`; a few
// notes hold a quoted line break, as some of the real file's do.
bool writeFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(
        "\"icao24\",\"registration\",\"manufacturericao\",\"manufacturername\",\"model\",\"typecode\","
        "\"serialnumber\",\"linenumber\",\"icaoaircrafttype\",\"operator\",\"operatorcallsign\",\"operatoricao\","
        "\"operatoriata\",\"owner\",\"testreg\",\"registered\",\"reguntil\",\"status\",\"built\",\"firstflightdate\","
        "\"seatconfiguration\",\"engines\",\"modes\",\"adsb\",\"acars\",\"notes\",\"categoryDescription\"\n");
    // Each row gives the manufacturer ICAO, manufacturer name, model and typecode columns, in the
    // header's order.
    static const char* makers[][4] = {
        {"BOEING", "The Boeing Company", "737-8AS", "B738"},
        {"AIRBUS", "Airbus", "A320 214", "A320"},
        {"CESSNA", "Cessna", "172S Skyhawk SP", "C172"},
        {"EMBRAER", "Embraer", "ERJ 190-100 LR", "E190"},
    };
    // Operator, callsign, ICAO and IATA; the blank row gives a quarter of the records no operator
    // at all.
    static const char* operators[][4] = {
        {"Ryanair", "RYANAIR", "RYR", "FR"},
        {"Lufthansa", "LUFTHANSA", "DLH", "LH"},
        {"", "", "", ""},
        {"Delta Air Lines", "DELTA", "DAL", "DL"},
    };
    QByteArray chunk;
    // The size counts the rows still buffered, so the file ends at most one row past `bytes`.
    for (qint64 i = 0; file.size() + chunk.size() < bytes; ++i) {
        // The maker changes every row and the operator every four, so all sixteen pairs recur
        // every sixteen rows.
        const auto* m = makers[i % 4];
        const auto* o = operators[(i / 4) % 4];
        // Rows whose index is a multiple of 3 get "G-", the rest "N", then the index times 7919
        // modulo 10000019 in upper-case base 36: row 1 gives 7919 = 6·1296 + 3·36 + 35, so "N63Z";
        // row 0 gives "G-0".
        const QByteArray reg = (i % 3 ? "N" : "G-") + QByteArray::number(i * 7919 % 10000019, 36).toUpper();
        QByteArray r = "\"" + QByteArray::number(0xa00000 + i, 16) + "\",\"" + reg + "\",\"" + m[0] + "\",\"" +
                       m[1] + "\",\"" + m[2] + "\",\"" + m[3] + "\",\"" + QByteArray::number(20000 + i % 50000) +
                       "\",\"" + QByteArray::number(i % 9000) + "\",\"L2J\",\"" + o[0] + "\",\"" + o[1] + "\",\"" +
                       o[2] + "\",\"" + o[3] + "\",\"" + o[0] + " Leasing Ltd\",\"false\",\"2018-05-01\",\"2028-05-01\","
                       "\"\",\"2018-04-20\",\"2018-04-20\",\"\",\"2 x CFMI CFM56-7B26\",\"" +
                       QByteArray::number(0x400000 + i, 8) + "\",\"false\",\"false\",\"" +
                       (i % 1000 == 0 ? "re-registered\nsee file" : "") + "\",\"Large (75000 to 300000 lbs)\"\n";
        chunk += r;
        // Rows are flushed in pieces of about 1 MiB, so memory stays small while the file is being
        // written; a short write ends with false.
        if (chunk.size() > (1 << 20)) {
            if (file.write(chunk) != chunk.size()) return false;
            chunk.clear();
        }
    }
    // Writes whatever rows remain after the last full piece.
    return file.write(chunk) == chunk.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    double mb = 200;
    long long lookups = 1000000;
    std::string file;
    const bench::Options commandLine("bench_aircraft", "Usage: bench_aircraft [options]\n\n",
        {{"--mb", &mb, "N", "size of the made-up file in MB (default 200)"},
         {"--file", &file, "PATH", "load this file instead"},
         {"--lookups", &lookups, "N", "look-ups timed (default 1000000)"}});
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    const QString given = QString::fromLocal8Bit(file.c_str());
    // Written as !(mb > 0) so that NaN is refused as well as zero and negative values.
    if (!(mb > 0) || lookups <= 0) {
        std::fprintf(stderr, "bench_aircraft: --mb and --lookups must be above 0\n");
        return 2;
    }

    // The folder and the made-up file are removed when `dir` goes out of scope at the end of main,
    // so the file lasts through the load.
    QTemporaryDir dir;
    QString path = given;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("aircraftDatabase.csv"));
        // Megabytes are decimal here, as in fileMb below, so --mb 200 asks for 200,000,000 bytes.
        if (!writeFile(path, qint64(mb * 1e6))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const double fileMb = double(QFileInfo(path).size()) / 1e6;
    const double before = peakRssMb();

    AircraftTable table(AircraftFolders{});
    const double cpuBefore = cpuSec();
    QElapsedTimer clock;
    clock.start();
    // The return of loadFile only marks the call; the timer below waits for isLoading() to go
    // false, so loadMs covers the whole load.
    if (!table.loadFile(path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    const double askMs = double(clock.nsecsElapsed()) / 1e6;

    // The asking thread's event loop keeps turning: a 5 ms timer notes the
    // longest wait between two of its ticks until the table is in place.
    QTimer tick;
    tick.setInterval(5);
    // The first gap is measured from here, so it includes the wait before the loop's first tick.
    qint64 lastTick = clock.nsecsElapsed(), longestGapNs = 0, ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, now - lastTick);
        lastTick = now;
        ++ticks;
        // The state is checked only on ticks, so loadMs can run up to about one 5 ms interval past
        // the real end of the load.
        if (!table.isLoading()) QCoreApplication::quit();
    });
    tick.start();
    QCoreApplication::exec();
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    const double peak = peakRssMb();
    const double loadCpu = cpuSec() - cpuBefore;

    long long found = 0;
    // The clock restarts at zero, so the load's time is not counted in the look-ups.
    clock.restart();
    for (long long i = 0; i < lookups; ++i)
        found += table.FindAircraftInDatabase(QStringLiteral("N%1").arg(QString::number(i * 7919 % 10000019, 36).toUpper()))
                     ? 1
                     : 0;
    // The time per look-up includes formatting its key.
    const double lookNs = double(clock.nsecsElapsed()) / double(lookups);

    utsname u{};
    uname(&u);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("machine: %s %s, %ld cores, load average %.1f\n", u.sysname, u.machine, sysconf(_SC_NPROCESSORS_ONLN),
                load[0]);
    std::printf("file %.1f MB, %zu records: loaded in %.0f ms (%.0f MB/s, %.2f s of CPU time); the call itself took "
                "%.1f ms\n",
                fileMb, table.size(), loadMs, fileMb * 1e3 / loadMs, loadCpu, askMs);
    std::printf("event loop meanwhile: %lld ticks of 5 ms, longest wait %.1f ms\n", ticks, double(longestGapNs) / 1e6);
    std::printf("peak resident memory %.0f MB (%.0f MB before the load): %.2f x the file\n", peak, before,
                peak / fileMb);
    std::printf("%lld look-ups (%lld found): %.0f ns each\n", lookups, found, lookNs);
    return 0;
}
