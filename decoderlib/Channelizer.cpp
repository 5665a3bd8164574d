#include "Channelizer.h"

#include "Simd.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fftw3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace acars {
namespace {

constexpr double kMinOutputRate = 19200; // the demodulator wants at least 8 samples a bit
constexpr size_t kSmallFft = 256;        // bins per channel at low rates
constexpr size_t kTaps = 33;             // IF filter length at the channel rate
constexpr double kKaiserBeta = 4.5;      // about 50 dB stop band
constexpr double kTransition = 0.0914;   // its transition width, share of the channel rate
constexpr int kMeasureMost = 200000;      // largest FFT measured (about 4 s, once per machine)

bool smooth(size_t v)
{
    for (size_t p : {2u, 3u, 5u})
        while (v % p == 0)
            v /= p;
    return v == 1;
}

bool powerOfTwo(size_t v) { return (v & (v - 1)) == 0; }

// The largest decimation that keeps the channel rate at or above the minimum and
// gives FFT sizes FFTW handles fast (products of 2, 3 and 5; with FFTW's estimated
// plans, sizes holding a factor 3 or 5 run markedly faster than powers of two).
size_t pickDecimation(double sampleRate)
{
    const size_t most = static_cast<size_t>(std::max(1.0, std::floor(sampleRate / kMinOutputRate)));
    const size_t least = std::max<size_t>(1, most * 9 / 10);
    size_t best = 0;
    for (size_t d = most; d >= least && d > 0; --d) {
        if (!smooth(d))
            continue;
        if (best == 0)
            best = d;
        if (!powerOfTwo(d) || d < 16) {
            best = d;
            break;
        }
    }
    return best ? best : 1;
}

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Where measured FFT plans are kept between runs: $XDG_CACHE_HOME (or ~/.cache)
// /vornak-acars/fftw-wisdom. Empty when neither folder is known.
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

// FFTW's planner is not thread-safe, and planning costs more than a block of
// decoding: one plan per size and direction for the whole library, destroyed when
// it is unloaded. (Built at load time, so it outlives the engine that uses it.)
// The plans the decoding runs on are measured once per machine (about a second for
// the large one) and kept in the wisdom file, so later runs start at once; a missing
// or damaged file only means measuring again.
class PlanCache {
public:
    ~PlanCache()
    {
        for (auto* m : {&plans_, &measured_})
            for (auto& [key, plan] : *m)
                fftwf_destroy_plan(plan);
    }
    // The quick plan, for sizes only tried out.
    fftwf_plan get(int n, int sign) { return plan(n, sign, false); }
    // The measured plan, from the wisdom file or measured now and added to it.
    // Beyond kMeasureMost points measuring would hold up the first run (and an
    // abort) too long: the quick plan then.
    fftwf_plan getMeasured(int n, int sign) { return plan(n, sign, n <= kMeasureMost); }

private:
    fftwf_plan plan(int n, int sign, bool measured)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& p = (measured ? measured_ : plans_)[{n, sign}];
        if (!p) {
            fftwf_complex* a = fftwf_alloc_complex(static_cast<size_t>(n));
            fftwf_complex* b = fftwf_alloc_complex(static_cast<size_t>(n));
            if (measured) {
                loadWisdom();
                p = fftwf_plan_dft_1d(n, a, b, sign, FFTW_MEASURE | FFTW_WISDOM_ONLY);
                if (!p) {
                    p = fftwf_plan_dft_1d(n, a, b, sign, FFTW_MEASURE);
                    saveWisdom();
                }
            }
            if (!p)
                p = fftwf_plan_dft_1d(n, a, b, sign, FFTW_ESTIMATE);
            fftwf_free(a);
            fftwf_free(b);
        }
        return p;
    }
    void loadWisdom()
    {
        if (wisdomLoaded_)
            return;
        wisdomLoaded_ = true;
        const std::string path = wisdomPath();
        if (!path.empty())
            fftwf_import_wisdom_from_filename(path.c_str()); // 0 when missing or damaged: measured again
    }
    void saveWisdom()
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

public:
    std::mutex& mutex() { return mutex_; }

