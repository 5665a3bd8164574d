#include "DcOffsetGrid.h"

#include <algorithm>

namespace acars {
namespace {
constexpr double kFindSeconds = 1.0; // input read ahead to find the offset
} // namespace

int64_t DcOffsetGrid::readStart(int64_t from, int64_t leadIn, int64_t block)
{
    const int64_t start = std::max<int64_t>(0, from - leadIn);
    return block > 0 ? start - start % block : start;
}

DcOffsetGrid::DcOffsetGrid(double sampleRate, int64_t every, int64_t phase, int64_t leadIn, int64_t block,
                           int64_t readFrom)
    : rate_(sampleRate), every_(every), phase_(phase), leadIn_(leadIn), block_(block), dc_(sampleRate)
{
    // The grid points after the first block read (where the offset is found anyway).
    if (every_ > 0) {
        k_ = std::max<int64_t>(0, (readFrom - phase_) / every_);
        while (point(k_) <= readFrom)
            ++k_;
        next_ = point(k_);
    }
}

int64_t DcOffsetGrid::point(int64_t k) const { return readStart(k * every_ + phase_, leadIn_, block_); }

void DcOffsetGrid::beforeBlock(int64_t pos, int64_t end, const Read& read)
{
    if (started_ && pos < next_)
        return;
    find(pos, end, read);
    if (started_)
        while (point(k_) <= pos)
            ++k_;
    started_ = true;
    if (every_ > 0)
        next_ = point(k_);
}

void DcOffsetGrid::find(int64_t from, int64_t end, const Read& read)
{
    // From every other short stretch of the second from there (or of all there is).
    dc_ = DcRemover(rate_);
    ahead_.resize(dc_.primeStretch());
    measured_.clear();
    const int64_t to = std::min(end, from + static_cast<int64_t>(kFindSeconds * rate_));
    heldTo_ = to;
    const auto stretch = static_cast<int64_t>(ahead_.size());
    for (int64_t pos = from; pos < to; pos += 2 * stretch) {
        const auto want = static_cast<size_t>(std::min(to - pos, stretch));
        const size_t got = read(pos, ahead_.data(), want);
        if (got > 0)
            measured_.push_back(dc_.measure(ahead_.data(), got));
        if (got < want)
            break;
    }
    dc_.prime(measured_);
}

void DcOffsetGrid::afterBlock(int64_t pos, std::complex<double> mean, double power, size_t n, bool open, bool reading)
{
    // Over the second the offset was found in, it is not followed: that would add
    // little to what was found there, and the squelch of a chain that began there
    // may still say otherwise than that of a decoding from further back (a carrier
    // already on the air as it began), so the offset would differ between the two.
    if (static_cast<int64_t>(n) == block_)
        dc_.add(mean, power, n);
    const bool held = pos + block_ <= heldTo_;
    dc_.settle(held || open, held || reading);
}

} // namespace acars
