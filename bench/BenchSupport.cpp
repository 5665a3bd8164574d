/*
 * Runs one decode of a recording in a forked child and compares the result with the generated
 * bursts. The child pins cores if asked, loads the decoding library with dlopen, feeds it the
 * recording, and drains decoded text until the feed reports done. It then writes a text report on
 * a pipe and calls _exit. The parent reads the whole report, gets the child's peak memory and CPU
 * time from wait4, and parses a DecodeResult. matchMessages pairs decoded messages with the truth
 * by channel, address, label and body. The remaining functions describe the machine and find
 * paths.
 */
#include "BenchSupport.h"

#include "qorvlib.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace bench {

void writeAll(int fd, const std::string& s)
{
    // write may take only part of the string, as on a pipe, so it loops; it stops at the first
    // write that returns 0 or fails.
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

double number(const char* text, const char** end)
{
    double v = 0;
    const char* stop = text;
    // stop starts at text, so *end is text unless readNumber moves it; the result is 0 whenever
    // reading fails.
    const bool ok = acarsgen::readNumber(text, &v, &stop);
    if (end)
        *end = stop;
    return ok ? v : 0;
}
ValueReader formatReader(acarsgen::SampleFormat* format, bool* given)
{
    // format and given are captured as pointers, so both must outlive any parse that uses this
    // reader; *given is set only after a format is read.
    return [format, given](const std::string& value, std::string* error) {
        if (!acarsgen::parseSampleFormat(value, format)) {
            *error = "unknown format " + value;
            return false;
        }
        if (given)
            *given = true;
        return true;
    };
}

namespace {

// The entry points, bound by name as the program binds them.
struct Library {
    void* handle = nullptr;
    // Each pointer's type comes from the header's declaration of that entry point, so the binding
    // follows the header's signatures at compile time.
    decltype(&set_debug_build) setDebugBuild = nullptr;
    decltype(&CreateTessareneAcarsStuff) create = nullptr;
    decltype(&SetTessareneAcarsDemodParams) setDemodParams = nullptr;
    decltype(&SetQACARSDelayTime) setDelay = nullptr;
    decltype(&SetTessareneAcarsFrequencies) setFrequencies = nullptr;
    decltype(&SetTessareneAcarsDecoders) setDecoders = nullptr;
    decltype(&SetAcarsParity) setParity = nullptr;
    decltype(&ProcessAcarsIqFile) process = nullptr;
    decltype(&GetDataFeedTaskStatus) feedStatus = nullptr;
    decltype(&ReadAcarsDecodeText) readText = nullptr;
    decltype(&AbortDataFeedTask) abort = nullptr;
    decltype(&QuitTessareneAcarsStuff) quit = nullptr;

    bool load(const std::string& path, std::string* error)
    {
        // RTLD_NOW resolves all of the library's symbols at load, so a library that cannot be
        // fully linked fails here rather than mid-decode; RTLD_LOCAL keeps its symbols out of
        // later lookups.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            *error = dlerror();
            return false;
        }
        bool ok = true;
        // bind runs for every name even after one is missing, so *error ends up holding the last
        // missing name.
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            if (!fn) {
                *error = std::string("missing entry point ") + name;
                ok = false;
            }
        };
        bind(setDebugBuild, "set_debug_build");
        bind(create, "CreateTessareneAcarsStuff");
        bind(setDemodParams, "SetTessareneAcarsDemodParams");
        bind(setDelay, "SetQACARSDelayTime");
        bind(setFrequencies, "SetTessareneAcarsFrequencies");
        bind(setDecoders, "SetTessareneAcarsDecoders");
        bind(setParity, "SetAcarsParity");
        bind(process, "ProcessAcarsIqFile");
        bind(feedStatus, "GetDataFeedTaskStatus");
        bind(readText, "ReadAcarsDecodeText");
        bind(abort, "AbortDataFeedTask");
        bind(quit, "QuitTessareneAcarsStuff");
        return ok;
    }
};

