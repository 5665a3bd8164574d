/*
 * Parses a benchmark's command line against a table of Option rows, each naming where its value
 * goes through a variant of pointers and callbacks. parse walks argv once. Options are matched by
 * exact name, bare arguments fill the positional rows in table order, unmatched options go to the
 * optional extra handler, and each value is converted by the visitor branch for its target's kind.
 * The number readers use from_chars, so results do not depend on the locale. help lays out the
 * same table in two columns.
 */
#include "BenchOptions.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace bench {

namespace {

// The text without an optional leading "+" (from_chars takes none).
const char* afterPlus(const std::string& text)
{
    // Only one "+" is skipped; the callers reject a "-" that follows it.
    return text.c_str() + (!text.empty() && text[0] == '+' ? 1 : 0);
}

template <typename T>
bool readInteger(const std::string& text, T* value)
{
    const char* first = afterPlus(text);
    const char* last = text.c_str() + text.size();
    // Rejects "", "+" and "+-5". A bare "-5" reaches from_chars, which takes it for signed types
    // and fails for unsigned ones.
    if (first == last || (first != text.c_str() && *first == '-'))
        return false;
    T v{};
    const auto [stop, ec] = std::from_chars(first, last, v, 10);
    // The whole text must be read and fit T: "42x", or a value past T's limits, fails and leaves
    // *value untouched.
    if (ec != std::errc() || stop != last)
        return false;
    *value = v;
    return true;
}

// The column where help text starts; heads that are too long push it onto the next row.
constexpr std::size_t kHelpColumn = 20;

// Lets std::visit take one lambda per alternative of Option::Target.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

bool isFlag(const Option::Target& target)
{
    // These targets take no value, so parse does not consume the argument after them.
    return std::holds_alternative<bool*>(target) || std::holds_alternative<FlagAction>(target);
}

// A row named "" or "file" takes a bare argument; any name starting with '-' is matched as an
// option.
bool isPositional(const Option& o) { return o.name.empty() || o.name[0] != '-'; }

} // namespace

bool readWhole(const std::string& text, long long* value) { return readInteger(text, value); }

bool readUnsigned(const std::string& text, std::uint64_t* value) { return readInteger(text, value); }

