#pragma once
// Decoding a recording with the library's engine in the test's own process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Engine.h"
#include "TestSignals.h"

namespace testsig {

// The folder a test shares with the children its death tests start. The test
// itself makes a fresh one, so that two runs of it at once (two build trees, two
// users) never write into each other's; the children are handed its path through
// the environment variable `childVariable`, which the test sets before starting
// them. Its `stem` names it for whoever finds one left behind.
inline std::filesystem::path folderSharedWithChildren(const char* childVariable, const char* stem)
{
    if (const char* given = std::getenv(childVariable)) return given;
    std::string pattern = (std::filesystem::path(testing::TempDir()) / (std::string(stem) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a folder like " << pattern;
    return pattern;
}

// The messages waiting in one decoder's text.
inline std::vector<std::string> readAll(acars::Engine& e, int64_t decoder)
{
    std::vector<std::string> out;
    std::vector<char> buf(10000);
    const int64_t n = e.readText(buf.data(), 10000, decoder);
    splitMessages(buf.data(), n, out);
    return out;
}

// Every message of every decoder, in the order delivered, from one decoding of the
// recording (`bits` per sample) by an engine that may use `workers` threads on
// stretches of `shortest` (whole seconds) to 4 s (the receiver's DC offset found
// afresh every second, where they may start); damaged blocks too unless
// `dropDamaged`.
inline std::vector<std::vector<std::string>> decodeOnThreads(unsigned workers, const std::string& path,
                                                             const std::vector<double>& channelsHz, double centre,
                                                             double rate, double shortest, int64_t bits = 16,
                                                             bool dropDamaged = false)
{
    acars::Engine::Options opt;
    opt.workers = workers;
    opt.shortestSeconds = shortest;
    opt.chunkSeconds = 4;
    opt.dcRestartSeconds = 1;
    acars::Engine e(opt);
    e.setChannels(static_cast<int64_t>(channelsHz.size()), channelsHz.data());
    double mhz[8] = {};
    EXPECT_EQ(e.planDecoders(mhz, centre, rate, rate), static_cast<int64_t>(channelsHz.size()));
    for (size_t d = 0; d < channelsHz.size(); ++d)
        e.setParity(dropDamaged ? 1 : 0, static_cast<int64_t>(d)); // damaged blocks must not depend on it either
    e.setDelay(0);
    e.processFile(path.c_str(), 0, bits, centre, rate);
    std::vector<std::vector<std::string>> got(channelsHz.size());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (e.feedStatus() == 0 && std::chrono::steady_clock::now() < until) {
        for (size_t d = 0; d < channelsHz.size(); ++d)
            for (auto& m : readAll(e, static_cast<int64_t>(d)))
                got[d].push_back(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(e.feedStatus(), 0) << "still decoding after two minutes";
    return got;
}

} // namespace testsig
