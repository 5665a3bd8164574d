// The hunt for wrong messages: many recordings, each with an impairment drawn at
// random (fading, clicks, a second path, drift, a level ramp, two aircraft at once,
// bits turned before the noise), decoded by one or more libraries; counted are the
// messages decoded exactly and those matching nothing sent, each of the latter
// listed with the command that makes its recording again.
#include "AcarsGenerator.h"
#include "BenchOptions.h"
#include "BenchSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Declared so that posix_spawn in runOne hands the generator the same environment as this process.
extern char** environ;

namespace {

// Handed to bench::Options with the option table below, as the text of --help.
const char* const kIntro = R"(Usage: bench_hunt [options]

Each run writes a recording with the generator (acarsgen beside this program):
8 channels 131.050-131.225 MHz, 25 kHz apart (those the band holds), centre
131.0 MHz (--centre), 2 MS/s (--rate) 16-bit, 25 messages a channel, modulation index 0.5, the run's seed, a C/N0 of
48-72 dB-Hz and one impairment drawn from the seed: Rayleigh or Rician fading of
2-20 Hz Doppler spread, clicks of 15-20 dB over 100-150 samples, a second path,
drift, a level ramp or two aircraft at once; in half the runs besides, 1-3 bits
turned in each burst before the noise. Each library decodes the recording on one
core (parity errors suppressed), or on each number of cores --cores lists, where
the library cuts the recording into stretches decoded side by side. Printed: per
library (and number of cores) the runs, the messages sent, decoded exactly,
wrong (decoded text matching nothing sent), repeated (delivered more than once)
and, with several numbers of cores, those that differ from the same library's
decoding on the first number; the same per impairment; and every wrong or
differing message with the options that make its recording again (give them to
--case, or to acarsgen with the fixed options printed first).

)";

// The full set of channels; main keeps in channelsMHz only those that fit the band of the chosen
// centre and rate.
const std::vector<double> kChannelsMHz{131.050, 131.075, 131.100, 131.125, 131.150, 131.175, 131.200, 131.225};
// A channel whose signal comes this close to the band's edge is left out.
constexpr double kSignalHalfWidthMHz = 0.004;
double centreMHz = 131.0; // the recordings' centre (--centre)
double rate = 2e6;        // their sample rate (--rate)
// Rebuilt in main after the options are parsed and before any run, so the generator's --channels
// (fixedOptions) and the decoders (runOne) get the same list.
std::vector<double> channelsMHz = kChannelsMHz; // those of them the band holds

