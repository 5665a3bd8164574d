// The library's FFT plans: each size of the table of plans computes the transform;
// FFTW takes the table where it was made for it and refuses it whole elsewhere; and
// after a table FFTW refuses, the plans it makes instead decode the same messages and
// nothing of the table is kept.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "EngineRuns.h"
#include "Fft.h"
#include "FftTable.h"

namespace {

using acars::cf;

acars::FftDirection direction(const acars::FftTableSize& s)
{
    return s.forward ? acars::FftDirection::Forward : acars::FftDirection::Backward;
}

// The sizes of the table whose plan in the store does not compute the transform, one
// line each (empty when every one does).
std::string wrongTransforms()
{
    std::string wrong;
    for (const acars::FftTableSize& s : acars::kFftTableSizes) {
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
        acars::FftPlans::instance().plan(n, direction(s)).run(in.data(), out.data());
        const float scale = static_cast<float>(n);
        float error = std::max(std::abs(out[a] - cf(scale, 0)), std::abs(out[b] - cf(0, 0.5f * scale)));
        for (size_t k = 0; k < n; ++k)
            if (k != a && k != b)
                error = std::max(error, std::abs(out[k]));
        if (!(error < 1e-4f * scale))
            wrong += std::to_string(n) + (s.forward ? " forward" : " backward") + ": error " +
                     std::to_string(error / scale) + " of n\n";
    }
    return wrong;
}

// How many of the table's plans (its lines) FFTW's wisdom holds now.
int tableLinesKept(const std::string& table)
{
    char* exported = fftwf_export_wisdom_to_string();
    const std::string wisdom = exported;
    fftwf_free(exported);
    std::istringstream lines(table);
    int kept = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  (", 0) == 0 && wisdom.find(line) != std::string::npos)
            ++kept;
    return kept;
}

// Whether this CPU has the vector code named in the version text of the FFTW build the
// table was made with ("fftw-3.3.10-sse2-avx"), which FFTW registers only on a CPU
// that has it; nothing when a word of it is not known here.
std::optional<bool> cpuHasTheTablesVectorCode()
{
    std::istringstream words(acars::kFftTableBuild);
    std::string word;
    std::getline(words, word, '-'); // "fftw"
    std::getline(words, word, '-'); // its version
    bool all = true;
    while (std::getline(words, word, '-')) {
#if defined(__x86_64__) || defined(__i386__)
        if (word == "sse2")
            all = all && __builtin_cpu_supports("sse2");
        else if (word == "avx")
            all = all && __builtin_cpu_supports("avx");
        else if (word == "avx2")
            all = all && __builtin_cpu_supports("avx2");
        else if (word == "avx512")
            all = all && __builtin_cpu_supports("avx512f");
        else
            return std::nullopt;
#else
        return std::nullopt;
#endif
    }
    return all;
}

TEST(FftPlans, EachTableSizeComputesTheTransform)
{
    EXPECT_EQ(wrongTransforms(), "");
}

// On any CPU: the FFTW build the table was made with takes it on a CPU with the
// build's vector code, every size then planned from it, and refuses it on a CPU
// without; another build may do either. Refused, nothing of it is kept.
TEST(FftPlans, TheTableIsTakenWhereItWasMadeForAndRefusedWholeElsewhere)
{
    acars::FftPlans& plans = acars::FftPlans::instance();
    for (const acars::FftTableSize& s : acars::kFftTableSizes)
        plans.plan(s.n, direction(s));
    const bool taken = plans.tableInUse();
    const std::optional<bool> vectorCode = cpuHasTheTablesVectorCode();
    if (std::strcmp(fftwf_version, acars::kFftTableBuild) == 0 && vectorCode) {
        EXPECT_EQ(taken, *vectorCode) << "FFTW " << fftwf_version << " on a CPU " << (*vectorCode ? "with" : "without")
                                      << " the vector code the table was made with";
    }
    if (!taken) {
        EXPECT_EQ(tableLinesKept(acars::kFftTable), 0) << "FFTW refused the table but kept some of it";
    }
}

// Two tables FFTW refuses on any CPU, each offered in a process of its own before the
// first plan: the table built in under another signature (FFTW refuses it at once),
// and one with the right signature but no plan (FFTW takes it; the first size asked
// for is not in it, and the library lets it go whole). The plans then made compute
// every transform, FFTW's wisdom keeps nothing of the table, the library writes no
// file, and a recording gives the messages it gives in this process, on 1 thread
// and on 8.
TEST(FftPlans, ATableFftwRefusesLeavesPlansThatGiveTheSameMessagesAndNothingKept)
{
    const double rate = 250e3, centre = 131.5e6;
    const std::vector<double> channelsHz{131.475e6, 131.525e6};
    static constexpr char kChild[] = "VK_FFT_REFUSED_CHILD";
    const std::filesystem::path dir = testsig::folderSharedWithChildren(kChild, "vk-fft-table-refused");
    const std::string path = (dir / "r.iq").string();
    // The children run this test's body again up to their own statement: the
    // recording is made once, by the parent, and nothing here plans an FFT before.
    if (!std::getenv(kChild)) {
        acarsgen::TrafficSpec t;
        t.channelsMHz = {131.475, 131.525};
        t.messagesPerChannel = 4;
        t.startSec = 0.1;
        t.gapSec = 0.1;
        t.cn0DbHz = 62;
        t.maxTextLength = 40;
        t.seed = 5;
        std::string error;
        ASSERT_TRUE(acarsgen::writeRecording(path, testsig::spec(centre, rate, 0, true), acarsgen::makeTraffic(t),
                                             &error))
            << error;
    }
    const std::string builtIn = acars::kFftTable;
    std::string foreign = builtIn;
    const size_t digit = foreign.find("fftwf_wisdom #x") + std::strlen("fftwf_wisdom #x");
    foreign[digit] = foreign[digit] == '0' ? '1' : '0';
    const std::vector<std::string> tables{foreign, builtIn.substr(0, builtIn.find('\n')) + "\n)\n"};

    auto messages = [&](unsigned workers) {
        std::string all;
        const auto got = testsig::decodeOnThreads(workers, path, channelsHz, centre, rate, 1);
        for (size_t d = 0; d < got.size(); ++d)
            for (const std::string& m : got[d])
                all += std::to_string(d) + ": " + m + "\x01";
        return all + "\n";
    };
    ::setenv(kChild, dir.c_str(), 1);
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (size_t t = 0; t < tables.size(); ++t)
        EXPECT_EXIT(
            {
                const std::filesystem::path home = dir / ("home" + std::to_string(t));
                std::filesystem::create_directories(home);
                ::setenv("HOME", home.c_str(), 1);
                ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
                acars::FftPlans& plans = acars::FftPlans::instance();
                std::string report = plans.offerTable(tables[t].c_str()) ? "" : "offered too late\n";
                report += wrongTransforms();
                report += plans.tableInUse() ? "taken\n" : "";
                report += messages(1) + messages(8);
                report += "kept " + std::to_string(tableLinesKept(acars::kFftTable)) + "\n";
                report += "files " +
                          std::to_string(std::distance(std::filesystem::recursive_directory_iterator(home),
                                                       std::filesystem::recursive_directory_iterator())) +
                          "\n";
                std::ofstream out(dir / ("report" + std::to_string(t)), std::ios::binary);
                std::exit((out << report).good() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    ::unsetenv(kChild);
    GTEST_FLAG_SET(death_test_style, style);

    const std::string here = messages(1);
    EXPECT_GE(std::count(here.begin(), here.end(), '\x01'), 8) << here;
    EXPECT_EQ(messages(8), here);
    for (size_t t = 0; t < tables.size(); ++t) {
        SCOPED_TRACE(t == 0 ? "another signature" : "no plan");
        std::ifstream in(dir / ("report" + std::to_string(t)), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), here + here + "kept 0\nfiles 0\n");
    }
    std::filesystem::remove_all(dir);
}

} // namespace
