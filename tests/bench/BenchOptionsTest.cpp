// The benchmarks' option table: each kind of value read into its target, and
// every bad command line answered with exit code 2 and a line that names it.
#include "BenchOptions.h"

#include "tests/support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One program's targets and its table.
struct Program {
    // These defaults are what the tests expect to survive when nothing is given or a value is
    // refused: count 3, offsets {0}, verbose false. The target types decide the ranges: `int`
    // count refuses 3000000000 (above 2147483647), `long long` big takes -5000000000, and unsigned
    // seed takes +18446744073709551615 but refuses -1.
    int count = 3;
    long long big = 0;
    std::uint64_t seed = 7;
    double rate = 2e6;
    std::string dir = "/tmp";
    std::vector<std::string> libraries;
    std::vector<double> offsets{0};
    bool verbose = false;
    int onlyCalls = 0;
    std::string format = "s16";
    std::string extra;
    long long positional = 200;

    bench::Options options()
    {
        // Each entry pairs a name with a target, a value placeholder and help text. Help prints
        // the name and placeholder padded to column 20, and continues a help text that holds a
        // newline on an indented line, as `--rate` does. The entry without leading dashes,
        // messages, is the one bare argument, so a second bare argument is refused.
        bench::Options o("bench_x", "Usage: bench_x [options]\n\n",
                         {{"--count", &count, "N", "how many (default 3)"},
                          {"--big", &big, "N", "a large count"},
                          {"--seed", &seed, "N", "seed (default 7)"},
                          {"--rate", &rate, "RATE", "sample rate in S/s\nover two lines"},
                          {"--dir", &dir, "DIR", "where"},
                          {"--library", &libraries, "PATH", "repeatable"},
                          {"--offset", &offsets, "LIST", "comma-separated"},
                          {"--verbose", &verbose, "", "more"},
                          {"--only", bench::FlagAction([this] { ++onlyCalls; }), "", "a flag with its own effect"},
                          {"--format", bench::ValueReader([this](const std::string& v, std::string* error) {
                               // Returning false with `*error` set refuses the value; the parse
                               // prints the program name and that message alone and ends with 2,
                               // as the s99 case shows.
                               if (v != "u8" && v != "s16") {
                                   *error = "unknown format " + v;
                                   return false;
                               }
                               format = v;
                               return true;
                           }),
                           "FMT", "u8 or s16"},
                          {"messages", &positional, "", "a bare argument"}},
                         "Trailing text.\n");
        // The extra hook sees options missing from the table. Returning 0 declines them, so
        // `--fading` with no value is reported as an unknown option. Returning -1 refuses with the
        // message set. Returning 1 takes the value, so the next word is read anew, as 42 after
        // `rayleigh,10` shows.
        o.setExtra([this](const std::string& name, const char* value, std::string* error) {
            if (name != "--fading" || !value)
                return 0;
            if (std::string(value) == "bad") {
                *error = "bad fading 'bad'";
                return -1;
            }
            extra = value;
            return 1;
        });
        return o;
    }
};

struct Outcome {
    int exit = -1;
    std::string out, err;
};

// Each call parses through a fresh `Options` built from `p`, so its targets are written directly.
// The argv pointers point into `args`, which lives until the function returns, and the list ends
// with a null pointer as a real argv does.
Outcome run(Program& p, std::vector<std::string> args)
{
    args.insert(args.begin(), "bench_x");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    Outcome o;
    // The tests read -1 as carry on, 0 as help printed, and 2 as a bad command line.
    o.exit = p.options().parse(static_cast<int>(args.size()), argv.data(), out, err);
    // `open_memstream` brings `outText` and `outSize` up to date only on flush or close, so both
    // streams are closed before the buffers are copied; the buffers are then freed with `free`.
    std::fclose(out);
    std::fclose(err);
    o.out.assign(outText, outSize);
    o.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return o;
}

TEST(BenchOptions, EachKindOfValueReachesItsTarget)
{
    Program p;
    // `--odd name` is taken as dir's value because a value slot takes the next word whatever it
    // looks like. `--library` appends on each use, and `--offset` splits on commas and accepts
    // signs. `--only` runs its action once per use, giving 2, and 42 fills the bare argument.
    const Outcome o = run(p, {"--count", "12", "--big", "-5000000000", "--seed", "+18446744073709551615", "--rate", "2.4e6",
                              "--dir", "--odd name", "--library", "a.so", "--library", "b.so", "--offset", "2,-6.5,+8",
                              "--verbose", "--only", "--only", "--format", "u8", "--fading", "rayleigh,10", "42"});
    EXPECT_EQ(o.exit, -1) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(p.count, 12);
    EXPECT_EQ(p.big, -5000000000LL);
    EXPECT_EQ(p.seed, 18446744073709551615ULL);
    EXPECT_EQ(p.rate, 2.4e6);
    EXPECT_EQ(p.dir, "--odd name"); // a value is taken as it stands, dashes and all
    EXPECT_EQ(p.libraries, (std::vector<std::string>{"a.so", "b.so"}));
    EXPECT_EQ(p.offsets, (std::vector<double>{2, -6.5, 8}));
    EXPECT_TRUE(p.verbose);
    EXPECT_EQ(p.onlyCalls, 2);
    EXPECT_EQ(p.format, "u8");
    EXPECT_EQ(p.extra, "rayleigh,10");
    EXPECT_EQ(p.positional, 42);
}

