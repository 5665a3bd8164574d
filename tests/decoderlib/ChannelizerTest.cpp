// The shared channelizer: mixing continuous across blocks, the IF filter, and where
// an input sample lands in a channel's output.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "Channelizer.h"

namespace {

using acars::cf;

// Feeds `seconds` of a generator through the channelizer block by block.
template <typename Gen>
std::vector<std::vector<cf>> run(acars::Channelizer& chz, double rate, double seconds, Gen gen)
{
    std::vector<std::vector<cf>> out;
    const auto total = static_cast<int64_t>(seconds * rate);
    const auto block = static_cast<int64_t>(chz.blockSize());
    for (int64_t pos = 0; pos < total; pos += block) {
        cf* in = chz.input();
        for (int64_t i = 0; i < block; ++i)
            in[i] = gen(pos + i);
        chz.run(pos, out);
    }
    return out;
}

cf tone(double hz, double rate, int64_t n)
{
    const double cycles = hz * static_cast<double>(n) / rate;
    return std::polar(1.0f, static_cast<float>(2 * M_PI * (cycles - std::floor(cycles))));
}

} // namespace

TEST(Channelizer, ToneInTheChannelComesOutWithUnbrokenPhaseAndNeighboursAreStopped)
{
    for (double rate : {250000.0, 2.4e6, 2.048e6}) {
        SCOPED_TRACE(rate);
        const double channel = 20000.3, inBand = 700, outOfBand = 12000;
        acars::Channelizer chz(rate, {channel, -channel}, 3500);
        EXPECT_GE(chz.outputRate(), 19200);
        const auto out = run(chz, rate, 0.5, [&](int64_t n) {
            return tone(channel + inBand, rate, n) + tone(-channel + outOfBand, rate, n);
        });
        const double step = 2 * M_PI * inBand / chz.outputRate();
        const auto& a = out[0];
        ASSERT_GT(a.size(), 2 * chz.outputPerBlock());
        // Past the filter's start-up, every sample (block seams included) turns by the
        // same angle and keeps unit amplitude.
        double worstPhase = 0, worstAmp = 0;
        for (size_t m = 64; m < a.size(); ++m) {
            const double turn = std::arg(a[m] * std::conj(a[m - 1]));
            worstPhase = std::max(worstPhase, std::fabs(turn - step));
            worstAmp = std::max(worstAmp, std::fabs(std::abs(a[m]) - 1.0));
        }
        EXPECT_LT(worstPhase, 0.01);
        EXPECT_LT(worstAmp, 0.02);
        // The second channel holds only a tone 12 kHz off: at least 40 dB down.
        double power = 0;
        for (size_t m = 64; m < out[1].size(); ++m)
            power += std::norm(out[1][m]);
        EXPECT_LT(power / static_cast<double>(out[1].size() - 64), 1e-4);
    }
}

TEST(Channelizer, AnInputSampleLandsWhereTheLeadAndDecimationSay)
{
    const double rate = 2.4e6;
    acars::Channelizer chz(rate, {-100000}, 3500);
    const int64_t at = 123457; // inside the third block
    const auto out = run(chz, rate, 0.2, [&](int64_t n) { return n == at ? cf(1000, 0) : cf(0, 0); });
    const auto& a = out[0];
    size_t peak = 0;
    for (size_t m = 0; m < a.size(); ++m)
        if (std::abs(a[m]) > std::abs(a[peak]))
            peak = m;
    const int64_t place = (static_cast<int64_t>(peak) - static_cast<int64_t>(chz.outputLead())) * chz.decimation();
    EXPECT_LE(std::llabs(place - at), chz.decimation());
}
