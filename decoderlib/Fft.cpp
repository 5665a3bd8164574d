#include "Fft.h"

#include "FftTable.h"

#include <fftw3.h>

#include <cstring>

namespace acars {
namespace {

// Built at load time, so both outlive the engine that uses them (whose decoding
// may still be freeing buffers while the process exits); the plans are destroyed
// when the library is unloaded. FFTW's allocator is used under a lock of its own.
std::mutex allocLock;
FftPlans store;

int sign(FftDirection d) { return d == FftDirection::Forward ? FFTW_FORWARD : FFTW_BACKWARD; }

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

bool FftPlans::tableInUse()
{
    std::lock_guard<std::mutex> lock(mutex_);
    loadTable();
    return tableInUse_;
}

void FftPlans::loadTable()
{
    // Before any other plan, and all of the table or none of it: when a plan of the
    // table does not suit this machine, FFTW forgets the whole table, and the plan of
    // a size would then depend on what was planned before it. So each is tried here
    // (and let go: a size is planned again, from the table, when it is needed).
    if (tableTried_)
        return;
    tableTried_ = true;
    if (!fftwf_import_wisdom_from_string(kFftTable)) {
        fftwf_forget_wisdom();
        return;
    }
    for (const FftTableSize& s : kFftTableSizes) {
        FftBuffer a(s.n), b(s.n);
        Owned p(fftwf_plan_dft_1d(static_cast<int>(s.n), reinterpret_cast<fftwf_complex*>(a.data()),
                                  reinterpret_cast<fftwf_complex*>(b.data()),
                                  sign(s.forward ? FftDirection::Forward : FftDirection::Backward),
                                  FFTW_ESTIMATE | FFTW_WISDOM_ONLY));
        if (!p) {
            fftwf_forget_wisdom();
            return;
        }
    }
    tableInUse_ = true;
}

FftPlan FftPlans::plan(size_t n, FftDirection d)
{
    std::lock_guard<std::mutex> lock(mutex_);
    loadTable();
    Owned& p = plans_[{n, sign(d)}];
    if (!p) {
        FftBuffer a(n), b(n);
        p.reset(fftwf_plan_dft_1d(static_cast<int>(n), reinterpret_cast<fftwf_complex*>(a.data()),
                                  reinterpret_cast<fftwf_complex*>(b.data()), sign(d), FFTW_ESTIMATE));
    }
    return FftPlan(p.get());
}

} // namespace acars
