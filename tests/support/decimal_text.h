// Helpers the console's tests share: the decimal number of a real's text, for the exact conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/text/decimal.h"

namespace test {

// Returns the decimal number of a text of the real reader's form (sign, digits, point, digits,
// exponent with its sign), with its digits as they stand; at most max_real_text digits. Past 10^8
// the exponent stops growing, as the reader's does: there it only decides over- or underflow.
inline Decimal decimal_of(const std::string& text)
{
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        d.negative = text[i++] == '-';
    bool fraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            fraction = true;
            continue;
        }
        if (d.count > 0 || text[i] != '0')
            d.digit[d.count++] = static_cast<std::uint8_t>(text[i] - '0');
        if (fraction)
            --d.exponent;
    }
    if (i < text.size()) {
        bool minus = ++i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::int32_t e = 0;
        for (; i < text.size(); ++i)
            e = e < 100000000 ? e * 10 + (text[i] - '0') : e;
        d.exponent += minus ? -e : e;
    }
    return d;
}

// Returns the decimal number w * 10^q with the sign given.
inline Decimal decimal_of(bool negative, std::uint64_t w, int q)
{
    return decimal_of(std::string(negative ? "-" : "") + std::to_string(w) + "e" + std::to_string(q));
}

}  // namespace test
