#pragma once
// The decoding library as the program sees it. The real one is bound at run time
// (DecoderLibrary); tests substitute a scripted fake.
#include <cstdint>

class IDecoderLibrary {
public:
    virtual ~IDecoderLibrary() = default;

    // False when the library or one of its entry points could not be bound; every
    // call is then a no-op that returns 0 (GetDataFeedTaskStatus returns 1: idle).
    virtual bool available() const = 0;

    virtual void set_debug_build(int64_t flag) = 0;
    virtual void CreateTessareneAcarsStuff(const void* planeList, int64_t recordCount) = 0;
    virtual void SetTessareneAcarsDemodParams(int32_t agcOn, int32_t agcHang, double ifWidthHz,
                                              double agcThreshold, double agcGain, double agcSlope,
                                              double agcDecay) = 0;
    virtual void SetQACARSDelayTime(int64_t delayMs) = 0;
    virtual void SetTessareneAcarsFrequencies(int64_t count, const double* channelFrequenciesHz) = 0;
    virtual int64_t SetTessareneAcarsDecoders(double* decoderFrequenciesMHz, double centreHz,
                                              double sampleRate, double bandwidthHz) = 0;
    virtual void SetAcarsParity(int64_t suppressParityErrors, int64_t decoder) = 0;
    // The byte at which the samples of the next ProcessAcarsIqFile end; 0: the file's end.
    virtual void SetAcarsDataEnd(int64_t endByte) = 0;
    virtual void ProcessAcarsIqFile(const char* path, int64_t dataStart, int64_t bitsPerSample,
                                    double centreHz, double sampleRate) = 0;
    virtual int64_t TessareneAcarsGetStatus(int64_t unused) = 0;
    virtual int64_t GetDataFeedTaskStatus() = 0;
    virtual int64_t ReadAcarsDecodeText(char* buffer, int32_t maxBytes, int64_t decoder) = 0;
    virtual int64_t GetAcarsGoodPackets(int32_t decoder) = 0;
    virtual int64_t GetAcarsBadPackets(int32_t decoder) = 0;
    virtual void ResetAcarsGoodBadPackets(int32_t decoder) = 0;
    virtual void TSRN_ACARS_DisplayTime(int64_t secondsSince1970, char* timeText) = 0;
    virtual void AbortDataFeedTask(int64_t flag) = 0;
    virtual void QuitTessareneAcarsStuff() = 0;
};
