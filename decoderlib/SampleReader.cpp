/*
 * Turns a recording's interleaved little-endian I/Q values into complex floats.
 * RecordingFile::open checks the path and opens it, and SampleReader::open checks the layout and
 * counts the whole samples up to the data end. read() then serves a range either from a read-ahead
 * window (short requests) or straight into scratch storage, and converts it by width. The window
 * and scratch vectors are members reused on every call. read returns 0 until an open has
 * succeeded.
 */
#include "SampleReader.h"

#include "Simd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <string>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace acars {
namespace {

// The window read ahead for short reads: some hundred milliseconds at the low
// sample rates whose blocks are short.
constexpr size_t kAheadBytes = 64 * 1024;

// Subtracting 128 and dividing by 128 maps 0 to -1.0, 128 to 0 and 255 to 0.9921875.
QORV_HOT_LOOP void fromUnsigned8(const uint8_t* p, float* f, size_t values)
{
    for (size_t i = 0; i < values; ++i)
        f[i] = (static_cast<float>(p[i]) - 128.0f) * (1.0f / 128);
}

// Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.
QORV_HOT_LOOP void fromSigned16(const int16_t* v, float* f, size_t values)
{
    for (size_t i = 0; i < values; ++i)
        f[i] = static_cast<float>(v[i]) * (1.0f / 32768);
}

// In place: a NaN or infinity (a damaged file) becomes 0, any other value is held
// within +/- most.
QORV_HOT_LOOP void boundFloats(float* f, size_t values, float most)
{
    for (size_t i = 0; i < values; ++i) {
        const float v = f[i];
        const float held = std::min(std::max(v, -most), most);
        // A NaN fails the comparison and an infinity exceeds the largest float, so both become 0.
        // A finite 3e9 with most at 1e9 keeps the clamped 1e9.
        f[i] = std::fabs(v) <= std::numeric_limits<float>::max() ? held : 0.0f;
    }
}

} // namespace

