#pragma once
// FFTW's plans and buffers with owners that free them, and the one plan store of
// the library. FFTW's planner is not thread-safe and planning costs more than a
// block of decoding, so plans are made once per size and direction for the whole
// library and shared; a plan runs on any pair of buffers from FftBuffer (same
// alignment). Plans the decoding runs on are measured once per machine and kept in
// a wisdom file ($XDG_CACHE_HOME or ~/.cache, /vornak-acars/fftw-wisdom) between
// runs; a missing or damaged file only means measuring again.
#include <complex>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

struct fftwf_plan_s;

namespace acars {

using cf = std::complex<float>;

// Complex samples in FFTW's aligned memory, zero-filled.
class FftBuffer {
public:
    FftBuffer() = default;
    explicit FftBuffer(size_t n);
    cf* data() const { return data_.get(); }
    size_t size() const { return size_; }
    cf& operator[](size_t i) const { return data_[i]; }

private:
    struct Free {
        void operator()(cf* p) const;
    };
    std::unique_ptr<cf[], Free> data_;
    size_t size_ = 0;
};

// A plan owned by the store; runs out of place on buffers of its size.
class FftPlan {
public:
    FftPlan() = default;
    explicit FftPlan(fftwf_plan_s* p) : plan_(p) {}
    explicit operator bool() const { return plan_ != nullptr; }
    void run(const cf* in, cf* out) const;

private:
    fftwf_plan_s* plan_ = nullptr;
};

enum class FftDirection { Forward, Backward };

class FftPlans {
public:
    static FftPlans& instance();
    // The quick plan, for sizes only tried out.
    FftPlan quick(size_t n, FftDirection d);
    // The measured plan, from the wisdom file or measured now and added to it.
    // Beyond kMeasureMost points measuring would hold up the first run (and an
    // abort) too long: the quick plan then.
    FftPlan measured(size_t n, FftDirection d);
    // Bins per channel of the channelizer for a decimation: the candidate whose
    // forward FFT of candidate * decim points costs least per new input sample,
    // `overlapPerDecim` * decim of them being the overlap; timed once.
    size_t channelBins(size_t decim, size_t overlapPerDecim, size_t fallback);

    static constexpr size_t kMeasureMost = 200000; // largest FFT measured (about 4 s, once per machine)

private:
    struct Destroy {
        void operator()(fftwf_plan_s* p) const;
    };
    using Owned = std::unique_ptr<fftwf_plan_s, Destroy>;
    using Key = std::pair<size_t, int>;
    FftPlan plan(size_t n, FftDirection d, bool measured);
    void loadWisdom();
    void saveWisdom();

    std::mutex mutex_;
    std::map<Key, Owned> quick_;
    std::map<Key, Owned> measured_;
    bool wisdomLoaded_ = false;
    std::map<size_t, size_t> channelBins_;
};

} // namespace acars
