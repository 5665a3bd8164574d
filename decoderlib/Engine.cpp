#include "Engine.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <sched.h>

#include "ChannelCopies.h"
#include "ChannelReach.h"
#include "MessageFormat.h"
#include "qorvlib.h"
#include "RecordingDecoder.h"
#include "SampleReader.h"
#include "Stretches.h"

namespace acars {
namespace {
constexpr size_t kPlaneRecordBytes = 72;
constexpr int64_t kMaxPlaneRecords = 100000;
constexpr int64_t kMaxChannels = 10000 / 8;
// Where two stretches meet (Stretches.h), the earlier one, decoding since well
// before the seam, keeps the blocks whose SOH follows it this closely.
constexpr double kSeamReachSeconds = 0.05;
// Two stretches place the SOH of one block a few samples apart; two blocks of one
// channel lie much further apart.
constexpr double kSameBlockSeconds = 0.01;
// Cores this process may run on (a process pinned to one core gets one worker).
int64_t usableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}
} // namespace

Engine::Engine(const Options& options) : options_(options)
{
    suppress_.fill(true);
}

Engine::~Engine()
{
    quit();
}

Engine& Engine::instance()
{
    static Engine engine;
    return engine;
}

void Engine::setPlaneList(const void* records, int64_t count)
{
    std::lock_guard<std::mutex> lock(mu_);
    planes_.clear();
    planeCount_ = 0;
    if (!records || count <= 0)
        return;
    count = std::min(count, kMaxPlaneRecords);
    const auto* p = static_cast<const uint8_t*>(records);
    planes_.assign(p, p + static_cast<size_t>(count) * kPlaneRecordBytes);
    planeCount_ = static_cast<size_t>(count);
}

size_t Engine::planeCount() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return planeCount_;
}

void Engine::setDemodSettings(const DemodSettings& s)
{
    std::lock_guard<std::mutex> lock(mu_);
    settings_ = s;
    // A value that is no number keeps the default; any other is kept within a
    // range wide enough for every meaningful setting, so that the sample counts
    // and rates formed from it stay finite.
    auto fix = [](double& v, double fallback, double low, double high) {
        v = std::isfinite(v) ? std::clamp(v, low, high) : fallback;
    };
    DemodSettings def;
    fix(settings_.ifWidthHz, def.ifWidthHz, 0, 100000);
    fix(settings_.threshold, def.threshold, -1000, 1000);
    fix(settings_.gain, def.gain, -1000, 1000);
    fix(settings_.slope, def.slope, -1000, 1000);
    fix(settings_.decay, def.decay, 0, 3600000);
}

DemodSettings Engine::demodSettings() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return settings_;
}

void Engine::setDataEnd(int64_t endByte)
{
    std::lock_guard<std::mutex> lock(mu_);
    dataEnd_ = std::max<int64_t>(endByte, 0);
}

void Engine::setDelay(int64_t ms)
{
    std::lock_guard<std::mutex> lock(mu_);
    delayMs_ = std::clamp<int64_t>(ms, 0, 60000);
}

void Engine::setChannels(int64_t count, const double* hz)
{
    std::lock_guard<std::mutex> lock(mu_);
    channelsHz_.clear();
    if (!hz || count <= 0)
        return;
    count = std::min(count, kMaxChannels);
    channelsHz_.assign(hz, hz + count);
}

