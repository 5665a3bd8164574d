// The stages of the channel chain, each on its own: the reading of samples, squelch,
// carrier search and tuning, AM detection, the demodulator's branches and their merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "AmDetector.h"
#include "Blanker.h"
#include "BranchMerger.h"
#include "CarrierTuner.h"
#include "ChannelDemod.h"
#include "DcRemover.h"
#include "Ranks.h"
#include "MskDemod.h"
#include "SampleReader.h"
#include "Squelch.h"
#include "TestSignals.h"

using acars::cf;

namespace {

constexpr double kRate = 40000; // a channel as the channelizer gives it
constexpr double kChannelMHz = 131.55;

// One channel at the channel rate: the recording's centre on the channel.
std::vector<cf> channel(const std::vector<acarsgen::Burst>& bursts, double seconds, bool noise = true)
{
    return testsig::samples(testsig::spec(kChannelMHz * 1e6, kRate, seconds, noise), bursts);
}

acarsgen::Burst message(double start, double offsetHz = 0, double cn0 = 60)
{
    acarsgen::Burst b = testsig::burst(kChannelMHz, start, "M41ATT0041STAGE TEST TEXT");
    b.frequencyOffsetHz = offsetHz;
    b.cn0DbHz = cn0;
    return b;
}

double rms(const float* x, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

// Feeds the squelch step by step; onStep(event) after each whole step.
template <typename F>
void runSquelch(acars::Squelch& s, const std::vector<cf>& x, F&& onStep)
{
    for (size_t i = 0; i + s.room() <= x.size();) {
        const size_t len = s.room();
        s.add(x.data() + i, len);
        i += len;
        onStep(s.endStep(false));
    }
}

} // namespace

TEST(Squelch, OpensOnTheCarrierStepAndKeepsThePreKeyForTheReplay)
{
    // C/N0 in dB-Hz: the channel's power goes up by about 3 dB at 46 and by 15 at 60.
    for (double cn0 : {46.0, 60.0, 80.0}) {
        SCOPED_TRACE(cn0);
        const double start = 0.5;
        const auto x = channel({message(start, 2000, cn0)}, 0.8);
        acars::Squelch s(kRate);
        int64_t openedAt = -1, closedAt = -1, replayFrom = -1;
        std::vector<cf> replayed;
        runSquelch(s, x, [&](acars::Squelch::Event e) {
            if (e == acars::Squelch::Event::Closed && s.position() < start * kRate)
                closedAt = s.position();
            if (e == acars::Squelch::Event::Opened && openedAt < 0) {
                openedAt = s.position();
                replayFrom = s.replayFrom();
                s.replay(replayFrom, [&](const cf* p, size_t n) { replayed.insert(replayed.end(), p, p + n); });
            }
        });
        const int64_t step = static_cast<int64_t>(start * kRate);
        EXPECT_GT(closedAt, 0) << "noise alone shuts it";
        ASSERT_GT(openedAt, step) << "noise alone never opens it";
        EXPECT_LE(openedAt, step + 3 * static_cast<int64_t>(s.stepSize()));
        // The replay reaches back before the carrier began and is the input itself.
        EXPECT_LE(replayFrom, step - static_cast<int64_t>(0.01 * kRate));
        ASSERT_EQ(replayed.size(), static_cast<size_t>(openedAt - replayFrom));
        EXPECT_EQ(replayed.front(), x[static_cast<size_t>(replayFrom)]);
        EXPECT_EQ(replayed.back(), x[static_cast<size_t>(openedAt - 1)]);
    }
}

TEST(Squelch, ShutsOnNoiseThatComesBackAfterADropout)
{
    // A receiver's dropout written as exact zeros, at the start or within the noise:
    // the squelch never opens on the zeros, and shuts on the noise that follows
    // within a second.
    for (double zerosAt : {0.0, 0.3}) {
        SCOPED_TRACE(zerosAt);
        auto x = channel({}, 2.0);
        std::fill(x.begin() + static_cast<long>(zerosAt * kRate), x.begin() + static_cast<long>((zerosAt + 0.3) * kRate),
                  cf{});
        acars::Squelch s(kRate);
        int64_t openedInZeros = 0;
        runSquelch(s, x, [&](acars::Squelch::Event e) {
            const bool inZeros = s.position() > (zerosAt + 0.01) * kRate && s.position() < (zerosAt + 0.3) * kRate;
            if (e == acars::Squelch::Event::Opened && inZeros)
                ++openedInZeros;
        });
        EXPECT_EQ(openedInZeros, 0);
        EXPECT_FALSE(s.open());
        EXPECT_GT(s.floor(), 0.0f);
    }
}

namespace {

// Noise with a receiver's dropout written as exact zeros from `zerosFrom` (seconds)
// to the sample `back`, and `carrier` added from `start` seconds after it.
std::vector<cf> afterDropout(const std::vector<cf>& noise, const std::vector<cf>& carrier, double zerosFrom,
                             size_t back, double start)
{
    auto x = noise;
    std::fill(x.begin() + static_cast<long>(zerosFrom * kRate), x.begin() + static_cast<long>(back), cf{});
    const size_t from = back + static_cast<size_t>(start * kRate);
    for (size_t i = 0; i < carrier.size() && from + i < x.size(); ++i)
        x[from + i] += carrier[i];
    return x;
}

// Burst starts after the noise comes back: every 20 ms up to 1.5 s, and every 5 ms
// around the half second of noise after which the floor is taken afresh.
std::vector<double> startsAfterReturn()
{
    std::vector<double> starts;
    for (int i = 0; i <= 75; ++i)
        starts.push_back(0.02 * i);
    for (int i = 0; i <= 24; ++i)
        starts.push_back(0.44 + 0.005 * i);
    return starts;
}

} // namespace

TEST(Squelch, AfterADropoutTheFloorComesFromTheNoiseNeverFromACarrier)
{
    // The dropout at the start or within the noise, ending anywhere within a step;
    // no block is ever read here, so only the floor keeps the squelch open on a
    // carrier. It stays open to the carrier's end and shuts on the noise after.
    const auto noise = channel({}, 3.0);
    const auto carrier = channel({message(0)}, 0.3, false);
    const double length = acarsgen::burstDurationSec(message(0));
    double noisePower = 0;
    for (size_t i = noise.size() / 2; i < noise.size(); ++i)
        noisePower += std::norm(noise[i]);
    noisePower /= static_cast<double>(noise.size() - noise.size() / 2);
    const size_t step = acars::Squelch(kRate).stepSize();
    for (double zerosFrom : {0.0, 0.4})
        for (size_t phase : {size_t{0}, step / 3, 2 * step / 3})
            for (double start : startsAfterReturn()) {
                SCOPED_TRACE(::testing::Message() << "zeros from " << zerosFrom << " s, phase " << phase << ", burst "
                                                  << start << " s after");
                const size_t back = static_cast<size_t>((zerosFrom + 0.3) * kRate) + phase;
                const auto x = afterDropout(noise, carrier, zerosFrom, back, start);
                const double on = static_cast<double>(back) + start * kRate, off = on + length * kRate;
                acars::Squelch s(kRate);
                int shutOnTheCarrier = 0;
                runSquelch(s, x, [&](acars::Squelch::Event e) {
                    const auto at = static_cast<double>(s.position());
                    if (e == acars::Squelch::Event::Closed && at > on + 2.0 * static_cast<double>(step) && at <= off)
                        ++shutOnTheCarrier;
                });
                EXPECT_EQ(shutOnTheCarrier, 0);
                EXPECT_FALSE(s.open());
                EXPECT_GT(s.floor(), 0.5 * noisePower);
                EXPECT_LT(s.floor(), 1.25 * noisePower);
            }
}

TEST(CarrierTuner, FindsTheCarrierAcrossTheSearchSpanAndNothingBeyondIt)
{
    struct Case {
        double offsetHz;
        bool found;
    } cases[] = {{0, true}, {3000, true}, {-6500, true}, {8000, true}, {-9000, true}, {14000, false}, {-17000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetHz);
        // Inside the pre-key (the carrier and its 2400 Hz sidebands), C/N0 50 dB-Hz.
        const auto x = channel({message(0.01, c.offsetHz, 50)}, 0.05);
        acars::CarrierTuner t(kRate, 3500);
        const auto f = t.findCarrier(x.data() + static_cast<size_t>(0.03 * kRate));
        EXPECT_EQ(f.has_value(), c.found);
        if (f && c.found) {
            EXPECT_NEAR(*f, c.offsetHz, 60);
        }
    }
    const auto noise = channel({}, 0.05);
    acars::CarrierTuner t(kRate, 3500);
    int lines = 0;
    for (size_t at = 0; at + acars::CarrierTuner::kFftSize <= noise.size(); at += acars::CarrierTuner::kFftSize)
        lines += t.findCarrier(noise.data() + at).has_value();
    EXPECT_EQ(lines, 0);
}

// The search of a channel 25 kHz from decoded channels on either side ends halfway
// to them (less the slack it takes beyond its ends), and overlaps theirs by the
// slack past halfway. A carrier in that overlap is taken; one past it is another
// channel's. Past halfway to the channel below, where both channels read a burst
// and the lower one's reading is kept, a line is left to that channel when one of
// this channel's own stands out in the span at the same time; past halfway to the
// channel above, where this channel's reading is kept, it is not.
TEST(CarrierTuner, WhereTwoChannelsSearchesOverlapHalfwayTheChannelBelowKeepsTheLine)
{
    const double slack = acars::CarrierTuner::spanSlack(kRate);
    const acars::CarrierTuner::Span shared{-12500 + slack, 12500 - slack, slack, slack};
    const acars::CarrierTuner::Span alone{-12500 + slack, 12500 - slack};
    struct Case {
        const char* what;
        std::vector<acarsgen::Burst> bursts;
        acars::CarrierTuner::Span span;
        double found; // NAN: none
    } cases[] = {
        {"just past halfway below", {message(0.01, -12520)}, shared, -12520},
        {"just past halfway above", {message(0.01, 12520)}, shared, 12520},
        {"past the overlap", {message(0.01, -12600)}, shared, NAN},
        {"past halfway with no channel beyond", {message(0.01, -12520)}, alone, NAN},
        {"past halfway below, the channel's own beside it", {message(0.01, -12520, 62), message(0.01, 9000, 56)},
         shared, 9000},
        {"past halfway above, another in the span", {message(0.01, 12520, 62), message(0.01, -9000, 56)}, shared,
         12520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto x = channel(c.bursts, 0.05);
        acars::CarrierTuner t(kRate, 3500, c.span);
        const auto f = t.findCarrier(x.data() + static_cast<size_t>(0.03 * kRate));
        ASSERT_EQ(f.has_value(), !std::isnan(c.found));
        if (f) {
            EXPECT_NEAR(*f, c.found, 15);
        }
    }
}

// A click on the recording's centre, 12.5 kHz from the channel (a constant added to
// 138 samples, 20 dB over the noise), seen by the channel as a line there stronger
// than a burst's carrier beside it. With the centre known to lie there, the burst
// near the channel is taken; the centre's line only while nothing stands out near
// the channel, and a line elsewhere as before.
TEST(CarrierTuner, AClickOnTheRecordingsCentreLeavesTheBurstNearTheChannel)
{
    struct Case {
        const char* what;
        bool burst;
        double clickHz, centreHz, found;
    } cases[] = {{"burst and click, the centre known", true, 12500, 12500, 0},
                 {"burst and click, the centre not known", true, 12500, NAN, 12500},
                 {"the click alone", false, 12500, 12500, 12500},
                 {"a line beside the centre", true, 11000, 12500, 11000}};
    const size_t at = static_cast<size_t>(0.03 * kRate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto x = channel(c.burst ? std::vector<acarsgen::Burst>{message(0.01, 0, 50)} : std::vector<acarsgen::Burst>{}, 0.05);
        const double noise = std::sqrt(1e-3); // -30 dBFS over the band
        for (size_t n = at + 60; n < at + 60 + 138; ++n)
            x[n] += std::polar(static_cast<float>(10 * noise),
                               static_cast<float>(2 * M_PI * c.clickHz * static_cast<double>(n) / kRate + 1));
        acars::CarrierTuner t(kRate, 3500);
        if (!std::isnan(c.centreHz))
            t.setCentre(c.centreHz);
        const auto f = t.findCarrier(x.data() + at);
        ASSERT_TRUE(f.has_value());
        EXPECT_NEAR(*f, c.found, 150);
    }
}

TEST(CarrierTuner, BringsTheCarrierToZeroAndStopsWhatLiesBeyondTheIfWidth)
{
    // A tone at the tuning passes at full level (as 0 Hz, one output per two inputs);
    // one 6 kHz beyond it (past the 3.5 kHz IF width and its skirt) is 45 dB down, one
    // 25 kHz beyond it (the neighbour channel) 50 dB.
    struct Case {
        double fromTuningHz, leastLossDb, mostLossDb;
    } cases[] = {{0, -0.1, 0.1}, {1500, -0.3, 0.3}, {6000, 45, 200}, {-6000, 45, 200}, {25000, 50, 200}, {-25000, 50, 200}};
    const double tuning = -7000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromTuningHz);
        std::vector<cf> x(8000);
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = std::polar(1.0f, static_cast<float>(2 * M_PI * (tuning + c.fromTuningHz) * static_cast<double>(n) / kRate));
        acars::CarrierTuner t(kRate, 3500);
        t.tune(tuning);
        t.restart(0);
        std::vector<cf> out;
        for (size_t i = 0; i < x.size(); i += 333) // pieces of odd length
            t.process(x.data() + i, std::min<size_t>(333, x.size() - i), out);
        ASSERT_GE(out.size(), x.size() / 2 - 40);
        double power = 0;
        for (size_t j = 200; j < 3800; ++j)
            power += std::norm(out[j]);
        const double lossDb = -10 * std::log10(power / 3600);
        EXPECT_GE(lossDb, c.leastLossDb);
        EXPECT_LE(lossDb, c.mostLossDb);
        if (c.fromTuningHz == 0) {
            EXPECT_LT(std::abs(std::arg(out[3000] * std::conj(out[2999]))), 1e-3) << "mixed to 0 Hz";
        }
    }
}

