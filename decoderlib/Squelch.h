#pragma once
// Squelch of one channel: compares the channel power, over steps of a few
// milliseconds, with the noise floor it tracks, and keeps the last samples so that
// the demodulator can start from before the step that opened it (the pre-key).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "SampleReader.h"

namespace acars {

class Squelch {
public:
    explicit Squelch(double rate);

    enum class Event { None, Opened, Closed };

    size_t stepSize() const { return step_; }
    // Samples the current step still takes; add() never gets more.
    size_t room() const { return step_ - fill_; }
    void add(const cf* in, size_t n);
    // Ends the step once room() is 0. `busy`: the demodulator is reading a block,
    // which keeps the squelch open.
    Event endStep(bool busy);

    bool open() const { return open_; }
    int64_t position() const { return pos_; } // samples seen
    float floor() const { return floor_; }
    float lastPower() const { return lastPower_; } // mean power of the last whole step

    // Where a replay starts: this many samples before position(), never before
    // the first sample.
    int64_t replayFrom() const;
    // The kept samples from `from` (>= position() - kept()) to position(), in at
    // most two runs.
    template <typename F>
    void replay(int64_t from, F&& f) const
    {
        while (from < pos_) {
            const size_t at = static_cast<size_t>(from) & mask_;
            const size_t len = static_cast<size_t>(std::min<int64_t>(pos_ - from, static_cast<int64_t>(ring_.size() - at)));
            f(ring_.data() + at, len);
            from += static_cast<int64_t>(len);
        }
    }
    int64_t kept() const { return static_cast<int64_t>(ring_.size()); }
    // Copies the last n kept samples (n <= kept()).
    void last(size_t n, cf* out) const;

private:
    size_t step_;
    int64_t replay_;
    int64_t startup_;
    std::vector<cf> ring_; // indexed by input sample
    size_t mask_;
    int64_t pos_ = 0;
    size_t fill_ = 0;
    double power_ = 0;
    float lastPower_ = 0;
    float floor_ = -1;
    bool open_ = true; // open from the start: the floor is not known yet
    int quietSteps_ = 0;
    // Where the squelch last came to stand open with no block being read, and the
    // least power of the steps since.
    int64_t idleSince_ = -1;
    float idleLeast_ = 0;
    int64_t idleLimit_;
    bool afterSilence_ = false; // the floor was taken from silence, and the squelch has not shut since
};

} // namespace acars