int64_t Engine::planDecoders(double* decoderMHz, double centreHz, double sampleRate, double bandwidthHz)
{
    (void)sampleRate;
    std::lock_guard<std::mutex> lock(mu_);
    decodersHz_.clear();
    // Every channel inside the band (insideBand, ChannelReach.h: its edges included,
    // the distance taken to the hertz as the decoding takes it, so that a channel on
    // the edge fares alike above and below the centre).
    for (double f : channelsHz_) {
        if (static_cast<int>(decodersHz_.size()) == kMaxDecoders)
            break;
        if (std::isfinite(f) && f != 0 && insideBand(f - centreHz, bandwidthHz))
            decodersHz_.push_back(f);
    }
    if (decoderMHz)
        for (size_t i = 0; i < decodersHz_.size(); ++i)
            decoderMHz[i] = decodersHz_[i] / 1e6;
    // A new plan means new decoders: text and counts of the old ones are gone, unless
    // a recording is still being decoded with them.
    if (!busy_.load())
        for (auto& o : out_) {
            o.messages.clear();
            o.bytes = 0;
            o.good = 0;
            o.bad = 0;
        }
    return static_cast<int64_t>(decodersHz_.size());
}

void Engine::setParity(int64_t suppress, int64_t decoder)
{
    if (decoder < 0 || decoder >= kMaxDecoders)
        return;
    std::lock_guard<std::mutex> lock(mu_);
    suppress_[static_cast<size_t>(decoder)] = suppress != 0;
}

void Engine::stopJob()
{
    if (busy_.load())
        abort();
    else if (feeder_.joinable())
        feeder_.join();
}

void Engine::processFile(const char* path, int64_t dataStart, int64_t bitsPerSample, double centreHz, double sampleRate)
{
    stopJob();
    Job job;
    {
        std::lock_guard<std::mutex> lock(mu_);
        job.path = path ? path : "";
        job.dataStart = dataStart;
        job.dataEnd = std::exchange(dataEnd_, 0);
        job.bits = bitsPerSample;
        job.centre = centreHz;
        job.rate = sampleRate;
        job.decoderHz = decodersHz_;
        job.channelHz = channelsHz_;
        job.dropDamaged = suppress_;
        job.settings = settings_;
        job.delayMs = delayMs_;
        status_ = 0;
        busy_ = true;
    }
    feeder_ = std::thread([this, job = std::move(job)]() mutable { run(std::move(job)); });
}

bool Engine::pause(int64_t ms)
{
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return abort_.load(); });
    return !abort_.load();
}

void Engine::deliver(const Job& job, size_t decoder, const CheckedBlock& block, int64_t sample)
{
    if (decoder >= static_cast<size_t>(kMaxDecoders))
        return;
    Output& o = out_[decoder];
    (block.good ? o.good : o.bad)++;
    if (!block.good && job.dropDamaged[decoder])
        return;
    std::string text = formatMessage(block, static_cast<int64_t>(std::floor(static_cast<double>(sample) / job.rate)));
    std::unique_lock<std::mutex> lock(mu_);
    // The program reads a few times a second; rather than lose text, wait for it.
    cv_.wait(lock, [&] { return abort_.load() || o.bytes < options_.maxQueuedBytes; });
    if (abort_.load())
        return;
    o.bytes += text.size() + 1;
    o.messages.push_back(std::move(text));
}

namespace {
// The recording of a job, its channels as offsets from its centre.
RecordingParams recordingOf(const std::string& path, int64_t dataStart, int64_t dataEnd, int64_t bits, double rate,
                            const DemodSettings& settings, double centre, const std::vector<double>& decoderHz)
{
    RecordingParams p;
    p.path = path;
    p.file = RecordingFile::open(path);
    p.dataStart = dataStart;
    p.dataEnd = dataEnd;
    p.bitsPerSample = bits;
    p.sampleRate = rate;
    p.settings = settings;
    for (double f : decoderHz)
        p.offsetsHz.push_back(f - centre);
    return p;
}
} // namespace

