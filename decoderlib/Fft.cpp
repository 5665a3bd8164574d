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

fftwf_complex* allocate(size_t n)
{
    std::lock_guard<std::mutex> lock(allocLock);
    return fftwf_alloc_complex(n);
}

void release(void* p)
{
    std::lock_guard<std::mutex> lock(allocLock);
    fftwf_free(p);
}

} // namespace

FftBuffer::FftBuffer(size_t n) : data_(reinterpret_cast<cf*>(allocate(n))), size_(n)
{
    std::memset(static_cast<void*>(data_.get()), 0, n * sizeof(cf));
}

void FftBuffer::Free::operator()(cf* p) const { release(p); }

void FftPlan::run(const cf* in, cf* out) const
{
    // The input is not changed by an out-of-place complex transform.
    fftwf_execute_dft(plan_, reinterpret_cast<fftwf_complex*>(const_cast<cf*>(in)),
                      reinterpret_cast<fftwf_complex*>(out));
}

void FftPlans::Destroy::operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }

FftPlans& FftPlans::instance() { return store; }

bool FftPlans::offerTable(const char* wisdom)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (tableTried_)
        return false;
    table_ = wisdom;
    return true;
}

bool FftPlans::tableInUse()
{
    std::lock_guard<std::mutex> lock(mutex_);
    loadTable();
    return tableInUse_;
}

void FftPlans::loadTable()
{
    // Before any other plan, and all of the table or none of it: FFTW takes wisdom
    // only when the signature at its head is that of its own set of algorithms,
    // which depends on the FFTW build and on the vector code it registered on this
    // CPU (an AVX build registers its AVX code only on a CPU with AVX). Refused,
    // nothing of it is kept. Taken, each size is planned from it when first asked
    // for (planning the whole table at once would cost every process the sizes of
    // every rate), and the estimated plans of other sizes, which FFTW makes with
    // the table's plans of their parts at hand, are the same whatever was planned
    // before them.
    if (tableTried_)
        return;
    tableTried_ = true;
    tableInUse_ = fftwf_import_wisdom_from_string(table_ ? table_ : kFftTable) != 0;
    if (!tableInUse_)
        fftwf_forget_wisdom();
}

bool FftPlans::listed(size_t n, FftDirection d)
{
    for (const FftTableSize& s : kFftTableSizes)
        if (s.n == n && s.forward == (d == FftDirection::Forward))
            return true;
    return false;
}

FftPlans::Owned FftPlans::make(size_t n, FftDirection d, unsigned flags)
{
    // Planning without timing neither reads nor writes the buffers: left untouched,
    // they cost no memory the system must map.
    fftwf_complex* a = allocate(n);
    fftwf_complex* b = allocate(n);
    Owned p(fftwf_plan_dft_1d(static_cast<int>(n), a, b, sign(d), flags));
    release(a);
    release(b);
    return p;
}

FftPlan FftPlans::plan(size_t n, FftDirection d)
{
    std::lock_guard<std::mutex> lock(mutex_);
    loadTable();
    Owned& p = plans_[{n, sign(d)}];
    if (!p && tableInUse_ && listed(n, d)) {
        p = make(n, d, FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
        if (!p) {
            // A table made for other sizes than those listed (a test plans each of
            // them from it): let go whole, as FFTW lets go of one that fails it.
            fftwf_forget_wisdom();
            tableInUse_ = false;
        }
    }
    if (!p)
        p = make(n, d, FFTW_ESTIMATE);
    return FftPlan(p.get());
}

} // namespace acars