TEST(AmDetector, AudioStaysLevelOverFortyDecibelsOfInput)
{
    // The burst as the tuner gives it (on 0 Hz, half the channel rate), clean.
    auto s = testsig::spec(kChannelMHz * 1e6, kRate / 2, 0.8, false);
    acarsgen::Burst b = message(0.05);
    b.text = "M43ALL0043" + std::string(100, 'L');
    const auto burst = testsig::samples(s, {b});
    const size_t from = static_cast<size_t>(0.15 * s.sampleRate), to = static_cast<size_t>(0.45 * s.sampleRate);
    auto level = [&](double gainDb, const DemodSettings& settings) {
        std::vector<cf> x(burst);
        for (auto& v : x)
            v *= static_cast<float>(std::pow(10, gainDb / 20));
        acars::AmDetector am(s.sampleRate, settings);
        std::vector<float> audio(x.size());
        am.process(x.data(), x.size(), audio.data());
        return 20 * std::log10(rms(audio.data() + from, to - from));
    };
    const DemodSettings agc;
    const double reference = level(0, agc);
    for (double gainDb : {-40.0, -20.0, 10.0})
        EXPECT_NEAR(level(gainDb, agc), reference, 0.5) << gainDb;
    DemodSettings fixed;
    fixed.agcOn = false;
    EXPECT_NEAR(level(-20, fixed) - level(0, fixed), -20, 0.5) << "without the AGC the level follows the input";
}

