#include "ChannelDemod.h"

#include <algorithm>
#include <cmath>

namespace acars {
namespace {
constexpr double kMergeBits = 2;    // branch readings this close are one block
constexpr double kReleaseBits = 32; // a block waits this long for slower branches
constexpr double kRetuneHz = 300;   // a carrier found this far from the tuning moves it
constexpr double kIfLeast = 2500, kIfMost = 8000;
// A step this much stronger than the burst being read may be another aircraft's
// carrier coming on the air over it (10 dB), or the same carrier getting louder (a
// fading path, an aircraft turning, a receiver's gain step).
constexpr float kTakeOverRatio = 10.0f;
// The stronger carrier is another one when it lies this far from the carrier of
// the block being read (the search finds a carrier to some tens of hertz).
constexpr double kOtherCarrierHz = 250;
// The AGC's carrier level this far above the channel's power (20 dB) is stale.
constexpr float kStaleLevel = 100.0f;
} // namespace

ChannelDemod::ChannelDemod(double inputRate, const DemodSettings& s, BlockSink sink, CarrierTuner::Span search,
                           CarrierTuner::Span band)
    : squelch_(inputRate),
      tuner_(inputRate, std::clamp(s.ifWidthHz, kIfLeast, kIfMost), search, band),
      am_(tuner_.outputRate(), s),
      msk_(tuner_.outputRate(),
           [this](RawBlock&& raw) {
               raw.carrierHz = carrierHz_;
               merger_.offer(std::move(raw), msk_.next());
           }),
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
        if (squelch_.open() && !starting_ && !elsewhere_)
            feed(in + i, len);
        i += len;
        if (squelch_.room() == 0) {
            const Squelch::Event e = squelch_.endStep(msk_.collecting());
            const int64_t lost = msk_.lostBlocks();
            const bool blockLost = lost != lostSeen_;
            lostSeen_ = lost;
            if (e == Squelch::Event::Opened) {
                // The carrier may have begun late in this step: it is looked for over the
                // next one, and the chain starts from the kept samples then.
                starting_ = true;
            } else if (starting_) {
                starting_ = false;
                lookForCarrier(true);
                burstPower_ = squelch_.lastPower();
            } else if (stepFrom_ >= 0 && blockLost) {
                // The stronger carrier on the same frequency was another one after
                // all: the block being read was lost under it. Read that one, from
                // before its step.
                retune();
                if (!tuner_.otherBurst())
                    restartFrom(keptFrom(stepFrom_));
                stepFrom_ = -1;
                judgeStep_ = false;
                burstPower_ = squelch_.lastPower();
            } else if (squelch_.open() && !msk_.collecting()) {
                // A carrier level far above all the channel holds now is left from
                // something far stronger that has gone (values a damaged recording
                // held, with the squelch kept open since): the AGC starts afresh.
                if (am_.level() * am_.level() > kStaleLevel * squelch_.lastPower())
                    am_.restart();
                // Over exact silence (a recording without noise) the squelch stands
                // open on the filters' last traces of a burst, 150 dB down, and
                // the AGC's level is theirs: a carrier that comes up far above them
                // would have the AGC climb to it at its attack's pace through much of
                // a short pre-key. The chain starts afresh from the kept samples, its
                // level taken from them. Over noise the AGC follows the noise, and
                // its attack is the user's to set.
                if (overSilence() && burstPower_ > 0 && squelch_.lastPower() > kTakeOverRatio * burstPower_) {
                    retune();
                    restartFrom(squelch_.replayFrom() & ~int64_t{1});
                } else {
                    lookForCarrier(false);
                }
                burstPower_ = squelch_.lastPower();
            } else if (judgeStep_) {
                // The carrier that stepped up may have come late in its step: it is
                // looked at over the next one.
                judgeStep_ = false;
                judgeStep();
            } else if (squelch_.open() && burstPower_ > 0 && squelch_.lastPower() > kTakeOverRatio * burstPower_) {
                if (stepFrom_ < 0)
                    stepFrom_ = squelch_.replayFrom();
                judgeStep_ = true;
                burstPower_ = squelch_.lastPower();
            }
            if (!msk_.collecting()) {
                stepFrom_ = -1;
                judgeStep_ = false;
            }
        }
    }
    release();
}

void ChannelDemod::lookForCarrier(bool opened)
{
    const bool waited = elsewhere_;
    const bool moved = retune();
    elsewhere_ = tuner_.otherBurst();
    if (elsewhere_)
        return;
    // Start the chain afresh on an even sample (the tuner halves the rate) from the
    // kept samples, unless it already ran on them with this tuning and, when the
    // squelch opened over exact silence, the AGC holds a level near the carrier's:
    // one far below it, left from the silence, would climb to the carrier at its
    // attack's pace through much of a short pre-key.
    const int64_t from = squelch_.replayFrom() & ~int64_t{1};
    const bool agcBehind =
        opened && overSilence() && am_.level() * am_.level() * kStaleLevel < squelch_.lastPower();
    if (!moved && !waited && !agcBehind && !(opened && from > tuner_.nextInput())) {
        if (opened) // shut for less than the kept samples: catch up on them
            squelch_.replay(tuner_.nextInput(), [&](const cf* p, size_t len) { feed(p, len); });
        return;
    }
    restartFrom(from);
}

bool ChannelDemod::overSilence() const { return !(squelch_.floor() > 0); }

bool ChannelDemod::retune()
{
    squelch_.last(look_.size(), look_.data());
    const auto found = tuner_.findCarrier(look_.data());
    carrierHz_ = found.value_or(tuner_.tuned());
    const bool moved = found && std::fabs(*found - tuner_.tuned()) > kRetuneHz;
    if (moved)
        tuner_.tune(*found);
    return moved;
}

void ChannelDemod::judgeStep()
{
    squelch_.last(look_.size(), look_.data());
    const auto found = tuner_.findCarrier(look_.data());
    if (found && std::fabs(*found - carrierHz_) > kOtherCarrierHz) {
        // Another carrier, elsewhere: the block being read is lost under it; read
        // that one instead, from the kept samples before its step.
        retune();
        restartFrom(keptFrom(stepFrom_));
        stepFrom_ = -1;
        burstPower_ = squelch_.lastPower();
    }
    // Else the same frequency: the same carrier getting louder, which the chain
    // follows, unless the block being read turns out lost (see process()).
}

int64_t ChannelDemod::keptFrom(int64_t from) const
{
    // On an even sample (the tuner halves the rate), within the kept samples.
    return std::max(from, squelch_.position() - squelch_.kept() + 1) & ~int64_t{1};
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
    // The buffers only grow: resized up to each call's length, they would be filled
    // with zeros every time a call is longer than the one before.
    const size_t m = narrow_.size();
    if (audio_.size() < m) {
        audio_.resize(m);
        envelope_.resize(m);
        quadrature_.resize(m);
    }
    am_.process(narrow_.data(), m, audio_.data(), envelope_.data(), quadrature_.data());
    msk_.process(audio_.data(), m, envelope_.data(), quadrature_.data());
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

bool ChannelDemod::doneBefore(int64_t sample) const
{
    return squelch_.position() - squelch_.kept() >= sample && !busyBefore(sample);
}

void ChannelDemod::flush() { merger_.flush(); }

} // namespace acars
