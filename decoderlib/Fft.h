#pragma once
// FFTW's plans and buffers with owners that free them, and the one plan store of
// the library. FFTW's planner is not thread-safe and planning costs more than a
// block of decoding, so plans are made once per size and direction for the whole
// library and shared; a plan runs on any pair of buffers from FftBuffer (same
// alignment). Plans are never timed when the library runs: a timed plan picks its
// algorithm by how busy the machine is, and each algorithm rounds differently in the
// last bits, enough to turn a block at the edge of decoding from one run to the next.
// The channelizer's sizes at the sample rates recorders commonly write are planned
// from a fixed table (FftTable.h) where FFTW takes it, the others from FFTW's
// estimates. The same recording gives the same messages in every run.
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
    // The plan for n points in direction d, made on first use.
    FftPlan plan(size_t n, FftDirection d);
    // Whether FFTW took the table of plans (FftTable.h says when it does).
    bool tableInUse();
    // Offers FFTW `wisdom` (kept by the caller) in place of the table built in, so
    // that tests can make FFTW refuse one; false once a plan was made, when the
    // table first offered stands.
    bool offerTable(const char* wisdom);

private:
    struct Destroy {
        void operator()(fftwf_plan_s* p) const;
    };
    using Owned = std::unique_ptr<fftwf_plan_s, Destroy>;
    using Key = std::pair<size_t, int>;

    void loadTable();
    static bool listed(size_t n, FftDirection d);
    static Owned make(size_t n, FftDirection d, unsigned flags);

    std::mutex mutex_;
    std::map<Key, Owned> plans_;
    const char* table_ = nullptr; // the table built in unless another was offered
    bool tableTried_ = false, tableInUse_ = false;
};

} // namespace acars
