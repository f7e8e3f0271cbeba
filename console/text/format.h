// Owns the fixed six-decimal text of a double, as the result line shows it.
#pragma once

#include <cstddef>
#include <string_view>

// The text of a double as the result line shows it; the longest has 317 characters.
struct Fixed6 {
    char buf[320];
    std::size_t len;
    std::string_view view() const { return {buf, len}; }
};

// Returns the six-decimal text of v: cut to 17 significant digits, decimals rounded half away from zero.
Fixed6 format_fixed6(double v);

// Writes the same text as format_fixed6 at p, which has room for the longest; returns its end.
char* put_fixed6(char* p, double v);
