#include "Channelizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fftw3.h>
#include <mutex>

namespace acars {
namespace {

std::mutex& planMutex() // FFTW's planner is not thread-safe
{
    static std::mutex m;
    return m;
}

constexpr double kTargetRate = 38400; // lowest rate of the channel outputs
constexpr size_t kSmallFft = 512;     // bins per channel
constexpr double kTransitionHz = 2000;

bool smooth(int v)
{
    for (int p : {2, 3, 5})
        while (v % p == 0)
            v /= p;
    return v == 1;
}

} // namespace

Channelizer::Channelizer(double sampleRate, const std::vector<double>& offsetsHz, double ifHalfWidthHz)
    : sampleRate_(sampleRate)
{
    int d = std::max(1, static_cast<int>(std::floor(sampleRate / kTargetRate)));
    while (d > 1 && !smooth(d))
        --d;
    decim_ = d;
    nc_ = kSmallFft;
    n_ = nc_ * static_cast<size_t>(decim_);
    overlap_ = n_ / 4;
    hop_ = n_ - overlap_;
    const double binHz = sampleRate / static_cast<double>(n_);
    for (double off : offsetsHz)
        chans_.push_back({off, std::lround(off / binHz)});

    // IF filter: flat to ifHalfWidth, raised-cosine to zero over the transition, with a
    // delay of half the overlap so its impulse response sits inside the discarded part.
    const double delay = static_cast<double>(nc_) / 8;
    mask_.resize(nc_);
    for (size_t i = 0; i < nc_; ++i) {
        const long k = i < nc_ / 2 ? static_cast<long>(i) : static_cast<long>(i) - static_cast<long>(nc_);
        const double f = std::fabs(k * binHz);
        double h = 0;
        if (f <= ifHalfWidthHz)
            h = 1;
        else if (f < ifHalfWidthHz + kTransitionHz)
            h = 0.5 * (1 + std::cos(M_PI * (f - ifHalfWidthHz) / kTransitionHz));
        const double ph = -2 * M_PI * k * delay / static_cast<double>(nc_);
        mask_[i] = std::polar(static_cast<float>(h / static_cast<double>(n_)), static_cast<float>(ph));
    }

    std::lock_guard<std::mutex> lock(planMutex());
    time_ = reinterpret_cast<cf*>(fftwf_alloc_complex(n_));
    freq_ = reinterpret_cast<cf*>(fftwf_alloc_complex(n_));
    small_ = reinterpret_cast<cf*>(fftwf_alloc_complex(nc_));
    smallOut_ = reinterpret_cast<cf*>(fftwf_alloc_complex(nc_));
    fwd_ = fftwf_plan_dft_1d(static_cast<int>(n_), reinterpret_cast<fftwf_complex*>(time_),
                             reinterpret_cast<fftwf_complex*>(freq_), FFTW_FORWARD, FFTW_ESTIMATE);
    inv_ = fftwf_plan_dft_1d(static_cast<int>(nc_), reinterpret_cast<fftwf_complex*>(small_),
                             reinterpret_cast<fftwf_complex*>(smallOut_), FFTW_BACKWARD, FFTW_ESTIMATE);
    std::memset(static_cast<void*>(time_), 0, n_ * sizeof(cf));
}

Channelizer::~Channelizer()
{
    std::lock_guard<std::mutex> lock(planMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(fwd_));
    fftwf_destroy_plan(static_cast<fftwf_plan>(inv_));
    fftwf_free(time_);
    fftwf_free(freq_);
    fftwf_free(small_);
    fftwf_free(smallOut_);
}

void Channelizer::process(const cf* in, int64_t firstSample, std::vector<std::vector<cf>>& out)
{
    std::memmove(static_cast<void*>(time_), time_ + hop_, overlap_ * sizeof(cf));
    std::memcpy(static_cast<void*>(time_ + overlap_), in, hop_ * sizeof(cf));
    fftwf_execute(static_cast<fftwf_plan>(fwd_));

    const long n = static_cast<long>(n_);
    const long half = static_cast<long>(nc_ / 2);
    const size_t keep = hop_ / static_cast<size_t>(decim_);
    const size_t skip = nc_ - keep;
    out.resize(chans_.size());
    for (size_t c = 0; c < chans_.size(); ++c) {
        const Chan& ch = chans_[c];
        for (long k = -half; k < half; ++k) {
            long src = (ch.bin + k) % n;
            if (src < 0)
                src += n;
            const size_t dst = static_cast<size_t>(k < 0 ? k + static_cast<long>(nc_) : k);
            small_[dst] = freq_[src] * mask_[dst];
        }
        fftwf_execute(static_cast<fftwf_plan>(inv_));
        // Buffer sample j (kept part) is global input sample firstSample + j*D; the FFT
        // mixed by the bin frequency relative to the buffer start, so finish the mixing
        // to the exact offset relative to the recording's start.
        const double cyclesStart = ch.offsetHz * static_cast<double>(firstSample) / sampleRate_
                                   - static_cast<double>(ch.bin) * static_cast<double>(overlap_) / static_cast<double>(n_);
        const double ph0 = -2 * M_PI * (cyclesStart - std::floor(cyclesStart));
        const double step = -2 * M_PI * (ch.offsetHz / sampleRate_ - static_cast<double>(ch.bin) / static_cast<double>(n_)) * decim_;
        std::vector<cf>& o = out[c];
        const size_t base = o.size();
        o.resize(base + keep);
        std::complex<double> rot = std::polar(1.0, ph0);
        const std::complex<double> inc = std::polar(1.0, step);
        for (size_t j = 0; j < keep; ++j) {
            o[base + j] = smallOut_[skip + j] * std::complex<float>(rot);
            rot *= inc;
        }
    }
}

} // namespace acars
