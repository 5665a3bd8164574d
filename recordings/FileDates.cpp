/*
 * Supplies a recording's creation date from the file system through one replaceable, process-wide
 * source. current() keeps that source in a function-local static, starting as SystemFileDates;
 * fileDates() hands it out and setFileDates() swaps it. SystemFileDates asks statx for a birth
 * time, then a modification time, then falls back to stat, and converts the seconds to local
 * calendar fields.
 */
#include "recordings/FileDates.h"

#include <QFile>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
std::unique_ptr<IFileDates>& current() {
    static std::unique_ptr<IFileDates> source = std::make_unique<SystemFileDates>();
    return source;
}

Date1904 localDate(time_t t) {
    std::tm local{};
    // Should localtime_r fail, the seconds are taken as they stand, with no zone offset.
    if (!localtime_r(&t, &local)) return Date1904::fromUnixSeconds(double(t));
    // tm_gmtoff is in seconds, so 19800 becomes an offset of 5.5 hours.
    return Date1904::fromFields(int64_t(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour, local.tm_min, local.tm_sec,
                                double(local.tm_gmtoff) / 3600.0);
}
}  // namespace

std::optional<Date1904> SystemFileDates::creationDate(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct statx sx {};
    if (statx(AT_FDCWD, native.constData(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        if (sx.stx_mask & STATX_BTIME) return localDate(time_t(sx.stx_btime.tv_sec));
        if (sx.stx_mask & STATX_MTIME) return localDate(time_t(sx.stx_mtime.tv_sec));
    }
    // Reached when statx fails or reports neither time.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) return localDate(st.st_mtime);
    return std::nullopt;
}

IFileDates& fileDates() { return *current(); }

std::unique_ptr<IFileDates> setFileDates(std::unique_ptr<IFileDates> source) {
    std::unique_ptr<IFileDates> old = std::move(current());
    current() = source ? std::move(source) : std::make_unique<SystemFileDates>();
    return old;
}
