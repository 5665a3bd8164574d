#pragma once
// Reads interleaved I/Q samples from a recording file, from its data start, and
// turns them into complex floats in about -1 .. 1. Widths: 8 (unsigned, offset
// 128), 16 and 24 (signed), 32 (IEEE float); all little-endian. The integer widths
// are bounded by their full scale; a float file holds whatever its writer put there,
// so there each value is read bounded to +/- kMostFloatValue and a NaN or infinity
// as 0: no power, sum of powers or filter state after the reader can overflow.
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace acars {

using cf = std::complex<float>;

// A recording opened once for all the readers of its stretches: every stretch reads
// the file that was opened when the decoding began, even when another file takes its
// name meanwhile (a recorder writing anew, a user moving files), so the messages of
// one decoding never mix two files.
class RecordingFile {
public:
    // Only a regular file is opened, and the open itself never waits (the open of a
    // FIFO would wait for a writer, and with it the abort of the feed); null when the
    // path names no regular file or it cannot be opened, with the reason in *why
    // (the system's, as "No such file or directory").
    static std::shared_ptr<const RecordingFile> open(const std::string& path, std::string* why = nullptr);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    int fd() const { return fd_; }

private:
    explicit RecordingFile(int fd) : fd_(fd) {}
    int fd_;
};

class SampleReader {
public:
    SampleReader() = default;
    SampleReader(const SampleReader&) = delete;
    SampleReader& operator=(const SampleReader&) = delete;

    static bool supportedWidth(int64_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }
    // Far beyond the full scale of any float recording (1, or 32768 for those
    // written at the 16-bit scale), and small enough that the squares of a whole
    // recording's samples sum to a finite float (1e18 per value, some 1e20 times
    // below the largest float).
    static constexpr float kMostFloatValue = 1e9f;
    // False when the file cannot be read or holds no whole sample after the data
    // start, with the reason in problem(). The samples end at byte `dataEnd` (what
    // follows them is no sample), or at the file's end when it is 0 or the file
    // ends first.
    bool open(const std::string& path, int64_t dataStart, int64_t bitsPerSample, int64_t dataEnd = 0);
    // The same over a recording opened before; its length is taken afresh.
    bool open(std::shared_ptr<const RecordingFile> file, int64_t dataStart, int64_t bitsPerSample,
              int64_t dataEnd = 0);
    int64_t totalSamples() const { return total_; }
    // Why the last open failed, in a few words ("No such file or directory"); empty
    // after one that succeeded.
    const std::string& problem() const { return problem_; }
    // Reads up to n samples from sample index pos; returns how many were read.
    // Short reads are served from a window of the file read ahead in one call
    // (a few hundred samples at a time, as a low sample rate's blocks come, would
    // otherwise cost a call to the system each); long ones are read straight.
    size_t read(int64_t pos, cf* out, size_t n);

private:
    // Reads bytes from the file's byte `at` into dst; fewer where the file ends first.
    size_t readBytes(int64_t at, uint8_t* dst, size_t bytes) const;

    std::shared_ptr<const RecordingFile> file_;
    int64_t dataStart_ = 0;
    int bytesPerValue_ = 2;
    int64_t total_ = 0;
    std::string problem_;
    std::vector<uint8_t> raw_;
    std::vector<int16_t> wide_;
    // The window read ahead: its bytes from the file's byte aheadFrom_ on, held as
    // 16-bit values (what most recordings hold; the others are read bytewise).
    std::vector<int16_t> ahead_;
    int64_t aheadFrom_ = 0;
    size_t aheadBytes_ = 0;
};

} // namespace acars