    // Bins per channel for a decimation: the candidate whose forward FFT costs least
    // per new input sample, timed once (FFTW's quick plans vary a lot in speed from
    // one size to the next, and by machine). The choice only moves the block edges.
    size_t smallSize(size_t decim)
    {
        static constexpr size_t kCandidates[] = {192, 240, 256, 320, 400, 480};
        // Low rates: every size is quick. Very high rates: timing them would hold up the
        // start (and an abort) too long.
        if (decim < 32 || decim > 600)
            return kSmallFft;
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = smallSizes_.find(decim);
        if (found != smallSizes_.end())
            return found->second;
        size_t best = kSmallFft;
        double bestCost = 1e300;
        fftwf_plan bestPlan = nullptr;
        // One pair of buffers for all: touching fresh memory costs more than the FFTs.
        const size_t most = kCandidates[std::size(kCandidates) - 1] * decim;
        fftwf_complex* a = fftwf_alloc_complex(most);
        fftwf_complex* b = fftwf_alloc_complex(most);
        std::memset(static_cast<void*>(a), 0, most * sizeof(fftwf_complex));
        std::memset(static_cast<void*>(b), 0, most * sizeof(fftwf_complex));
        // Sizes measured on an earlier run compete alone: their plans are the ones the
        // decoding would use, and no other size gets measured again.
        loadWisdom();
        std::vector<std::pair<size_t, fftwf_plan>> tried;
        for (size_t nc : kCandidates)
            if (nc * decim <= static_cast<size_t>(kMeasureMost))
                if (fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(nc * decim), a, b, FFTW_FORWARD,
                                                        FFTW_MEASURE | FFTW_WISDOM_ONLY))
                    tried.emplace_back(nc, plan);
        const bool measured = !tried.empty();
        if (!measured)
            for (size_t nc : kCandidates)
                tried.emplace_back(nc, fftwf_plan_dft_1d(static_cast<int>(nc * decim), a, b, FFTW_FORWARD, FFTW_ESTIMATE));
        for (auto [nc, plan] : tried) {
            const size_t n = nc * decim;
            double fastest = 1e300;
            for (int run = 0; run < 2; ++run) {
                const auto t0 = std::chrono::steady_clock::now();
                fftwf_execute(plan);
                fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }
            const double cost = fastest / static_cast<double>(n - (kTaps - 1) * decim);
            if (cost < bestCost) {
                if (bestPlan)
                    fftwf_destroy_plan(bestPlan);
                bestPlan = plan;
                bestCost = cost;
                best = nc;
            } else {
                fftwf_destroy_plan(plan);
            }
        }
        fftwf_free(a);
        fftwf_free(b);
        // The winner's plan is the one used.
        auto& slot = (measured ? measured_ : plans_)[{static_cast<int>(best * decim), FFTW_FORWARD}];
        if (!slot)
            slot = bestPlan;
        else if (bestPlan)
            fftwf_destroy_plan(bestPlan);
        smallSizes_[decim] = best;
        return best;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<int, int>, fftwf_plan> plans_;
    std::map<std::pair<int, int>, fftwf_plan> measured_;
    bool wisdomLoaded_ = false;
    std::map<size_t, size_t> smallSizes_;
};
PlanCache planCache;

QORV_HOT_LOOP void multiply(const cf* a, const cf* b, cf* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

QORV_HOT_LOOP void multiplyScaled(const cf* a, const cf* b, cf scale, cf* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] * b[i] * scale;
}

} // namespace

Channelizer::Channelizer(double sampleRate, const std::vector<double>& offsetsHz, double ifHalfWidthHz)
    : sampleRate_(sampleRate)
{
    decim_ = pickDecimation(sampleRate);
    nc_ = planCache.smallSize(decim_);
    taps_ = kTaps;
    n_ = nc_ * decim_;
    overlap_ = (taps_ - 1) * decim_;
    hop_ = n_ - overlap_;
    const double binHz = sampleRate / static_cast<double>(n_);
    const size_t keep = nc_ - (taps_ - 1);
    for (double off : offsetsHz) {
        Chan ch{off, std::lround(off / binHz), {}};
        // The rest of the mixing, finer than one bin, sample by sample within a block.
        const double step = static_cast<double>(decim_) *
                            (off / sampleRate - static_cast<double>(ch.bin) / static_cast<double>(n_));
        ch.ramp.resize(keep);
        for (size_t j = 0; j < keep; ++j) {
            const double cyc = step * static_cast<double>(j);
            const std::complex<double> r = std::polar(1.0, -2 * M_PI * (cyc - std::floor(cyc)));
            ch.ramp[j] = cf(static_cast<float>(r.real()), static_cast<float>(r.imag()));
        }
        chans_.push_back(std::move(ch));
    }

    // IF filter: Kaiser-windowed low-pass at the channel rate, flat to ifHalfWidth,
    // centred on output sample 0 (zero phase), scaled by 1/N for the inverse FFT.
    const double rate = outputRate();
    const double cutoff = std::min(ifHalfWidthHz + kTransition * rate / 2, 0.5 * rate);
    const int half = static_cast<int>(taps_ / 2);
    std::vector<double> h(taps_);
    double sum = 0;
    for (int i = -half; i <= half; ++i) {
        const double x = 2 * cutoff / rate;
        const double sinc = i == 0 ? x : std::sin(M_PI * x * i) / (M_PI * i);
        const double r = static_cast<double>(i) / half;
        const double w = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(kKaiserBeta);
        sum += h[static_cast<size_t>(i + half)] = sinc * w;
    }
    mask_.resize(nc_);
    for (size_t k = 0; k < nc_; ++k) {
        std::complex<double> acc = 0;
        for (int i = -half; i <= half; ++i)
            acc += h[static_cast<size_t>(i + half)] *
                   std::polar(1.0, -2 * M_PI * static_cast<double>(k) * i / static_cast<double>(nc_));
        acc /= sum * static_cast<double>(n_);
        mask_[k] = cf(static_cast<float>(acc.real()), static_cast<float>(acc.imag()));
    }

    fwd_ = planCache.getMeasured(static_cast<int>(n_), FFTW_FORWARD);
    inv_ = planCache.getMeasured(static_cast<int>(nc_), FFTW_BACKWARD);
    std::lock_guard<std::mutex> lock(planCache.mutex());
    time_ = reinterpret_cast<cf*>(fftwf_alloc_complex(n_));
    freq_ = reinterpret_cast<cf*>(fftwf_alloc_complex(n_));
    small_ = reinterpret_cast<cf*>(fftwf_alloc_complex(nc_));
    smallOut_ = reinterpret_cast<cf*>(fftwf_alloc_complex(nc_));
    std::memset(static_cast<void*>(time_), 0, n_ * sizeof(cf));
}