long residentKb()
{
    // The VmRSS line gives the resident size in kB; atol skips the spaces after the tag. The
    // result is 0 when the line is absent.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Child side: decode and report on the pipe. Format: "OK <wall> <abort> <baseRss> <decoders> <count>\n"
// then per message "<decoderMHz> <bytes>\n<text>", or "ERR <message>\n".
[[noreturn]] void childMain(const DecodeRun& run, int fd)
{
    // Every failure in the child writes one ERR line, closes the pipe and ends with status 1.
    auto failWith = [&](const std::string& m) {
        writeAll(fd, "ERR " + m + "\n");
        ::close(fd);
        _exit(1);
    };
    if (run.oneCore || run.cores > 0) {
        // The child keeps the first `want` cores of its current mask: with cores = 2 and a mask of
        // {2, 3, 5}, it runs on {2, 3}. When the mask cannot be read, only CPU 0 is assumed.
        const int want = run.oneCore ? 1 : run.cores;
        cpu_set_t current, some;
        CPU_ZERO(&current);
        CPU_ZERO(&some);
        if (sched_getaffinity(0, sizeof current, &current) != 0)
            CPU_SET(0, &current);
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < want; ++c)
            if (CPU_ISSET(c, &current)) {
                CPU_SET(c, &some);
                ++taken;
            }
        if (sched_setaffinity(0, sizeof some, &some) != 0)
            failWith("cannot pin to " + std::to_string(want) + " cores");
        if (run.oneCore)
            setenv("QORV_THREADS", "1", 1);
    }
    malloc_trim(0); // hand back what the generator left in the inherited heap
    // The baseline is taken after the trim and before dlopen; the report carries it beside the
    // parent's peak reading.
    const long baseRss = residentKb();
    Library lib;
    std::string error;
    if (!lib.load(run.libraryPath, &error))
        failWith(error);

    // The plane block is a single zeroed record, and create is told there are 0 planes.
    std::vector<std::uint8_t> planes(QORV_PLANE_RECORD_BYTES, 0);
    std::vector<double> channelList(QORV_CHANNEL_LIST_BYTES / sizeof(double), 0.0);
    std::vector<double> decoderList(QORV_DECODER_LIST_BYTES / sizeof(double), 0.0);
    std::vector<char> text(QORV_DECODED_TEXT_BYTES);
    // Only as many channels as the list holds are copied; the rest of the list stays 0.
    for (std::size_t i = 0; i < run.channelsHz.size() && i < channelList.size(); ++i)
        channelList[i] = run.channelsHz[i];

    lib.setDebugBuild(0);
    lib.create(planes.data(), 0);
    lib.setDemodParams(1, 0, 3500, -360, 10, 10, 250); // the program's defaults
    lib.setDelay(0);
    lib.setFrequencies(static_cast<std::int64_t>(run.channelsHz.size()), channelList.data());
    // setDecoders fills decoderList and returns a count. A count outside 0 to QORV_MAX_DECODERS
    // ends the child, since drain indexes decoderList by decoder number.
    const std::int64_t decoders = lib.setDecoders(decoderList.data(), run.centreHz, run.sampleRate, run.bandwidthHz);
    if (decoders < 0 || decoders > QORV_MAX_DECODERS)
        failWith("decoder count " + std::to_string(decoders));
    for (std::int64_t d = 0; d < decoders; ++d)
        lib.setParity(1, d);

    std::vector<DecodedMessage> messages;
    auto drain = [&] {
        // Each decoder is read until a call returns nothing. Each read is cut into messages at
        // QORV_MESSAGE_SEPARATOR, and each message is tagged with its decoder's entry in
        // decoderList.
        for (std::int64_t d = 0; d < decoders; ++d) {
            for (;;) {
                const std::int64_t n = lib.readText(text.data(), 10000, d);
                if (n <= 0)
                    break;
                std::size_t start = 0;
                for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
                    if (text[i] == QORV_MESSAGE_SEPARATOR) {
                        messages.push_back({decoderList[static_cast<std::size_t>(d)], std::string(text.data() + start, i - start)});
                        start = i + 1;
                    }
            }
        }
    };

    // t0 is taken before process, so the wall time includes the feed's start-up.
    const double t0 = nowSec();
    lib.process(run.recordingPath.c_str(), run.dataStart, run.bitsPerSample, run.centreHz, run.sampleRate);
    double abortSec = -1;
    // With an abort time, the child decodes for that many seconds, draining every millisecond,
    // then times how long abort(1) takes; otherwise abortSec stays -1.
    if (run.abortAfterSec >= 0) {
        while (nowSec() - t0 < run.abortAfterSec) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double a0 = nowSec();
        lib.abort(1);
        abortSec = nowSec() - a0;
    }
    for (;;) {
        drain();
        // A positive feed status ends the wait. The drain before the check, and the one after the
        // loop, collect the last messages produced.
        if (lib.feedStatus() > 0)
            break;
        // Past timeoutSec the feed is aborted and the child reports ERR instead of waiting
        // forever.
        if (nowSec() - t0 > run.timeoutSec) {
            lib.abort(1);
            failWith("timed out after " + std::to_string(run.timeoutSec) + " s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    drain();
    const double wall = nowSec() - t0;
    lib.quit();

    std::ostringstream out;
    // Every digit of a decoder's frequency: six would round one off the 1 kHz grid.
    out.precision(17);
    // A header such as "OK 12.5 -1 5120 4 37": wall seconds, abort seconds, baseline kB, decoders,
    // messages.
    out << "OK " << wall << ' ' << abortSec << ' ' << baseRss << ' ' << decoders << ' ' << messages.size() << '\n';
    for (const auto& m : messages)
        out << m.decoderMHz << ' ' << m.text.size() << '\n' << m.text;
    writeAll(fd, out.str());
    ::close(fd);
    // _exit skips the static destructors and atexit handlers copied from the parent, such as the
    // scratch-folder cleanup, and leaves stdio buffers unflushed.
    _exit(0);
}

std::string normalisedBody(std::string s)
{
    // Trailing spaces, CRs and LFs are dropped, so bodies compare equal whatever padding or line
    // end follows them.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

} // namespace

double nowSec()
{
    using namespace std::chrono;
    // Seconds on the steady clock: only differences between two readings mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

DecodeRun decodeRunFor(const std::string& libraryPath, const std::string& recordingPath,
                       const acarsgen::RecordingSpec& spec, const std::vector<double>& channelsMHz)
{
    DecodeRun run;
    run.libraryPath = libraryPath;
    run.recordingPath = recordingPath;
    run.dataStart = acarsgen::dataStartByte(spec.container);
    run.bitsPerSample = acarsgen::bitsPerSample(spec.format);
    run.centreHz = spec.centreHz;
    run.sampleRate = spec.sampleRate;
    // The band is 90% of the sample rate: 2,400,000 samples/s gives 2,160,000 Hz.
    run.bandwidthHz = 0.9 * spec.sampleRate;
    for (double ch : channelsMHz)
        run.channelsHz.push_back(ch * 1e6);
    return run;
}

DecodeResult runDecode(const DecodeRun& run)
{
    DecodeResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.error = "cannot create a pipe";
        return result;
    }
    // Flushes stdio first, so pending output is written once, before the child gets its own copy
    // of the buffers.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.error = "cannot fork";
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // childMain never returns, so the child cannot run on into the parent's code below.
        childMain(run, fds[1]);
    }
    ::close(fds[1]);
    std::string data;
    char buf[65536];
    // The pipe is read to its end before wait4. A child writing a report larger than the pipe
    // holds would otherwise block, and never exit.
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    result.maxRssKb = usage.ru_maxrss;
    // CPU time is the child's user time plus its system time.
    result.cpuSec = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;

    std::istringstream in(data);
    std::string tag;
    in >> tag;
    if (tag != "OK") {
        std::getline(in, result.error);
        if (!result.error.empty() && result.error[0] == ' ')
            result.error.erase(0, 1);
        // A child that died without writing leaves an empty report; the wait status then tells
        // whether a signal killed it.
        if (result.error.empty())
            result.error = WIFSIGNALED(status) ? "decoder process killed by signal " + std::to_string(WTERMSIG(status))
                                               : "decoder process failed";
        return result;
    }
    std::size_t count = 0;
    in >> result.wallSec >> result.abortSec >> result.baseRssKb >> result.decoders >> count;
    // Consumes the newline ending the header.
    in.get();
    for (std::size_t i = 0; i < count && in; ++i) {
        DecodedMessage m;
        std::size_t length = 0;
        in >> m.decoderMHz >> length;
        // The one byte after the length is its newline, so the read that follows takes exactly the
        // message's bytes.
        in.get();
        m.text.resize(length);
        in.read(m.text.data(), static_cast<std::streamsize>(length));
        result.messages.push_back(std::move(m));
    }
    result.ok = true;
    return result;
}

MatchResult matchMessages(const std::vector<acarsgen::Burst>& truth, const std::vector<DecodedMessage>& decoded)
{
    // Key: channel (to 100 Hz), address, label, text as the decoder lays it out.
    std::map<std::string, std::vector<std::size_t>> byKey;
    auto key = [](double mhz, const std::string& address, const std::string& label, const std::string& body) {
        // Channels are rounded to 100 Hz, so 131.55 MHz becomes 1315500. The 0x1f separator keeps
        // fields from running together: "AB" + "C" and "A" + "BC" give different keys.
        return std::to_string(std::lround(mhz * 1e4)) + '\x1f' + address + '\x1f' + label + '\x1f' + normalisedBody(body);
    };
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const auto& b = truth[i];
        // Uplink texts get 10 leading spaces to match how the decoder lays out their body.
        const std::string body = (b.isDownlink() ? "" : std::string(10, ' ')) + b.text;
        // Identical bursts share a key, so their indexes are listed and each can be matched once.
        byKey[key(b.channelMHz, b.address, b.label, body)].push_back(i);
    }
    MatchResult r;
    std::vector<bool> used(truth.size(), false);
    for (const auto& m : decoded) {
        const std::size_t lineEnd = m.text.find("\r\n");
        const std::string line1 = m.text.substr(0, lineEnd);
        const std::string body = lineEnd == std::string::npos ? "" : m.text.substr(lineEnd + 2);
        // A first line containing "DAMAGED" is counted and not matched.
        if (line1.find("DAMAGED") != std::string::npos) {
            ++r.damaged;
            continue;
        }
        const std::string address = line1.substr(0, std::min<std::size_t>(7, line1.size()));
        // The address is the first 7 characters of the first line. The label is characters 10 and
        // 11, empty when the line has fewer than 11.
        const std::string label = line1.size() >= 11 ? line1.substr(9, 2) : "";
        auto it = byKey.find(key(m.decoderMHz, address, label, body));
        if (it == byKey.end()) {
            ++r.wrong;
            std::string shown;
            for (char c : m.text)
                shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
            r.wrongTexts.push_back(shown);
            continue;
        }
        // The first unused burst under the key is taken. Once all of them are used, further equal
        // messages count as duplicates rather than as wrong.
        auto slot = std::find_if(it->second.begin(), it->second.end(), [&](std::size_t i) { return !used[i]; });
        if (slot == it->second.end()) {
            ++r.duplicates;
        } else {
            used[*slot] = true;
            ++r.exact;
        }
    }
    // The indexes of bursts never matched, in ascending order.
    for (std::size_t i = 0; i < truth.size(); ++i)
        if (!used[i])
            r.missed.push_back(i);
    return r;
}

std::string machineDescription()
{
    std::ifstream cpu("/proc/cpuinfo");
    std::string line, model = "unknown CPU";
    while (std::getline(cpu, line))
        if (line.rfind("model name", 0) == 0) {
            // The model is the text after the ": " that follows the tag.
            model = line.substr(line.find(':') + 2);
            break;
        }
    long memKb = 0;
    std::ifstream mem("/proc/meminfo");
    while (std::getline(mem, line))
        if (line.rfind("MemTotal:", 0) == 0) {
            memKb = std::atol(line.c_str() + 9);
            break;
        }
    char buf[320];
    // MemTotal is in kB, divided by 1048576 to give GB: 16,777,216 kB shows as 16.0 GB.
    std::snprintf(buf, sizeof buf, "%s, %u cores (%d usable), %.1f GB RAM, load average %.1f at start", model.c_str(),
                  std::thread::hardware_concurrency(), usableCores(), static_cast<double>(memKb) / 1048576.0,
                  loadAverage());
    return buf;
}

int usableCores()
{
    cpu_set_t set;
    // The affinity mask gives the cores this process may use. hardware_concurrency may return 0,
    // so both paths floor at 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

double loadAverage()
{
    double load = 0;
    // The first number in /proc/loadavg, the one-minute average; 0 when it cannot be read.
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

namespace {
std::string programFolder(const char* argv0)
{
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from n bytes. When it fails, argv0
    // is used, and a path without a slash gives ".".
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    const std::string exe = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string(argv0 ? argv0 : "");
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}
} // namespace

std::string defaultLibraryPath(const char* argv0)
{
    // Relative to the executable's folder: a program in bin/ looks for
    // bin/../lib/libqorvlibtest.so.
    return programFolder(argv0) + "/../lib/libqorvlibtest.so";
}

std::string besideThisProgram(const std::string& name)
{
    // There is no argv0 to fall back on, so when /proc/self/exe cannot be read the name is taken
    // relative to ".".
    return programFolder(nullptr) + "/" + name;
}

std::string scratchFolder(const std::string& program)
{
    // Folders made here that are still empty at the end go then.
    struct Made {
        std::vector<std::string> folders;
        ~Made()
        {
            for (const std::string& f : folders) {
                std::error_code ignored;
                // remove fails on a folder that still has files, and the error is ignored, so only
                // empty folders go; this runs at normal program exit.
                std::filesystem::remove(f, ignored); // only when empty
            }
        }
    };
    static Made made;
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    // temp_directory_path honours TMPDIR; /tmp is used when it fails.
    const std::string base = error ? std::string("/tmp") : temp.string();
    std::string pattern = base + "/" + program + "-XXXXXX";
    // mkdtemp replaces XXXXXX in place and makes a folder only the owner can use. When it fails,
    // the base folder itself is returned and is not recorded for cleanup.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a folder of its own in %s (%s); writing there\n", program.c_str(),
                     base.c_str(), std::strerror(errno));
        return base;
    }
    made.folders.push_back(pattern);
    return pattern;
}

} // namespace bench
