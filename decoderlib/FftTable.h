#pragma once
// FFTW's plans for the channelizer's transforms, chosen once by timing and written
// into the library (FftTable.cpp, made by tools/fft-table), so that every run of the
// library plans these sizes the same way, and faster than FFTW's estimates: the
// forward FFT of a block at each sample rate recorders commonly write, and the
// channels' inverse FFTs. FFTW takes the table only where its signature is that of
// FFTW's own set of algorithms: the FFTW build the table was made with (its version
// text, kFftTableBuild, names the vector code it holds: "sse2-avx"), on a CPU with
// that vector code (FFTW registers its AVX code only on a CPU with AVX). Anywhere
// else it refuses the table whole and every plan is FFTW's estimate (Fft.h).
#include <cstddef>

namespace acars {

struct FftTableSize {
    size_t n;
    bool forward;
};

// The transforms the table holds, in the order the tool plans them; a size added
// here needs the table made again. Forward, the block at (in samples/s): 16,000
// points 1.92-2.048 M, 96,000 10 M, 19,200 2.4-2.56 M, 25,920 3.2 M, 24,000 3 M,
// 25,600 3.072 M, 48,000 6 M, 51,200 6.144 M, 76,800 8 M, 12,800 1.536 M, 8,000
// 1-1.024 M, 6,400 768-912 k, 6,144 500 k, 5,120 384 k, 3,072 250 k, 2,560 192 k,
// 1,536 125 k, 1,024 96 k and below 38.4 k (a KiwiSDR's 12 k), 512 48-64 k. Backward,
// a channel's bins: 320 (decimating by 16-199), 384 (200 up), 512 (below 16), 2,048
// and 4,096 (20.25 k and 12 k, interpolated).
inline constexpr FftTableSize kFftTableSizes[] = {
    {16000, true}, {96000, true}, {320, false},  {384, false},  {19200, true}, {25920, true}, {24000, true},
    {25600, true}, {48000, true}, {51200, true}, {76800, true}, {12800, true}, {8000, true},  {6400, true},
    {6144, true},  {5120, true},  {3072, true},  {2560, true},  {1536, true},  {1024, true},  {512, true},
    {512, false},  {2048, false}, {4096, false},
};

// FFTW's wisdom text for them, and the FFTW build it was made with (its version text).
extern const char kFftTable[];
extern const char kFftTableBuild[];

} // namespace acars