bool readReal(const std::string& text, double* value)
{
    const char* first = afterPlus(text);
    const char* last = text.c_str() + text.size();
    if (first == last || (first != text.c_str() && *first == '-'))
        return false;
    double v = 0;
    const auto [stop, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // from_chars accepts "inf" and "nan", so the finiteness check keeps them out; "1e3" reads as
    // 1000.
    if (ec != std::errc() || stop != last || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool readReals(const std::string& text, std::vector<double>* values)
{
    std::vector<double> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        double v = 0;
        // Each comma-separated piece must be a number on its own: "1,2.5,3" gives three values,
        // while "", "1," or "1,,2" fail and leave *values as it was.
        if (!readReal(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from), &v))
            return false;
        out.push_back(v);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    *values = std::move(out);
    return true;
}

Options::Options(std::string program, std::string intro, std::vector<Option> table, std::string outro)
    : program_(std::move(program)), intro_(std::move(intro)), outro_(std::move(outro)), table_(std::move(table))
{
}

std::string Options::help() const
{
    std::string text = intro_;
    for (const Option& o : table_) {
        std::string head = "  " + o.name + (o.value.empty() ? "" : " " + o.value);
        std::size_t start = 0;
        bool first = true;
        do {
            const std::size_t end = o.help.find('\n', start);
            const std::string line = o.help.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // A head of at most 18 characters shares its row with the first help line. "
            // --seconds SEC" is 15 characters, so it gets 5 spaces. A longer head gets a row of
            // its own, and every help line starts at column 20.
            if (first && head.size() + 1 < kHelpColumn)
                text += head + std::string(kHelpColumn - head.size(), ' ') + line + "\n";
            else {
                if (first)
                    text += head + "\n";
                text += std::string(kHelpColumn, ' ') + line + "\n";
            }
            first = false;
            // A help text ending in "\n" gives a final, empty, indented line.
            start = end == std::string::npos ? std::string::npos : end + 1;
        } while (start != std::string::npos);
    }
    return text + outro_;
}

int Options::parse(int argc, char** argv, std::FILE* out, std::FILE* err) const
{
    const char* program = program_.c_str();
    std::size_t positionalsTaken = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        // --help wins wherever it stands: values before it are already stored, and arguments after
        // it are not read.
        if (a == "--help") {
            std::fputs(help().c_str(), out);
            return 0;
        }
        const Option* option = nullptr;
        std::string value;
        if (!a.empty() && a[0] == '-') {
            // Only options are matched here, by their whole name; "--sec" does not match
            // "--seconds".
            for (const Option& o : table_)
                if (!isPositional(o) && o.name == a) {
                    option = &o; // the first: an option may have a row of help per value
                    break;
                }
            if (!option) {
                std::string error;
                // extra_ sees the argument and the one after it. Any positive result skips exactly
                // one following argument.
                const int taken = extra_ ? extra_(a, next, &error) : 0;
                if (taken < 0) {
                    std::fprintf(err, "%s: %s\n", program, error.c_str());
                    return 2;
                }
                if (taken > 0) {
                    i += 1;
                    continue;
                }
                std::fprintf(err, "%s: unknown option %s (see --help)\n", program, a.c_str());
                return 2;
            }
            if (!isFlag(option->target)) {
                if (!next) {
                    std::fprintf(err, "%s: %s needs a value (see --help)\n", program, a.c_str());
                    return 2;
                }
                // The next argument is taken even when it starts with '-', so "--offset -5" gives
                // -5.
                value = next;
                ++i;
            }
        } else {
            std::size_t k = 0;
            for (const Option& o : table_)
                if (isPositional(o) && k++ == positionalsTaken) {
                    option = &o;
                    break;
                }
            ++positionalsTaken;
            if (!option) {
                std::fprintf(err, "%s: unexpected argument %s (see --help)\n", program, a.c_str());
                return 2;
            }
            value = a;
        }
        const char* name = option->name.c_str();
        auto badNumber = [&](const char* what) {
            std::fprintf(err, "%s: %s wants %s, not '%s'\n", program, name, what, value.c_str());
            return 2;
        };
        // Each branch returns -1 to go on, or an exit code that ends parsing at once.
        const int result = std::visit(
            Overloaded{
                [&](int* t) {
                    long long v = 0;
                    // The value is read as long long first, so "3000000000" is reported as a bad
                    // number rather than wrapping into an int.
                    if (!readWhole(value, &v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                        return badNumber("a whole number");
                    *t = static_cast<int>(v);
                    return -1;
                },
                [&](long long* t) { return readWhole(value, t) ? -1 : badNumber("a whole number"); },
                [&](std::uint64_t* t) { return readUnsigned(value, t) ? -1 : badNumber("a whole number, 0 or more"); },
                [&](double* t) { return readReal(value, t) ? -1 : badNumber("a number"); },
                [&](std::string* t) {
                    *t = value;
                    return -1;
                },
                [&](std::vector<std::string>* t) {
                    // A repeated option appends each value after any defaults already in the
                    // vector.
                    t->push_back(value);
                    return -1;
                },
                [&](std::vector<double>* t) { return readReals(value, t) ? -1 : badNumber("numbers separated by commas"); },
                [&](bool* t) {
                    *t = true;
                    return -1;
                },
                [&](const ValueReader& read) {
                    std::string error;
                    if (read(value, &error))
                        return -1;
                    // A reader that fails without setting an error gets a generic "bad NAME VALUE"
                    // line.
                    std::fprintf(err, "%s: %s\n", program, error.empty() ? ("bad " + option->name + " " + value).c_str() : error.c_str());
                    return 2;
                },
                [&](const FlagAction& act) {
                    act();
                    return -1;
                },
            },
            option->target);
        if (result >= 0)
            return result;
    }
    // -1: every argument was read and the program goes on.
    return -1;
}

} // namespace bench
