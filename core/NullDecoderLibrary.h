/*
 * Answers every IDecoderLibrary call with an inert value: available() reports false, each count,
 * status and read returns 0 except GetDataFeedTaskStatus, and the setters discard their arguments.
 */
#pragma once
// Stands in for the decoding library while none is bound: every call does nothing.
#include "core/IDecoderLibrary.h"

class NullDecoderLibrary : public IDecoderLibrary {
public:
    bool available() const override { return false; }
    void set_debug_build(int64_t) override {}
    void CreateTessareneAcarsStuff(const void*, int64_t) override {}
    void SetTessareneAcarsDemodParams(int32_t, int32_t, double, double, double, double, double) override {}
    void SetQACARSDelayTime(int64_t) override {}
    void SetTessareneAcarsFrequencies(int64_t, const double*) override {}
    int64_t SetTessareneAcarsDecoders(double*, double, double, double) override { return 0; }
    void SetAcarsParity(int64_t, int64_t) override {}
    void SetAcarsDataEnd(int64_t) override {}
    void ProcessAcarsIqFile(const char*, int64_t, int64_t, double, double) override {}
    int64_t TessareneAcarsGetStatus(int64_t) override { return 0; }
    // Unlike the other status queries, this returns 1 rather than 0.
    int64_t GetDataFeedTaskStatus() override { return 1; }
    // Reports zero bytes read and leaves the caller's buffer untouched.
    int64_t ReadAcarsDecodeText(char*, int32_t, int64_t) override { return 0; }
    int64_t GetAcarsGoodPackets(int32_t) override { return 0; }
    int64_t GetAcarsBadPackets(int32_t) override { return 0; }
    void ResetAcarsGoodBadPackets(int32_t) override {}
    // A zero at the start makes the buffer an empty C string; a null pointer is skipped.
    void TSRN_ACARS_DisplayTime(int64_t, char* timeText) override { if (timeText) timeText[0] = 0; }
    void AbortDataFeedTask(int64_t) override {}
    void QuitTessareneAcarsStuff() override {}
};