// The run's draw: a small generator of its own, so that a seed gives the same
// options on every machine.
class Draw {
public:
    // The seed is multiplied by an odd constant, which is invertible modulo 2^64, so distinct
    // seeds always start from distinct states.
    explicit Draw(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    // The top 53 bits of next(), scaled by 2^-53, give a value in [0, 1), so the result lies in
    // [lo, hi); uniform(48, 72) never returns 72 itself, though after drawnCase rounds to a half,
    // 72 can appear (71.75 and above round to 72).
    double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Both ends are included (modulo hi - lo + 1), so integer(0, 1) is a coin toss; hi must not be
    // below lo.
    int integer(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }

private:
    // Advances the state by a fixed step and returns a mixed copy of it through xor-shifts and
    // multiplies; all arithmetic is unsigned 64-bit and wraps modulo 2^64.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

struct RunCase {
    // For drawn runs, the seed that the options also carry as --seed; for --case, the number
    // parsed from that option, 0 when it is absent.
    std::uint64_t seed = 0;
    std::string kind;    // the impairment, for the tally per kind
    std::string options; // the generator's options beyond the fixed ones
};

// A number as the options give it: at most `decimals` places, no trailing zeros.
std::string shown(double v, int decimals = 1)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // Zeros are trimmed only after a decimal point, so shown(2e6, 0) keeps "2000000"; shown(0.50,
    // 2) gives "0.50", then "0.5"; shown(1.0, 2) gives "1.00", then "1.", then "1"; shown(131.0,
    // 4) gives "131".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

// The impairments a run draws from, with their weights (fades and clicks fool the
// soft decisions most, so they come up twice as often).
struct Kind {
    const char* name; // as --kinds takes it
    const char* title;
    // A weight of 0 means the kind is drawn only when --kinds names it (see weightOf in
    // drawnCase).
    int weight;
};
// drawnCase walks this table in order to place its slot, so reordering it changes which kind each
// seed draws.
const Kind kKinds[] = {{"rayleigh", "Rayleigh fading", 2}, {"rician", "Rician fading", 2},   {"clicks", "clicks", 2},
                       {"second-path", "second path", 1},  {"drift", "drift", 1},            {"level-ramp", "level ramp", 1},
                       {"two-aircraft", "two aircraft at once", 1},
                       // Only when asked for (--kinds): the fades and clicks that fool the repair most.
                       {"fast-rayleigh", "fast Rayleigh fading", 0}, {"heavy-clicks", "heavy clicks", 0}};

// Draws from d come in statement order: the C/N0, then the slot that picks the kind, then that
// kind's values, then the coin for turned bits; inserting a draw earlier changes what every later
// seed yields.
RunCase drawnCase(std::uint64_t seed, const std::vector<std::string>& kinds)
{
    Draw d(seed);
    RunCase c;
    c.seed = seed;
    // Rounded to half a dB-Hz so that shown's one decimal prints it exactly: a draw of 59.26
    // doubles to 118.52, rounds to 119 and becomes 59.5.
    const double cn0 = std::round(d.uniform(48, 72) * 2) / 2;
    std::string o = "--seed " + std::to_string(seed) + " --cn0 " + shown(cn0);
    // Without --kinds every table entry is chosen, the zero-weight ones included, but those add
    // nothing to the weights.
    auto chosen = [&](const Kind& k) { return kinds.empty() || std::find(kinds.begin(), kinds.end(), k.name) != kinds.end(); };
    int weights = 0;
    // Once --kinds names anything, each named kind weighs at least 1, so fast-rayleigh and
    // heavy-clicks can come up; with --kinds rayleigh,drift the weights are 2 and 1.
    auto weightOf = [&](const Kind& k) { return kinds.empty() ? k.weight : std::max(k.weight, 1); };
    for (const Kind& k : kKinds)
        weights += chosen(k) ? weightOf(k) : 0;
    // The slot is walked down the chosen kinds, subtracting each weight until it falls inside one;
    // with the default total of 10, slot 5 passes rayleigh (5 - 2 = 3), passes rician (3 - 2 = 1)
    // and lands in clicks, since 1 < 2.
    int slot = d.integer(0, weights - 1);
    std::string kind;
    for (const Kind& k : kKinds) {
        if (!chosen(k))
            continue;
        if (slot < weightOf(k)) {
            kind = k.name;
            c.kind = k.title;
            break;
        }
        slot -= weightOf(k);
    }
    // Rebuilds the options with a C/N0 of its own and drops the first one; that first draw was
    // still taken, so the draws after it stay where they were.
    if (kind == "fast-rayleigh") {
        const double strong = std::round(d.uniform(60, 72) * 2) / 2; // strong signals: the fade, not the noise
        o = "--seed " + std::to_string(seed) + " --cn0 " + shown(strong) + " --fading rayleigh," + std::to_string(d.integer(10, 20));
    } else if (kind == "heavy-clicks") {
        // Fixed values, with no draw; the bit-error coin below is not drawn for this kind either.
        o += " --clicks 20,150";
    } else if (kind == "rayleigh") {
        o += " --fading rayleigh," + std::to_string(d.integer(2, 20));
    } else if (kind == "rician") {
        o += " --fading rician," + std::to_string(d.integer(2, 20)) + "," + std::to_string(d.integer(0, 10));
    } else if (kind == "clicks") {
        o += " --clicks " + std::to_string(d.integer(15, 20)) + "," + std::to_string(d.integer(100, 150));
    } else if (kind == "second-path") {
        // Three values; the middle one is negated, so it always lies between -1 and -12.
        o += " --second-path " + std::to_string(d.integer(5, 100)) + "," + std::to_string(-d.integer(1, 12)) + "," +
             std::to_string(d.integer(0, 359));
    } else if (kind == "drift") {
        o += " --drift " + std::to_string(d.integer(200, 3000) * (d.integer(0, 1) ? 1 : -1));
    } else if (kind == "level-ramp") {
        // A magnitude of 6-20 with a drawn sign; the ramp starts at 0-80 hundredths and ends 2-20
        // hundredths later, capped at 100, so a start of 75 and a step of 12 print as 0.75,0.87,
        // and a start of 80 with a step of 20 prints as 0.8,1.
        const int db = d.integer(6, 20) * (d.integer(0, 1) ? 1 : -1);
        const int from = d.integer(0, 80), to = std::min(100, from + d.integer(2, 20));
        o += " --level-ramp " + std::to_string(db) + "," + shown(from / 100.0, 2) + "," + shown(to / 100.0, 2);
    } else {
        // Every kind left by now is two-aircraft; its third value is a fraction from 0.05 to 0.9.
        o += " --alternate " + std::to_string(d.integer(-10, 20)) + "," + std::to_string(d.integer(250, 3000) * (d.integer(0, 1) ? 1 : -1)) +
             "," + shown(d.integer(5, 90) / 100.0, 2);
    }
    // The && skips the coin for heavy-clicks, so that kind never gets turned bits and draws one
    // value fewer.
    if (kind != "heavy-clicks" && d.integer(0, 1) == 1) {
        const int bits = d.integer(1, 3);
        o += " --bit-errors " + std::to_string(bits);
        // The suffix puts runs with turned bits in their own rows of the per-impairment table.
        c.kind += ", bits turned";
    }
    c.options = o;
    return c;
}

// The options common to every run, printed once in the header, placed ahead of each run's options
// when the generator is spawned, and repeated in the generator's failure message.
std::string fixedOptions()
{
    std::string channels;
    for (double c : channelsMHz) {
        if (!channels.empty())
            channels += ',';
        channels += shown(c, 3);
    }
    return "--channels " + channels + " --centre " + shown(centreMHz, 4) + " --rate " + shown(rate, 0) + " --format s16 --messages 25 --mod-index 0.5";
}

// There is no quoting: every whitespace-separated piece becomes one argument.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Returns the word after the first match of name; the result is empty when name is absent or is
// the last word.
std::string valueOf(const std::vector<std::string>& args, const std::string& name)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name)
            return args[i + 1];
    return {};
}