// The carrier's weighting is measured beside the AGC, in the same loop: asking for it
// leaves the audio as it was, sample for sample, whatever the AGC's settings and
// however the input comes in calls.
TEST(AmDetector, AskingForTheCarriersWeightLeavesTheAudioAsItWas)
{
    const double rate = kRate / 2;
    acarsgen::Burst b = message(0.05, 300, 52);
    b.text = "M43ALL0043" + std::string(60, 'L');
    const auto x = testsig::samples(testsig::spec(kChannelMHz * 1e6, rate, 0.4), {b});
    DemodSettings hang, fixed, immediate;
    hang.agcHang = true;
    fixed.agcOn = false;
    immediate.slope = 0;
    for (const DemodSettings& settings : {DemodSettings{}, hang, fixed, immediate}) {
        SCOPED_TRACE(testing::Message() << "AGC " << settings.agcOn << ", hang " << settings.agcHang << ", slope "
                                        << settings.slope);
        acars::AmDetector plain(rate, settings), weighed(rate, settings);
        std::vector<float> audio(x.size()), audio2(x.size()), envelope(x.size()), across(x.size());
        for (size_t from = 0, len = 1; from < x.size(); from += len, len = len * 3 % 1000 + 1) {
            const size_t n = std::min(len, x.size() - from);
            plain.process(x.data() + from, n, audio.data() + from);
            weighed.process(x.data() + from, n, audio2.data() + from, envelope.data() + from, across.data() + from);
        }
        const auto differ = std::mismatch(audio.begin(), audio.end(), audio2.begin()).first;
        EXPECT_EQ(static_cast<size_t>(differ - audio.begin()), audio.size()) << "the first sample that differs";
        EXPECT_FLOAT_EQ(envelope[x.size() / 2], std::abs(x[x.size() / 2]));
    }
}

// What the framer weighs each bit by: the carrier's envelope and the noise power at
// right angles to its phase. On 0 Hz, off it and drifting (a receiver's frequency error,
// an aircraft turning) the carrier over that noise reads as the C/N0 says (the noise
// spread over the whole rate here), and with no noise the audio does not read as any.
TEST(AmDetector, TheNoiseBesideTheCarrierIsMeasuredWhereverTheCarrierLies)
{
    const double rate = kRate / 2;
    struct Case {
        const char* what;
        double offsetHz;
        double driftHzPerSec;
    } cases[] = {{"on 0 Hz", 0, 0}, {"400 Hz off", 400, 0}, {"drifting 3 kHz/s from 400 Hz below", -400, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool noise : {true, false}) {
            acarsgen::Burst b = message(0.02, c.offsetHz, 60);
            b.text = "M43ALL0043" + std::string(120, 'L'); // some 0.3 s
            b.path.driftHzPerSec = c.driftHzPerSec;
            const auto x = testsig::samples(testsig::spec(kChannelMHz * 1e6, rate, 0.4, noise), {b});
            acars::AmDetector am(rate, DemodSettings{});
            std::vector<float> audio(x.size()), envelope(x.size()), across(x.size());
            am.process(x.data(), x.size(), audio.data(), envelope.data(), across.data());
            // The same after a first call, the rest in calls of odd lengths: each ends
            // within a pair of samples or a stretch of the carrier's turning.
            for (const size_t call : {size_t{33}, size_t{7}}) {
                acars::AmDetector split(rate, DemodSettings{});
                std::vector<float> a(x.size()), e(x.size()), q(x.size());
                const size_t head = 4001;
                split.process(x.data(), head, a.data(), e.data(), q.data());
                for (size_t at = head; at < x.size(); at += call) {
                    const size_t len = std::min(call, x.size() - at);
                    split.process(x.data() + at, len, a.data() + at, e.data() + at, q.data() + at);
                }
                EXPECT_EQ(q, across) << "in calls of " << call;
            }
            double carrier = 0, beside = 0;
            const size_t from = static_cast<size_t>(0.08 * rate), to = static_cast<size_t>(0.3 * rate);
            for (size_t i = from; i < to; ++i) {
                carrier += envelope[i];
                beside += across[i];
            }
            const double carrierToNoiseDb = 20 * std::log10(carrier / std::sqrt(2 * beside * static_cast<double>(to - from)));
            if (noise) {
                EXPECT_NEAR(carrierToNoiseDb, 60 - 10 * std::log10(rate), 1.5);
            } else {
                EXPECT_GT(carrierToNoiseDb, 30) << "the audio is no noise";
            }
        }
    }
}

