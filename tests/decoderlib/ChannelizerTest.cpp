// The shared channelizer: mixing continuous across blocks, the IF filter, and where
// an input sample lands in a channel's output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <complex>
#include <vector>

#include "ChannelReach.h"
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

// Below the channel rate the input is interpolated: the channel comes out at 38,400
// S/s or more, a tone near either end of the channel's turn of the band with
// unbroken phase and unit amplitude (the band's copies beyond the seam stopped),
// and an input sample lands where inputSample() says. Beside a channel near the
// band's edge, a tone beyond the edge (in the recording folded over to the other
// edge) comes out where it was sent.
TEST(Channelizer, LowRatesAreInterpolatedWithTheBandsCopiesStopped)
{
    for (double rate : {12000.0, 12500.0, 16000.0, 24000.0}) {
        for (double channel : {0.0, 2000.0, -3000.0, rate / 2 - 300, -rate / 2 + 50}) {
            SCOPED_TRACE(testing::Message() << rate << " S/s, channel at " << channel << " Hz");
            acars::Channelizer chz(rate, {channel}, 13100);
            EXPECT_GE(chz.outputRate(), 38400);
            EXPECT_GT(chz.interpolation(), 1);
            const double seam = channel + acars::channelReach(channel, rate).seamHz;
            for (double toneHz : {seam - 1100, seam - rate + 1100, channel + 700, channel - 700}) {
                SCOPED_TRACE(toneHz);
                if (std::fabs(toneHz - channel) > 13100 || toneHz > seam - 1100 || toneHz < seam - rate + 1100)
                    continue; // beyond the channel's own width, or within the seam's transition
                const auto out = run(chz, rate, 0.3, [&](int64_t n) { return tone(toneHz, rate, n); });
                const double step = 2 * M_PI * (toneHz - channel) / chz.outputRate();
                const auto& a = out[0];
                ASSERT_GT(a.size(), 2 * chz.outputPerBlock());
                double worstPhase = 0, worstAmp = 0;
                for (size_t m = 2 * chz.outputLead(); m < a.size(); ++m) {
                    const double turn = std::remainder(std::arg(a[m] * std::conj(a[m - 1])) - step, 2 * M_PI);
                    worstPhase = std::max(worstPhase, std::fabs(turn));
                    worstAmp = std::max(worstAmp, std::fabs(std::abs(a[m]) - 1.0));
                }
                EXPECT_LT(worstPhase, 0.01);
                EXPECT_LT(worstAmp, 0.02);
            }
            const int64_t at = 5000;
            const auto out = run(chz, rate, 0.8, [&](int64_t n) { return n == at ? cf(1000, 0) : cf(0, 0); });
            size_t peak = 0;
            for (size_t m = 0; m < out[0].size(); ++m)
                if (std::abs(out[0][m]) > std::abs(out[0][peak]))
                    peak = m;
            EXPECT_LE(std::llabs(chz.inputSample(static_cast<int64_t>(peak)) - at), 1);
            EXPECT_LE(std::llabs(chz.outputSample(at) - static_cast<int64_t>(peak)), chz.interpolation());
        }
    }
}
