// Helpers the unit tests share: bit patterns of doubles, decimal digit strings, the hard-case files.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace test {

// How many times longer the sweeps run: the scale SIMPSON_LONG_RUN gives in the long-sweep builds
// (ctest label "long"), 1 in the default ones.
#ifdef SIMPSON_LONG_RUN
inline constexpr int long_run_scale = SIMPSON_LONG_RUN;
#else
inline constexpr int long_run_scale = 1;
#endif

// Returns the bit pattern of x.
inline std::uint64_t bits(double x)
{
    return std::bit_cast<std::uint64_t>(x);
}

// Returns the double whose bit pattern is b.
inline double from_bits(std::uint64_t b)
{
    return std::bit_cast<double>(b);
}

// Returns x in hexadecimal floating-point notation, for failure messages.
inline std::string hex(double x)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", x);
    return buf;
}

// Adds one unit in the last place to a string of decimal digits; a carry out of the first digit
// gives one digit more.
inline std::string plus_one(std::string digits)
{
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9')
        digits[--i] = '0';
    if (i == 0)
        return "1" + digits;
    ++digits[i - 1];
    return digits;
}

// The arguments of a hard-case file (tests/data/NAME-hard-args.txt): those whose result lies
// extremely close to a midpoint between two doubles (marked RN, hard for rounding to nearest), and
// the rest, which lie close to a double (marked DIR).
struct HardCases {
    std::vector<double> nearest;
    std::vector<double> directed;
    std::vector<double> all;
    std::string error;  // empty once the whole file was read
};

// Reads tests/data/NAME-hard-args.txt: lines "x k kind" with x in hexadecimal notation, and
// comment lines starting with #.
inline HardCases load_hard_cases(const std::string& name)
{
    HardCases r;
    const std::string path = std::string(SIMPSON_TEST_DATA) + "/" + name + "-hard-args.txt";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        r.error = "cannot open " + path;
        return r;
    }
    char line[256];
    while (r.error.empty() && std::fgets(line, sizeof line, file) != nullptr) {
        if (line[0] == '#' || line[0] == '\n')
            continue;
        char* end = nullptr;
        double x = std::strtod(line, &end);
        long k = end != line ? std::strtol(end, &end, 10) : 0;
        char kind[8] = "";
        if (end == line || k <= 0 || std::sscanf(end, "%7s", kind) != 1) {
            r.error = "unreadable line in " + path + ": " + line;
        } else if (std::string(kind) == "RN") {
            r.nearest.push_back(x);
        } else if (std::string(kind) == "DIR") {
            r.directed.push_back(x);
        } else {
            r.error = "unknown kind in " + path + ": " + line;
        }
        if (r.error.empty())
            r.all.push_back(x);
    }
    std::fclose(file);
    return r;
}

}  // namespace test
