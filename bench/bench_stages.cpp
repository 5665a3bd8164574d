// Throughput of each stage of the channel chain, and of the whole chain, on
// generated signals (Google Benchmark; items per second are input samples).
//
//   build/bin/bench_stages --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include "AcarsGenerator.h"
#include "AmDetector.h"
#include "Blanker.h"
#include "BranchMerger.h"
#include "CarrierTuner.h"
#include "ChannelDemod.h"
#include "Channelizer.h"
#include "DcRemover.h"
#include "GapPredictor.h"
#include "Framer.h"
#include "MskDemod.h"
#include "SampleReader.h"
#include "Squelch.h"

#include <algorithm>
#include <complex>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

using acars::cf;
constexpr double kChannelRate = 40000;

// Seconds of one channel at the channel rate: bursts every 1.3 s, 1 kHz off, C/N0 55 dB-Hz.
const std::vector<cf>& channelSignal()
{
    static const std::vector<cf> signal = [] {
        acarsgen::TrafficSpec traffic;
        traffic.channelsMHz = {131.55};
        traffic.messagesPerChannel = 8;
        traffic.gapSec = 0.5;
        traffic.cn0DbHz = 55;
        traffic.frequencyOffsetHz = 1000;
        acarsgen::RecordingSpec spec;
        spec.centreHz = 131.55e6;
        spec.sampleRate = kChannelRate;
        spec.durationSec = 10;
        std::vector<cf> out;
        std::string error;
        if (!acarsgen::renderSamples(spec, acarsgen::makeTraffic(traffic), 0, 400000, &out, &error)) {
            std::fprintf(stderr, "bench_stages: %s\n", error.c_str());
            std::exit(1);
        }
        return out;
    }();
    return signal;
}

// The same after the tuner, and after the AM detector.
const std::vector<cf>& narrowSignal()
{
    static const std::vector<cf> narrow = [] {
        acars::CarrierTuner t(kChannelRate, 3500);
        t.tune(1000);
        std::vector<cf> out;
        t.process(channelSignal().data(), channelSignal().size(), out);
        return out;
    }();
    return narrow;
}

const std::vector<float>& audioSignal()
{
    static const std::vector<float> audio = [] {
        acars::AmDetector am(kChannelRate / 2, DemodSettings{});
        std::vector<float> out(narrowSignal().size());
        am.process(narrowSignal().data(), narrowSignal().size(), out.data());
        return out;
    }();
    return audio;
}

void setRate(benchmark::State& state, size_t samplesPerIteration, double rate)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samplesPerIteration));
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations() * samplesPerIteration) / rate,
                                                      benchmark::Counter::kIsRate);
}

void Squelch(benchmark::State& state)
{
    const auto& x = channelSignal();
    for (auto _ : state) {
        acars::Squelch s(kChannelRate);
        int opened = 0;
        for (size_t i = 0; i + s.room() <= x.size();) {
            const size_t len = s.room();
            s.add(x.data() + i, len);
            i += len;
            opened += s.endStep(false) == acars::Squelch::Event::Opened;
        }
        benchmark::DoNotOptimize(opened);
    }
    setRate(state, x.size(), kChannelRate);
}
BENCHMARK(Squelch)->Unit(benchmark::kMillisecond);

void CarrierSearch(benchmark::State& state)
{
    const auto& x = channelSignal();
    acars::CarrierTuner t(kChannelRate, 3500);
    const size_t n = acars::CarrierTuner::kFftSize;
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.findCarrier(x.data() + at));
        at = (at + n) % (x.size() - n);
    }
    setRate(state, n, kChannelRate);
}
BENCHMARK(CarrierSearch);

void CarrierTuner(benchmark::State& state)
{
    const auto& x = channelSignal();
    acars::CarrierTuner t(kChannelRate, 3500);
    t.tune(1000);
    std::vector<cf> out;
    out.reserve(x.size());
    for (auto _ : state) {
        t.restart(0);
        out.clear();
        for (size_t i = 0; i < x.size(); i += 256)
            t.process(x.data() + i, std::min<size_t>(256, x.size() - i), out);
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state, x.size(), kChannelRate);
}
BENCHMARK(CarrierTuner)->Unit(benchmark::kMillisecond);

