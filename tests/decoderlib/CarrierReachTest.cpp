// What must hold of a carrier off its channel by a receiver's frequency error, over
// a table of sample rates, channel positions and thread counts: each message on its
// own channel, none twice, none wrong, and all of them where the signal is clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Engine.h"
#include "TestSignals.h"

namespace {

// Every message of every decoder planned over the whole band, by an engine that may
// use `workers` threads on stretches of 1 to 4 s; damaged blocks suppressed, as the
// program does by default. `planned` gets the decoders' frequencies in Hz.
std::vector<std::vector<std::string>> decodeWith(unsigned workers, const std::string& path,
                                                 const std::vector<double>& channelsHz, double centre, double rate,
                                                 std::vector<double>& planned)
{
    acars::Engine::Options opt;
    opt.workers = workers;
    opt.shortestSeconds = 1;
    opt.chunkSeconds = 4;
    acars::Engine e(opt);
    e.setChannels(static_cast<int64_t>(channelsHz.size()), channelsHz.data());
    std::vector<double> mhz(acars::Engine::kMaxDecoders);
    const int64_t n = e.planDecoders(mhz.data(), centre, rate, rate);
    planned.clear();
    for (int64_t d = 0; d < n; ++d) {
        planned.push_back(std::round(mhz[static_cast<size_t>(d)] * 1e6));
        e.setParity(1, d);
    }
    e.setDelay(0);
    e.processFile(path.c_str(), 0, 16, centre, rate);
    std::vector<std::vector<std::string>> got(planned.size());
    std::vector<char> buf(10000);
    auto readAll = [&] {
        for (size_t d = 0; d < got.size(); ++d) {
            const int64_t len = e.readText(buf.data(), static_cast<int32_t>(buf.size()), static_cast<int64_t>(d));
            testsig::splitMessages(buf.data(), len, got[d]);
        }
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (e.feedStatus() == 0 && std::chrono::steady_clock::now() < until) {
        readAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(e.feedStatus(), 0) << "still decoding after two minutes";
    readAll();
    return got;
}

} // namespace

// A 25 kHz channel plan: the sending channel with an empty channel 25 kHz either
// side and, off the centre, an empty one at its mirror image across the centre
// (where the band's circle brings it near at low rates). The sending channel's
// bursts come one after another with a receiver's frequency error of -12 to +12
// kHz, each text its own. A burst is clean when its carrier lies inside the band,
// 1 kHz from its edge or more, and nearer its own channel than any other of the
// plan the band holds (by 0.5 kHz or more): such a carrier is the channel's, with
// the error moving every carrier alike. Then it comes out exactly once, on its own
// channel. The others are not asked for: a carrier beyond the band's edge is not
// on the recording at all (12 kS/s holds 6 kHz either side of the centre, 16 kS/s
// 8 kHz), one at the edge keeps only part of its audio (24 kS/s with a 12 kHz
// error on a centred channel), and one nearer the mirror channel (at 12-24 kS/s
// 7-15 kHz away) cannot be told from a burst of that channel's. Of those, still
// nothing comes out that was not sent, and nothing twice. On one thread and on
// eight.
TEST(CarrierReach, ReceiverErrorsUpToTwelveKilohertzOnATwentyFiveKilohertzPlan)
{
    const double errorsHz[] = {-12000, -10000, -6000, 0, 6000, 10000, 12000};
    const double rates[] = {12000, 12500, 16000, 24000, 48000, 2e6};
    const double channel = 131.55e6;
    for (double rate : rates)
        for (bool onCentre : {true, false}) {
            const double mirrorDistance = onCentre ? 0 : std::round(0.3 * rate);
            const double centre = channel + mirrorDistance;
            std::vector<double> plan{channel - 25000, channel, channel + 25000};
            if (!onCentre)
                plan.push_back(centre + mirrorDistance);
            std::vector<acarsgen::Burst> bursts;
            std::vector<double> errors;
            std::vector<bool> clean;
            for (size_t slot = 0; slot < std::size(errorsHz); ++slot) {
                const double error = errorsHz[slot];
                const double carrier = channel + error - centre; // from the centre
                if (std::fabs(std::round(carrier)) > rate / 2)
                    continue; // beyond the band: not on the recording
                char text[64];
                const int n = static_cast<int>(slot);
                std::snprintf(text, sizeof text, "M%02dARE%04dOFF BY %+ld HZ", n, n, std::lround(error));
                acarsgen::Burst b = testsig::burst(channel / 1e6, 0.15 + 0.35 * static_cast<double>(slot), text,
                                                   static_cast<char>('0' + slot));
                b.frequencyOffsetHz = error;
                b.cn0DbHz = 62;
                bursts.push_back(b);
                errors.push_back(error);
                bool ok = std::fabs(carrier) <= rate / 2 - 1000;
                for (double other : plan)
                    if (other != channel && std::fabs(std::round(other - centre)) <= rate / 2)
                        ok = ok && std::fabs(channel + error - other) >= std::fabs(error) + 500;
                clean.push_back(ok);
            }
            auto s = testsig::spec(centre, rate, 0.15 + 0.35 * static_cast<double>(std::size(errorsHz)) + 0.3, true);
            s.noiseDbfs = -36;
            testsig::Recording rec(s, bursts);
            for (unsigned workers : {1u, 8u}) {
                SCOPED_TRACE(testing::Message() << rate << " S/s, the channel " << (onCentre ? "on" : "off")
                                                << " the centre, " << workers << " threads");
                std::vector<double> planned;
                const auto got = decodeWith(workers, rec.path, plan, centre, rate, planned);
                std::vector<int> copies(bursts.size(), 0), onOwn(bursts.size(), 0);
                for (size_t d = 0; d < got.size(); ++d)
                    for (const std::string& m : got[d]) {
                        const auto sent = std::find_if(bursts.begin(), bursts.end(), [&](const acarsgen::Burst& b) {
                            return m.rfind(".N12345  H1 Mode:2 Block:" + std::string(1, b.blockId) + " Ack:! [", 0) == 0 &&
                                   m.size() > b.text.size() && m.compare(m.size() - b.text.size(), b.text.size(), b.text) == 0 &&
                                   m.find("]\r\n") + 3 == m.size() - b.text.size();
                        });
                        EXPECT_NE(sent, bursts.end()) << "not sent: " << m;
                        if (sent == bursts.end())
                            continue;
                        const size_t i = static_cast<size_t>(sent - bursts.begin());
                        ++copies[i];
                        onOwn[i] += planned[d] == channel ? 1 : 0;
                    }
                for (size_t i = 0; i < bursts.size(); ++i) {
                    SCOPED_TRACE(testing::Message() << "carrier " << errors[i] << " Hz off");
                    EXPECT_LE(copies[i], 1);
                    if (clean[i]) {
                        EXPECT_EQ(copies[i], 1);
                        EXPECT_EQ(onOwn[i], 1);
                    }
                }
            }
        }
}

// A receiver's error that puts the carriers halfway between two channels of a 25 kHz
// plan, where each of the two may take them, and a few hundred hertz either side of
// halfway, where each channel finds the carrier's frequency to some tens of hertz:
// three channels, the middle one sending, at 64 kS/s, 250 kS/s and 2.4 MS/s. Each
// message comes out exactly once, under the sending channel or the neighbour on
// its carrier's side; none is lost. On one thread and on eight.
TEST(CarrierReach, ACarrierHalfwayToTheNextChannelComesOutUnderOneOfTheTwo)
{
    const double errorsHz[] = {-12800, -12600, -12550, -12520, -12500, -12480, -12450, -12400, -12200,
                               12200,  12400,  12450,  12480,  12500,  12520,  12550,  12600,  12800};
    const double channel = 131.55e6;
    const std::vector<double> plan{channel - 25000, channel, channel + 25000};
    for (double rate : {64000.0, 250000.0, 2.4e6}) {
        // Clear of the centre at 64 kS/s, where the band holds all three.
        const double centre = rate < 100000 ? channel + 5000 : channel - 50000;
        std::vector<acarsgen::Burst> bursts;
        for (size_t slot = 0; slot < std::size(errorsHz); ++slot) {
            char text[64];
            const int n = static_cast<int>(slot);
            std::snprintf(text, sizeof text, "M%02dHAL%04dOFF BY %+ld HZ", n, n, std::lround(errorsHz[slot]));
            acarsgen::Burst b = testsig::burst(channel / 1e6, 0.15 + 0.3 * static_cast<double>(slot), text,
                                               static_cast<char>('0' + slot % 10));
            b.frequencyOffsetHz = errorsHz[slot];
            b.cn0DbHz = 58;
            bursts.push_back(b);
        }
        auto s = testsig::spec(centre, rate, 0.15 + 0.3 * static_cast<double>(std::size(errorsHz)) + 0.3, true);
        s.noiseDbfs = -36;
        testsig::Recording rec(s, bursts);
        for (unsigned workers : {1u, 8u}) {
            SCOPED_TRACE(testing::Message() << rate << " S/s, " << workers << " threads");
            std::vector<double> planned;
            const auto got = decodeWith(workers, rec.path, plan, centre, rate, planned);
            ASSERT_EQ(planned, plan);
            std::vector<std::vector<double>> under(bursts.size());
            for (size_t d = 0; d < got.size(); ++d)
                for (const std::string& m : got[d]) {
                    const auto sent = std::find_if(bursts.begin(), bursts.end(), [&](const acarsgen::Burst& b) {
                        return m.size() > b.text.size() && m.compare(m.size() - b.text.size(), b.text.size(), b.text) == 0;
                    });
                    EXPECT_NE(sent, bursts.end()) << "not sent: " << m;
                    if (sent != bursts.end())
                        under[static_cast<size_t>(sent - bursts.begin())].push_back(planned[d]);
                }
            for (size_t i = 0; i < bursts.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "carrier " << errorsHz[i] << " Hz off");
                ASSERT_EQ(under[i].size(), 1u);
                EXPECT_TRUE(under[i][0] == channel || under[i][0] == channel + (errorsHz[i] > 0 ? 25000 : -25000))
                    << "under " << under[i][0];
            }
        }
    }
}
