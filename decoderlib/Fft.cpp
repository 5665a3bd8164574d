#include "Fft.h"

#include <fftw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace acars {
namespace {

// Built at load time, so both outlive the engine that uses them (whose decoding
// may still be freeing buffers while the process exits); the plans are destroyed
// when the library is unloaded. FFTW's allocator is used under a lock of its own.
std::mutex allocLock;
FftPlans store;

int sign(FftDirection d) { return d == FftDirection::Forward ? FFTW_FORWARD : FFTW_BACKWARD; }

// Where measured FFT plans are kept between runs; empty when no folder is known.
std::string wisdomPath()
{
    std::string base;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        base = std::string(h) + "/.cache";
    else
        return {};
    return base + "/vornak-acars/fftw-wisdom";
}


} // namespace

FftBuffer::FftBuffer(size_t n) : size_(n)
{
    std::lock_guard<std::mutex> lock(allocLock);
    data_.reset(reinterpret_cast<cf*>(fftwf_alloc_complex(n)));
    std::memset(static_cast<void*>(data_.get()), 0, n * sizeof(cf));
}

void FftBuffer::Free::operator()(cf* p) const
{
    std::lock_guard<std::mutex> lock(allocLock);
    fftwf_free(p);
}

void FftPlan::run(const cf* in, cf* out) const
{
    // The input is not changed by an out-of-place complex transform.
    fftwf_execute_dft(plan_, reinterpret_cast<fftwf_complex*>(const_cast<cf*>(in)),
                      reinterpret_cast<fftwf_complex*>(out));
}

void FftPlans::Destroy::operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }

FftPlans& FftPlans::instance() { return store; }

FftPlan FftPlans::quick(size_t n, FftDirection d) { return plan(n, d, false); }

FftPlan FftPlans::measured(size_t n, FftDirection d) { return plan(n, d, n <= kMeasureMost); }

FftPlan FftPlans::plan(size_t n, FftDirection d, bool measured)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Owned& p = (measured ? measured_ : quick_)[{n, sign(d)}];
    if (!p) {
        FftBuffer a(n), b(n);
        auto* in = reinterpret_cast<fftwf_complex*>(a.data());
        auto* out = reinterpret_cast<fftwf_complex*>(b.data());
        const int size = static_cast<int>(n);
        if (measured) {
            loadWisdom();
            p.reset(fftwf_plan_dft_1d(size, in, out, sign(d), FFTW_MEASURE | FFTW_WISDOM_ONLY));
            if (!p) {
                p.reset(fftwf_plan_dft_1d(size, in, out, sign(d), FFTW_MEASURE));
                saveWisdom();
            }
        }
        if (!p)
            p.reset(fftwf_plan_dft_1d(size, in, out, sign(d), FFTW_ESTIMATE));
    }
    return FftPlan(p.get());
}

void FftPlans::loadWisdom()
{
    if (wisdomLoaded_)
        return;
    wisdomLoaded_ = true;
    const std::string path = wisdomPath();
    if (!path.empty())
        fftwf_import_wisdom_from_filename(path.c_str()); // 0 when missing or damaged: measured again
}

void FftPlans::saveWisdom()
{
    const std::string path = wisdomPath();
    if (path.empty())
        return;
    // Folders made as needed; written beside it and renamed, so that a reader never
    // sees half a file.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
    if (fftwf_export_wisdom_to_filename(temp.c_str()) && std::rename(temp.c_str(), path.c_str()) == 0)
        return;
    std::remove(temp.c_str());
}

size_t FftPlans::channelBins(size_t decim, size_t overlapPerDecim, size_t fallback)
{
    static constexpr size_t kCandidates[] = {384, 480, 512, 640, 800, 960};
    // Low rates: every size is quick. Very high rates: timing them would hold up the
    // start (and an abort) too long.
    if (decim < 16 || decim > 300)
        return fallback;
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto found = channelBins_.find(decim); found != channelBins_.end())
        return found->second;
    // One pair of buffers for all: touching fresh memory costs more than the FFTs.
    const size_t most = kCandidates[std::size(kCandidates) - 1] * decim;
    FftBuffer a(most), b(most);
    auto* in = reinterpret_cast<fftwf_complex*>(a.data());
    auto* out = reinterpret_cast<fftwf_complex*>(b.data());
    // Sizes measured on an earlier run compete alone: their plans are the ones the
    // decoding would use, and no other size gets measured again.
    loadWisdom();
    std::vector<std::pair<size_t, Owned>> tried;
    for (size_t nc : kCandidates)
        if (nc * decim <= kMeasureMost)
            if (Owned p{fftwf_plan_dft_1d(static_cast<int>(nc * decim), in, out, FFTW_FORWARD,
                                          FFTW_MEASURE | FFTW_WISDOM_ONLY)})
                tried.emplace_back(nc, std::move(p));
    const bool measured = !tried.empty();
    if (!measured)
        for (size_t nc : kCandidates)
            tried.emplace_back(nc, Owned{fftwf_plan_dft_1d(static_cast<int>(nc * decim), in, out, FFTW_FORWARD,
                                                           FFTW_ESTIMATE)});
    size_t best = fallback;
    double bestCost = 1e300;
    Owned bestPlan;
    for (auto& [nc, plan] : tried) {
        if (!plan)
            continue;
        const size_t n = nc * decim;
        double fastest = 1e300;
        for (int run = 0; run < 2; ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            fftwf_execute(plan.get());
            fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        const double cost = fastest / static_cast<double>(n - overlapPerDecim * decim);
        if (cost < bestCost) {
            bestPlan = std::move(plan);
            bestCost = cost;
            best = nc;
        }
    }
    // The winner's plan is the one used.
    Owned& slot = (measured ? measured_ : quick_)[{best * decim, FFTW_FORWARD}];
    if (!slot)
        slot = std::move(bestPlan);
    channelBins_[decim] = best;
    return best;
}

} // namespace acars