// One library decoding on a number of cores.
struct Decoding {
    std::string library;
    std::size_t libraryNumber = 0; // from 1, as --library gave them
    int cores = 1;
    // An index into main's decodings; it equals the entry's own index for the entry that uses the
    // first --cores value.
    std::size_t first = 0; // the same library's decoding on the first number of cores
    std::string name;      // as the tables show it
};

// A message as decoded, line ends shown as \r \n.
std::string shownText(const std::string& text)
{
    // Keeps every text on a single line, which the line-based record that serialised writes and
    // main reads depends on.
    std::string shown;
    for (char c : text)
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return shown;
}

// The result of one run for one decoding, as the worker hands it over.
struct LibraryCount {
    // One run's counts for one decoding.
    int sent = 0, exact = 0, wrong = 0, repeated = 0, differs = 0;
    double cpuSec = 0;
    std::string error;
    std::vector<std::string> wrongTexts;
    std::vector<std::string> differing; // "+ text": only in this decoding; "- text": only in the first
};

// What one decoding gave that the other did not, both ways, each message with its channel.
void differences(const std::vector<bench::DecodedMessage>& mine, const std::vector<bench::DecodedMessage>& first,
                 LibraryCount* count)
{
    // The channel in 100 Hz units, then the text, so that equal texts on two channels stay apart;
    // 131.050 MHz gives 1310500.
    auto key = [](const bench::DecodedMessage& m) { return std::to_string(std::lround(m.decoderMHz * 1e4)) + ' ' + m.text; };
    // Multisets make set_difference count copies: a text present twice in mine and once in first
    // leaves one copy in onlyMine.
    std::multiset<std::string> a, b;
    for (const auto& m : mine)
        a.insert(key(m));
    for (const auto& m : first)
        b.insert(key(m));
    std::vector<std::string> onlyMine, onlyFirst;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyMine));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyFirst));
    // Counts both directions together: messages only in this decoding plus messages only in the
    // first.
    count->differs = static_cast<int>(onlyMine.size() + onlyFirst.size());
    for (const std::string& t : onlyMine)
        count->differing.push_back("+ " + shownText(t));
    for (const std::string& t : onlyFirst)
        count->differing.push_back("- " + shownText(t));
}

