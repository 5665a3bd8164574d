#include "ChannelDemod.h"

#include <algorithm>
#include <cmath>

namespace acars {
namespace {
constexpr double kMergeBits = 2;    // branch readings this close are one block
constexpr double kReleaseBits = 32; // a block waits this long for slower branches
constexpr double kRetuneHz = 300;   // a carrier found this far from the tuning moves it
constexpr double kIfLeast = 2500, kIfMost = 8000;
// A step this much stronger than the burst being read is another aircraft's
// carrier coming on the air over it (10 dB: far beyond what the AM and fading
// of one burst give): the stronger one takes the channel.
constexpr float kTakeOverRatio = 10.0f;
} // namespace

ChannelDemod::ChannelDemod(double inputRate, const DemodSettings& s, BlockSink sink)
    : squelch_(inputRate),
      tuner_(inputRate, std::clamp(s.ifWidthHz, kIfLeast, kIfMost)),
      am_(tuner_.outputRate(), s),
      msk_(tuner_.outputRate(), [this](RawBlock&& raw) { merger_.offer(std::move(raw), msk_.next()); }),
      merger_(static_cast<int64_t>(kMergeBits * msk_.samplesPerBit()), static_cast<int64_t>(kReleaseBits * msk_.samplesPerBit()),
              [sink = std::move(sink)](const CheckedBlock& b, int64_t start) { sink(b, 2 * start); })
{
    look_.resize(CarrierTuner::kFftSize);
}

double ChannelDemod::openShare() const
{
    const int64_t pos = squelch_.position();
    return pos > 0 ? static_cast<double>(demodulated_) / static_cast<double>(pos) : 0;
}

void ChannelDemod::process(const cf* in, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const size_t len = std::min(n - i, squelch_.room());
        squelch_.add(in + i, len);
        if (squelch_.open() && !starting_)
            feed(in + i, len);
        i += len;
        if (squelch_.room() == 0) {
            const Squelch::Event e = squelch_.endStep(msk_.collecting());
            if (e == Squelch::Event::Opened) {
                // The carrier may have begun late in this step: it is looked for over the
                // next one, and the chain starts from the kept samples then.
                starting_ = true;
            } else if (starting_) {
                starting_ = false;
                lookForCarrier(true);
                burstPower_ = squelch_.lastPower();
            } else if (squelch_.open() && !msk_.collecting()) {
                lookForCarrier(false);
                burstPower_ = squelch_.lastPower();
            } else if (squelch_.open() && burstPower_ > 0 && squelch_.lastPower() > kTakeOverRatio * burstPower_) {
                // The block being read is lost under the stronger carrier: read
                // that one instead, from the kept samples before its step.
                takeOver();
                burstPower_ = squelch_.lastPower();
            }
        }
    }
    release();
}

void ChannelDemod::lookForCarrier(bool opened)
{
    const bool moved = retune();
    // Start the chain afresh on an even sample (the tuner halves the rate) from the
    // kept samples, unless it already ran on them with this tuning.
    const int64_t from = squelch_.replayFrom() & ~int64_t{1};
    if (!moved && !(opened && from > tuner_.nextInput())) {
        if (opened) // shut for less than the kept samples: catch up on them
            squelch_.replay(tuner_.nextInput(), [&](const cf* p, size_t len) { feed(p, len); });
        return;
    }
    restartFrom(from);
}

bool ChannelDemod::retune()
{
    squelch_.last(look_.size(), look_.data());
    const auto found = tuner_.findCarrier(look_.data());
    const bool moved = found && std::fabs(*found - tuner_.tuned()) > kRetuneHz;
    if (moved)
        tuner_.tune(*found);
    return moved;
}

void ChannelDemod::takeOver()
{
    retune();
    restartFrom(squelch_.replayFrom() & ~int64_t{1});
}

void ChannelDemod::restartFrom(int64_t from)
{
    tuner_.restart(from);
    am_.restart();
    msk_.restart(from / 2);
    // In one piece, so that the AGC takes its first level from all of it.
    replay_.clear();
    squelch_.replay(from, [&](const cf* p, size_t len) { replay_.insert(replay_.end(), p, p + len); });
    feed(replay_.data(), replay_.size());
}

void ChannelDemod::feed(const cf* in, size_t n)
{
    narrow_.clear();
    tuner_.process(in, n, narrow_);
    audio_.resize(narrow_.size());
    am_.process(narrow_.data(), narrow_.size(), audio_.data());
    msk_.process(audio_.data(), audio_.size());
    demodulated_ += static_cast<int64_t>(n);
}

void ChannelDemod::release()
{
    const int64_t merge = static_cast<int64_t>(kMergeBits * msk_.samplesPerBit());
    merger_.release(msk_.next(), [&](int64_t start) { return msk_.readingNear(start, merge); });
}

bool ChannelDemod::busyBefore(int64_t sample) const
{
    const int64_t narrow = (sample + 1) / 2;
    return msk_.readingBefore(narrow) || merger_.pendingBefore(narrow);
}

void ChannelDemod::flush() { merger_.flush(); }

} // namespace acars
