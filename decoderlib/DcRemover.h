#pragma once
// Finds a receiver's DC offset, which the channelizer then takes out of the
// wide-band input (at no cost per sample: it is the one bin at 0 Hz of each
// block's spectrum). Many receivers (8-bit ones most of all) put a steady offset
// on the centre frequency; on a channel tuned right there it would hold the
// squelch open and bend the AM envelope. The offset is the mean of the input:
// found at the start from short stretches, then followed slowly, over seconds, so
// a receiver's drift is tracked.
//
// An AM carrier on or near the centre is a signal, not an offset, though its mean
// over a short stretch looks the same. Each stretch is measured in short parts
// (about a tenth of a millisecond) and filtered over them to the few kHz around
// the centre, where the AM audio of a carrier there lies: the spread of those
// values about the stretch's mean is its power there. A carrier's AM moves them to
// and fro along one line (its phase), where noise and what the channels beside
// leak spread them all ways; a carrier a few tens of Hz off turns within the
// stretch, with all of its power in the spread. The offset is the median mean of
// the stretches with neither; a part far out of the others (a click, damaged
// values) counts in none of it. While decoding, the means of blocks over which a
// channel near the centre was open never count, nor those of the blocks just
// before (the squelch opens a little after the carrier came), nor that of the
// block in which it shut (it shuts a little after the carrier went: at a low
// sample rate a block lasts tens of milliseconds, much of it the carrier's end).
//
// The offset is followed only over blocks like the input it was found in: a block
// whose mean power is 20 dB above that input's (values of a damaged recording, an
// 8-bit receiver's dropout to full scale, or something stronger than most
// traffic) is passed over like a carrier on the centre (so is, when that input was
// exact silence, a block whose mean holds most of its power: a carrier on the
// centre at one phase), and one 20 dB below it
// shows that the offset was found in something that was no noise (damaged values,
// or a receiver's dropout): the offset and the level are taken afresh from it at
// once. Blocks far above for two seconds in a row are
// the input itself changed (a receiver's gain, or its dropout to full-scale
// values): the offset and the level are taken afresh from the next.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "Ranks.h"
#include "SampleReader.h"

namespace acars {

class DcRemover {
public:
    explicit DcRemover(double sampleRate, double timeConstantSeconds = 5.0);

    struct Stretch {
        std::complex<double> mean;
        double power = 0;       // mean power per sample: the offset, noise and every signal
        double centrePower = 0; // power about the mean within a few kHz of the centre
        double alongLine = 0;   // the share of it along one line through the mean
    };
    Stretch measure(const cf* x, size_t n);

    // Length of the stretches whose measures prime() takes.
    size_t primeStretch() const { return primeStretch_; }
    // Sets the offset from short stretches of the input.
    void prime(const std::vector<Stretch>& stretches);

    // The mean (over them and the end of the block before) and the mean power of
    // the next n input samples, before the offset came off them: held until
    // settle() says whether a carrier near the centre was on the air.
    void add(std::complex<double> mean, double power, size_t n);
    // `carrierNear`: a channel near the centre is open after the samples added
    // last; `blockNear`: one of them is reading a block. The means held over such
    // a carrier are dropped; those held longer than the squelch needs to open
    // follow the offset. A channel there open for two seconds in a row with no
    // block read (a lasting step of the offset holds its squelch open) has the
    // offset followed again; traffic there, however busy, never does: its
    // squelch shuts between bursts, or its blocks are read.
    void settle(bool carrierNear, bool blockNear = false);
    std::complex<double> offset() const { return dc_; }

private:
    struct Held {
        std::complex<double> mean;
        double power;
        size_t n;
    };
    void take(const Held& h);

    double rate_, tau_;
    size_t primeStretch_, part_;
    int64_t settleSamples_, mostDropped_;
    std::deque<Held> held_;
    int64_t heldSamples_ = 0;
    int64_t dropped_ = 0; // samples dropped in a row under a carrier near the centre, no block read
    bool carrierBefore_ = false; // settle() was told of a carrier near the centre last time
    int64_t loud_ = 0;    // samples passed over in a row, far above the level
    std::complex<double> dc_{0, 0};
    double level_ = 0; // mean power of the input the offset was found in; 0: not known
    double before_ = 0; // mean power of the block added before
    // What measure() and prime() work in, kept from one call to the next.
    struct Scratch {
        std::vector<std::complex<double>> mean, moment;
        std::vector<double> power, work, spread;
        Ranks ranks;
    } scratch_;
};

} // namespace acars
