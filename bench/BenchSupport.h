// Shared pieces of the decoder benchmarks: running the decoding library on a
// recording in a child process (so that its peak memory and its core count are
// its own), matching the decoded messages against the generator's truth list,
// and describing the machine.
#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

#include "AcarsGenerator.h"
#include "BenchOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A number from the command line, read with a "." whatever the numeric locale
// (Qt sets the user's): leading blanks and a "+" skipped, 0 when there is none;
// `end`, when given, is left just past what was read.
double number(const char* text, const char** end = nullptr);

// The value of a --format option (u8, s16, s24 or f32) into *format; *given, when
// asked for, is set once one was read.
ValueReader formatReader(acarsgen::SampleFormat* format, bool* given = nullptr);

struct DecodeRun {
    std::string libraryPath;          // libqorvlibtest.so
    std::string recordingPath;
    std::int64_t dataStart = 0;
    int bitsPerSample = 16;
    double centreHz = 0;
    double sampleRate = 0;
    double bandwidthHz = 0;
    std::vector<double> channelsHz;
    bool oneCore = false;             // pin the decoding process to a single core
    int cores = 0;                    // > 0: pin it to this many cores (the first it may use)
    double timeoutSec = 900;
    double abortAfterSec = -1;        // >= 0: abort the feed this long after it started
};

struct DecodedMessage {
    double decoderMHz = 0;
    std::string text;                 // as read, without the separator
};

struct DecodeResult {
    bool ok = false;
    std::string error;
    double wallSec = 0;               // ProcessAcarsIqFile until idle with every text read
    long maxRssKb = 0;                // peak resident memory of the decoding process
    long baseRssKb = 0;               // its resident memory before loading the library
    double cpuSec = 0;                // user + system time of the decoding process
    double abortSec = -1;             // how long AbortDataFeedTask took (abortAfterSec given)
    int decoders = 0;
    std::vector<DecodedMessage> messages;
};

// A run of the recording the generator wrote with spec (bandwidth 90 % of the rate).
DecodeRun decodeRunFor(const std::string& libraryPath, const std::string& recordingPath,
                       const acarsgen::RecordingSpec& spec, const std::vector<double>& channelsMHz);

// Runs the library in a child process; the parent only waits and collects.
DecodeResult runDecode(const DecodeRun& run);

struct MatchResult {
    int exact = 0;      // truth entries decoded exactly (each counted once)
    int duplicates = 0; // further copies of an entry already matched
    int damaged = 0;    // messages delivered marked as damaged
    int wrong = 0;      // messages matching no truth entry
    std::vector<std::string> wrongTexts; // each of them, line ends shown as \r \n
    std::vector<std::size_t> missed;     // truth entries not decoded
};
MatchResult matchMessages(const std::vector<acarsgen::Burst>& truth, const std::vector<DecodedMessage>& decoded);

std::string machineDescription();
// Cores this process may run on (its CPU affinity).
int usableCores();
// The machine's load average over the last minute.
double loadAverage();
// The library beside the benchmark in the build tree (<bin>/../lib), unless given.
std::string defaultLibraryPath(const char* argv0);
// A program in the benchmark's own folder (<bin>/name).
std::string besideThisProgram(const std::string& name);
// Writes all of s to the file descriptor (a pipe to the parent), or as much as it takes.
void writeAll(int fd, const std::string& s);
// Seconds of wall-clock time since an arbitrary start.
double nowSec();
// Where a benchmark writes its recordings unless given a folder: one of its own in
// the temporary folder ("<program>-XXXXXX"), so that runs side by side never write
// over each other's files. It is removed when the program ends if nothing is left
// in it. Where it cannot be made, the temporary folder itself, with a line on stderr.
std::string scratchFolder(const std::string& program);

} // namespace bench

#endif
