#pragma once
// The receiver's DC offset as one decoding of a recording takes it off, where a
// channel lies near the centre. It is found from the second of input where the
// decoding starts to read, and found afresh at fixed points of the recording
// (`every` samples apart from `phase` on, each moved back to where a decoding that
// owns the blocks from there starts to read); over the second it was found in it
// is held, then followed block by block (DcRemover). So every decoding that reads
// a sample, in one piece or in stretches that start at those points, has found the
// offset afresh at the same place and followed it over the same blocks since: each
// sample has the same offset taken off it on one core as on eight.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "DcRemover.h"

namespace acars {

class DcOffsetGrid {
public:
    // Reads up to n input samples from sample pos; returns how many it read.
    using Read = std::function<size_t(int64_t pos, cf* out, size_t n)>;

    // Where a decoding that owns the blocks from `from` on starts to read: `leadIn`
    // samples before, on the grid of the channelizer's blocks (`block` samples)
    // counted from the recording's start.
    static int64_t readStart(int64_t from, int64_t leadIn, int64_t block);

    // `every` 0: no grid; the offset is found only where the decoding starts. A
    // decoding reads the blocks from `readFrom` on, in order.
    DcOffsetGrid(double sampleRate, int64_t every, int64_t phase, int64_t leadIn, int64_t block, int64_t readFrom);

    // Before the block from `pos` is read: at the first block, and at the first
    // block from each grid point on, the offset is found afresh from the second of
    // input there (read with `read`, no further than `end`).
    void beforeBlock(int64_t pos, int64_t end, const Read& read);
    std::complex<double> offset() const { return dc_.offset(); }
    // After the block: the mean and mean power of its n samples before the offset
    // came off (none past the recording's end, where n is 0), and whether a channel
    // near the centre is open, or reading a block (DcRemover::settle).
    void afterBlock(int64_t pos, std::complex<double> mean, double power, size_t n, bool open, bool reading);

    // Where the offset is next found afresh (beyond every block read so far, or
    // the largest int64_t when no grid point is left).
    int64_t nextRestart() const { return next_; }

private:
    void find(int64_t from, int64_t end, const Read& read);
    int64_t point(int64_t k) const; // where grid point k starts a decoding's reading

    double rate_;
    int64_t every_, phase_, leadIn_, block_;
    int64_t k_ = 0;                  // the grid point the offset is next found afresh at
    int64_t next_ = std::numeric_limits<int64_t>::max();
    bool started_ = false;
    int64_t heldTo_ = 0;             // the offset is held over the input it was found in
    DcRemover dc_;
    std::vector<cf> ahead_;
    std::vector<DcRemover::Stretch> measured_;
};

} // namespace acars
