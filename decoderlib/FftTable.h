#pragma once
// FFTW's plans for the channelizer's transforms, chosen once by timing and written
// into the library (FftTable.cpp, made by tools/fft-table), so that every run of the
// library plans these sizes the same way, and faster than FFTW's estimates: the
// forward FFTs at 2 MS/s (16,000 points) and 10 MS/s (96,000), and the channels'
// inverse FFTs (320 and 384 points). FFTW takes the table only where its signature is that of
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
// here needs the table made again.
inline constexpr FftTableSize kFftTableSizes[] = {
    {16000, true}, {96000, true}, {320, false}, {384, false},
};

// FFTW's wisdom text for them, and the FFTW build it was made with (its version text).
extern const char kFftTable[];
extern const char kFftTableBuild[];

} // namespace acars
