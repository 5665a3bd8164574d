#include "RecordingDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "Blanker.h"
#include "ChannelCopies.h"
#include "ChannelDemod.h"
#include "ChannelReach.h"
#include "Channelizer.h"
#include "DcOffsetGrid.h"
#include "HalfwayTies.h"
#include "SampleReader.h"

namespace acars {
namespace {
constexpr double kLeadInSeconds = 0.3;  // pre-key, sync and the loops settling
constexpr double kTailSeconds = 0.95;   // longest block after its SOH plus the merge delay
constexpr double kSettleSeconds = 0.02; // the filters' delay before a block's start shows
// Two channels place the SOH of one burst a few samples apart; two blocks of one
// channel lie much further apart.
constexpr double kSameBlockSeconds = 0.01;
// Channels closer than this to the centre frequency see its DC offset: their
// filter's width and transition reach at most 22.6 kHz from the channel (at the
// highest channel rate, twice the lowest), the lines the carrier search weighs
// within that.
constexpr double kNearCentreHz = 26200;
// Beyond this a rate is taken for a damaged header: the channelizer's buffers grow with it.
constexpr double kMaxSampleRate = 100e6;

bool usableRate(double rate) { return rate > 0 && rate <= kMaxSampleRate; }

bool openReader(SampleReader& r, const RecordingParams& p)
{
    if (!usableRate(p.sampleRate))
        return false;
    return p.file ? r.open(p.file, p.dataStart, p.bitsPerSample, p.dataEnd)
                  : r.open(p.path, p.dataStart, p.bitsPerSample, p.dataEnd);
}

bool nearCentre(double offsetHz) { return std::fabs(offsetHz) < kNearCentreHz; }

// A channel the recording's band carries (the others get no demodulator).
struct Carried {
    size_t channel;  // in the plan
    double offsetHz; // from the centre
    ChannelReach reach;
    CarrierTuner::Span search;
};

std::vector<Carried> carriedChannels(const RecordingParams& p)
{
    std::vector<Carried> carried;
    for (size_t c = 0; c < p.offsetsHz.size(); ++c) {
        const ChannelReach reach = channelReach(p.offsetsHz[c], p.sampleRate);
        if (reach.fit == ChannelReach::Fit::Carried)
            carried.push_back({c, p.offsetsHz[c], reach, {reach.searchLowHz, reach.searchHighHz}});
    }
    return carried;
}

// A receiver's frequency error moves every carrier alike, so a carrier nearer
// another channel of the plan than this one is that channel's: each carrier search
// stops halfway to the next channel on either side, less `slack`, what the search
// takes beyond its ends (CarrierTuner::spanSlack). Toward a channel that is decoded
// too, the two searches overlap by `slack` on either side of halfway, so that a
// carrier right there, whose frequency each channel finds on its own samples a
// little apart, is read by both, and one of their readings is kept (HalfwayTies).
void endSearchesHalfway(std::vector<Carried>& carried, const std::vector<double>& planHz, double slack)
{
    for (Carried& c : carried) {
        for (double other : planHz) {
            const double half = (std::round(other) - std::round(c.offsetHz)) / 2;
            if (half >= 0.5)
                c.search.highHz = std::min(c.search.highHz, std::max(half - slack, half / 2));
            else if (half <= -0.5)
                c.search.lowHz = std::max(c.search.lowHz, std::min(half + slack, half / 2));
        }
        // Where the search ends at halfway to a decoded channel (that channel's is
        // the nearest), it takes a carrier up to `slack` past halfway.
        for (const Carried& other : carried) {
            const double half = (std::round(other.offsetHz) - std::round(c.offsetHz)) / 2;
            if (half >= 0.5 && c.search.highHz + slack >= half - 0.5)
                c.search.sharedHighHz = std::max(0.0, half - c.search.highHz);
            else if (half <= -0.5 && c.search.lowHz - slack <= half + 0.5)
                c.search.sharedLowHz = std::max(0.0, c.search.lowHz - half);
        }
    }
}

} // namespace

bool followsDcOffset(const RecordingParams& p)
{
    return usableRate(p.sampleRate) && std::any_of(p.offsetsHz.begin(), p.offsetsHz.end(), [&](double off) {
               return nearCentre(off) && channelReach(off, p.sampleRate).fit == ChannelReach::Fit::Carried;
           });
}

int64_t recordingSamples(const RecordingParams& p, std::string* why)
{
    SampleReader r;
    if (openReader(r, p))
        return r.totalSamples();
    if (why) {
        char rate[64];
        std::snprintf(rate, sizeof rate, "%g", p.sampleRate);
        *why = usableRate(p.sampleRate) ? "cannot be read (" + r.problem() + ")"
                                        : std::string("cannot be decoded at ") + rate + " samples/s";
    }
    return -1;
}

bool decodeStretch(const RecordingParams& p, int64_t ownFrom, int64_t ownTo, const BlockReport& report,
                   const KeepGoing& keepGoing)
{
    SampleReader reader;
    if (!openReader(reader, p))
        return false;
    const int64_t total = reader.totalSamples();
    ownTo = std::min(ownTo, total);
    if (ownFrom >= ownTo)
        return true;
    const double rate = p.sampleRate;
    int64_t readTo = std::min(total, ownTo + static_cast<int64_t>(kTailSeconds * rate));

    std::vector<Carried> carried = carriedChannels(p);
    if (carried.empty())
        return keepGoing(readTo), true;
    std::vector<double> offsets;
    for (const Carried& c : carried)
        offsets.push_back(c.offsetHz);
    Channelizer chz(rate, offsets, ChannelDemod::kChannelHalfWidthHz);
    endSearchesHalfway(carried, p.offsetsHz, CarrierTuner::spanSlack(chz.outputRate()));

    const int64_t block = static_cast<int64_t>(chz.blockSize());
    // Read from a whole block of the channelizer on, counted from the recording's
    // start (the same blocks, so the same channel samples, as a decoding from there),
    // and the channel chains given their input from a whole step of theirs on (the
    // same squelch steps, the same even samples): `skip` channel samples go first.
    const auto leadIn = static_cast<int64_t>(kLeadInSeconds * rate);
    const int64_t readFrom = DcOffsetGrid::readStart(ownFrom, leadIn, block);
    int64_t skip = 0;
    // Blocks are counted in channel samples, alike for every channel, until they are
    // reported; a burst with its carrier halfway between two channels is handed over
    // by one of them, and of the copies of a burst that a receiver driven past full
    // scale puts on other channels, the strongest reading.
    ChannelCopies copies(offsets.size(), static_cast<int64_t>(ChannelCopies::kSameMomentSeconds * chz.outputRate()),
                         [&](size_t i, const CheckedBlock& b, int64_t channelSample) {
                             const int64_t g = readFrom + chz.inputSample(channelSample + skip);
                             if (g >= ownFrom && g < ownTo)
                                 report(carried[i].channel, b, g);
                         });
    std::vector<double> rounded;
    for (double off : offsets)
        rounded.push_back(std::round(off));
    HalfwayTies ties(rounded, static_cast<int64_t>(kSameBlockSeconds * chz.outputRate()),
                     [&](size_t i, const CheckedBlock& b, int64_t channelSample) { copies.offer(i, b, channelSample); });
    std::vector<std::unique_ptr<ChannelDemod>> demods;
    for (size_t i = 0; i < offsets.size(); ++i) {
        demods.push_back(std::make_unique<ChannelDemod>(
            chz.outputRate(), p.settings,
            [&ties, i](const CheckedBlock& b, int64_t channelSample) { ties.offer(i, b, channelSample); },
            carried[i].search, CarrierTuner::Span{carried[i].reach.bandLowHz, carried[i].reach.bandHighHz}));
        demods.back()->setChannelResponse(chz.powerResponse(i, CarrierTuner::kFftSize));
        demods.back()->setRecordingCentre(-std::round(offsets[i]));
    }
    const HalfwayTies::Done done = [&](size_t i, int64_t channelSample) {
        return demods[i]->doneBefore(channelSample);
    };
    const ChannelCopies::Done allDone = [&](int64_t channelSample) {
        return !ties.waitingBefore(channelSample) &&
               std::all_of(demods.begin(), demods.end(), [&](const auto& d) { return d->doneBefore(channelSample); });
    };
    const int64_t grid = static_cast<int64_t>(demods.front()->stepGrid());
    const int64_t firstOutput = readFrom / block * static_cast<int64_t>(chz.outputPerBlock());
    skip = (grid - firstOutput % grid) % grid;
    int64_t toSkip = skip;
    // The receiver's DC offset matters only to the channels that reach the centre
    // frequency; their squelch tells whether a carrier sits there.
    std::vector<size_t> centreChannels;
    for (size_t i = 0; i < offsets.size(); ++i)
        if (nearCentre(offsets[i]))
            centreChannels.push_back(i);
    DcOffsetGrid dc(rate, p.dcRestartEvery, p.dcRestartPhase, leadIn, block, readFrom);
    const DcOffsetGrid::Read readAhead = [&](int64_t pos, cf* out, size_t n) { return reader.read(pos, out, n); };
    Blanker blanker(rate);
    std::vector<std::vector<cf>> out(offsets.size());
    // At the end of the recording one block of silence pushes the last samples
    // through the filters.
    int64_t loopEnd = readTo + (readTo == total ? block : 0);
    for (int64_t pos = readFrom; pos < loopEnd; pos += block) {
        if (!centreChannels.empty())
            dc.beforeBlock(pos, total, readAhead);
        const size_t want = static_cast<size_t>(std::clamp<int64_t>(readTo - pos, 0, block));
        cf* in = chz.input();
        const size_t got = reader.read(pos, in, want);
        // Clicks blanked; past the end, silence: the offset, which comes off with the rest.
        const std::complex<double> offset = dc.offset();
        const cf quiet(static_cast<float>(offset.real()), static_cast<float>(offset.imag()));
        blanker.process(in, got, quiet);
        std::fill(in + got, in + block, quiet);
        if (got < want) {
            // The file was cut short while we read: it ends here, as if it had
            // been this long from the start (one block of silence, then done).
            readTo = pos + static_cast<int64_t>(got);
            loopEnd = readTo + block;
        }
        for (auto& o : out)
            o.clear();
        chz.setDcOffset(offset);
        chz.run(pos, out);
        const size_t skipped = static_cast<size_t>(std::min<int64_t>(toSkip, static_cast<int64_t>(out.front().size())));
        toSkip -= static_cast<int64_t>(skipped);
        for (size_t i = 0; i < demods.size(); ++i)
            demods[i]->process(out[i].data() + skipped, out[i].size() - skipped);
        ties.release(done);
        copies.release(allDone);
        if (!centreChannels.empty())
            dc.afterBlock(pos, chz.windowMean(), blanker.meanPower(), got,
                          std::any_of(centreChannels.begin(), centreChannels.end(),
                                      [&](size_t i) { return demods[i]->open(); }),
                          std::any_of(centreChannels.begin(), centreChannels.end(),
                                      [&](size_t i) { return demods[i]->reading(); }));
        if (!keepGoing(std::min<int64_t>(pos + block, readTo)))
            return true;
        // Past the owned part, read on only while a block begun in it is being read.
        if (pos + block >= ownTo + static_cast<int64_t>(kSettleSeconds * rate)) {
            const int64_t ownEndChannel = chz.outputSample(ownTo - readFrom) + 1 - skip;
            if (std::none_of(demods.begin(), demods.end(), [&](const auto& d) { return d->busyBefore(ownEndChannel); }) &&
                !ties.waitingBefore(ownEndChannel) && !copies.waitingBefore(ownEndChannel))
                break;
        }
    }
    for (auto& d : demods)
        d->flush();
    ties.flush();
    copies.flush();
    return true;
}

} // namespace acars
