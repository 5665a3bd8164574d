#pragma once
// FFTW's plans for the transforms the channelizer runs most, chosen once by timing
// and written into the library (FftTable.cpp, made by tools/fft-table), so that every
// run of the library plans these sizes the same way, and faster than FFTW's
// estimates: the forward FFTs at 2 MS/s (16,000 points) and 10 MS/s (96,000), and
// the channels' inverse FFTs (320 and 384 points). The table holds for the FFTW
// build it was made with; FFTW refuses it otherwise, and every plan is then FFTW's
// estimate.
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
