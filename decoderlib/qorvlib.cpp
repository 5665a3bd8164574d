// The C entry points: a thin shell over the one engine object.
#include "qorvlib.h"

#include "Engine.h"

using acars::Engine;

extern "C" {

// Every entry point goes to the one object from Engine::instance(), so what the setters store
// stays there for the processing and reading calls that follow.
void set_debug_build(int64_t flag) { Engine::instance().setDebug(flag); }

void CreateTessareneAcarsStuff(const void* planeList, int64_t recordCount)
{
    Engine::instance().setPlaneList(planeList, recordCount);
}

// The two 32-bit flags become booleans by a non-zero test; the AGC values go to the like-named
// DemodSettings fields, agcThreshold to threshold.
void SetTessareneAcarsDemodParams(int32_t agcOn, int32_t agcHang, double ifWidthHz, double agcThreshold,
                                  double agcGain, double agcSlope, double agcDecay)
{
    DemodSettings s;
    s.agcOn = agcOn != 0;
    s.agcHang = agcHang != 0;
    s.ifWidthHz = ifWidthHz;
    s.threshold = agcThreshold;
    s.gain = agcGain;
    s.slope = agcSlope;
    s.decay = agcDecay;
    Engine::instance().setDemodSettings(s);
}

void SetQACARSDelayTime(int64_t delayMs) { Engine::instance().setDelay(delayMs); }

void SetTessareneAcarsFrequencies(int64_t count, const double* channelFrequenciesHz)
{
    Engine::instance().setChannels(count, channelFrequenciesHz);
}

// The engine writes the caller's decoder block, and planDecoders' result is returned unchanged.
int64_t SetTessareneAcarsDecoders(double* decoderFrequenciesMHz, double centreHz, double sampleRate,
                                  double bandwidthHz)
{
    return Engine::instance().planDecoders(decoderFrequenciesMHz, centreHz, sampleRate, bandwidthHz);
}

void SetAcarsParity(int64_t suppressParityErrors, int64_t decoder)
{
    Engine::instance().setParity(suppressParityErrors, decoder);
}

void SetAcarsDataEnd(int64_t endByte) { Engine::instance().setDataEnd(endByte); }

void ProcessAcarsIqFile(const char* path, int64_t dataStart, int64_t bitsPerSample, double centreHz,
                        double sampleRate)
{
    Engine::instance().processFile(path, dataStart, bitsPerSample, centreHz, sampleRate);
}

// The argument is ignored; the status is the engine's count of seconds decoded.
int64_t TessareneAcarsGetStatus(int64_t) { return Engine::instance().secondsDecoded(); }

int64_t GetDataFeedTaskStatus(void) { return Engine::instance().feedStatus(); }

int64_t ReadAcarsDecodeText(char* buffer, int32_t maxBytes, int64_t decoder)
{
    return Engine::instance().readText(buffer, maxBytes, decoder);
}

int64_t GetAcarsGoodPackets(int32_t decoder) { return Engine::instance().goodPackets(decoder); }

int64_t GetAcarsBadPackets(int32_t decoder) { return Engine::instance().badPackets(decoder); }

void ResetAcarsGoodBadPackets(int32_t decoder) { Engine::instance().resetPackets(decoder); }

// displayTime is called on the class, so it reads no engine state; timeText is the caller's
// QORV_TIME_TEXT_BYTES block.
void TSRN_ACARS_DisplayTime(int64_t secondsSince1970, char* timeText)
{
    Engine::displayTime(secondsSince1970, timeText);
}

// The argument is ignored; any call asks the engine to abort.
void AbortDataFeedTask(int64_t) { Engine::instance().abort(); }

void QuitTessareneAcarsStuff(void) { Engine::instance().quit(); }

} // extern "C"
