// C entry points of the ACARS decoding library (libqorvlibtest.so).
//
// The program binds these by name at run time. Integers are 64-bit unless the
// name of the parameter says otherwise; all blocks belong to the caller.
// Doubles inside blocks are little-endian (the machine's own order on every
// platform the program runs on).
#ifndef QORVLIB_H
#define QORVLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QORV_EXPORT __attribute__((visibility("default")))

// Sizes of the caller's blocks.
enum {
    QORV_PLANE_RECORD_BYTES = 72,        // registration at 0 (<= 7 chars + NUL), description at 8 (<= 60 chars + NUL)
    QORV_CHANNEL_LIST_BYTES = 10000,     // channel frequencies in Hz, doubles
    QORV_DECODER_LIST_BYTES = 10000,     // decoder frequencies in MHz, doubles, filled by the library
    QORV_DECODED_TEXT_BYTES = 50000,     // decoded text, whole messages each closed by QORV_MESSAGE_SEPARATOR
    QORV_TIME_TEXT_BYTES = 2000,         // display-time text, zero-terminated
    QORV_MAX_DECODERS = 101
};
#define QORV_MESSAGE_SEPARATOR 0x01

QORV_EXPORT void set_debug_build(int64_t flag);
QORV_EXPORT void CreateTessareneAcarsStuff(const void* planeList, int64_t recordCount);
QORV_EXPORT void SetTessareneAcarsDemodParams(int32_t agcOn, int32_t agcHang, double ifWidthHz,
                                              double agcThreshold, double agcGain, double agcSlope,
                                              double agcDecay);
QORV_EXPORT void SetQACARSDelayTime(int64_t delayMs);
QORV_EXPORT void SetTessareneAcarsFrequencies(int64_t count, const double* channelFrequenciesHz);
QORV_EXPORT int64_t SetTessareneAcarsDecoders(double* decoderFrequenciesMHz, double centreHz,
                                              double sampleRate, double bandwidthHz);
QORV_EXPORT void SetAcarsParity(int64_t suppressParityErrors, int64_t decoder);
// The byte of the file at which the samples of the next ProcessAcarsIqFile end
// (a recording's samples may be followed by other data); 0, the default again
// after each ProcessAcarsIqFile, reads to the file's end.
QORV_EXPORT void SetAcarsDataEnd(int64_t endByte);
QORV_EXPORT void ProcessAcarsIqFile(const char* path, int64_t dataStart, int64_t bitsPerSample,
                                    double centreHz, double sampleRate);
QORV_EXPORT int64_t TessareneAcarsGetStatus(int64_t unused);
QORV_EXPORT int64_t GetDataFeedTaskStatus(void);
QORV_EXPORT int64_t ReadAcarsDecodeText(char* buffer, int32_t maxBytes, int64_t decoder);
QORV_EXPORT int64_t GetAcarsGoodPackets(int32_t decoder);
QORV_EXPORT int64_t GetAcarsBadPackets(int32_t decoder);
QORV_EXPORT void ResetAcarsGoodBadPackets(int32_t decoder);
QORV_EXPORT void TSRN_ACARS_DisplayTime(int64_t secondsSince1970, char* timeText);
QORV_EXPORT void AbortDataFeedTask(int64_t flag);
QORV_EXPORT void QuitTessareneAcarsStuff(void);

#ifdef __cplusplus
}
#endif

#endif
