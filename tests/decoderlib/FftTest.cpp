// The library's FFT plans: each size of the table of plans computes the transform,
// and FFTW takes the table when it is the build the table was made with.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstring>

#include "Fft.h"
#include "FftTable.h"

namespace {

using acars::cf;

TEST(FftPlans, EachTableSizeComputesTheTransform)
{
    for (const acars::FftTableSize& s : acars::kFftTableSizes) {
        SCOPED_TRACE(testing::Message() << s.n << (s.forward ? " forward" : " backward"));
        const size_t n = s.n, a = 3, b = n * 2 / 3 + 7;
        // Tones at bins a and b (b at half the amplitude, a quarter turn on): n and
        // 0.5i n in those bins, nothing elsewhere.
        const double turn = (s.forward ? 2 : -2) * M_PI / static_cast<double>(n);
        acars::FftBuffer in(n), out(n);
        for (size_t t = 0; t < n; ++t) {
            const std::complex<double> x = std::polar(1.0, turn * static_cast<double>(a * t % n)) +
                                           std::complex<double>(0, 0.5) * std::polar(1.0, turn * static_cast<double>(b * t % n));
            in[t] = cf(static_cast<float>(x.real()), static_cast<float>(x.imag()));
        }
        acars::FftPlans::instance().plan(n, s.forward ? acars::FftDirection::Forward : acars::FftDirection::Backward).run(in.data(), out.data());
        const float scale = static_cast<float>(n);
        EXPECT_LT(std::abs(out[a] - cf(scale, 0)), 1e-4f * scale);
        EXPECT_LT(std::abs(out[b] - cf(0, 0.5f * scale)), 1e-4f * scale);
        float rest = 0;
        for (size_t k = 0; k < n; ++k)
            if (k != a && k != b)
                rest = std::max(rest, std::abs(out[k]));
        EXPECT_LT(rest, 1e-4f * scale);
    }
}

TEST(FftPlans, TheTableIsTakenByTheFftwBuildItWasMadeWith)
{
    if (std::strcmp(fftwf_version, acars::kFftTableBuild) != 0)
        GTEST_SKIP() << "FFTW " << fftwf_version << "; the table was made with " << acars::kFftTableBuild;
    EXPECT_TRUE(acars::FftPlans::instance().tableInUse());
}

} // namespace