TEST(BranchMerger, OneBlockReadByEveryBranchIsHandedOverOnceAtItsBest)
{
    auto raw = [](int64_t start, std::vector<int> flips, float reliability = 1) {
        acarsgen::Burst b = testsig::burst(kChannelMHz, 0, "M42AMM0042MERGED");
        b.flipBits = std::move(flips);
        const auto air = testsig::airBytes(b);
        acars::RawBlock r;
        r.chars.assign(air.begin(), air.end() - 3);
        r.bcs = static_cast<uint16_t>(air[air.size() - 3] | air[air.size() - 2] << 8);
        r.reliability.assign(r.chars.size() * 8 + 16, reliability);
        for (int bit : b.flipBits)
            r.reliability[static_cast<size_t>(bit)] = 0.1f;
        r.startSample = start;
        return r;
    };
    std::vector<std::pair<acars::CheckedBlock, int64_t>> handed;
    acars::BranchMerger m(16, 300, [&](const acars::CheckedBlock& b, int64_t start) { handed.emplace_back(b, start); });
    bool reading = true;
    auto stillRead = [&](int64_t) { return reading; };
    // Four branches, a sample or two apart: damaged, repaired, clean, repaired.
    m.offer(raw(1000, {9, 10}), 5000);
    m.offer(raw(1001, {30}), 5001);
    m.offer(raw(999, {}), 5002);
    m.offer(raw(1002, {40}), 5003);
    m.release(6000, stillRead);
    EXPECT_TRUE(handed.empty()) << "held while a branch still reads it";
    reading = false;
    m.release(5100, stillRead);
    EXPECT_TRUE(handed.empty()) << "held for the slower branches";
    m.release(5400, stillRead);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(handed[0].first.good);
    EXPECT_EQ(handed[0].first.corrected, 0);
    // A late branch's copy is dropped; the next block comes out on its own.
    m.offer(raw(1003, {}), 5500);
    m.offer(raw(9000, {}), 12000);
    EXPECT_TRUE(m.pendingBefore(9001));
    m.flush();
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1].second, 9000);
}

TEST(MskDemod, TheBranchesFindTheBlockAndTheMergerYieldsOne)
{
    const double rate = kRate / 2;
    auto s = testsig::spec(kChannelMHz * 1e6, rate, 0.6, true);
    const auto x = testsig::samples(s, {message(0.05)});
    acars::AmDetector am(rate, DemodSettings{});
    std::vector<float> audio(x.size());
    am.process(x.data(), x.size(), audio.data());
    int readings = 0;
    std::vector<acars::CheckedBlock> blocks;
    acars::BranchMerger merger(static_cast<int64_t>(2 * rate / 2400), static_cast<int64_t>(32 * rate / 2400),
                               [&](const acars::CheckedBlock& b, int64_t) { blocks.push_back(b); });
    acars::MskDemod demod(rate, [&](acars::RawBlock&& raw) {
        ++readings;
        merger.offer(std::move(raw), 0);
    });
    demod.process(audio.data(), audio.size());
    merger.flush();
    EXPECT_GE(readings, 2) << "more than one branch reads it";
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].good);
}

TEST(ChannelDemod, OneBurstAnywhereInTheSearchSpanGivesOneBlockAndTheTuning)
{
    for (double offset : {0.0, 2000.0, -4000.0, 6500.0, -8000.0, 9000.0}) {
        SCOPED_TRACE(offset);
        const auto x = channel({message(0.4, offset, 55)}, 1.0);
        std::vector<std::pair<acars::CheckedBlock, int64_t>> blocks;
        acars::ChannelDemod d(kRate, DemodSettings{},
                              [&](const acars::CheckedBlock& b, int64_t at) { blocks.emplace_back(b, at); });
        for (size_t i = 0; i < x.size(); i += 500)
            d.process(x.data() + i, std::min<size_t>(500, x.size() - i));
        d.flush();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_TRUE(blocks[0].first.good);
        // Placed at the mode character: after the 128-bit pre-key and five characters.
        EXPECT_NEAR(static_cast<double>(blocks[0].second) / kRate, 0.4 + 168 / 2400.0, 0.001);
        // Close enough that the audio stays well inside the IF filter.
        EXPECT_NEAR(d.tunedHz(), offset, 300);
        EXPECT_LT(d.openShare(), 0.7) << "shut on the noise around the burst";
    }
}

TEST(ChannelDemod, ABurstStartingAnyTimeAfterADropoutComesOutAndTheSquelchShutsAfter)
{
    const auto noise = channel({}, 3.0);
    const auto carrier = channel({message(0, 0, 55)}, 0.3, false);
    for (double zerosFrom : {0.0, 0.4})
        for (double start : startsAfterReturn()) {
            SCOPED_TRACE(::testing::Message() << "zeros from " << zerosFrom << " s, burst " << start << " s after");
            const auto x = afterDropout(noise, carrier, zerosFrom, static_cast<size_t>((zerosFrom + 0.3) * kRate), start);
            int good = 0, blocks = 0;
            acars::ChannelDemod d(kRate, DemodSettings{}, [&](const acars::CheckedBlock& b, int64_t) {
                ++blocks;
                good += b.good ? 1 : 0;
            });
            for (size_t i = 0; i < x.size(); i += 500)
                d.process(x.data() + i, std::min<size_t>(500, x.size() - i));
            d.flush();
            EXPECT_EQ(good, 1);
            EXPECT_EQ(blocks, 1);
            EXPECT_FALSE(d.open());
        }
}

