#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "foundation/FixedDecimal.h"

namespace {

std::string Ours(double value) {
    char buffer[kFixedSixBufferSize];
    return std::string(buffer, FormatFixedSix(value, buffer));
}

std::string Library(double value) {
    char buffer[kFixedSixBufferSize];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    EXPECT_EQ(result.ec, std::errc());
    return std::string(buffer, result.ptr);
}

// Counts the values written differently from the library, showing the first few.
class Compare {
public:
    void operator()(double value) {
        const std::string ours = Ours(value);
        const std::string library = Library(value);
        if (ours != library && ++mismatches_ <= 5)
            ADD_FAILURE() << std::hexfloat << value << ": " << ours << " instead of " << library;
    }
    int Mismatches() const { return mismatches_; }

private:
    int mismatches_ = 0;
};

TEST(FixedDecimal, WritesKnownValues) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {1.0, "1.000000"},
        {-2.0, "-2.000000"},
        {12.5, "12.500000"},
        {0.1, "0.100000"},
        {1.0 / 3, "0.333333"},
        {-2.0 / 3, "-0.666667"},
        {4294967295.0, "4294967295.000000"},
        // Too small to show: zero, with the sign of the value.
        {1e-7, "0.000000"},
        {-1e-7, "-0.000000"},
        // Exact ties in the seventh digit go to the even neighbour.
        {0.0078125, "0.007812"},
        {0.0234375, "0.023438"},
        {-0.0078125, "-0.007812"},
        {1e20, "100000000000000000000.000000"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "nan"},
        {-std::nan(""), "-nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(Ours(c.value), c.text) << c.text;
}

// Every kind of double the library might write differently: random bit patterns (any
// exponent, subnormals, not-finite values), numbers of the sizes plans hold, values
// next to rounding ties, and each power of two with its neighbours.
TEST(FixedDecimal, MatchesTheLibraryForEveryKindOfValue) {
    Compare compare;
    std::mt19937_64 random(11);
    for (int i = 0; i < 300000; ++i) compare(std::bit_cast<double>(random()));

    std::uniform_real_distribution<double> plan(-50000.0, 50000.0);
    for (int i = 0; i < 200000; ++i) {
        const double v = plan(random);
        compare(v);
        compare(std::round(v * 1e6) / 1e6);
        compare((std::floor(v * 1e6) + 0.5) / 1e6);
        // Multiples of 2^-7 and 2^-20: exact ties and their near misses.
        compare(std::ldexp(std::floor(v), -7));
        compare(std::ldexp(std::floor(v * 1000), -20));
    }
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        for (int step = 0; step < 8; ++step) {
            const double v = std::ldexp(1.0 + step / 8.0, exponent);
            for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 2 * v)}) {
                compare(w);
                compare(-w);
            }
        }
    }
    EXPECT_EQ(compare.Mismatches(), 0);
}

}  // namespace
