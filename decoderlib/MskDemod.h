#pragma once
// Coherent 2400 bit/s MSK demodulator of the AM audio, at any rate from about
// 19,200 S/s up. The audio is mixed down from its 1800 Hz sub-carrier,
// matched-filtered with the half-sine pulse and read as offset-QPSK; a
// decision-directed phase loop follows the sub-carrier and, inside a block, an
// early-late loop follows the bit clock. Several branches start a fraction of a
// bit apart, each with its own framer; all hand their blocks to one sink.
#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Framer.h"

namespace acars {

class MskDemod {
public:
    static constexpr int kBranches = 4;
    // Blocks carry their SOH position in input samples (RawBlock::startSample).
    MskDemod(double rate, Framer::Sink sink);
    ~MskDemod();

    // Starts afresh at input sample `from`: the next sample given is that one.
    void restart(int64_t from);
    // `envelope` and `quadrature`: the carrier's envelope and the noise power beside
    // it at each audio sample (AmDetector), averaged over each bit's two-bit span and
    // handed to the framer with the bit; without them every bit's carrier counts alike.
    void process(const float* audio, size_t n, const float* envelope = nullptr, const float* quadrature = nullptr);
    int64_t next() const { return n_; }
    double samplesPerBit() const { return sps_; }
    // Any branch reading a block.
    bool collecting() const;
    // Blocks the branches gave up so far (Framer::lostBlocks).
    int64_t lostBlocks() const;
    // Any branch reading a block that began within `distance` of `start`.
    bool readingNear(int64_t start, int64_t distance) const;
    // Any branch reading a block that began before `sample`.
    bool readingBefore(int64_t sample) const;

private:
    struct Branch;
    void processBlock(const float* audio, const float* envelope, const float* quadrature, size_t n);
    void decideInTurns(double last);
    void decide(Branch& b);

    double sps_;           // samples per bit
    int taps_;             // matched filter length
    double mfDelay_;       // matched filter delay in samples
    double earlyLate_;     // early and late sample distance from the decision
    std::vector<float> pulse_;
    int64_t n_ = 0;        // next sample taken
    double nextDecision_ = 0; // no branch decides before this sample
    static constexpr size_t kBlock = 64; // samples filtered at a time
    std::complex<float> lo_{1, 0};
    std::array<float, kBlock + 1> loRe_{}, loIm_{}; // the sub-carrier's turn over 0 .. kBlock samples
    std::array<float, 128> bbRe_{}, bbIm_{}; // the filter's history, then the block
    std::array<std::complex<float>, 256> mf_{};
    // The carrier's envelope and the noise beside it summed from the restart up to
    // each of the last samples.
    std::array<double, 256> envelopeSum_{}, quadratureSum_{};
    double envelopeTotal_ = 0, quadratureTotal_ = 0;
    std::vector<std::unique_ptr<Branch>> branches_;
    Framer::Sink sink_;
    bool deciding_ = false;
    struct Found {
        int branch;
        RawBlock block;
    };
    // Blocks found while the branches decide in turns: the first foundCount_ places.
    std::vector<Found> found_;
    size_t foundCount_ = 0;
};

} // namespace acars