// The DC offset's order statistics are those std::nth_element gives, to the bit:
// the value at each place, and the mean of the middle half summed in the order it
// leaves them, over values as measures give them (samples of integer recordings,
// means of a few, floats of every size) and those that make the quick way step
// aside (NaN, zeros of both signs, infinities, sums that round).
TEST(Ranks, TheValuesAndMiddleMeansOfNthElement)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1, 1);
    const auto draw = [&](int kind) -> double {
        const double u = uniform(random);
        switch (kind) {
        case 0: return std::round(u * 32768) / 32768;        // a 16-bit sample
        case 1: return std::round(u * 128) / 128 / 5;        // the mean of five 8-bit ones
        case 2: return static_cast<float>(u * std::exp(40 * uniform(random))); // floats of every size
        case 3: return std::round(u * 3);                    // few values, many ties
        case 4: return random() % 3 == 0 ? (random() % 2 ? 0.0 : -0.0) : std::round(u * 4) / 4;
        case 5: return std::ldexp(std::round(std::ldexp(u, 47)), -47); // sums that just round
        case 6: { // some or none of the sums round: whole multiples of steps about 2^-52 of the total
            const int step = 43 + static_cast<int>(random() % 4);
            return std::ldexp(std::round(std::ldexp(u, step)), -step);
        }
        default: {
            const double specials[] = {INFINITY, -INFINITY, NAN, 5e-324, -5e-324, 1e308, -1e308, 0.5};
            return random() % 4 == 0 ? specials[random() % 8] : u;
        }
        }
    };
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); };
    acars::Ranks ranks;
    for (int kind = 0; kind <= 7; ++kind) {
        for (const size_t n : {1u, 4u, 5u, 17u, 31u, 192u, 240u, 1000u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << n << " values");
            std::vector<double> values(n);
            for (double& v : values)
                v = draw(kind);
            for (size_t k = 0; k < n; k += std::max<size_t>(1, n / 13)) {
                std::vector<double> mine = values, theirs = values;
                std::nth_element(theirs.begin(), theirs.begin() + static_cast<long>(k), theirs.end());
                EXPECT_TRUE(same(ranks.at(mine, k), theirs[k])) << k;
            }
            // The middle half's two ends fall anywhere in the steps' parts: many draws.
            for (int round = 0; round < 40 && n >= 4; ++round) {
                for (double& v : values)
                    v = draw(kind);
                std::vector<double> mine = values, theirs = values;
                const size_t lo = n / 4, hi = n - n / 4;
                std::nth_element(theirs.begin(), theirs.begin() + static_cast<long>(lo), theirs.end());
                std::nth_element(theirs.begin() + static_cast<long>(lo), theirs.begin() + static_cast<long>(hi),
                                 theirs.end());
                double sum = 0;
                for (size_t i = lo; i < hi; ++i)
                    sum += theirs[i];
                ASSERT_TRUE(same(ranks.middleMean(mine), sum / static_cast<double>(hi - lo))) << round;
            }
        }
    }
}