void Engine::sayWhatIsDecoded(const Job& job, int64_t total, const std::string& why) const
{
    // With no decoder nothing is read (the lines below say why of each channel).
    if (total >= 0)
        std::fprintf(stderr, "qorvlib: %s: %lld samples, %zu decoders\n", job.path.c_str(),
                     static_cast<long long>(total), job.decoderHz.size());
    else if (!job.decoderHz.empty())
        std::fprintf(stderr, "qorvlib: %s: %s; nothing decoded\n", job.path.c_str(), why.c_str());
    // A channel the plan left out lies outside the band the recording's header gives.
    for (double f : job.channelHz) {
        if (!std::isfinite(f) || f == 0)
            continue;
        const bool planned = std::find(job.decoderHz.begin(), job.decoderHz.end(), f) != job.decoderHz.end();
        const ChannelReach r = channelReach(f - job.centre, job.rate);
        if ((planned && r.fit == ChannelReach::Fit::Carried) ||
            (!planned && job.decoderHz.size() >= static_cast<size_t>(kMaxDecoders)))
            continue;
        std::fprintf(stderr, "qorvlib: %.4f MHz not decoded: %s\n", f / 1e6,
                     !planned || r.fit == ChannelReach::Fit::OutsideBand ? "outside the recording's band"
                                                                         : "the band is too narrow for an ACARS signal");
    }
}

void Engine::run(Job job)
{
    RecordingParams p = recordingOf(job.path, job.dataStart, job.dataEnd, job.bits, job.rate, job.settings,
                                    job.centre, job.decoderHz);
    std::string why;
    const int64_t total = job.decoderHz.empty() ? -1 : recordingSamples(p, &why);
    if (debug_)
        sayWhatIsDecoded(job, total, why);
    if (total > 0) {
        const int64_t reached = decode(job, p, total);
        if (!abort_.load())
            status_ = static_cast<int64_t>(static_cast<double>(std::min(total, reached)) / job.rate);
    }
    std::lock_guard<std::mutex> lock(mu_);
    busy_ = false;
    cv_.notify_all();
}

int64_t Engine::decode(const Job& job, RecordingParams& p, int64_t total)
{
    const double rate = job.rate;
    auto seconds = [&](int64_t s) { return static_cast<int64_t>(static_cast<double>(s) / rate); };
    // The furthest sample really read: short of the total when the file shrank.
    std::atomic<int64_t> reached{0};
    auto reach = [&](int64_t pos) {
        for (int64_t r = reached.load(); pos > r && !reached.compare_exchange_weak(r, pos);) {
        }
    };
    const int64_t cores = options_.workers ? options_.workers : usableCores();
    const auto reachSamples = static_cast<int64_t>(kSeamReachSeconds * rate);
    const auto sameBlockSamples = static_cast<int64_t>(kSameBlockSeconds * rate);
    // A channel near the centre has the receiver's DC offset found afresh on a
    // grid of the recording where stretches may start (their first owned sample
    // lies `reach - sameBlock` past it), and followed only from one to the next:
    // every stretch then takes the offset a decoding in one piece takes.
    int64_t grid = 1;
    if (followsDcOffset(p)) {
        grid = std::max<int64_t>(1, std::llround(options_.dcRestartSeconds * rate));
        p.dcRestartEvery = grid;
        p.dcRestartPhase = reachSamples - sameBlockSamples;
    }
    const StretchPlan plan = planStretches(total, rate, cores, options_.shortestSeconds, options_.chunkSeconds, grid);
    auto deliverBlock = [&](size_t ch, const CheckedBlock& b, int64_t g) { deliver(job, ch, b, g); };
    if (job.delayMs > 0 || plan.workers <= 1) {
        // One stretch, streamed: the pause follows each second fed.
        int64_t paused = 0;
        decodeStretch(p, 0, total, deliverBlock, [&](int64_t pos) {
            reach(pos);
            const int64_t s = std::min(seconds(pos), seconds(total));
            status_ = std::max<int64_t>(status_.load(), s);
            for (; paused < s && job.delayMs > 0; ++paused)
                if (!pause(job.delayMs))
                    return false;
            return !abort_.load();
        });
        return reached.load();
    }
    StretchWork work;
    work.decode = [&](int64_t from, int64_t to, const BlockReport& report, const KeepGoing& keepGoing) {
        decodeStretch(p, from, to, report, [&](int64_t pos) {
            reach(pos);
            return keepGoing(pos);
        });
    };
    work.deliver = deliverBlock;
    work.progress = [&](int64_t pos) {
        status_ = std::max<int64_t>(status_.load(), std::min(seconds(pos), seconds(total)));
    };
    work.stopped = [&] { return abort_.load(); };
    work.channelHz = job.decoderHz;
    work.sameMoment = static_cast<int64_t>(ChannelCopies::kSameMomentSeconds * rate);
    runStretches(plan, total, reachSamples, sameBlockSamples, work);
    return reached.load();
}

