// The engine's feed: back-pressure from a slow reader and parallel stretches.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "Channelizer.h"
#include "Engine.h"
#include "EngineRuns.h"
#include "TestSignals.h"

namespace {

acarsgen::Burst numbered(double channelMHz, double start, int i)
{
    char text[40];
    std::snprintf(text, sizeof text, "M%dAEE%dMESSAGE", 100 + i, 1000 + i);
    acarsgen::Burst b = testsig::burst(channelMHz, start, text, static_cast<char>('0' + i % 10));
    b.carrierPhaseRad = i;
    return b;
}

using testsig::readAll;

} // namespace

TEST(Engine, FeedWaitsForASlowReaderAndDropsNothing)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("r.iq")).toStdString();
    std::vector<acarsgen::Burst> bursts;
    for (int i = 0; i < 6; ++i)
        bursts.push_back(numbered(131.0, 0.1 + 0.4 * i, i));
    std::string error;
    ASSERT_TRUE(acarsgen::writeRecording(path, testsig::spec(131e6, 250000, 2.8), bursts, &error)) << error;

    acars::Engine::Options opt;
    opt.maxQueuedBytes = 1; // one message fills a decoder's queue
    acars::Engine e(opt);
    const double ch = 131e6;
    e.setChannels(1, &ch);
    double mhz[4] = {};
    ASSERT_EQ(e.planDecoders(mhz, 131e6, 250000, 200000), 1);
    e.processFile(path.c_str(), 0, 16, 131e6, 250000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(e.feedStatus(), 0);
    EXPECT_LT(e.secondsDecoded(), 2) << "the feed must wait for the reader";
    std::vector<std::string> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((e.feedStatus() == 0) && std::chrono::steady_clock::now() < until) {
        for (auto& m : readAll(e, 0))
            got.push_back(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(got.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(got[static_cast<size_t>(i)].find(bursts[static_cast<size_t>(i)].text), std::string::npos);
}

TEST(Engine, ParallelStretchesKeepOrderAndDeliverEachMessageOnce)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("r.iq")).toStdString();
    // Stretches of 1.5 s: bursts sit across and beside every seam.
    std::vector<acarsgen::Burst> bursts;
    const double starts[] = {0.3, 1.42, 2.25, 2.93, 3.7, 4.43, 5.2}; // SOH about 0.077 s after the start
    int i = 0;
    for (double s : starts) {
        bursts.push_back(numbered(131.02, s, i));
        bursts.push_back(numbered(130.96, s + 0.1, 100 + i));
        ++i;
    }
    std::string error;
    ASSERT_TRUE(acarsgen::writeRecording(path, testsig::spec(131e6, 250000, 6.0), bursts, &error)) << error;

    acars::Engine::Options opt;
    opt.chunkSeconds = 1.5;
    opt.workers = 4;
    acars::Engine e(opt);
    const double ch[2] = {131.02e6, 130.96e6};
    e.setChannels(2, ch);
    double mhz[4] = {};
    ASSERT_EQ(e.planDecoders(mhz, 131e6, 250000, 200000), 2);
    e.setDelay(0);
    e.processFile(path.c_str(), 0, 16, 131e6, 250000);
    std::vector<std::string> got[2];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (e.feedStatus() == 0 && std::chrono::steady_clock::now() < until) {
        for (int d = 0; d < 2; ++d)
            for (auto& m : readAll(e, d))
                got[d].push_back(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int d = 0; d < 2; ++d) {
        ASSERT_EQ(got[d].size(), std::size(starts)) << d;
        for (size_t k = 0; k < got[d].size(); ++k)
            EXPECT_NE(got[d][k].find(bursts[2 * k + static_cast<size_t>(d)].text), std::string::npos) << d << " " << k;
    }
    EXPECT_EQ(e.secondsDecoded(), 6);
    EXPECT_EQ(e.goodPackets(0), static_cast<int64_t>(std::size(starts)));
}

// Demodulator settings of any size are kept within what the demodulator can
// turn into sample counts; what is no number falls back to the default.
TEST(Engine, DemodSettingsAreKeptWithinTheirRanges)
{
    struct Case {
        double in, ifWidth, threshold, gain, slope, decay;
    };
    const double huge = 1.7976931348623157e308;
    const Case cases[] = {
        {huge, 100000, 1000, 1000, 1000, 3600000},
        {-huge, 0, -1000, -1000, -1000, 0},
        {std::nan(""), 3500, -360, 10, 10, 250},
        {-5, 0, -5, -5, -5, 0},
        {250, 250, 250, 250, 250, 250},
    };
    acars::Engine engine;
    for (const Case& c : cases) {
        DemodSettings s;
        s.agcHang = true;
        s.ifWidthHz = s.threshold = s.gain = s.slope = s.decay = c.in;
        engine.setDemodSettings(s);
        const DemodSettings got = engine.demodSettings();
        SCOPED_TRACE(c.in);
        EXPECT_EQ(got.ifWidthHz, c.ifWidth);
        EXPECT_EQ(got.threshold, c.threshold);
        EXPECT_EQ(got.gain, c.gain);
        EXPECT_EQ(got.slope, c.slope);
        EXPECT_EQ(got.decay, c.decay);
    }
}

// The lines the engine writes on standard error while debugging is on: how much
// of a recording it decodes with how many decoders, and each channel it does not
// decode with the reason; a recording with no decoder gets no count of samples
// (nothing is read), one that cannot be read says so, naming the file and why.
TEST(Engine, DebugLinesSayWhatIsDecodedAndWhatIsNot)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("r.iq")).toStdString();
    std::string error;
    ASSERT_TRUE(acarsgen::writeRecording(path, testsig::spec(131.55e6, 12000, 0.5), {}, &error)) << error;
    struct Case {
        std::vector<double> channelsHz;
        std::string file;
        std::vector<std::string> lines;
    };
    const std::string missing = dir.filePath(QStringLiteral("gone.iq")).toStdString();
    const std::string folder = dir.path().toStdString();
    const std::string empty = dir.filePath(QStringLiteral("short.iq")).toStdString();
    std::ofstream(empty) << "abc";
    const Case cases[] = {
        {{131.55e6, 131.7e6}, path, {"qorvlib: " + path + ": 6000 samples, 1 decoders",
                                     "qorvlib: 131.7000 MHz not decoded: outside the recording's band"}},
        {{131.7e6}, path, {"qorvlib: 131.7000 MHz not decoded: outside the recording's band"}},
        {{131.55e6}, missing, {"qorvlib: " + missing + ": cannot be read (No such file or directory); nothing decoded"}},
        {{131.55e6}, folder, {"qorvlib: " + folder + ": cannot be read (not a regular file); nothing decoded"}},
        {{131.55e6}, empty, {"qorvlib: " + empty + ": cannot be read (no whole sample from byte 0 to byte 3); nothing decoded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        acars::Engine e;
        e.setDebug(1);
        e.setChannels(static_cast<int64_t>(c.channelsHz.size()), c.channelsHz.data());
        double mhz[4] = {};
        e.planDecoders(mhz, 131.55e6, 12000, 12000);
        const std::string errPath = dir.filePath(QStringLiteral("stderr.txt")).toStdString();
        std::fflush(stderr);
        const int saved = ::dup(2);
        FILE* capture = std::fopen(errPath.c_str(), "w");
        ASSERT_NE(capture, nullptr);
        ::dup2(::fileno(capture), 2);
        e.processFile(c.file.c_str(), 0, 16, 131.55e6, 12000);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (e.feedStatus() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::fclose(capture);
        std::ifstream in(errPath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

// A channel on the recording's centre, by an engine with 4 workers and stretches of
// 3 s, which would find the receiver's DC offset afresh at each stretch's start,
// where a burst may fill the first second. Pairs of long bursts (the second 0.3 s
// after the first) whose first starts from 1.2 s before a multiple of 3 s to 0.8 s
// after it, and runs of bursts 0.1 s apart over the whole of that second, all come
// out once, beside a receiver's DC offset and busy channels 25 kHz away.
TEST(Engine, BurstsOnTheCentreComeOutOnceOnSeveralCores)
{
    const double rate = 100000, centre = 131.55e6, stretch = 3;
    std::vector<acarsgen::Burst> bursts;
    int n = 0;
    auto centreBurst = [&](double at) {
        char head[32];
        std::snprintf(head, sizeof head, "M%02dASW%04d", n % 100, 1000 + n);
        acarsgen::Burst b = testsig::burst(131.55, at, head + std::string(150, static_cast<char>('A' + n % 26)),
                                           static_cast<char>('0' + n % 10));
        b.carrierPhaseRad = 0.9 * n++;
        b.cn0DbHz = 60 + 4 * (n % 3);
        bursts.push_back(b);
        return at + acarsgen::burstDurationSec(b);
    };
    int seam = 1;
    for (double offset = -1.2; offset < 0.85; offset += 0.1, ++seam)
        centreBurst(centreBurst(seam * stretch + offset) + 0.3);
    ++seam; // the last pair reaches far into the next stretch
    for (double lead : {0.6, 0.45, 0.3}) {
        for (double t = seam * stretch - lead; t < seam * stretch + 1.0;)
            t = centreBurst(t) + 0.1;
        ++seam;
    }
    const size_t onCentre = bursts.size();
    // Busy channels 25 kHz either side, whose bursts make most stretches louder than
    // those with a carrier on the centre.
    for (const double beside : {131.525, 131.575})
        for (double t = beside > 131.55 ? 0.05 : 0.4; t < seam * stretch;) {
            acarsgen::Burst b = testsig::burst(beside, t, "M01ABS0001" + std::string(40 + (n++ * 37) % 150, 'B'));
            b.cn0DbHz = 66;
            bursts.push_back(b);
            t += acarsgen::burstDurationSec(b) + 0.1;
        }
    auto s = testsig::spec(centre, rate, seam * stretch + 1, true);
    s.noiseDbfs = -36;
    s.dcOffsetI = 0.01;
    s.dcOffsetQ = -0.006;
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("r.iq")).toStdString();
    std::string error;
    ASSERT_TRUE(acarsgen::writeRecording(path, s, bursts, &error)) << error;

    acars::Engine::Options opt;
    opt.chunkSeconds = stretch;
    opt.dcRestartSeconds = stretch;
    opt.workers = 4;
    acars::Engine e(opt);
    const double ch = centre;
    e.setChannels(1, &ch);
    double mhz[4] = {};
    ASSERT_EQ(e.planDecoders(mhz, centre, rate, rate), 1);
    e.setParity(1, 0);
    e.setDelay(0);
    e.processFile(path.c_str(), 0, 16, centre, rate);
    std::vector<std::string> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (e.feedStatus() == 0 && std::chrono::steady_clock::now() < until) {
        for (auto& m : readAll(e, 0))
            got.push_back(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (size_t i = 0; i < onCentre; ++i) {
        const auto copies = std::count_if(got.begin(), got.end(), [&](const std::string& m) {
            return m.size() >= bursts[i].text.size() && m.compare(m.size() - bursts[i].text.size(), std::string::npos, bursts[i].text) == 0;
        });
        EXPECT_EQ(copies, 1) << "burst at " << bursts[i].timeSec << " s";
    }
    EXPECT_EQ(got.size(), onCentre);
}

namespace {

using testsig::decodeOnThreads;

// Decodes the recording on 1, 2, 4 and 8 threads; each channel gives the same
// messages, in the same order, on every number. Returns those of one thread.
std::vector<std::vector<std::string>> expectSameOnEveryThreadCount(const std::string& path,
                                                                   const std::vector<double>& channelsHz,
                                                                   double centre, double rate, double shortest = 1)
{
    const auto one = decodeOnThreads(1, path, channelsHz, centre, rate, shortest);
    for (unsigned workers : {2u, 4u, 8u}) {
        SCOPED_TRACE(testing::Message() << workers << " threads");
        const auto got = decodeOnThreads(workers, path, channelsHz, centre, rate, shortest);
        for (size_t d = 0; d < channelsHz.size(); ++d)
            EXPECT_EQ(got[d], one[d]) << "channel " << std::lround(channelsHz[d] / 1e3) << " kHz";
    }
    return one;
}

// The generator's recording as 16-bit values, with a receiver's DC offset that
// steps from `before` to `after` at `stepAt` seconds (a change of its gain).
void writeWithDcStep(const std::string& path, const acarsgen::RecordingSpec& s,
                     const std::vector<acarsgen::Burst>& bursts, double stepAt, std::complex<float> before,
                     std::complex<float> after)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    ASSERT_NE(file, nullptr);
    std::FILE* const f = file.get();
    const auto total = static_cast<int64_t>(s.durationSec * s.sampleRate);
    const auto step = static_cast<int64_t>(stepAt * s.sampleRate);
    const auto piece = static_cast<int64_t>(s.sampleRate);
    std::vector<std::complex<float>> x;
    std::vector<int16_t> values;
    std::string error;
    for (int64_t first = 0; first < total; first += piece) {
        const auto n = static_cast<size_t>(std::min(piece, total - first));
        ASSERT_TRUE(acarsgen::renderSamples(s, bursts, first, n, &x, &error)) << error;
        values.resize(2 * n);
        auto value = [](float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)); };
        for (size_t i = 0; i < n; ++i) {
            const std::complex<float> v = x[i] + (first + static_cast<int64_t>(i) < step ? before : after);
            values[2 * i] = value(v.real());
            values[2 * i + 1] = value(v.imag());
        }
        ASSERT_EQ(std::fwrite(values.data(), sizeof(int16_t), values.size(), f), values.size());
    }
}

} // namespace

// An 8 s recording decoded on 1, 2, 4 and 8 threads: on one thread in one piece, on
// the others in stretches of 4, 2 and 1 s, which meet at every whole second. At each
// of them a block's SOH lies before, on or after it by up to 0.3 s (long blocks reach
// across it), among them around where one stretch's blocks end and the next one's
// begin, and within a few samples of the second, where a rounding would turn its
// time stamp; weaker bursts beside them decode, come out damaged or fail alike. The
// messages, their order and their times are the same whatever the threads, and each
// clean burst comes out once.
TEST(Engine, MessagesDoNotDependOnTheNumberOfThreads)
{
    const double rate = 250000, centre = 131e6, seconds = 8;
    // 40 and 70 kHz from the centre: none of them near it, where the receiver's DC
    // offset would have the recording decoded in one piece.
    const std::vector<double> channelsMHz{131.04, 130.96, 131.07, 130.93};
    // From the carrier's start to where a block's SOH is placed: the pre-key and
    // "+*", SYN, SYN, SOH at 2400 bit/s, plus the filters' delay.
    const double sohDelay = 0.0700;
    const double offsets[] = {-0.3,     -0.12,    -0.0502, -0.05,   -0.0499, -0.02,  -0.0101, -0.01,  -0.0099,
                              -0.001,   -0.00004, -0.00002, 0,      0.00002, 0.00004, 0.001, 0.0099,  0.01,
                              0.0101,   0.02,     0.04,     0.0499, 0.05,    0.0501, 0.06,   0.12,    0.3};
    std::vector<acarsgen::Burst> bursts;
    size_t slot = 0;
    for (const double offset : offsets) {
        const int seam = 1 + static_cast<int>(slot / channelsMHz.size());
        const double channel = channelsMHz[slot % channelsMHz.size()];
        // Long blocks from before the seam reach across it; the others are short, so
        // that a channel's bursts at successive seams stay apart.
        const size_t length = offset < -0.005 ? 150 : 20;
        acarsgen::Burst b = numbered(channel, seam + offset - sohDelay, static_cast<int>(slot));
        b.text += std::string(length, static_cast<char>('A' + slot % 26));
        bursts.push_back(b);
        ++slot;
    }
    // Weak bursts, some decoded, some damaged, some lost, 0.5 s from the seams.
    for (int k = 0; k < 14; ++k) {
        acarsgen::Burst b = numbered(channelsMHz[static_cast<size_t>(k) % channelsMHz.size()], 0.45 + 0.5 * k, 200 + k);
        b.cn0DbHz = 45 + (k % 4);
        bursts.push_back(b);
    }
    const size_t clean = std::size(offsets);
    auto s = testsig::spec(centre, rate, seconds, true);
    s.noiseDbfs = -36;
    testsig::Recording r(s, bursts);

    std::vector<double> channelsHz;
    for (double mhz : channelsMHz)
        channelsHz.push_back(mhz * 1e6);
    const auto one = expectSameOnEveryThreadCount(r.path, channelsHz, centre, rate);
    for (size_t i = 0; i < clean; ++i) {
        const size_t d = i % channelsMHz.size();
        const auto copies = std::count_if(one[d].begin(), one[d].end(), [&](const std::string& m) {
            return m.find(bursts[i].text) != std::string::npos;
        });
        EXPECT_EQ(copies, 1) << "SOH " << offsets[i] << " s from the seam at " << 1 + i / channelsMHz.size() << " s";
    }
}

// Channels on the centre frequency and 15-25 kHz from it see the receiver's DC
// offset, which a decoding follows from one restart to the next. Here it steps 2.6 s
// in (a gain change) to well above the noise over a channel, which the decoding
// follows only slowly until the next restart: strong bursts across every whole
// second and weak ones between them on both channels give the same messages
// whatever the threads. At 2 MS/s beside a busy channel far from the centre, and at
// 48 kS/s, where every channel is near it, on stretches of at least 2 s there (a
// stretch's lead-in does not settle a channel's squelch floor to the last bit: on
// 1 s stretches, one damaged block of 47 dB-Hz that follows a strong one on the
// same channel just past a seam differs by a character, though the offset taken
// off is the same sample for sample).
TEST(Engine, ChannelsNearTheCentreGiveTheSameMessagesOnAnyNumberOfThreads)
{
    const double centre = 131e6, seconds = 6;
    struct Case {
        double rate;
        std::vector<double> channelsMHz; // the first two near the centre
        double shortest;                 // seconds of the shortest stretches
    };
    for (const Case& c : {Case{2e6, {131.0, 131.025, 131.4}, 1}, Case{48000, {131.0, 131.015}, 2}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " S/s");
        std::vector<acarsgen::Burst> bursts;
        int n = 0;
        for (int seam = 1; seam < seconds; ++seam)
            for (size_t ch = 0; ch < 2; ++ch)
                bursts.push_back(numbered(c.channelsMHz[ch], seam - 0.15 + 0.08 * static_cast<double>(ch), n++));
        for (double t = 0.2; t < seconds - 0.3; t += 0.3) {
            acarsgen::Burst b = numbered(c.channelsMHz[static_cast<size_t>(n) % 2], t, n);
            b.cn0DbHz = 46 + n++ % 5;
            bursts.push_back(b);
        }
        for (size_t ch = 2; ch < c.channelsMHz.size(); ++ch)
            for (double t = 0.1; t < seconds - 0.3; t += 0.4)
                bursts.push_back(numbered(c.channelsMHz[ch], t, n++));
        auto s = testsig::spec(centre, c.rate, seconds, true);
        s.noiseDbfs = -36;
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("r.iq")).toStdString();
        writeWithDcStep(path, s, bursts, 2.6, {0.002f, -0.001f}, {0.02f, 0.012f});

        std::vector<double> channelsHz;
        for (double mhz : c.channelsMHz)
            channelsHz.push_back(mhz * 1e6);
        const auto one = expectSameOnEveryThreadCount(path, channelsHz, centre, c.rate, c.shortest);
        for (size_t d = 0; d < channelsHz.size(); ++d)
            EXPECT_GE(one[d].size(), 5u) << "channel " << c.channelsMHz[d];
    }
}

// The channelizer's samples, bit for bit, and a recording full of blocks at the edge
// of decoding (Rayleigh fades with turned bits, damaged blocks shown) decoded to the
// same text, byte for byte, in every run: in fresh processes, each making its FFT
// plans anew (with an empty cache folder, so nothing kept by an earlier run chooses
// them) and each on 1 and 8 threads, and in this process, whose plans other tests
// may have made. A plan or a block length chosen by how fast the machine ran at the
// start once turned such a block from one run to the next. 2 MS/s: a rate whose
// block length was chosen so.
TEST(Engine, TheSameRecordingGivesTheSameTextInEveryRun)
{
    const double rate = 2e6, centre = 131.1e6;
    const std::vector<double> channelsHz{131.05e6, 131.075e6, 131.125e6, 131.15e6};
    static constexpr char kChild[] = "VK_SAME_TEXT_CHILD";
    const std::filesystem::path dir = testsig::folderSharedWithChildren(kChild, "vk-same-text-every-run");
    const std::string path = (dir / "faded.iq").string();
    // The children run this test's body again up to their own statement: the
    // recording is made once, by the parent.
    if (!std::getenv(kChild)) {
        acarsgen::TrafficSpec t;
        t.channelsMHz = {131.05, 131.075, 131.125, 131.15};
        t.messagesPerChannel = 6;
        t.startSec = 0.1;
        t.gapSec = 0.1;
        t.cn0DbHz = 59.5;
        t.bitErrors = 3;
        t.maxTextLength = 60;
        t.path.fading = acarsgen::Fading::Rayleigh;
        t.path.dopplerHz = 3;
        t.seed = 13;
        std::string error;
        ASSERT_TRUE(acarsgen::writeRecording(path, testsig::spec(centre, rate, 0, true), acarsgen::makeTraffic(t),
                                             &error))
            << error;
    }
    // 0.2 s of noise (a fixed sequence) through a channelizer of two channels: its
    // output samples as bytes.
    auto channelized = [&] {
        acars::Channelizer chz(rate, {-300e3, 412.5e3}, 3500);
        uint32_t state = 1;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(static_cast<int32_t>(state)) * 0x1p-31f;
        };
        std::vector<std::vector<acars::cf>> out;
        for (int64_t first = 0; first < static_cast<int64_t>(0.2 * rate); first += static_cast<int64_t>(chz.blockSize())) {
            acars::cf* in = chz.input();
            for (size_t i = 0; i < chz.blockSize(); ++i)
                in[i] = {next(), next()};
            chz.run(first, out);
        }
        std::string bytes;
        for (const auto& channel : out)
            bytes.append(reinterpret_cast<const char*>(channel.data()), channel.size() * sizeof(acars::cf));
        return bytes;
    };
    auto text = [&](unsigned workers) {
        std::string all;
        for (const auto& channel : decodeOnThreads(workers, path, channelsHz, centre, rate, 1))
            for (const std::string& m : channel)
                all += m + "\x01";
        return all + "\n";
    };
    constexpr int kRuns = 3;
    ::setenv(kChild, dir.c_str(), 1);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < kRuns; ++run)
        EXPECT_EXIT(
            {
                const std::filesystem::path cache = dir / ("cache" + std::to_string(run));
                std::filesystem::create_directories(cache);
                ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
                bool written = true;
                for (const auto& [name, bytes] : {std::pair{".samples", channelized()}, {".1", text(1)}, {".8", text(8)}}) {
                    std::ofstream out(dir / ("run" + std::to_string(run) + name), std::ios::binary);
                    written = (out << bytes).good() && written;
                }
                std::exit(written ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    ::unsetenv(kChild);
    GTEST_FLAG_SET(death_test_style, style);

    const std::string samples = channelized(), here = text(8);
    EXPECT_GE(std::count(here.begin(), here.end(), '\x01'), 12) << here;
    EXPECT_NE(here.find(" DAMAGED"), std::string::npos) << "no block at the edge of decoding:\n" << here;
    auto read = [&](int run, const char* name) {
        std::ifstream in(dir / ("run" + std::to_string(run) + name), std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run << " in a process of its own");
        EXPECT_TRUE(read(run, ".samples") == samples) << "the channelizer's samples differ";
        EXPECT_EQ(read(run, ".1"), here) << "on 1 thread";
        EXPECT_EQ(read(run, ".8"), here) << "on 8 threads";
    }
    std::filesystem::remove_all(dir);
}