// The receiver's offset is found at the start of a stretch from every other 20 ms
// of its first second, as the decoder measures it: beside bursts whose carriers sit
// right on the centre for all of that second but a gap, a strong burst on a
// channel beside it, clicks that fall in every stretch measured, a receiver's
// dropout (an 8-bit one's (0, 0) bytes), and in a recording made without noise.
TEST(DcRemover, FindsTheOffsetBesideCarriersOnTheCentreClicksAndDropouts)
{
    for (const double rate : {48000.0, 250000.0, 2000000.0}) {
        SCOPED_TRACE(rate);
        const std::complex<double> offset(0.05, -0.02);
        struct Case {
            const char* what;
            double first;   // the first burst on the centre, carrier right on it
            int centre;     // bursts there, each 0.1 s after the one before
            double clicks;  // I and Q of one sample in every 40 ms
            double dropout; // seconds of (-1, -1) from the start
            bool noise;
        } cases[] = {
            {"a burst over most of the second", 0.2, 1, 0, 0, true},
            {"bursts 0.1 s apart filling it", 0.0, 2, 0, 0, true},
            {"clicks in every stretch measured", 0, 0, 1e3, 0, true},
            {"both", 0.0, 2, 1e3, 0, true},
            {"a dropout over 0.6 s", 0.7, 1, 0, 0.6, true},
            {"no noise", 0.2, 1, 0, 0, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            auto s = testsig::spec(131.55e6, rate, 1.0, c.noise);
            s.dcOffsetI = offset.real();
            s.dcOffsetQ = offset.imag();
            std::vector<acarsgen::Burst> bursts;
            for (double t = c.first; static_cast<int>(bursts.size()) < c.centre;) {
                acarsgen::Burst b = testsig::burst(131.55, t, "M41ADC0041" + std::string(160, 'C'));
                b.carrierPhaseRad = 1 + t;
                bursts.push_back(b);
                t += acarsgen::burstDurationSec(b) + 0.1;
            }
            if (rate > 48000) { // a strong burst 25 kHz away, over the gap
                acarsgen::Burst beside = testsig::burst(131.575, 0.0, "M42ADC0042" + std::string(200, 'B'));
                beside.cn0DbHz = 90;
                bursts.push_back(beside);
            }
            auto x = testsig::samples(s, bursts);
            const auto every = static_cast<size_t>(0.04 * rate);
            for (size_t i = 0; c.clicks > 0 && i < x.size(); i += every)
                x[i] = cf(static_cast<float>(c.clicks), static_cast<float>(c.clicks));
            std::fill(x.begin(), x.begin() + static_cast<long>(c.dropout * rate), cf(-1, -1));
            acars::DcRemover dc(rate);
            std::vector<acars::DcRemover::Stretch> stretches;
            for (size_t pos = 0; pos + dc.primeStretch() <= x.size(); pos += 2 * dc.primeStretch())
                stretches.push_back(dc.measure(x.data() + pos, dc.primeStretch()));
            dc.prime(stretches);
            // The carriers are some 0.2 from the offset (the noise 0.03 a sample).
            EXPECT_LT(std::abs(dc.offset() - offset), 0.002);
        }
    }
}

// While decoding the offset follows a slow drift; a carrier near the centre (a
// channel there open) leaves it alone, also over the blocks just before the
// squelch opened; one that stays far longer than any burst is a step of the
// offset. Blocks far louder than the input it was found in (damaged values, a
// dropout to full scale) are passed over; far quieter ones show it was found in
// no noise.
TEST(DcRemover, FollowsDriftAndLeavesCarriersAndDamagedValuesAlone)
{
    const double rate = 50000;
    const std::complex<double> offset(0.05, -0.02), carrier(0.3, 0.1);
    constexpr double noise = 0.01;
    acars::DcRemover dc(rate);
    dc.prime(std::vector<acars::DcRemover::Stretch>(50, {offset, noise + std::norm(offset), noise / 100}));
    EXPECT_NEAR(std::abs(dc.offset() - offset), 0, 1e-12);

    const size_t block = 1000; // 20 ms
    // Blocks of one mean and power, with the channel near the centre open or not.
    const auto blocks = [&](acars::DcRemover& d, std::complex<double> level, double seconds, bool open, double power) {
        for (double t = 0; t < seconds; t += static_cast<double>(block) / rate) {
            d.add(level, power + std::norm(level), block);
            d.settle(open);
        }
    };
    const auto steady = [&](acars::DcRemover& d, std::complex<double> level, double seconds, bool open) {
        blocks(d, level, seconds, open, noise);
    };
    const std::complex<double> drifted = offset + std::complex<double>(0.01, 0.01);
    steady(dc, drifted, 30, false); // six time constants
    EXPECT_LT(std::abs(dc.offset() - drifted), 0.01 * 0.01);

    const std::complex<double> before = dc.offset();
    dc.add(drifted + carrier, noise + std::norm(drifted + carrier), block); // the squelch opens a block late
    dc.settle(false);
    steady(dc, drifted + carrier, 0.5, true);
    steady(dc, drifted, 0.2, false);
    EXPECT_LT(std::abs(dc.offset() - before), 1e-5); // one block of the carrier would move it 1e-3

    steady(dc, drifted + carrier, 10, true); // open for ten seconds: followed after two
    EXPECT_LT(std::abs(dc.offset() - (drifted + carrier)), 0.25 * std::abs(carrier));

    // Damaged values with no channel open: a block's mean far off, its power 1e18;
    // the mean of the block after them still holds their end (the channelizer's
    // window reaches into the block before), its own samples are clean.
    acars::DcRemover fresh(rate);
    fresh.prime({{std::complex<double>(INFINITY, 0), 0.01, 0.01}, {offset, noise, 1e-4}, {offset, noise, 1e-4}});
    EXPECT_EQ(fresh.offset(), offset);
    blocks(fresh, {3e4, -1e4}, 0.2, false, 1e18);
    fresh.add({2e3, -1e3}, noise, block);
    fresh.settle(false);
    steady(fresh, offset, 0.1, false);
    EXPECT_NEAR(std::abs(fresh.offset() - offset), 0, 1e-12);
    // Values too large to sum leave it as it was.
    std::vector<acars::cf> huge(1000, acars::cf(3e38f, -3e38f));
    const auto m = fresh.measure(huge.data(), huge.size());
    fresh.add(m.mean, m.power, huge.size());
    steady(fresh, offset, 0.1, false);
    EXPECT_NEAR(std::abs(fresh.offset() - offset), 0, 1e-12);

    // An 8-bit receiver's dropout to full scale, (0, 0) bytes, for three seconds:
    // passed over, then taken for the input; when the noise is back, the offset is
    // taken afresh at once.
    acars::DcRemover dropout(rate);
    dropout.prime(std::vector<acars::DcRemover::Stretch>(50, {offset, noise + std::norm(offset), noise / 100}));
    blocks(dropout, {-1, -1}, 3, false, 0);
    dropout.add({-0.05, -0.05}, noise, block);
    steady(dropout, offset, 0.1, false);
    EXPECT_LT(std::abs(dropout.offset() - offset), 1e-12);

    // Found in damaged values (the whole first second), and followed through three
    // seconds more of them: the first block of noise after them whose window is
    // clean, far below, gives the offset at once.
    acars::DcRemover damaged(rate);
    damaged.prime(std::vector<acars::DcRemover::Stretch>(25, {{2e4, 1e4}, 1e18, 1e17}));
    blocks(damaged, {-3e4, 1e4}, 3, false, 1e18);
    damaged.add({2e3, -1e3}, noise, block);
    damaged.add(offset, noise + std::norm(offset), block);
    EXPECT_LT(std::abs(damaged.offset() - offset), 1e-12);
}

// Found in exact silence (a recording without noise, or one that begins with a
// receiver's dropout to zeros), the level is not known: noise about an offset that
// comes then gives the offset at once, but a carrier on the centre over which the
// channel stands shut (a stretch begun inside a burst) is passed over, and a steady
// offset with no noise is taken only after two seconds of it.
TEST(DcRemover, AfterExactSilenceACarrierIsNotTakenForTheOffset)
{
    const double rate = 12000;
    const size_t block = 988;
    const std::complex<double> carrier(0.25, -0.15), offset(0.01, 0.02);
    const auto silent = [&] {
        acars::DcRemover dc(rate);
        dc.prime(std::vector<acars::DcRemover::Stretch>(25, {{0, 0}, 0, 0}));
        return dc;
    };
    const auto blocks = [&](acars::DcRemover& dc, std::complex<double> mean, double power, double seconds) {
        for (double t = 0; t < seconds; t += static_cast<double>(block) / rate) {
            dc.add(mean, power, block);
            dc.settle(false);
        }
    };
    acars::DcRemover stretch = silent();
    blocks(stretch, carrier, 1.1 * std::norm(carrier), 0.7);
    blocks(stretch, {0, 0}, 0, 0.5);
    EXPECT_EQ(stretch.offset(), std::complex<double>(0, 0));

    acars::DcRemover noisy = silent();
    blocks(noisy, offset, std::norm(offset) + 1e-3, 0.2);
    EXPECT_EQ(noisy.offset(), offset);

    acars::DcRemover steady = silent();
    blocks(steady, offset, std::norm(offset), 1.5);
    EXPECT_EQ(steady.offset(), std::complex<double>(0, 0));
    blocks(steady, offset, std::norm(offset), 1.0);
    EXPECT_EQ(steady.offset(), offset);
}

// Busy traffic on a channel at the centre, over blocks as long as a low sample
// rate gives them (80 ms): bursts whose gaps leave the channel shut for one block
// only (the block after it shut still holds the end of the carrier), or none at
// all (back to back, each burst's block read), for ten seconds. The offset never
// takes in a carrier; a channel standing open with no block read is still a step
// of the offset after two seconds.
TEST(DcRemover, BusyTrafficAtTheCentreIsNeverTakenForTheOffset)
{
    const double rate = 12000;
    // The carrier 15 dB over the noise in the band: not so far above the input the
    // offset was found in that its blocks would be passed over for that alone.
    const std::complex<double> offset(0.001, -0.002), carrier(0.2, -0.2);
    constexpr double noise = 2.5e-3;
    const size_t block = 988;
    struct Step {
        bool carrier, open, reading;
    };
    const auto run = [&](acars::DcRemover& dc, const std::vector<Step>& cycle, double seconds) {
        for (double t = 0; t < seconds;)
            for (const Step& s : cycle) {
                const std::complex<double> mean = s.carrier ? offset + carrier : offset;
                dc.add(mean, noise + std::norm(mean), block);
                dc.settle(s.open, s.reading);
                t += static_cast<double>(block) / rate;
            }
    };
    const auto primed = [&] {
        acars::DcRemover dc(rate);
        dc.prime(std::vector<acars::DcRemover::Stretch>(50, {offset, noise + std::norm(offset), noise / 100}));
        return dc;
    };
    struct Case {
        const char* what;
        std::vector<Step> cycle;
    } cases[] = {
        {"one block shut between bursts",
         {{true, true, false}, {true, true, true}, {true, true, true}, {false, true, false}, {false, false, false}}},
        {"back to back",
         {{true, true, false}, {true, true, true}, {true, true, true}, {true, true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        acars::DcRemover dc = primed();
        run(dc, c.cycle, 10);
        EXPECT_LT(std::abs(dc.offset() - offset), 1e-6);
    }
    acars::DcRemover stepped = primed();
    run(stepped, {{true, true, false}}, 10);
    EXPECT_LT(std::abs(stepped.offset() - (offset + carrier)), 0.25 * std::abs(carrier));
}

// Clicks far above the running level are replaced, wherever they fall in the
// blocks (by the offset, or at 48 kS/s, where five samples last 104 us, by what
// the samples around them predict); noise and a carrier 46 dB above it (a burst
// near the receiver, fully modulated) are left as they are, though the clicks lie
// far below the carrier.
TEST(Blanker, ReplacesClicksAndLeavesAStrongCarrierAlone)
{
    for (const double rate : {48000.0, 250000.0, 2000000.0}) {
        SCOPED_TRACE(rate);
        auto s = testsig::spec(131.52e6, rate, 1.0, true);
        s.noiseDbfs = -60;
        acarsgen::Burst strong = testsig::burst(131.525, 0.3, "M41ATT0041A STRONG ONE NEAR THE RECEIVER");
        strong.cn0DbHz = 100 + 10 * std::log10(rate / 250000); // 46 dB over the noise at every rate
        strong.modulationIndex = 1.0;
        const auto clean = testsig::samples(s, {strong});
        s.clicks.samples = 5;
        s.clicks.db = 30;
        auto x = testsig::samples(s, {strong});
        const std::vector<cf> clicked = x;
        acars::Blanker blanker(rate);
        const cf fill(1e-4f, -1e-4f);
        size_t blanked = 0;
        for (size_t pos = 0; pos < x.size(); pos += 4093) // clicks cross the blocks' edges
            blanked += blanker.process(x.data() + pos, std::min<size_t>(4093, x.size() - pos), fill);

        const auto burstFrom = static_cast<size_t>(0.3 * rate);
        const auto burstTo = static_cast<size_t>((0.3 + acarsgen::burstDurationSec(strong)) * rate);
        const auto settled = burstTo + static_cast<size_t>(0.012 * rate); // the level back down from the burst's
        size_t clicks = 0, missed = 0, noiseBlanked = 0, carrierChanged = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            const bool click = clicked[i] != clean[i];
            if (i >= burstFrom && i < burstTo) {
                carrierChanged += x[i] != clicked[i] ? 1 : 0;
            } else if (click && (i < burstTo || i >= settled)) {
                // Replaced: what is left of the click is a small part of it (the
                // noise beside which the offset or the prediction stands).
                ++clicks;
                missed += std::norm(x[i] - clean[i]) > 0.01f * std::norm(clicked[i] - clean[i]) ? 1 : 0;
            } else if (!click) {
                // (a noise sample over the threshold right beside a click joins it)
                const bool besideClick = (i > 0 && clicked[i - 1] != clean[i - 1]) ||
                                         (i + 1 < x.size() && clicked[i + 1] != clean[i + 1]);
                noiseBlanked += x[i] != clicked[i] && !besideClick ? 1 : 0;
            }
        }
        EXPECT_GT(clicks, 500u);
        EXPECT_EQ(missed, 0u);
        EXPECT_EQ(carrierChanged, 0u);
        EXPECT_EQ(noiseBlanked, 0u); // a noise peak on its own is never a click
        EXPECT_GE(blanked, clicks - missed + noiseBlanked);
    }

    // Values no level can be taken of (a damaged float recording) leave it working after them.
    acars::Blanker blanker(250000);
    std::vector<cf> damaged(4096, cf(NAN, 3e38f));
    blanker.process(damaged.data(), damaged.size(), cf{});
    std::vector<cf> quiet(4096, cf(1e-3f, 0));
    quiet[2000] = cf(1, 0);
    EXPECT_EQ(blanker.process(quiet.data(), quiet.size(), cf{}), 1u);
    EXPECT_EQ(quiet[2000], cf(0, 0));
}

// Below 200 kS/s a click lasts a sizeable part of a bit: its samples are replaced
// by what the samples on either side predict, not by the offset (a hole in the
// carrier). On a burst 30 dB over the noise, its carrier on the channel or off it as
// far as the band allows, clicks of one to eight samples 16 dB over the carrier
// are all found, wherever they fall in the blocks, and their samples come out
// near the clean ones: the error's power is below a tenth of the carrier's (with
// the offset in their place it would be the whole carrier's); no other sample of
// the burst changes.
TEST(Blanker, ClicksAtLowRatesAreFilledWithWhatTheirNeighboursPredict)
{
    struct Case {
        double rate, carrierOffsetHz;
        int samples;
    } cases[] = {{12000, 0, 1}, {12000, 2500, 1}, {12000, -3000, 2}, {12000, 1000, 3}, {12500, -2000, 2},
                 {16000, 4000, 3}, {24000, -6000, 3}, {48000, 9000, 5}, {96000, 0, 8}, {192000, -3000, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " S/s, carrier " << c.carrierOffsetHz << " Hz, clicks of " << c.samples);
        auto s = testsig::spec(131.55e6, c.rate, 1.2, true);
        s.noiseDbfs = -40;
        acarsgen::Burst b = testsig::burst(131.55, 0.1, "M41ATT0041" + std::string(180, 'K'));
        b.frequencyOffsetHz = c.carrierOffsetHz;
        b.cn0DbHz = 30 + 10 * std::log10(c.rate); // 30 dB over the noise
        const auto clean = testsig::samples(s, {b});
        s.clicks.samples = c.samples;
        s.clicks.db = 46;
        auto x = testsig::samples(s, {b});
        const std::vector<cf> clicked = x;
        acars::Blanker blanker(c.rate);
        for (size_t pos = 0; pos < x.size(); pos += 997)
            blanker.process(x.data() + pos, std::min<size_t>(997, x.size() - pos), cf(0, 0));

        const auto from = static_cast<size_t>(0.1 * c.rate), to = static_cast<size_t>((0.1 + acarsgen::burstDurationSec(b)) * c.rate);
        const double carrier = std::pow(10.0, (s.noiseDbfs + 30) / 10);
        size_t clicks = 0, changed = 0;
        double error = 0;
        for (size_t i = from; i < to; ++i)
            if (clicked[i] != clean[i]) {
                ++clicks;
                error += std::norm(x[i] - clean[i]);
            } else {
                changed += x[i] != clean[i] ? 1 : 0;
            }
        ASSERT_GT(clicks, 100u);
        EXPECT_LT(error / static_cast<double>(clicks), 0.1 * carrier);
        EXPECT_EQ(changed, 0u);
    }
}

// Below 200 kS/s a cycle of a fully modulated carrier lasts a few samples and its
// troughs fall to the noise: each stands apart from them like a click. None of a
// burst's samples is taken for one, at 60 dB-Hz (noise some 20 dB under the carrier
// at 12 kS/s), from its first cycle on, at any of the low rates.
TEST(Blanker, AFullyModulatedCarrierAtLowRatesIsNoClick)
{
    for (const double rate : {12000.0, 12500.0, 14000.0, 15000.0, 16000.0, 24000.0, 48000.0}) {
        SCOPED_TRACE(rate);
        auto s = testsig::spec(131.05e6, rate, 1.2, true);
        s.noiseDbfs = -40;
        acarsgen::Burst b = testsig::burst(131.05, 0.1, "M41ATT0041" + std::string(120, 'K'));
        b.modulationIndex = 1.0;
        b.cn0DbHz = 60; // the noise some 19 dB under the carrier at 12 kS/s, 13 dB at 48 kS/s
        auto x = testsig::samples(s, {b});
        const std::vector<cf> sent = x;
        acars::Blanker blanker(rate);
        for (size_t pos = 0; pos < x.size(); pos += 997)
            blanker.process(x.data() + pos, std::min<size_t>(997, x.size() - pos), cf(0, 0));
        // (outside the burst a lone noise peak may be filled in, as ever)
        const auto from = static_cast<size_t>(0.1 * rate), to = static_cast<size_t>((0.1 + acarsgen::burstDurationSec(b)) * rate);
        size_t changed = 0;
        for (size_t i = from; i < to; ++i)
            changed += x[i] != sent[i] ? 1 : 0;
        EXPECT_EQ(changed, 0u);
    }
}

// A float recording holds whatever its writer put there: each value is read
// within the bound, sign kept, and a NaN or infinity as nothing.
TEST(SampleReader, FloatValuesAreBoundedAndNanOrInfinityReadAsZero)
{
    const float most = acars::SampleReader::kMostFloatValue, big = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<float, float>> cases = {
        {0.5f, 0.5f},   {-1.0f, -1.0f}, {32767.0f, 32767.0f}, {most, most}, {-most, -most}, {1e10f, most},
        {1e38f, most},  {big, most},    {-big, -most},        {inf, 0.0f},  {-inf, 0.0f},   {nan, 0.0f},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("floats.iq")).toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        for (const auto& c : cases) { // the value as I, its negative as Q
            const float iq[2] = {c.first, -c.first};
            out.write(reinterpret_cast<const char*>(iq), sizeof iq);
        }
    }
    acars::SampleReader reader;
    ASSERT_TRUE(reader.open(path, 0, 32));
    std::vector<cf> got(cases.size());
    ASSERT_EQ(reader.read(0, got.data(), got.size()), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(got[i], cf(cases[i].second, cases[i].second == 0 ? 0.0f : -cases[i].second));
    }
}

// The samples end where the header says: a chunk after them (a "LIST" some
// tools append) is not read as samples; with no end given, or one past the
// file's, they run to the file's end.
TEST(SampleReader, SamplesEndAtTheStatedEnd)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("listed.wav")).toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(12, 'h');  // a header
        for (int16_t i = 1; i <= 5; ++i) {
            const int16_t iq[2] = {int16_t(1000 * i), int16_t(-1000 * i)};
            out.write(reinterpret_cast<const char*>(iq), sizeof iq);
        }
        const char list[] = "LIST\x04\0\0\0tool";  // 12 bytes: three more "pairs" if read as samples
        out.write(list, 12);
    }
    struct Case {
        int64_t end;
        int64_t samples;
    };
    for (const Case c : {Case{32, 5}, Case{0, 8}, Case{1000, 8}, Case{30, 4}}) {
        SCOPED_TRACE(c.end);
        acars::SampleReader reader;
        ASSERT_TRUE(reader.open(path, 12, 16, c.end));
        EXPECT_EQ(reader.totalSamples(), c.samples);
        std::vector<cf> got(10);
        EXPECT_EQ(reader.read(0, got.data(), got.size()), size_t(c.samples));
    }
    acars::SampleReader none;
    EXPECT_FALSE(none.open(path, 12, 16, 12));  // an end at the data start: no sample
}

