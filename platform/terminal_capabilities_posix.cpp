// Answers the line editor's questions about the terminal with fixed ANSI sequences, so that no terminal database is read.

#include <cstddef>
#include <cstdio>
#include <cstring>

// What the terminal can do, for the editor: the ANSI control sequences, which every terminal it is
// used on understands, instead of a description looked up in a terminal database, so that no file
// is read. The editor asks for each by its two-letter name.
extern "C" {

int tgetent(char*, const char*)
{
    return 1;
}

int tgetflag(const char* id)
{
    // Automatic margins, with the cursor held in the last column until the next character.
    return std::strcmp(id, "am") == 0 || std::strcmp(id, "xn") == 0;
}

int tgetnum(const char* id)
{
    // Until the terminal tells its size.
    if (std::strcmp(id, "co") == 0)
        return 80;
    if (std::strcmp(id, "li") == 0)
        return 24;
    return -1;
}

char* tgetstr(const char* id, char** area)
{
    struct Capability {
        const char* id;
        const char* text;  // %d: the count or column, %i: counted from 1
    };
    static constexpr Capability capabilities[] = {
        {"bl", "\a"},         {"cd", "\033[J"},    {"ce", "\033[K"},    {"ch", "\033[%i%dG"},
        {"cl", "\033[H\033[2J"}, {"ho", "\033[H"}, {"nd", "\033[C"},    {"up", "\033[A"},
        {"dc", "\033[P"},     {"DC", "\033[%dP"},  {"ic", "\033[@"},    {"IC", "\033[%d@"},
        {"al", "\033[L"},     {"dl", "\033[M"},    {"DO", "\033[%dB"},  {"UP", "\033[%dA"},
        {"LE", "\033[%dD"},   {"RI", "\033[%dC"},  {"ku", "\033[A"},    {"kd", "\033[B"},
        {"kr", "\033[C"},     {"kl", "\033[D"},    {"kh", "\033[H"},    {"@7", "\033[F"},
        {"kD", "\033[3~"},
    };
    for (const Capability& c : capabilities) {
        if (std::strcmp(id, c.id) != 0)
            continue;
        if (area == nullptr || *area == nullptr)
            return const_cast<char*>(c.text);
        char* copy = *area;
        std::size_t n = std::strlen(c.text) + 1;
        std::memcpy(copy, c.text, n);
        *area += n;
        return copy;
    }
    return nullptr;
}

char* tgoto(const char* cap, int col, int)
{
    // Every parameterised capability above takes one number.
    static char text[32];
    std::size_t n = 0;
    int offset = 0;
    for (const char* p = cap; *p != '\0' && n < sizeof text - 12; ++p) {
        if (p[0] == '%' && p[1] == 'i') {
            offset = 1;
            ++p;
        } else if (p[0] == '%' && p[1] == 'd') {
            n += static_cast<std::size_t>(std::snprintf(text + n, sizeof text - n, "%d", col + offset));
            ++p;
        } else {
            text[n++] = *p;
        }
    }
    text[n] = '\0';
    return text;
}

int tputs(const char* text, int, int (*put)(int))
{
    for (; *text != '\0'; ++text)
        put(static_cast<unsigned char>(*text));
    return 0;
}

}  // extern "C"
