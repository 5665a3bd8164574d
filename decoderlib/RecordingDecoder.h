#pragma once
// Decodes one stretch of a recording on the calling thread: reader -> channelizer ->
// one ChannelDemod per channel. Blocks are reported only when their SOH lies in the
// stretch the caller owns; a lead-in before it, and after it a tail read only while
// a block begun inside is still being read, let bursts that cross the stretch's
// edges be caught whole. The lead-in starts on the grid of a decoding from the
// recording's start (the channelizer's blocks, each channel chain's steps), so a
// stretch reads a block from the same samples as that decoding, and once the
// lead-in has settled the chains' levels, the same way.
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DemodSettings.h"
#include "Framer.h"

namespace acars {

class RecordingFile;

struct RecordingParams {
    std::string path;
    // The recording opened once for every stretch; when null, each stretch opens path.
    std::shared_ptr<const RecordingFile> file;
    int64_t dataStart = 0;
    int64_t bitsPerSample = 16;
    double sampleRate = 0;
    std::vector<double> offsetsHz; // channel frequency minus centre, per channel
    DemodSettings settings;
};

// channel, checked block, global sample index of its SOH
using BlockReport = std::function<void(size_t, const CheckedBlock&, int64_t)>;
// Called after each block of input with the global index of the next sample to be
// read (where the file really ended, should it shrink while read); returning false
// stops the decoding.
using KeepGoing = std::function<bool(int64_t)>;

// Total whole I/Q samples of the recording, or -1 when it cannot be read.
int64_t recordingSamples(const RecordingParams& p);

// The receiver's DC offset, one value for each block of the channelizer, as a
// decoding from the recording's start follows it. That offset depends on all that
// came before (and on whether the channels near the centre are open), so a stretch
// cannot find it for itself the same way: the decoding of the channels near the
// centre, in one piece, gives it here block by block, and the stretches of the
// other channels, decoded beside it, take it from here, so that they are fed the
// same values as in a decoding in one piece.
class DcOffsets {
public:
    // The offset of the next block.
    void publish(std::complex<double> offset);
    // No more will come (the decoding ended, stopped or failed).
    void finish();
    // The offset of block `index` (counted from the recording's start), waiting
    // until it is given; once no more will come, the last one given (0 if none).
    std::complex<double> at(int64_t index) const;

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<std::complex<double>> values_;
    bool finished_ = false;
};

// Which of the channels a decoding reads. Those near the centre see the receiver's
// DC offset, which is followed over the whole recording: they are decoded in one
// piece, the others may be decoded in stretches.
enum class ChannelPart { All, NearCentre, AwayFromCentre };

struct ChannelParts {
    bool nearCentre = false;     // a channel the band carries lies near the centre
    bool awayFromCentre = false; // and one away from it
};
ChannelParts channelParts(const RecordingParams& p);

// Where the channels decoded take the DC offset from: found and followed by the
// decoding itself (and given to `publish` if set, block by block from the
// recording's start), or taken from `follow`.
struct DcSource {
    ChannelPart part = ChannelPart::All;
    DcOffsets* publish = nullptr;
    const DcOffsets* follow = nullptr;
};

// A block is reported once the decoding has read this far past its SOH.
double reportedWithinSeconds();

// Decodes so that blocks whose SOH lies in [ownFrom, ownTo) are reported, in order
// per channel. Returns false when the file could not be read.
bool decodeStretch(const RecordingParams& p, int64_t ownFrom, int64_t ownTo, const BlockReport& report,
                   const KeepGoing& keepGoing, const DcSource& dcSource = {});

} // namespace acars
