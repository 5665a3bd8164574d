#pragma once
// The decoding engine behind the C entry points: keeps the settings and the decoder
// plan, runs the decoding of one recording at a time on its own threads, and holds
// each decoder's text until the program reads it.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DemodSettings.h"
#include "Framer.h"

namespace acars {

struct RecordingParams;

class Engine {
public:
    static constexpr int kMaxDecoders = 101;
    static constexpr size_t kMaxQueuedBytes = 256 * 1024; // per decoder; the feed waits beyond it

    struct Options {
        size_t maxQueuedBytes = kMaxQueuedBytes;
        double chunkSeconds = 20;   // stretch of recording per parallel task, at the longest
        double shortestSeconds = 6; // and at the shortest (a short recording on many cores)
        unsigned workers = 0;       // 0: one per core
        // Where a channel lies near the centre, the receiver's DC offset is found
        // afresh this often (RecordingDecoder.h), and stretches are a whole number
        // of these long.
        double dcRestartSeconds = 6;
    };
    Engine() : Engine(Options{}) {}
    explicit Engine(const Options& options);
    ~Engine();
    static Engine& instance();

    void setDebug(int64_t flag) { debug_ = flag != 0; }
    void setPlaneList(const void* records, int64_t count);
    void setDemodSettings(const DemodSettings& s);
    DemodSettings demodSettings() const;
    void setDelay(int64_t ms);
    // The byte at which the samples of the next processFile end; 0: the file's end.
    void setDataEnd(int64_t endByte);
    void setChannels(int64_t count, const double* hz);
    int64_t planDecoders(double* decoderMHz, double centreHz, double sampleRate, double bandwidthHz);
    void setParity(int64_t suppress, int64_t decoder);
    void processFile(const char* path, int64_t dataStart, int64_t bitsPerSample, double centreHz, double sampleRate);
    int64_t secondsDecoded() const { return status_.load(); }
    int64_t feedStatus();
    int64_t readText(char* buffer, int32_t maxBytes, int64_t decoder);
    int64_t goodPackets(int32_t d) const;
    int64_t badPackets(int32_t d) const;
    void resetPackets(int32_t d);
    static void displayTime(int64_t secondsSince1970, char* text);
    void abort();
    void quit();

    size_t planeCount() const;

private:
    struct Job {
        std::string path;
        int64_t dataStart = 0, dataEnd = 0, bits = 0;
        double centre = 0, rate = 0;
        std::vector<double> decoderHz;
        std::vector<double> channelHz; // every channel set, decoded or not (the debug lines)
        std::array<bool, kMaxDecoders> dropDamaged{};
        DemodSettings settings;
        int64_t delayMs = 0;
    };
    struct Output {
        std::deque<std::string> messages;
        size_t bytes = 0;
        std::atomic<int64_t> good{0}, bad{0};
    };
    void run(Job job);
    // The debug lines of a job: how much of the recording is decoded with how many
    // decoders, or why none of it; each channel not decoded and why.
    void sayWhatIsDecoded(const Job& job, int64_t total, const std::string& why) const;
    // Decodes the job's `total` samples (on every core unless it pauses); returns
    // how far the file was really read.
    int64_t decode(const Job& job, RecordingParams& p, int64_t total);
    void deliver(const Job& job, size_t decoder, const CheckedBlock& block, int64_t sample);
    bool pause(int64_t ms);
    void stopJob();
    void clearOutputs();

    Options options_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::array<Output, kMaxDecoders> out_;
    std::vector<double> channelsHz_;
    std::vector<double> decodersHz_;
    std::array<bool, kMaxDecoders> suppress_{};
    DemodSettings settings_;
    int64_t delayMs_ = 0;
    int64_t dataEnd_ = 0;
    bool debug_ = false;
    std::vector<uint8_t> planes_;
    size_t planeCount_ = 0;

    std::thread feeder_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> abort_{false};
    std::atomic<int64_t> status_{0};
};

} // namespace acars