TEST(BenchOptions, NothingGivenKeepsTheDefaults)
{
    Program p;
    EXPECT_EQ(run(p, {}).exit, -1);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.offsets, std::vector<double>{0});
    EXPECT_FALSE(p.verbose);
}

TEST(BenchOptions, HelpListsEveryOptionAndStops)
{
    Program p;
    // `--help` ends the parse with 0 before `--bogus` is reached, so nothing goes to standard
    // error.
    const Outcome o = run(p, {"--count", "5", "--help", "--bogus"});
    EXPECT_EQ(o.exit, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "Usage: bench_x [options]\n\n"
                     "  --count N         how many (default 3)\n"
                     "  --big N           a large count\n"
                     "  --seed N          seed (default 7)\n"
                     "  --rate RATE       sample rate in S/s\n"
                     "                    over two lines\n"
                     "  --dir DIR         where\n"
                     "  --library PATH    repeatable\n"
                     "  --offset LIST     comma-separated\n"
                     "  --verbose         more\n"
                     "  --only            a flag with its own effect\n"
                     "  --format FMT      u8 or s16\n"
                     "  messages          a bare argument\n"
                     "Trailing text.\n");
}

TEST(BenchOptions, BadCommandLinesExitWithTwoAndSayWhy)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A whole number must be the entire word: a leading space, a trailing letter, a fraction, an
    // empty word, a doubled sign, or a value outside the target type are each refused. A number
    // refuses nan, inf, 1e999 (beyond double) and a decimal comma. An empty list item, including
    // one left by a trailing comma, is refused too.
    const Case cases[] = {
        {{"--bogus"}, "bench_x: unknown option --bogus (see --help)\n"},
        {{"-v"}, "bench_x: unknown option -v (see --help)\n"},
        {{"--count"}, "bench_x: --count needs a value (see --help)\n"},
        {{"--fading"}, "bench_x: unknown option --fading (see --help)\n"},
        {{"--count", "abc"}, "bench_x: --count wants a whole number, not 'abc'\n"},
        {{"--count", "12x"}, "bench_x: --count wants a whole number, not '12x'\n"},
        {{"--count", "1.5"}, "bench_x: --count wants a whole number, not '1.5'\n"},
        {{"--count", ""}, "bench_x: --count wants a whole number, not ''\n"},
        {{"--count", " 4"}, "bench_x: --count wants a whole number, not ' 4'\n"},
        {{"--count", "+-4"}, "bench_x: --count wants a whole number, not '+-4'\n"},
        {{"--count", "3000000000"}, "bench_x: --count wants a whole number, not '3000000000'\n"},
        {{"--big", "99999999999999999999"}, "bench_x: --big wants a whole number, not '99999999999999999999'\n"},
        {{"--seed", "-1"}, "bench_x: --seed wants a whole number, 0 or more, not '-1'\n"},
        {{"--rate", "2M"}, "bench_x: --rate wants a number, not '2M'\n"},
        {{"--rate", "2,5"}, "bench_x: --rate wants a number, not '2,5'\n"},
        {{"--rate", "nan"}, "bench_x: --rate wants a number, not 'nan'\n"},
        {{"--rate", "inf"}, "bench_x: --rate wants a number, not 'inf'\n"},
        {{"--rate", "1e999"}, "bench_x: --rate wants a number, not '1e999'\n"},
        {{"--offset", "1,,2"}, "bench_x: --offset wants numbers separated by commas, not '1,,2'\n"},
        {{"--offset", "1,2,"}, "bench_x: --offset wants numbers separated by commas, not '1,2,'\n"},
        {{"--format", "s99"}, "bench_x: unknown format s99\n"},
        {{"--fading", "bad"}, "bench_x: bad fading 'bad'\n"},
        {{"12", "13"}, "bench_x: unexpected argument 13 (see --help)\n"},
        {{"many"}, "bench_x: messages wants a whole number, not 'many'\n"},
    };
    for (const Case& c : cases) {
        Program p;
        const Outcome o = run(p, c.args);
        EXPECT_EQ(o.exit, 2) << c.args[0];
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.out, "");
    }
    // A bad value leaves the target as it was.
    Program p;
    // 5 would read but x fails; offsets still holds {0}, so the list is built aside and stored
    // only once every item has read.
    run(p, {"--offset", "5,x"});
    EXPECT_EQ(p.offsets, std::vector<double>{0});
}

TEST(BenchOptions, NumbersIgnoreTheUsersDecimalComma)
{
    // Under a locale whose decimal point is a comma, 12.5e3 still reads as 12500 and 12,5 is still
    // refused, so number reading does not follow the user's locale.
    DecimalCommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no decimal-comma locale could be made";
    Program p;
    EXPECT_EQ(run(p, {"--rate", "12.5e3", "--offset", "-6.5,0.25"}).exit, -1);
    EXPECT_EQ(p.rate, 12500);
    EXPECT_EQ(p.offsets, (std::vector<double>{-6.5, 0.25}));
    EXPECT_EQ(run(p, {"--rate", "12,5"}).exit, 2);
}

} // namespace