void AmDetector(benchmark::State& state)
{
    // Argument 1: with the carrier's envelope and the noise beside it, as a channel
    // chain asks for them.
    const auto& x = narrowSignal();
    acars::AmDetector am(kChannelRate / 2, DemodSettings{});
    std::vector<float> out(x.size()), envelope(x.size()), quadrature(x.size());
    const bool weights = state.range(0) != 0;
    for (auto _ : state) {
        am.restart();
        am.process(x.data(), x.size(), out.data(), weights ? envelope.data() : nullptr,
                   weights ? quadrature.data() : nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(quadrature.data());
    }
    setRate(state, x.size(), kChannelRate / 2);
}
BENCHMARK(AmDetector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void MskDemod(benchmark::State& state)
{
    const auto& a = audioSignal();
    int blocks = 0;
    acars::MskDemod d(kChannelRate / 2, [&](acars::RawBlock&&) { ++blocks; });
    for (auto _ : state) {
        d.restart(0);
        d.process(a.data(), a.size());
    }
    state.counters["blocks"] = static_cast<double>(blocks) / static_cast<double>(state.iterations());
    setRate(state, a.size(), kChannelRate / 2);
}
BENCHMARK(MskDemod)->Unit(benchmark::kMillisecond);

void BranchMerger(benchmark::State& state)
{
    acars::RawBlock raw;
    raw.chars.assign(40, 'A' | 0x80);
    raw.reliability.assign(40 * 8 + 16, 1.f);
    int handed = 0;
    acars::BranchMerger m(16, 256, [&](const acars::CheckedBlock&, int64_t) { ++handed; });
    int64_t now = 0;
    for (auto _ : state) {
        for (int b = 0; b < acars::MskDemod::kBranches; ++b) {
            raw.startSample = now + b % 2;
            acars::RawBlock copy = raw;
            m.offer(std::move(copy), now + 100);
        }
        now += 10000;
        m.release(now, [](int64_t) { return false; });
    }
    state.counters["handed"] = static_cast<double>(handed) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BranchMerger);

// One branch's framer on 10 s of bits (2400 bit/s): the bits of eight bursts
// between random ones, soft values with a little noise.
void Framer(benchmark::State& state)
{
    static const std::vector<float> soft = [] {
        acarsgen::TrafficSpec traffic;
        traffic.messagesPerChannel = 8;
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0.f, 0.2f);
        std::vector<float> v;
        for (const acarsgen::Burst& b : acarsgen::makeTraffic(traffic)) {
            for (int i = 0; i < 1500; ++i)
                v.push_back((rng() & 1 ? 1.f : -1.f) + noise(rng));
            for (uint8_t bit : acarsgen::burstBits(b, 1))
                v.push_back((bit ? 1.f : -1.f) + noise(rng));
        }
        v.resize(10 * 2400, 1.f);
        return v;
    }();
    int blocks = 0;
    acars::Framer f([&](acars::RawBlock&& raw) { blocks += acars::checkBlock(raw).good ? 1 : 0; });
    for (auto _ : state) {
        f.reset();
        for (size_t i = 0; i < soft.size(); ++i)
            f.pushBit(soft[i], static_cast<int64_t>(i));
    }
    state.counters["blocks"] = static_cast<double>(blocks) / static_cast<double>(state.iterations());
    setRate(state, soft.size(), 2400);
}
BENCHMARK(Framer)->Unit(benchmark::kMillisecond);

// The whole chain of one channel, squelch to merger.
void ChannelChain(benchmark::State& state)
{
    const auto& x = channelSignal();
    int blocks = 0;
    for (auto _ : state) {
        acars::ChannelDemod d(kChannelRate, DemodSettings{}, [&](const acars::CheckedBlock&, int64_t) { ++blocks; });
        for (size_t i = 0; i < x.size(); i += 480)
            d.process(x.data() + i, std::min<size_t>(480, x.size() - i));
        d.flush();
    }
    state.counters["blocks"] = static_cast<double>(blocks) / static_cast<double>(state.iterations());
    setRate(state, x.size(), kChannelRate);
}
BENCHMARK(ChannelChain)->Unit(benchmark::kMillisecond);

// Eight channels 25 kHz apart at 2 MS/s, 4 s, bursts on every channel.
const std::vector<cf>& wideSignal()
{
    static const std::vector<cf> wide = [] {
        acarsgen::TrafficSpec traffic;
        for (int c = 0; c < 8; ++c)
            traffic.channelsMHz.push_back(131.050 + 0.025 * c);
        traffic.messagesPerChannel = 3;
        traffic.gapSec = 0.5;
        traffic.cn0DbHz = 55;
        acarsgen::RecordingSpec spec;
        spec.centreHz = 131.0e6;
        spec.sampleRate = 2e6;
        spec.durationSec = 4;
        std::vector<cf> out;
        std::string error;
        if (!acarsgen::renderSamples(spec, acarsgen::makeTraffic(traffic), 0, 8000000, &out, &error))
            std::exit(1);
        return out;
    }();
    return wide;
}

// The wide signal through a channelizer block by block (through the click
// blanker first when one is given, as a recording is decoded); each block's
// channels then go to `use`.
template <typename Use>
void channelize(acars::Channelizer& chz, size_t channels, acars::Blanker* blanker, Use&& use)
{
    const auto& wide = wideSignal();
    std::vector<std::vector<cf>> out(channels);
    const size_t block = chz.blockSize();
    for (size_t pos = 0; pos + block <= wide.size(); pos += block) {
        for (auto& o : out)
            o.clear();
        std::copy_n(wide.data() + pos, block, chz.input());
        if (blanker)
            blanker->process(chz.input(), block, cf{});
        chz.run(static_cast<int64_t>(pos), out);
        use(out);
    }
}

std::vector<double> wideOffsets()
{
    std::vector<double> offsets;
    for (int c = 0; c < 8; ++c)
        offsets.push_back(50000 + 25000 * c);
    return offsets;
}

// Reading 4 s of a 2 MS/s recording (8 or 16 bits, from the page cache) block by
// block into the channelizer's input, as a recording is decoded.
void SampleReader(benchmark::State& state)
{
    const auto format = state.range(0) == 8 ? acarsgen::SampleFormat::U8 : acarsgen::SampleFormat::S16;
    acarsgen::TrafficSpec traffic;
    traffic.channelsMHz = {131.05};
    traffic.messagesPerChannel = 3;
    acarsgen::RecordingSpec spec;
    spec.centreHz = 131.0e6;
    spec.sampleRate = 2e6;
    spec.durationSec = 4;
    spec.format = format;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_stages_" + std::to_string(getpid()) + "_" + std::to_string(state.range(0)) + ".iq")).string();
    std::string error;
    if (!acarsgen::writeRecording(path, spec, acarsgen::makeTraffic(traffic), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    acars::Channelizer chz(spec.sampleRate, wideOffsets(), acars::ChannelDemod::kChannelHalfWidthHz);
    const size_t block = chz.blockSize();
    acars::SampleReader reader;
    if (!reader.open(path, 0, acarsgen::bitsPerSample(format))) {
        state.SkipWithError("cannot open the recording");
        return;
    }
    for (auto _ : state)
        for (int64_t pos = 0; pos < reader.totalSamples(); pos += static_cast<int64_t>(block))
            benchmark::DoNotOptimize(reader.read(pos, chz.input(), block));
    std::filesystem::remove(path);
    setRate(state, static_cast<size_t>(reader.totalSamples()), spec.sampleRate);
}
BENCHMARK(SampleReader)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// The receiver's DC offset at 2 MS/s: finding it at the start of a stretch (every
// other 20 ms of the first second measured; figure per second of those), and
// following it block by block (the mean comes with the channelizer's spectrum).
void DcRemoverPrime(benchmark::State& state)
{
    const auto& wide = wideSignal();
    const double rate = 2e6;
    for (auto _ : state) {
        acars::DcRemover dc(rate);
        std::vector<acars::DcRemover::Stretch> stretches;
        const size_t n = dc.primeStretch();
        for (size_t pos = 0; pos + n <= static_cast<size_t>(rate); pos += 2 * n)
            stretches.push_back(dc.measure(wide.data() + pos, n));
        dc.prime(stretches);
        benchmark::DoNotOptimize(dc.offset());
    }
    setRate(state, static_cast<size_t>(rate), rate);
}
BENCHMARK(DcRemoverPrime)->Unit(benchmark::kMillisecond);

void DcRemover(benchmark::State& state)
{
    const double rate = 2e6;
    acars::Channelizer chz(rate, wideOffsets(), acars::ChannelDemod::kChannelHalfWidthHz);
    const size_t block = chz.blockSize();
    const size_t blocks = wideSignal().size() / block;
    acars::DcRemover dc(rate);
    bool open = false;
    for (auto _ : state)
        for (size_t b = 0; b < blocks; ++b) {
            chz.setDcOffset(dc.offset());
            dc.add({1e-3, -1e-3}, 1e-3, block);
            dc.settle(open);
            open = b % 16 == 0;
        }
    setRate(state, blocks * block, rate);
}
BENCHMARK(DcRemover)->Unit(benchmark::kMillisecond);

void Channelizer(benchmark::State& state)
{
    const double rate = 2e6;
    acars::Channelizer chz(rate, wideOffsets(), acars::ChannelDemod::kChannelHalfWidthHz);
    wideSignal(); // made before the timing
    for (auto _ : state)
        channelize(chz, 8, nullptr, [](const std::vector<std::vector<cf>>&) {});
    setRate(state, wideSignal().size(), rate);
}
BENCHMARK(Channelizer)->Unit(benchmark::kMillisecond);

// The click blanker on the 2 MS/s input (no clicks in it: the cost of looking),
// block by block on a block in the cache, as the decoding finds it after reading.
void Blanker(benchmark::State& state)
{
    const double rate = 2e6;
    const auto& wide = wideSignal();
    const size_t block = acars::Channelizer(rate, wideOffsets(), acars::ChannelDemod::kChannelHalfWidthHz).blockSize();
    const size_t blocks = wide.size() / block;
    std::vector<cf> in(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(block));
    for (auto _ : state) {
        acars::Blanker blanker(rate);
        for (size_t b = 0; b < blocks; ++b)
            benchmark::DoNotOptimize(blanker.process(in.data(), block, cf{}));
    }
    setRate(state, blocks * block, rate);
}
BENCHMARK(Blanker)->Unit(benchmark::kMillisecond);

// The gap predictor, as the blanker calls it below 200 kS/s for a click of
// state.range(0) samples: 64 samples either side of the gap, taken from a channel
// with bursts in it (one gap every 200 samples of it; items per second are gaps).
void GapPredictor(benchmark::State& state)
{
    const size_t gap = static_cast<size_t>(state.range(0));
    constexpr size_t kSide = 64;
    const auto& x = channelSignal();
    std::vector<std::complex<double>> context(kSide + gap + kSide);
    size_t gaps = 0, filled = 0;
    for (auto _ : state)
        for (size_t from = 0; from + context.size() <= x.size(); from += 200) {
            std::copy_n(x.data() + from, context.size(), context.data());
            filled += acars::fillGap(context.data(), kSide, gap, kSide) ? 1 : 0;
            ++gaps;
        }
    state.SetItemsProcessed(static_cast<int64_t>(gaps));
    state.counters["filled"] = static_cast<double>(filled) / static_cast<double>(std::max<size_t>(gaps, 1));
}
BENCHMARK(GapPredictor)->Arg(1)->Arg(5)->Arg(12)->Unit(benchmark::kMillisecond);

// Channelizer and eight channel chains on 2 MS/s, as a recording is decoded
// (without reading the file); argument 1: with the click blanker before them.
void WholeChain(benchmark::State& state)
{
    const double rate = 2e6;
    const std::vector<double> offsets = wideOffsets();
    wideSignal(); // made before the timing
    int blocks = 0;
    for (auto _ : state) {
        acars::Channelizer chz(rate, offsets, acars::ChannelDemod::kChannelHalfWidthHz);
        std::vector<std::unique_ptr<acars::ChannelDemod>> demods;
        for (size_t c = 0; c < offsets.size(); ++c)
            demods.push_back(std::make_unique<acars::ChannelDemod>(chz.outputRate(), DemodSettings{},
                                                                   [&](const acars::CheckedBlock&, int64_t) { ++blocks; }));
        acars::Blanker blanker(rate);
        channelize(chz, offsets.size(), state.range(0) ? &blanker : nullptr, [&](const std::vector<std::vector<cf>>& out) {
            for (size_t c = 0; c < demods.size(); ++c)
                demods[c]->process(out[c].data(), out[c].size());
        });
        for (auto& d : demods)
            d->flush();
    }
    state.counters["blocks"] = static_cast<double>(blocks) / static_cast<double>(state.iterations());
    setRate(state, wideSignal().size(), rate);
}
BENCHMARK(WholeChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