// Short reads come from a window read ahead, long ones straight from the file:
// pieces of every length, forward, back over what was read (as the DC offset's
// look ahead and the blocks after it do) and over the samples' end, give what
// one read of the whole gives, in every width.
TEST(SampleReader, PiecesReadAsTheWholeIsRead)
{
    QTemporaryDir dir;
    constexpr size_t kSamples = 100000; // several windows
    constexpr int64_t kHeader = 44;
    for (const int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::string path = dir.filePath(QStringLiteral("r%1.iq").arg(bits)).toStdString();
        {
            std::ofstream out(path, std::ios::binary);
            out << std::string(kHeader, 'h');
            uint32_t state = 12345;
            for (size_t i = 0; i < 2 * kSamples; ++i) {
                state = state * 1664525u + 1013904223u;
                if (bits == 32) {
                    const float v = static_cast<float>(static_cast<int>(state >> 8) - (1 << 23)) / (1 << 23);
                    out.write(reinterpret_cast<const char*>(&v), sizeof v);
                } else {
                    out.write(reinterpret_cast<const char*>(&state), bits / 8); // little-endian
                }
            }
        }
        acars::SampleReader whole;
        ASSERT_TRUE(whole.open(path, kHeader, bits));
        ASSERT_EQ(whole.totalSamples(), int64_t(kSamples));
        std::vector<cf> expected(kSamples);
        ASSERT_EQ(whole.read(0, expected.data(), kSamples), kSamples);

        acars::SampleReader reader;
        ASSERT_TRUE(reader.open(path, kHeader, bits));
        std::mt19937 random(static_cast<unsigned>(bits));
        std::vector<cf> got(40000);
        int64_t pos = 0;
        for (int k = 0; k < 400; ++k) {
            // Mostly on from where the last piece ended, now and then back or far ahead.
            const int jump = static_cast<int>(random() % 8);
            if (jump == 0)
                pos = std::max<int64_t>(0, pos - static_cast<int64_t>(random() % 30000));
            else if (jump == 1)
                pos = static_cast<int64_t>(random() % (kSamples + 10));
            const size_t n = random() % 5 == 0 ? random() % 40000 : 1 + random() % 3000;
            const size_t read = reader.read(pos, got.data(), n);
            const size_t left = pos < int64_t(kSamples) ? kSamples - static_cast<size_t>(pos) : 0;
            ASSERT_EQ(read, std::min(n, left)) << pos << " " << n;
            for (size_t i = 0; i < read; ++i)
                ASSERT_EQ(got[i], expected[static_cast<size_t>(pos) + i]) << pos << " " << n << " " << i;
            pos = std::min<int64_t>(pos + static_cast<int64_t>(read), kSamples);
        }
    }
}
