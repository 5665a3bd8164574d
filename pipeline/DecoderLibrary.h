#pragma once
// The decoding library bound at run time by absolute path. A library or entry point
// that cannot be bound is reported once; from then on every call is a harmless
// no-op returning 0 (GetDataFeedTaskStatus returns 1: idle), and the program goes on.
#include <QString>
#include <functional>

#include "core/IDecoderLibrary.h"

class DecoderLibrary : public IDecoderLibrary {
public:
    using Reporter = std::function<void(const QString&)>;

    explicit DecoderLibrary(const QString& path = defaultPath());
    ~DecoderLibrary() override;
    DecoderLibrary(const DecoderLibrary&) = delete;
    DecoderLibrary& operator=(const DecoderLibrary&) = delete;

    // <dir of executable>/../lib/libqorvlibtest.so, else <dir of executable>/libqorvlibtest.so.
    static QString defaultPath();

    // The failure found at construction, empty when all is bound.
    QString errorText() const { return error_; }
    // Receives the failure once: at once when it is already known, else never.
    void setReporter(Reporter reporter);

    bool available() const override { return handle_ != nullptr; }

    void set_debug_build(int64_t flag) override;
    void CreateTessareneAcarsStuff(const void* planeList, int64_t recordCount) override;
    void SetTessareneAcarsDemodParams(int32_t agcOn, int32_t agcHang, double ifWidthHz, double agcThreshold,
                                      double agcGain, double agcSlope, double agcDecay) override;
    void SetQACARSDelayTime(int64_t delayMs) override;
    void SetTessareneAcarsFrequencies(int64_t count, const double* channelFrequenciesHz) override;
    int64_t SetTessareneAcarsDecoders(double* decoderFrequenciesMHz, double centreHz, double sampleRate,
                                      double bandwidthHz) override;
    void SetAcarsParity(int64_t suppressParityErrors, int64_t decoder) override;
    void SetAcarsDataEnd(int64_t endByte) override;
    void ProcessAcarsIqFile(const char* path, int64_t dataStart, int64_t bitsPerSample, double centreHz,
                            double sampleRate) override;
    int64_t TessareneAcarsGetStatus(int64_t unused) override;
    int64_t GetDataFeedTaskStatus() override;
    int64_t ReadAcarsDecodeText(char* buffer, int32_t maxBytes, int64_t decoder) override;
    int64_t GetAcarsGoodPackets(int32_t decoder) override;
    int64_t GetAcarsBadPackets(int32_t decoder) override;
    void ResetAcarsGoodBadPackets(int32_t decoder) override;
    void TSRN_ACARS_DisplayTime(int64_t secondsSince1970, char* timeText) override;
    void AbortDataFeedTask(int64_t flag) override;
    void QuitTessareneAcarsStuff() override;

private:
    struct Api;
    void* handle_ = nullptr;
    Api* api_ = nullptr;
    QString error_;
    bool reported_ = false;
};