int64_t Engine::feedStatus()
{
    if (busy_.load())
        return 0;
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& o : out_)
        if (!o.messages.empty())
            return 0;
    return 1;
}

int64_t Engine::readText(char* buffer, int32_t maxBytes, int64_t decoder)
{
    if (!buffer || maxBytes <= 0 || decoder < 0 || decoder >= kMaxDecoders)
        return 0;
    std::lock_guard<std::mutex> lock(mu_);
    Output& o = out_[static_cast<size_t>(decoder)];
    size_t n = 0;
    const size_t cap = static_cast<size_t>(maxBytes);
    while (!o.messages.empty()) {
        std::string& m = o.messages.front();
        if (n + m.size() + 1 > cap) {
            if (n > 0 || cap < 2)
                break;
            m.resize(cap - 1); // a reader asking for less than one message gets its start
        }
        std::memcpy(buffer + n, m.data(), m.size());
        n += m.size();
        buffer[n++] = 0x01;
        o.bytes -= std::min(o.bytes, m.size() + 1);
        o.messages.pop_front();
    }
    if (n > 0)
        cv_.notify_all();
    return static_cast<int64_t>(n);
}

int64_t Engine::goodPackets(int32_t d) const
{
    return d >= 0 && d < kMaxDecoders ? out_[static_cast<size_t>(d)].good.load() : 0;
}

int64_t Engine::badPackets(int32_t d) const
{
    return d >= 0 && d < kMaxDecoders ? out_[static_cast<size_t>(d)].bad.load() : 0;
}

void Engine::resetPackets(int32_t d)
{
    if (d < 0 || d >= kMaxDecoders)
        return;
    out_[static_cast<size_t>(d)].good = 0;
    out_[static_cast<size_t>(d)].bad = 0;
}

void Engine::displayTime(int64_t secondsSince1970, char* text)
{
    if (!text)
        return;
    // Beyond the calendar's range (a year that does not fit the text's integer) the
    // text is empty.
    text[0] = 0;
    const time_t t = static_cast<time_t>(secondsSince1970);
    struct tm tm {};
    if (!gmtime_r(&t, &tm) || tm.tm_year > std::numeric_limits<int>::max() - 1900)
        return;
    std::snprintf(text, QORV_TIME_TEXT_BYTES, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void Engine::clearOutputs()
{
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& o : out_) {
        o.messages.clear();
        o.bytes = 0;
    }
}

void Engine::abort()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        abort_ = true;
        cv_.notify_all();
    }
    if (feeder_.joinable())
        feeder_.join();
    clearOutputs();
    std::lock_guard<std::mutex> lock(mu_);
    busy_ = false;
    abort_ = false;
}

void Engine::quit()
{
    abort();
    std::lock_guard<std::mutex> lock(mu_);
    planes_.clear();
    planes_.shrink_to_fit();
    planeCount_ = 0;
    // Nothing of the last run is left: the library stands as when it was loaded.
    for (auto& o : out_)
        o.good = o.bad = 0;
    channelsHz_.clear();
    decodersHz_.clear();
    suppress_.fill(true);
    settings_ = DemodSettings{};
    delayMs_ = 0;
    dataEnd_ = 0;
    debug_ = false;
    status_ = 0;
}

} // namespace acars