// Writes the recording, decodes it with every library on each number of cores and
// matches the messages.
std::vector<LibraryCount> runOne(const RunCase& c, const std::vector<Decoding>& decodings, const std::string& generator,
                                 const std::string& dir)
{
    // Both vectors are indexed as decodings is.
    std::vector<LibraryCount> counts(decodings.size());
    std::vector<std::vector<bench::DecodedMessage>> decoded(decodings.size());
    // The file name carries the worker's pid, so workers sharing dir never write to the same file;
    // a worker handles its runs one after another.
    const std::string path = dir + "/bench_hunt_" + std::to_string(getpid()) + ".iq";
    std::vector<std::string> args{generator};
    for (const std::string& w : words(fixedOptions() + " " + c.options))
        args.push_back(w);
    for (const std::string& w : {std::string("--threads"), std::string("1"), path})
        args.push_back(w);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until
    // posix_spawn returns.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The generator's standard output goes to /dev/null so that it does not mix with the report;
    // its standard error still comes through.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const bool spawned = posix_spawn(&pid, generator.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    std::vector<acarsgen::Burst> bursts;
    std::string error;
    // A failed spawn, a failed wait, an abnormal end or a non-zero exit status all count as
    // failure; the message gives the whole command line so the run can be repeated by hand.
    if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        error = "the generator failed: " + generator + " " + fixedOptions() + " " + c.options;
    else if (!acarsgen::readTruthList(path + ".truth", &bursts, &error))
        error = "truth list: " + error;
    // After a generator or truth-list error no decoding runs; the error is copied into every
    // decoding's count afterwards.
    for (std::size_t l = 0; l < decodings.size() && error.empty(); ++l) {
        acarsgen::RecordingSpec spec;
        spec.centreHz = centreMHz * 1e6;
        spec.sampleRate = rate;
        // The spec gives the same centre and rate the generator was told, together with the same
        // channel list.
        bench::DecodeRun run = bench::decodeRunFor(decodings[l].library, path, spec, channelsMHz);
        // The first of the job's own cores; decoding on one core is the same on every machine.
        run.oneCore = decodings[l].cores == 1;
        run.cores = decodings[l].cores;
        bench::DecodeResult r = bench::runDecode(run);
        LibraryCount& count = counts[l];
        // Set before the result is checked, so a failed decoding still adds the messages sent to
        // the totals.
        count.sent = static_cast<int>(bursts.size());
        if (!r.ok) {
            count.error = r.error;
            continue;
        }
        // Matches the decoded messages against the truth list's bursts.
        const bench::MatchResult m = bench::matchMessages(bursts, r.messages);
        count.exact = m.exact;
        count.wrong = m.wrong;
        count.repeated = m.duplicates;
        count.cpuSec = r.cpuSec;
        count.wrongTexts = m.wrongTexts;
        // Moved only after matching, and kept so that later decodings of the same library can be
        // compared against it.
        decoded[l] = std::move(r.messages);
        // first is never after l, so decoded[f] is filled before it is read; a first decoding that
        // failed is not compared against.
        if (const std::size_t f = decodings[l].first; f != l && counts[f].error.empty())
            differences(decoded[l], decoded[f], &count);
    }
    if (!error.empty())
        for (LibraryCount& count : counts)
            count.error = error;
    // Both the recording and its truth list are removed whether or not the decoding worked.
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".truth");
    return counts;
}

// One line per run and decoding: "index decoding sent exact wrong repeated differs
// cpu texts differing error", then the wrong texts, then the differing ones.
std::string serialised(std::size_t index, const std::vector<LibraryCount>& counts)
{
    // An empty error is written as "-" so that the header always has eleven fields; the error goes
    // last because it can hold spaces, and the reader takes the rest of the line; the two text
    // counts tell the reader how many of the following lines belong to this record.
    std::ostringstream out;
    for (std::size_t l = 0; l < counts.size(); ++l) {
        const LibraryCount& c = counts[l];
        out << index << ' ' << l << ' ' << c.sent << ' ' << c.exact << ' ' << c.wrong << ' ' << c.repeated << ' '
            << c.differs << ' ' << c.cpuSec << ' ' << c.wrongTexts.size() << ' ' << c.differing.size() << ' '
            << (c.error.empty() ? "-" : c.error) << '\n';
        for (const std::string& w : c.wrongTexts)
            out << w << '\n'; // line ends already shown as \r \n
        for (const std::string& w : c.differing)
            out << w << '\n';
    }
    return out.str();
}

// The cores this process may use, in order.
std::vector<int> allowedCores()
{
    // Falls back to core 0 when the affinity query fails or is empty, so the worker's index
    // arithmetic, taken modulo cores.size(), never divides by zero.
    std::vector<int> cores;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cores.push_back(c);
    if (cores.empty())
        cores.push_back(0);
    return cores;
}

// Summed over runs for one decoding, for all impairments together or for one; failed counts the
// runs whose decoding reported an error.
struct Totals {
    int runs = 0, sent = 0, exact = 0, wrong = 0, repeated = 0, differs = 0, failed = 0;
    double cpuSec = 0;
    void add(const LibraryCount& c)
    {
        ++runs;
        sent += c.sent;
        exact += c.exact;
        wrong += c.wrong;
        repeated += c.repeated;
        differs += c.differs;
        failed += c.error.empty() ? 0 : 1;
        cpuSec += c.cpuSec;
    }
};

} // namespace

