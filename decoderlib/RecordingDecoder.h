#pragma once
// Decodes one stretch of a recording on the calling thread: reader -> channelizer ->
// one ChannelDemod per channel. Blocks are reported only when their SOH lies in the
// stretch the caller owns; a lead-in before it, and after it a tail read only while
// a block begun inside is still being read, let bursts that cross the stretch's
// edges be caught whole. The lead-in starts on the grid of a decoding from the
// recording's start (the channelizer's blocks, each channel chain's steps), so a
// stretch reads a block from the same samples as that decoding, and once the
// lead-in has settled the chains' levels, the same way.
#include <cstdint>
#include <functional>
#include <memory>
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
    int64_t dataEnd = 0;  // the byte at which the samples end; 0: the file's end
    int64_t bitsPerSample = 16;
    double sampleRate = 0;
    std::vector<double> offsetsHz; // channel frequency minus centre, per channel
    DemodSettings settings;
    // Where a channel lies near the centre, the receiver's DC offset is found afresh
    // where the lead-in of a stretch owning the blocks from k * dcRestartEvery +
    // dcRestartPhase on would start (every k >= 0), whatever stretch is decoded, and
    // followed from there: so every decoding that reads a sample takes the same
    // offset off it. 0: found only at the start of the stretch.
    int64_t dcRestartEvery = 0;
    int64_t dcRestartPhase = 0;
};

// channel, checked block, global sample index of its SOH
using BlockReport = std::function<void(size_t, const CheckedBlock&, int64_t)>;
// Called after each block of input with the global index of the next sample to be
// read (where the file really ended, should it shrink while read); returning false
// stops the decoding.
using KeepGoing = std::function<bool(int64_t)>;

// Total whole I/Q samples of the recording, or -1 when it cannot be read, with
// *why then saying why ("cannot be read (No such file or directory)").
int64_t recordingSamples(const RecordingParams& p, std::string* why = nullptr);

// Whether a channel the band carries lies near the centre, where the receiver's DC
// offset is taken out. Whether a carrier sits on the centre is what those channels'
// squelch says, so the offset is followed only from one restart (dcRestartEvery) to
// the next: such a recording's stretches must start on that grid.
bool followsDcOffset(const RecordingParams& p);

// Decodes so that blocks whose SOH lies in [ownFrom, ownTo) are reported, in order
// per channel. Returns false when the file could not be read.
bool decodeStretch(const RecordingParams& p, int64_t ownFrom, int64_t ownTo, const BlockReport& report,
                   const KeepGoing& keepGoing);

} // namespace acars