Channelizer::~Channelizer()
{
    std::lock_guard<std::mutex> lock(planCache.mutex());
    fftwf_free(time_);
    fftwf_free(freq_);
    fftwf_free(small_);
    fftwf_free(smallOut_);
}

void Channelizer::process(const cf* in, int64_t firstSample, std::vector<std::vector<cf>>& out)
{
    std::memcpy(static_cast<void*>(input()), in, hop_ * sizeof(cf));
    run(firstSample, out);
}

void Channelizer::run(int64_t firstSample, std::vector<std::vector<cf>>& out)
{
    fftwf_execute_dft(static_cast<fftwf_plan>(fwd_), reinterpret_cast<fftwf_complex*>(time_),
                      reinterpret_cast<fftwf_complex*>(freq_));
    // The last overlap_ samples start the next block.
    std::memmove(static_cast<void*>(time_), time_ + hop_, overlap_ * sizeof(cf));

    const long n = static_cast<long>(n_);
    const long half = static_cast<long>(nc_ / 2);
    const size_t lead = taps_ / 2;
    const size_t keep = nc_ - (taps_ - 1);
    const int64_t bufferStart = firstSample - static_cast<int64_t>(overlap_);
    out.resize(chans_.size());
    for (size_t c = 0; c < chans_.size(); ++c) {
        const Chan& ch = chans_[c];
        // Bins bin-half .. bin+half-1 of the big spectrum, bin first, weighted by the filter.
        auto take = [&](long from, size_t dst, size_t len) {
            from = ((from % n) + n) % n;
            while (len > 0) {
                const size_t run = std::min(len, static_cast<size_t>(n - from));
                multiply(freq_ + from, mask_.data() + dst, small_ + dst, run);
                dst += run;
                len -= run;
                from = 0;
            }
        };
        take(ch.bin - half, nc_ / 2, nc_ / 2);
        take(ch.bin, 0, nc_ / 2);
        fftwf_execute_dft(static_cast<fftwf_plan>(inv_), reinterpret_cast<fftwf_complex*>(small_),
                          reinterpret_cast<fftwf_complex*>(smallOut_));
        // Output j is the input at bufferStart + j*D mixed by the bin frequency from the
        // buffer's start; finish the mixing to the exact offset from the recording's start.
        const long double cycles0 = static_cast<long double>(ch.offsetHz) * static_cast<long double>(bufferStart) /
                                    static_cast<long double>(sampleRate_);
        const double step = static_cast<double>(decim_) *
                            (ch.offsetHz / sampleRate_ - static_cast<double>(ch.bin) / static_cast<double>(n_));
        const double cyc = static_cast<double>(cycles0 - std::floor(cycles0)) + step * static_cast<double>(lead);
        const std::complex<double> start = std::polar(1.0, -2 * M_PI * (cyc - std::floor(cyc)));
        std::vector<cf>& o = out[c];
        const size_t base = o.size();
        o.resize(base + keep);
        multiplyScaled(smallOut_ + lead, ch.ramp.data(), cf(static_cast<float>(start.real()), static_cast<float>(start.imag())),
                       o.data() + base, keep);
    }
}

} // namespace acars