int main(int argc, char** argv)
{
    int runs = 100, jobs = 4;
    std::uint64_t firstSeed = 1;
    std::vector<std::string> libraries, cases, kinds;
    // Read as numbers; main accepts them only when they are whole.
    std::vector<double> coreCounts{1};
    std::string dir = bench::scratchFolder("bench_hunt");
    bool verbose = false, list = false;
    // Commas become spaces and the names are split; every name must be in kKinds; a later --kinds
    // replaces the earlier list, and an empty value means all kinds.
    const bench::ValueReader readKinds = [&](const std::string& value, std::string* error) {
        std::string names = value;
        std::replace(names.begin(), names.end(), ',', ' ');
        kinds = words(names);
        for (const std::string& k : kinds)
            if (std::none_of(std::begin(kKinds), std::end(kKinds), [&](const Kind& known) { return k == known.name; })) {
                *error = "unknown impairment " + k + " (see --help)";
                return false;
            }
        return true;
    };
    const bench::Options commandLine("bench_hunt", kIntro,
        {{"--runs", &runs, "N", "runs (default 100)"},
         {"--first-seed", &firstSeed, "S", "seed of the first run; run i has seed S + i (default 1)"},
         {"--jobs", &jobs, "J", "runs at a time, each on cores of its own (default 4)"},
         {"--cores", &coreCounts, "LIST", "numbers of cores each library decodes on, comma-separated\n"
                                          "(default 1): each recording is decoded once for each;\n"
                                          "a job's cores follow the previous job's, as far as\n"
                                          "there are cores"},
         {"--centre", &centreMHz, "MHZ", "the recordings' centre frequency (default 131.0); at 131.05\n"
                                         "the first channel lies on it and the second 25 kHz from\n"
                                         "it, both decoded with the receiver's DC offset taken out"},
         {"--rate", &rate, "RATE", "the recordings' sample rate in S/s (default 2000000); only\n"
                                   "the channels the band holds are sent and decoded (at\n"
                                   "48000 with --centre 131.0625: 131.050 and 131.075)"},
         {"--library", &libraries, "PATH", "decoding library, given once for each (default:\n"
                                           "../lib/libqorvlibtest.so beside this program); every\n"
                                           "recording is decoded by each in turn"},
         {"--case", &cases, "\"OPTIONS\"", "instead of drawn runs, one run with these generator options\n"
                                           "(as printed beside a wrong message); may be given again"},
         {"--dir", &dir, "DIR", "where the recordings go (default: a new\n"
                                "folder in the temporary folder)"},
         {"--kinds", readKinds, "LIST", "draw only these impairments, comma-separated: rayleigh,\n"
                                        "rician, clicks, second-path, drift, level-ramp,\n"
                                        "two-aircraft (default: all, fades and clicks twice as\n"
                                        "often as the others); also, only when named here,\n"
                                        "fast-rayleigh (10-20 Hz at 60-72 dB-Hz) and heavy-clicks\n"
                                        "(20 dB over 150 samples, no bits turned)"},
         {"--verbose", &verbose, "", "one line per run with its counts"},
         {"--list", &list, "", "print each run's generator options, and stop"}});
    // A non-negative result is an exit status to return at once.
    if (const int exit = commandLine.parse(argc, argv); exit >= 0)
        return exit;
    // Each value must be whole and from 1 to CPU_SETSIZE, so 0 and 2.5 are refused, and so is an
    // empty list.
    const bool coresWhole = !coreCounts.empty() && std::all_of(coreCounts.begin(), coreCounts.end(), [](double n) {
        return n >= 1 && n <= CPU_SETSIZE && n == std::floor(n);
    });
    // A channel is kept when its distance from the centre plus the signal's half-width fits in
    // half the rate in MHz: at 48000 S/s around 131.0625 the limit is 0.024, so 131.050 and
    // 131.075 fit (0.0165) and 131.100 does not (0.0415).
    channelsMHz.clear();
    for (double c : kChannelsMHz)
        if (std::fabs(c - centreMHz) + kSignalHalfWidthMHz <= rate / 2e6)
            channelsMHz.push_back(c);
    // Written as !(rate >= 8000) so that a rate that is not a number is refused too.
    if (runs < 1 || jobs < 1 || !coresWhole || !(rate >= 8000)) {
        std::fprintf(stderr, "bench_hunt: bad option values (see --help)\n");
        return 2;
    }
    if (channelsMHz.empty()) {
        std::fprintf(stderr, "bench_hunt: none of the channels 131.050-131.225 MHz lies in the band of %s S/s around "
                             "%s MHz\n", shown(rate, 0).c_str(), shown(centreMHz, 4).c_str());
        return 2;
    }
    if (libraries.empty())
        libraries.push_back(bench::defaultLibraryPath(argv[0]));
    const std::string generator = bench::besideThisProgram("acarsgen");
    std::vector<Decoding> decodings;
    int mostCores = 1;
    for (std::size_t l = 0; l < libraries.size(); ++l)
        for (double n : coreCounts) {
            Decoding d;
            d.library = libraries[l];
            d.libraryNumber = l + 1;
            d.cores = static_cast<int>(n);
            // The index of the first entry in this library's block: the current size rounded down
            // to a multiple of the number of core counts; two libraries with --cores 1,4 give the
            // entries 0 to 3 the first 0, 0, 2, 2.
            d.first = decodings.size() - (decodings.size() % coreCounts.size());
            d.name = std::to_string(l + 1);
            // Names such as "1" or "2, 4 cores"; the cores are named only when several counts are
            // given or the count is above one.
            if (coreCounts.size() > 1 || d.cores > 1)
                d.name += d.cores == 1 ? ", 1 core" : ", " + std::to_string(d.cores) + " cores";
            // Each worker is given this many cores, enough for the largest decoding.
            mostCores = std::max(mostCores, d.cores);
            decodings.push_back(d);
        }

    std::vector<RunCase> all;
    if (cases.empty()) {
        // Run r has the seed firstSeed + r, as --first-seed's help says.
        for (int r = 0; r < runs; ++r)
            all.push_back(drawnCase(firstSeed + static_cast<std::uint64_t>(r), kinds));
    } else {
        for (const std::string& options : cases) {
            RunCase c;
            c.options = options;
            c.kind = "as given";
            c.seed = std::strtoull(valueOf(words(options), "--seed").c_str(), nullptr, 10);
            all.push_back(c);
        }
    }
    // No more workers than runs; all is never empty here, because runs is at least 1 or --case was
    // given.
    jobs = std::min<int>(jobs, static_cast<int>(all.size()));
    // The cases are drawn without running the generator, so the list shows exactly what the runs
    // would use.
    if (list) {
        for (const RunCase& c : all)
            std::printf("%s\n", c.options.c_str());
        return 0;
    }

    std::printf("machine: %s\n", bench::machineDescription().c_str());
    for (std::size_t l = 0; l < libraries.size(); ++l)
        std::printf("library %zu: %s\n", l + 1, libraries[l].c_str());
    std::printf("generator: %s %s, and per run:\n%zu runs, %d at a time\n", generator.c_str(), fixedOptions().c_str(),
                all.size(), jobs);
    // Flushed before forking so that the workers do not inherit this header in their buffers and
    // print it again.
    std::fflush(stdout);

    // Workers: each on cores of its own (as far as there are cores), taking every
    // jobs-th run; a decoding on fewer cores takes the first of them.
    const std::vector<int> cores = allowedCores();
    std::vector<int> pipes;
    std::vector<pid_t> workers;
    for (int j = 0; j < jobs; ++j) {
        int fds[2];
        if (::pipe(fds) != 0) {
            std::fprintf(stderr, "bench_hunt: cannot create a pipe\n");
            return 1;
        }
        // Flushes every stream, for the same reason, before each fork.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            std::fprintf(stderr, "bench_hunt: cannot fork\n");
            return 1;
        }
        // Each earlier pipe's write end was closed in the parent before this fork, so every pipe
        // has its own worker as its only writer, and the parent sees end of file once that worker
        // is done.
        if (pid == 0) {
            ::close(fds[0]);
            for (int p : pipes)
                ::close(p);
            cpu_set_t own;
            CPU_ZERO(&own);
            // Worker j takes the allowed cores j*mostCores onward, wrapping round the list: with 8
            // cores and mostCores 2, worker 0 gets 0 and 1 and worker 3 gets 6 and 7; the result
            // of sched_setaffinity is not checked.
            for (int k = 0; k < mostCores; ++k)
                CPU_SET(cores[static_cast<std::size_t>(j * mostCores + k) % cores.size()], &own);
            sched_setaffinity(0, sizeof own, &own);
            // Worker j takes runs j, j + jobs, j + 2*jobs and so on, and writes each run's record
            // as soon as that run ends.
            for (std::size_t r = static_cast<std::size_t>(j); r < all.size(); r += static_cast<std::size_t>(jobs))
                bench::writeAll(fds[1], serialised(r, runOne(all[r], decodings, generator, dir)));
            ::close(fds[1]);
            // _exit leaves out the atexit handlers and stdio flushing that the child inherited
            // from the parent.
            _exit(0);
        }
        ::close(fds[1]);
        pipes.push_back(fds[0]);
        workers.push_back(pid);
    }

    // Collect, printing each run as it is complete.
    std::vector<std::vector<LibraryCount>> results(all.size(), std::vector<LibraryCount>(decodings.size()));
    // The number of decodings whose records have arrived for each run; a run is complete when this
    // reaches decodings.size().
    std::vector<std::size_t> parts(all.size(), 0);
    // Bytes read from each pipe and not yet parsed, since a record can be split across reads.
    std::vector<std::string> pending(pipes.size());
    std::size_t done = 0;
    const double t0 = bench::nowSec();
    std::vector<bool> open(pipes.size(), true);
    // Prints a run in full only when some decoding has wrong, repeated or differing messages or
    // failed, or with --verbose; otherwise a progress line every 25 completed runs, counted in
    // order of arrival and not by run index.
    auto reportRun = [&](std::size_t r) {
        ++done;
        const auto& counts = results[r];
        bool anyWrong = false;
        for (const LibraryCount& c : counts)
            anyWrong = anyWrong || c.wrong > 0 || c.repeated > 0 || c.differs > 0 || !c.error.empty();
        if (!verbose && !anyWrong) {
            if (done % 25 == 0)
                std::printf("  %zu runs done (%.0f s)\n", done, bench::nowSec() - t0);
            std::fflush(stdout);
            return;
        }
        std::printf("run %zu: %s\n", r, all[r].options.c_str());
        for (std::size_t l = 0; l < counts.size(); ++l) {
            const LibraryCount& c = counts[l];
            const char* name = decodings[l].name.c_str();
            if (!c.error.empty())
                std::printf("  library %s: failed: %s\n", name, c.error.c_str());
            else
                std::printf("  library %s: %d of %d, %d wrong, %d repeated, %d differ\n", name, c.exact, c.sent, c.wrong,
                            c.repeated, c.differs);
            for (const std::string& w : c.wrongTexts)
                std::printf("    wrong: %s\n", w.c_str());
            for (const std::string& w : c.differing)
                std::printf("    %s %s\n", w[0] == '+' ? "only here:" : "not here:", w.c_str() + 2);
        }
        std::fflush(stdout);
    };
    std::size_t openCount = pipes.size();
    while (openCount > 0) {
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        for (std::size_t p = 0; p < pipes.size(); ++p)
            if (open[p]) {
                fds.push_back({pipes[p], POLLIN, 0});
                which.push_back(p);
            }
        // A failed poll, for instance one interrupted by a signal, is simply tried again.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            // POLLHUP and POLLERR are included so that a closed pipe is still read, and its
            // zero-byte read closes it.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const std::size_t p = which[k];
            char buf[65536];
            const ssize_t n = ::read(pipes[p], buf, sizeof buf);
            // End of file or a read error closes the pipe; any incomplete record left in pending
            // is dropped.
            if (n <= 0) {
                open[p] = false;
                --openCount;
                ::close(pipes[p]);
                continue;
            }
            pending[p].append(buf, static_cast<std::size_t>(n));
            // Parse every complete record: a header line, then its wrong and differing texts.
            for (;;) {
                const std::size_t eol = pending[p].find('\n');
                if (eol == std::string::npos)
                    break;
                std::istringstream head(pending[p].substr(0, eol));
                std::size_t r = 0, l = 0, texts = 0, differing = 0;
                LibraryCount c;
                std::string error;
                // Fields are read in serialised's order; std::ws skips the space before the error
                // text, which getline takes whole.
                head >> r >> l >> c.sent >> c.exact >> c.wrong >> c.repeated >> c.differs >> c.cpuSec >> texts >> differing >>
                    std::ws;
                std::getline(head, error);
                std::size_t at = eol + 1;
                bool complete = true;
                // When a text line has not fully arrived yet, the record is left in pending and
                // parsed again after the next read; it is erased only once it is whole.
                for (std::size_t t = 0; t < texts + differing; ++t) {
                    const std::size_t e = pending[p].find('\n', at);
                    if (e == std::string::npos) {
                        complete = false;
                        break;
                    }
                    (t < texts ? c.wrongTexts : c.differing).push_back(pending[p].substr(at, e - at));
                    at = e + 1;
                }
                if (!complete)
                    break;
                pending[p].erase(0, at);
                c.error = error == "-" ? "" : error;
                // Records whose indices are out of range are dropped.
                if (r >= all.size() || l >= decodings.size())
                    continue;
                results[r][l] = std::move(c);
                // A run is reported when the record of its last decoding arrives.
                if (++parts[r] == decodings.size())
                    reportRun(r);
            }
        }
    }
    for (pid_t pid : workers)
        ::waitpid(pid, nullptr, 0);

    // Totals per decoding, then per impairment.
    std::map<std::string, std::vector<Totals>> byKind;
    std::vector<Totals> totals(decodings.size());
    int failures = 0;
    for (std::size_t r = 0; r < all.size(); ++r) {
        // A run lacking any decoding's record, for instance because its worker died, is listed,
        // counted as a failure and left out of the totals.
        if (parts[r] != decodings.size()) {
            std::printf("run %zu: no result (%s)\n", r, all[r].options.c_str());
            ++failures;
            continue;
        }
        // Keyed by title, so the rows come out in alphabetical order, with the ", bits turned"
        // variants as rows of their own.
        auto& kind = byKind[all[r].kind];
        kind.resize(decodings.size());
        for (std::size_t l = 0; l < decodings.size(); ++l) {
            totals[l].add(results[r][l]);
            kind[l].add(results[r][l]);
        }
    }
    const bool compared = coreCounts.size() > 1;
    std::printf("\n%zu runs in %.0f s (load average %.1f at the end)\n", all.size(), bench::nowSec() - t0, bench::loadAverage());
    std::printf("%-16s %6s %8s %8s %6s %8s%s %7s %10s\n", "library", "runs", "sent", "taken", "wrong", "repeated",
                compared ? "  differ" : "", "failed", "decode CPU");
    for (std::size_t l = 0; l < decodings.size(); ++l) {
        const Totals& t = totals[l];
        // Left empty unless cores are compared, so that the column then vanishes.
        char differ[16] = "";
        if (compared)
            std::snprintf(differ, sizeof differ, " %7d", t.differs);
        std::printf("%-16s %6d %8d %8d %6d %8d%s %7d %9.1fs\n", decodings[l].name.c_str(), t.runs, t.sent, t.exact,
                    t.wrong, t.repeated, differ, t.failed, t.cpuSec);
        // Any wrong, repeated, differing or failed result, or any run without results, makes the
        // exit status 1.
        failures += t.wrong + t.repeated + t.differs + t.failed;
    }
    std::printf("\nper impairment (taken / wrong / repeated%s, each library in turn):\n", compared ? " / differing" : "");
    for (const auto& [kind, t] : byKind) {
        // Every decoding counts the same runs of a kind, so the first decoding's count stands for
        // all.
        std::printf("  %-36s %4d runs", kind.c_str(), t[0].runs);
        for (const Totals& lt : t) {
            std::printf(" | %6d of %6d, %d wrong, %d repeated", lt.exact, lt.sent, lt.wrong, lt.repeated);
            if (compared)
                std::printf(", %d differ", lt.differs);
        }
        std::printf("\n");
    }
    // Each text of the runs' results in `texts`, with the options that make its recording again.
    auto listEach = [&](const char* heading, std::vector<std::string> LibraryCount::*texts) {
        std::printf("%s", heading);
        int listed = 0;
        for (std::size_t r = 0; r < all.size(); ++r)
            for (std::size_t l = 0; l < decodings.size() && parts[r] == decodings.size(); ++l)
                for (const std::string& w : results[r][l].*texts) {
                    std::printf("  %s  --case \"%s\"  %s\n", decodings[l].name.c_str(), all[r].options.c_str(), w.c_str());
                    ++listed;
                }
        if (listed == 0)
            std::printf("  none\n");
    };
    listEach("\nevery wrong message (library, generator options, text as decoded):\n", &LibraryCount::wrongTexts);
    if (compared)
        listEach("\nevery message that differs from the first number of cores (library, generator options,\n"
                 "+ only on these cores / - only on the first, channel in 100 Hz, text as decoded):\n",
                 &LibraryCount::differing);
    // Exits with 0 only when no run had wrong, repeated, differing or failed results and every
    // run's results arrived.
    return failures == 0 ? 0 : 1;
}
