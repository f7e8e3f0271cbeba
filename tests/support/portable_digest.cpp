// Prints a digest of the program's computations over fixed pseudo-random inputs: the same build
// on any platform, 32- or 64-bit, must print the same lines (scripts/check-portable.sh compares).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/text/format.h"
#include "console/text/read.h"
#include "integration/integration.h"
#include "crmath/crmath.h"
#include "tests/support/test_streams.h"

namespace {

std::uint64_t state = 0x9E3779B97F4A7C15u;

// Returns the next value of a fixed 64-bit sequence (splitmix64).
std::uint64_t next()
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Returns a double uniform in [lo, hi).
double uniform(double lo, double hi)
{
    double u = static_cast<double>(next() >> 11) * 0x1p-53;
    return lo + (hi - lo) * u;
}

// Returns the double with these bits, a signalling NaN made quiet: the 32-bit x86 calling
// convention returns doubles on the x87 stack, which quiets them on the way.
double from_bits(std::uint64_t u)
{
    bool nan = ((u >> 52) & 0x7FF) == 0x7FF && (u & ((std::uint64_t{1} << 52) - 1)) != 0;
    if (nan)
        u |= std::uint64_t{1} << 51;
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

struct Digest {
    std::uint64_t h = 0xCBF29CE484222325u;
    void add(const void* p, std::size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 0x100000001B3u;
    }
    void add(double v)
    {
        std::uint64_t u = std::bit_cast<std::uint64_t>(v);
        add(&u, sizeof u);
    }
};

void report(const char* name, const Digest& d)
{
    std::printf("%-10s %016llx\n", name, static_cast<unsigned long long>(d.h));
}

}  // namespace

int main()
{
    Digest e, s, bits_exp, bits_sin;
    for (int i = 0; i < 400000; ++i) {
        e.add(cr_exp(uniform(-746.0, 710.0)));
        e.add(cr_exp(uniform(-1.0, 1.0) * std::ldexp(1.0, -static_cast<int>(next() % 60))));
        s.add(cr_sin(uniform(-10.0, 10.0)));
        s.add(cr_sin(uniform(-1.0, 1.0) * std::ldexp(1.0, static_cast<int>(next() % 2100) - 1074)));
        double any = from_bits(next());
        bits_exp.add(cr_exp(any));
        bits_sin.add(cr_sin(any));
    }
    report("exp", e);
    report("sin", s);
    report("exp-bits", bits_exp);
    report("sin-bits", bits_sin);

    Digest in;
    for (int i = 0; i < 2000; ++i) {
        auto k = static_cast<std::int32_t>(next() % 7);
        double x1 = uniform(-20.0, 20.0);
        double x2 = x1 + uniform(-1.0, 30.0);
        in.add(integrate(x1, x2, k));
    }
    report("integrate", in);

    Digest fmt;
    for (int i = 0; i < 100000; ++i) {
        Fixed6 t = format_fixed6(from_bits(next()));
        fmt.add(t.buf, t.len);
        t = format_fixed6(uniform(-2e6, 2e6));
        fmt.add(t.buf, t.len);
    }
    report("format", fmt);

    // Random texts of digits, points, signs, exponents and blanks through both readers.
    std::string text;
    const char alphabet[] = "0123456789012345678901234567890123456789..--++eE \n\r\x1a";
    for (int i = 0; i < 400000; ++i) {
        text += alphabet[next() % (sizeof alphabet - 1)];
        if (next() % 40 == 0)
            text += std::to_string(static_cast<int>(next() % 800) - 400);
    }
    test::ScriptSource src = test::text_source(std::move(text));
    InStream stream(&src, true);
    Digest rd;
    std::int32_t k = 0;
    double x = 0.0;
    for (int i = 0; i < 200000; ++i) {
        int r = (i % 3 == 0) ? read_int(stream, k) : read_real(stream, x);
        rd.add(&r, sizeof r);
        rd.add(&k, sizeof k);
        rd.add(x);
        if (r == 0)
            stream.get();
        if (src.next == src.steps.size() && r == -1)
            break;
    }
    report("read", rd);

    // The batch forms on the widest path the build and processor have: every build
    // must give the same bits. A few arbitrary bit patterns among the arguments put undecided
    // lanes next to decided ones; 4099 values leave a tail on every width.
    std::vector<double> xs(4099);
    std::vector<double> ys(xs.size());
    Digest eb, sb;
    for (int round = 0; round < 50; ++round) {
        for (double& v : xs)
            v = next() % 16 == 0 ? from_bits(next()) : uniform(-746.0, 710.0);
        vector_math::exp_batch(xs.data(), ys.data(), xs.size());
        for (double y : ys)
            eb.add(y);
        for (double& v : xs)
            v = next() % 16 == 0 ? from_bits(next()) : uniform(-1e6, 1e6);
        vector_math::sin_batch(xs.data(), ys.data(), xs.size());
        for (double y : ys)
            sb.add(y);
    }
    report("exp-batch", eb);
    report("sin-batch", sb);
    return 0;
}
