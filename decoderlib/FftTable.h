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
// points 1.92-2.048 M, 96,000 10 M, 19,200 2.4-2.56 M, 25,920 3.2 M, 24,000
// 2.88-3 M, 25,600 3.072 M, 48,000 6 M, 51,200 6.144 M, 76,800 8-8.192 M, 12,800
// 1.536-1.6 M, 8,000 0.96-1.024 M, 6,400 768-912 k, 6,144 500 k, 5,120 384-456 k,
// 3,072 240-300 k, 2,560 192-200 k, 1,536 125 k, 1,024 96 k and below 38.4 k (a
// KiwiSDR's 12 k), 512 44.1-64 k; 40,000 5 M, 32,000 4 M, 57,600 7 M, 86,400 9 M,
// 23,040 2.8 M, 17,280 2.16 M, 14,400 1.792-1.8 M, 11,520 1.4-1.5 M, 9,600
// 1.152-1.25 M, 7,680 614.4-625 k, 5,760 750 k, 4,608 375 k, 4,096 312.5 k, 2,048
// 156.25-187.5 k, 115,200 12 M, 122,880 12.288 M, 124,416 12.5 M, 155,520 16 M and
// 192,000 20 M. Backward, a channel's bins: 320 (decimating by 16-199), 384 (200
// up), 512 (below 16), and interpolating 2,048 (20.25-32 k), 3,072 (16 k), 4,096
// (11.025-12 k) and 5,120 (8 k).
inline constexpr FftTableSize kFftTableSizes[] = {
    {16000, true},  {96000, true},  {320, false},   {384, false},   {19200, true},  {25920, true},
    {24000, true},  {25600, true},  {48000, true},  {51200, true},  {76800, true},  {12800, true},
    {8000, true},   {6400, true},   {6144, true},   {5120, true},   {3072, true},   {2560, true},
    {1536, true},   {1024, true},   {512, true},    {512, false},   {2048, false},  {4096, false},
    {40000, true},  {32000, true},  {57600, true},  {86400, true},  {23040, true},  {17280, true},
    {14400, true},  {11520, true},  {9600, true},   {7680, true},   {5760, true},   {4608, true},
    {4096, true},   {2048, true},   {115200, true}, {122880, true}, {124416, true}, {155520, true},
    {192000, true}, {3072, false},  {5120, false},
};

// FFTW's wisdom text for them, and the FFTW build it was made with (its version text).
extern const char kFftTable[];
extern const char kFftTableBuild[];

} // namespace acars
