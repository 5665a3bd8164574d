// The command line of a benchmark program: a table of its options (name, where
// the value goes, what the help shows), read in one place so that every program
// answers --help, an unknown option and a value that is not a number the same
// way. Numbers are read with a "." whatever the user's locale.
#ifndef BENCH_BENCHOPTIONS_H
#define BENCH_BENCHOPTIONS_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace bench {

// Reads a custom value: false with *error set when it is not one.
using ValueReader = std::function<bool(const std::string& value, std::string* error)>;
// What an option without a value does besides (a flag with more than one effect).
using FlagAction = std::function<void()>;

struct Option {
    // The kind of value follows from where it goes:
    //   int / long long / uint64  a whole number        double  a number
    //   string                    the text as given      vector<string>  each one given (repeatable)
    //   vector<double>            comma-separated numbers, replacing the default
    //   bool                      a flag, set to true (no value)
    //   ValueReader               the text, read by the program
    //   FlagAction                a flag whose effect the program gives
    using Target = std::variant<int*, long long*, std::uint64_t*, double*, std::string*, std::vector<std::string>*,
                                std::vector<double>*, bool*, ValueReader, FlagAction>;
    std::string name;  // "--seconds"; without the leading "-", a bare argument in its place
    Target target;
    std::string value; // what the help shows for the value: "SEC" (empty for a flag)
    std::string help;  // may run over several lines; they are indented as one
};

// What is not in the table but the program still takes: given an option and the
// argument after it (nullptr at the end), 0 when it is not one of them, 1 when it
// took the argument as its value, -1 with *error set when the value is bad.
using ExtraOptions = std::function<int(const std::string& name, const char* value, std::string* error)>;

class Options {
public:
    // intro: the usage lines and what the program does, printed before the
    // options; outro: anything printed after them.
    Options(std::string program, std::string intro, std::vector<Option> table, std::string outro = {});

    void setExtra(ExtraOptions extra) { extra_ = std::move(extra); }

    // Reads the arguments after argv[0] into the table's targets. Returns -1 to
    // go on; otherwise the exit code: 0 after --help (the help printed on out), 2
    // after a bad option or value (a line on err that says which).
    int parse(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr) const;

    std::string help() const;

private:
    std::string program_, intro_, outro_;
    std::vector<Option> table_;
    ExtraOptions extra_;
};

// Numbers as the options read them: the whole text, a "." for the decimal point
// whatever the locale, an optional leading "+"; false when it is not one.
bool readWhole(const std::string& text, long long* value);
bool readUnsigned(const std::string& text, std::uint64_t* value);
bool readReal(const std::string& text, double* value);
bool readReals(const std::string& text, std::vector<double>* values); // "1,2.5,3"

} // namespace bench

#endif
