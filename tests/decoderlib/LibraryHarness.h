#pragma once
// Drives the real library through the program's binding, as the processing tick does.
#include <QString>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestSignals.h"
#include "pipeline/DecoderLibrary.h"

struct LibraryHarness {
    // The library stays loaded, with its state, for the rest of the process: how
    // many harnesses bound it so far, this one included.
    static inline int bound = 0;
    DecoderLibrary lib{QStringLiteral(QORV_LIBRARY_PATH)};
    std::vector<double> decoderMHz;

    LibraryHarness() { ++bound; }
    LibraryHarness(const LibraryHarness&) = delete;
    LibraryHarness& operator=(const LibraryHarness&) = delete;
    // The library is loaded once per process: each test leaves it as it was loaded.
    ~LibraryHarness() { lib.QuitTessareneAcarsStuff(); }

    // Plans decoders for the channels (Hz) and returns how many the library set up.
    int64_t plan(const std::vector<double>& channelsHz, double centre, double rate, double bandwidth,
                 int64_t suppressParity = 1)
    {
        std::vector<double> block(10000 / 8, 0.0);
        std::copy(channelsHz.begin(), channelsHz.end(), block.begin());
        lib.SetTessareneAcarsFrequencies(static_cast<int64_t>(channelsHz.size()), block.data());
        std::vector<double> out(10000 / 8, 0.0);
        const int64_t n = lib.SetTessareneAcarsDecoders(out.data(), centre, rate, bandwidth);
        decoderMHz.assign(out.begin(), out.begin() + std::max<int64_t>(n, 0));
        for (int64_t d = 0; d < n; ++d)
            lib.SetAcarsParity(suppressParity, d);
        return n;
    }

    // Reads every decoder until the library is idle; messages per decoder, separators removed.
    std::vector<std::vector<std::string>> drain(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::vector<std::vector<std::string>> msgs(decoderMHz.size());
        std::vector<char> buf(50000);
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const bool idle = lib.GetDataFeedTaskStatus() > 0;
            for (size_t d = 0; d < msgs.size(); ++d) {
                const int64_t n = lib.ReadAcarsDecodeText(buf.data(), 10000, static_cast<int64_t>(d));
                const std::string cur = testsig::splitMessages(buf.data(), n, msgs[d]);
                EXPECT_TRUE(cur.empty()) << "a read ended inside a message";
            }
            if (idle || std::chrono::steady_clock::now() > until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return msgs;
    }
};
