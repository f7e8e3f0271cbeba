#include <cstdlib>

#include "console/input.h"

// Simple placeholders.
namespace {
bool is_space(int c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}
int skip_space(InStream& in)
{
    int c;
    do
        c = in.get();
    while (is_space(c));
    return c;
}
}  // namespace

int read_int(InStream& in, std::int32_t& k)
{
    int c = skip_space(in);
    bool minus = false;
    if (c == '+' || c == '-') {
        minus = c == '-';
        c = in.get();
    }
    std::uint32_t v = 0;
    bool any = false;
    while (c >= '0' && c <= '9') {
        v = v * 10u + static_cast<std::uint32_t>(c - '0');
        any = true;
        c = in.get();
    }
    if (c >= 0)
        in.unget(c);
    if (!any)
        return c < 0 ? -1 : 0;
    k = static_cast<std::int32_t>(minus ? 0u - v : v);
    return 1;
}

int read_real(InStream& in, double& x)
{
    char text[400];
    std::size_t len = 0;
    int c = skip_space(in);
    bool any = false;
    if (c == '+' || c == '-') {
        text[len++] = static_cast<char>(c);
        c = in.get();
    }
    while (c >= '0' && c <= '9' && len < 350) {
        text[len++] = static_cast<char>(c);
        any = true;
        c = in.get();
    }
    if (c == '.') {
        text[len++] = static_cast<char>(c);
        c = in.get();
        while (c >= '0' && c <= '9' && len < 350) {
            text[len++] = static_cast<char>(c);
            any = true;
            c = in.get();
        }
    }
    if (c >= 0)
        in.unget(c);
    if (!any)
        return c < 0 ? -1 : 0;
    text[len] = '\0';
    x = std::strtod(text, nullptr);
    return 1;
}