std::shared_ptr<const RecordingFile> RecordingFile::open(const std::string& path, std::string* why)
{
    // Sets *why only when a pointer was given; the nullptr returned converts to the empty
    // shared_ptr.
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return nullptr;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail("not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(std::strerror(errno));
    // Wrapping the descriptor before the fstat lets the destructor close it on each later failure
    // return.
    std::shared_ptr<const RecordingFile> file(new RecordingFile(fd));
    // What the path named may have changed between the two looks.
    if (::fstat(fd, &st) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail("not a regular file");
    return file;
}

RecordingFile::~RecordingFile()
{
    ::close(fd_);
}

namespace {
// Why samples of this layout cannot be read; empty when they can.
std::string layoutProblem(int64_t dataStart, int64_t bitsPerSample)
{
    if (!SampleReader::supportedWidth(bitsPerSample))
        return "samples of " + std::to_string(bitsPerSample) + " bits; 8, 16, 24 or 32 are read";
    if (dataStart < 0)
        return "its samples would start at byte " + std::to_string(dataStart);
    return {};
}
} // namespace

bool SampleReader::open(const std::string& path, int64_t dataStart, int64_t bitsPerSample, int64_t dataEnd)
{
    file_.reset();
    total_ = 0;
    // The layout is checked before the file is touched, so a bad width or negative start fails
    // without opening anything.
    problem_ = layoutProblem(dataStart, bitsPerSample);
    if (!problem_.empty())
        return false;
    auto file = RecordingFile::open(path, &problem_);
    return file && open(std::move(file), dataStart, bitsPerSample, dataEnd);
}

bool SampleReader::open(std::shared_ptr<const RecordingFile> file, int64_t dataStart, int64_t bitsPerSample,
                        int64_t dataEnd)
{
    file_.reset();
    total_ = 0;
    problem_ = file ? layoutProblem(dataStart, bitsPerSample) : "not opened";
    if (!problem_.empty())
        return false;
    file_ = std::move(file);
    struct stat st {};
    if (::fstat(file_->fd(), &st) != 0) {
        problem_ = std::strerror(errno);
        return false;
    }
    dataStart_ = dataStart;
    bytesPerValue_ = static_cast<int>(bitsPerSample / 8);
    aheadFrom_ = 0;
    aheadBytes_ = 0;
    // A dataEnd of 0 or past the file falls back to the file size. For example, 16-bit samples
    // with dataStart 44 and a size of 1046 give (1046 - 44) / 4 = 250 samples; the 2 trailing
    // bytes are dropped.
    const int64_t end = dataEnd > 0 && dataEnd < st.st_size ? dataEnd : st.st_size;
    total_ = end > dataStart ? (end - dataStart) / (2 * bytesPerValue_) : 0;
    if (total_ <= 0) {
        problem_ = "no whole sample from byte " + std::to_string(dataStart) + " to byte " + std::to_string(end);
        return false;
    }
    ::posix_fadvise(file_->fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

size_t SampleReader::readBytes(int64_t at, uint8_t* dst, size_t bytes) const
{
    size_t got = 0;
    while (got < bytes) {
        // pread takes its own offset, so readers sharing one RecordingFile never disturb each
        // other's file position. An error or end of file (r <= 0) ends the loop.
        const ssize_t r = ::pread(file_->fd(), dst + got, bytes - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
        if (r <= 0)
            break; // a file cut short while we read: stop at what we have
        got += static_cast<size_t>(r);
    }
    return got;
}

size_t SampleReader::read(int64_t pos, cf* out, size_t n)
{
    if (!file_ || pos < 0 || pos >= total_)
        return 0;
    // Limits n to the samples left before total_.
    if (static_cast<int64_t>(n) > total_ - pos)
        n = static_cast<size_t>(total_ - pos);
    const size_t frame = 2 * static_cast<size_t>(bytesPerValue_);
    const size_t bytes = n * frame;
    const int64_t base = dataStart_ + pos * static_cast<int64_t>(frame);
    const uint8_t* p;
    size_t got;
    if (bytes < kAheadBytes) {
        // The window is refilled only when the request does not lie wholly inside what it already
        // holds.
        if (base < aheadFrom_ || base + static_cast<int64_t>(bytes) > aheadFrom_ + static_cast<int64_t>(aheadBytes_)) {
            // The window from here on, as far as the samples go.
            const int64_t end = dataStart_ + total_ * static_cast<int64_t>(frame);
            // Rounded down to whole frames: with 24-bit samples (frame 6), 65536 becomes 65532
            // bytes. Near the end it is cut to the bytes the samples still span.
            const auto want = static_cast<size_t>(std::min<int64_t>(kAheadBytes / frame * frame, end - base));
            // 32768 16-bit values hold exactly kAheadBytes; the window is reused until a request
            // falls outside it.
            ahead_.resize(kAheadBytes / sizeof(int16_t));
            aheadFrom_ = base;
            aheadBytes_ = readBytes(base, reinterpret_cast<uint8_t*>(ahead_.data()), want);
        }
        // After a refill the window starts at base, so into is 0. Otherwise base lies inside it.
        // got shrinks when the file held fewer bytes than the window expected.
        const auto into = static_cast<size_t>(base - aheadFrom_);
        p = reinterpret_cast<const uint8_t*>(ahead_.data()) + into;
        got = std::min(bytes, aheadBytes_ - into);
    } else {
        // 16-bit samples land in 16-bit storage, to be converted without another
        // copy; floats in out itself, to be bounded there.
        uint8_t* dst;
        // The destination is chosen so that the conversion below reads its input where it landed.
        if (bytesPerValue_ == 2) {
            wide_.resize(2 * n);
            dst = reinterpret_cast<uint8_t*>(wide_.data());
        } else if (bytesPerValue_ == 4 && std::endian::native == std::endian::little) {
            dst = reinterpret_cast<uint8_t*>(out);
        } else {
            raw_.resize(bytes);
            dst = raw_.data();
        }
        got = readBytes(base, dst, bytes);
        p = dst;
    }
    // A frame cut short by the file's end is dropped, so only whole samples are converted and
    // counted.
    n = got / frame;
    switch (bytesPerValue_) {
    case 1: // value by value into the floats of out (complex<float> is float[2])
        fromUnsigned8(p, reinterpret_cast<float*>(out), 2 * n);
        break;
    case 2:
        if constexpr (std::endian::native == std::endian::little) {
            // p lies in 16-bit storage (the window, or wide_), on a whole sample.
            fromSigned16(reinterpret_cast<const int16_t*>(p), reinterpret_cast<float*>(out), 2 * n);
            break;
        }
        // Big-endian hosts assemble each 16-bit value from its two bytes, low byte first.
        for (size_t i = 0; i < n; ++i, p += 4) {
            const int16_t re = static_cast<int16_t>(p[0] | p[1] << 8);
            const int16_t im = static_cast<int16_t>(p[2] | p[3] << 8);
            out[i] = cf(re * (1.0f / 32768), im * (1.0f / 32768));
        }
        break;
    case 3:
        for (size_t i = 0; i < n; ++i, p += 6) {
            // The three bytes are placed in the top of a 32-bit word, and the shift right by 8
            // carries the sign down. Bytes 00 00 80 give 0x80000000 >> 8 = -8388608, which scales
            // to -1.0.
            const int32_t re = static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            const int32_t im = static_cast<int32_t>(uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 | uint32_t(p[5]) << 24) >> 8;
            out[i] = cf(re * (1.0f / 8388608), im * (1.0f / 8388608));
        }
        break;
    default: // IEEE floats, little-endian
        if constexpr (std::endian::native == std::endian::little) {
            // When the floats were read straight into out, p equals out and nothing needs copying.
            if (p != reinterpret_cast<const uint8_t*>(out))
                std::memcpy(out, p, n * frame);
        } else {
            for (size_t i = 0; i < 2 * n; ++i, p += 4) {
                const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
                reinterpret_cast<float*>(out)[i] = std::bit_cast<float>(bits);
            }
        }
        // Both the little- and big-endian float paths pass through this bound.
        boundFloats(reinterpret_cast<float*>(out), 2 * n, kMostFloatValue);
        break;
    }
    return n;
}

} // namespace acars
