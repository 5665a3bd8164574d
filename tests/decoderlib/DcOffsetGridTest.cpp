// Where a decoding finds the receiver's DC offset afresh, and what it takes off
// each sample, wherever the decoding started.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "DcOffsetGrid.h"

namespace {

// Walks a decoding's blocks from `readFrom` to `end` and returns the blocks before
// which it found the offset afresh.
std::vector<int64_t> findings(int64_t every, int64_t phase, int64_t leadIn, int64_t block, int64_t readFrom,
                              int64_t end)
{
    acars::DcOffsetGrid grid(1000, every, phase, leadIn, block, readFrom);
    bool read = false;
    const acars::DcOffsetGrid::Read input = [&](int64_t, acars::cf* out, size_t n) {
        read = true;
        std::fill(out, out + n, acars::cf(0.01f, 0));
        return n;
    };
    std::vector<int64_t> at;
    for (int64_t pos = readFrom; pos < end; pos += block) {
        read = false;
        grid.beforeBlock(pos, end, input);
        if (read)
            at.push_back(pos);
        grid.afterBlock(pos, {0.01, 0}, 1e-4, static_cast<size_t>(block), false, false);
    }
    return at;
}

} // namespace

// Grid points every 6000 samples from 400 on, each moved back by a lead-in of 300
// and onto the channelizer's blocks of 128: 0, 6016, 12032, 18048. A decoding
// finds the offset where it starts and then at each of those after its start, the
// same points whatever its start; with no grid, only where it starts; blocks
// longer than the grid's step find it once a block.
TEST(DcOffsetGrid, EveryDecodingFindsTheOffsetAfreshAtTheSamePoints)
{
    struct Case {
        const char* what;
        int64_t every, phase, leadIn, block, ownFrom, end;
        std::vector<int64_t> found;
    } cases[] = {
        {"from the start", 6000, 400, 300, 128, 0, 20000, {0, 6016, 12032, 18048}},
        {"a stretch owning from a grid point", 6000, 400, 300, 128, 6400, 20000, {6016, 12032, 18048}},
        {"one owning from just past it", 6000, 400, 300, 128, 6500, 20000, {6144, 12032, 18048}},
        {"one reading from just before the next", 6000, 400, 300, 128, 12300, 20000, {11904, 12032, 18048}},
        {"one between two points", 6000, 400, 300, 128, 9000, 20000, {8576, 12032, 18048}},
        {"no grid", 0, 0, 300, 128, 9000, 20000, {8576}},
        {"blocks longer than the step", 100, 0, 0, 256, 0, 1024, {0, 256, 512, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t readFrom = acars::DcOffsetGrid::readStart(c.ownFrom, c.leadIn, c.block);
        EXPECT_EQ(findings(c.every, c.phase, c.leadIn, c.block, readFrom, c.end), c.found);
    }
    EXPECT_EQ(acars::DcOffsetGrid::readStart(100, 300, 128), 0);
    EXPECT_EQ(acars::DcOffsetGrid(1000, 0, 0, 300, 128, 0).nextRestart(), INT64_MAX);
}

// Noise around an offset that drifts, read in blocks by a decoding from the start
// and by one from the third grid point: from there on both take the very same
// offset off every block, close to the true one.
TEST(DcOffsetGrid, TheOffsetTakenOffASampleIsTheSameWhereverTheDecodingStarted)
{
    const double rate = 20000;
    const int64_t every = 40000, phase = 1000, leadIn = 6000, block = 200, total = 200000;
    std::vector<acars::cf> input(static_cast<size_t>(total));
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0, 0.05f);
    for (int64_t i = 0; i < total; ++i) {
        const float drift = 0.02f + 0.03f * static_cast<float>(i) / static_cast<float>(total);
        input[static_cast<size_t>(i)] = acars::cf(drift + noise(random), -0.01f + noise(random));
    }
    const acars::DcOffsetGrid::Read read = [&](int64_t pos, acars::cf* out, size_t n) {
        const size_t got = std::min<size_t>(n, static_cast<size_t>(total - pos));
        std::copy_n(input.begin() + pos, got, out);
        return got;
    };
    auto offsets = [&](int64_t readFrom) {
        acars::DcOffsetGrid grid(rate, every, phase, leadIn, block, readFrom);
        std::vector<std::complex<double>> taken;
        for (int64_t pos = readFrom; pos < total; pos += block) {
            grid.beforeBlock(pos, total, read);
            taken.push_back(grid.offset());
            std::complex<double> sum = 0;
            double power = 0;
            for (int64_t i = pos; i < pos + block; ++i) {
                sum += std::complex<double>(input[static_cast<size_t>(i)]);
                power += std::norm(input[static_cast<size_t>(i)]);
            }
            grid.afterBlock(pos, sum / double(block), power / double(block), static_cast<size_t>(block), false, false);
        }
        return taken;
    };
    const int64_t later = acars::DcOffsetGrid::readStart(2 * every + phase, leadIn, block);
    const auto fromStart = offsets(0), fromLater = offsets(later);
    ASSERT_EQ(fromStart.size(), fromLater.size() + static_cast<size_t>(later / block));
    for (size_t k = 0; k < fromLater.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(fromLater[k], fromStart[k + static_cast<size_t>(later / block)]);
        const double truth = 0.02 + 0.03 * static_cast<double>(later + static_cast<int64_t>(k) * block) / total;
        EXPECT_NEAR(fromLater[k].real(), truth, 0.005);
        EXPECT_NEAR(fromLater[k].imag(), -0.01, 0.005);
    }
}
