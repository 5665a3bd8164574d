// What the engine's feed makes of files that are not what they seemed: a FIFO
// handed over as a recording, a recording cut short or replaced while it is decoded.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "../support/TestFifo.h"
#include "Engine.h"
#include "TestSignals.h"

namespace {

constexpr double kRate = 250000;
constexpr double kCentre = 131e6;

void planOneDecoder(acars::Engine& e)
{
    e.setChannels(1, &kCentre);
    double mhz[4] = {};
    ASSERT_EQ(e.planDecoders(mhz, kCentre, kRate, 200000), 1);
}

// Waits, within a bound far beyond any normal run, for the feed to finish.
bool waitUntilDone(acars::Engine& e, std::chrono::seconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (e.feedStatus() == 0 && std::chrono::steady_clock::now() < until) {
        std::vector<char> buf(10000);
        e.readText(buf.data(), 10000, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return e.feedStatus() != 0;
}

} // namespace

TEST(FeedFiles, FifoIsNeitherOpenedForReadingNorWaitedOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.iq"));
    TestFifo fifo(path, std::chrono::seconds(3));
    ASSERT_TRUE(fifo.made());
    acars::Engine e;
    planOneDecoder(e);
    e.processFile(path.toStdString().c_str(), 0, 16, kCentre, kRate);
    // Without a writer, an open that waits would only end when the watchdog
    // steps in; the feed must be over long before.
    EXPECT_TRUE(waitUntilDone(e, std::chrono::seconds(10)));
    EXPECT_FALSE(fifo.rescued()) << "the feed waited on the FIFO";
    EXPECT_EQ(e.secondsDecoded(), 0);
    e.abort();  // and the abort returns
}

TEST(FeedFiles, RecordingCutShortWhileDecodedReportsTheSecondsReallyRead)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("r.iq")).toStdString();
    std::string error;
    ASSERT_TRUE(acarsgen::writeRecording(path, testsig::spec(kCentre, kRate, 10), {}, &error)) << error;  // 16-bit I/Q
    acars::Engine e;
    planOneDecoder(e);
    e.setDelay(300);  // the feed pauses 0.3 s after each second: time to cut the file
    e.processFile(path.c_str(), 0, 16, kCentre, kRate);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (e.secondsDecoded() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(e.secondsDecoded(), 1);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(2 * kRate) * 4), 0);  // 2 s of 16-bit I/Q left
    ASSERT_TRUE(waitUntilDone(e, std::chrono::seconds(60)));
    EXPECT_GE(e.secondsDecoded(), 2);
    EXPECT_LE(e.secondsDecoded(), 3) << "the seconds of the file as it was at the start";
}

TEST(FeedFiles, RecordingReplacedWhileDecodedOnSeveralCoresIsReadWhole)
{
    // Stretches decoded side by side, and a reader that does not read at first: the
    // later stretches start only after another recording has taken the name.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("r.iq")).toStdString();
    const std::string other = dir.filePath(QStringLiteral("other.iq")).toStdString();
    const auto write = [&](const std::string& to, char tag) {
        std::vector<acarsgen::Burst> bursts;
        for (int i = 0; i < 8; ++i) {
            std::string text = std::string("M") + std::to_string(10 + i) + "AEE" + std::to_string(1000 + i) + "FILE";
            text += tag;
            acarsgen::Burst b = testsig::burst(131.0, 0.4 + 1.5 * i, text, static_cast<char>('0' + i));
            b.carrierPhaseRad = i;
            bursts.push_back(b);
        }
        std::string error;
        EXPECT_TRUE(acarsgen::writeRecording(to, testsig::spec(kCentre, kRate, 12.0), bursts, &error)) << error;
    };
    write(path, 'A');
    write(other, 'B');

    acars::Engine::Options opt;
    opt.chunkSeconds = 1.5;
    opt.workers = 2;
    opt.maxQueuedBytes = 1; // the feed waits for the reader after one message
    acars::Engine e(opt);
    planOneDecoder(e);
    e.setDelay(0);
    e.processFile(path.c_str(), 0, 16, kCentre, kRate);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<char> buf(10000);
    // The first message is waiting: the workers have taken what they may ahead of it.
    while (e.feedStatus() == 0 && e.secondsDecoded() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);

    std::string text;
    while (e.feedStatus() == 0 && std::chrono::steady_clock::now() < until) {
        const int64_t n = e.readText(buf.data(), 10000, 0);
        text.append(buf.data(), static_cast<size_t>(std::max<int64_t>(n, 0)));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int64_t n = e.readText(buf.data(), 10000, 0);
    text.append(buf.data(), static_cast<size_t>(std::max<int64_t>(n, 0)));
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(text.find(std::to_string(1000 + i) + "FILEA"), std::string::npos) << i;
    EXPECT_EQ(text.find("FILEB"), std::string::npos) << "the messages of two files were mixed";
}
