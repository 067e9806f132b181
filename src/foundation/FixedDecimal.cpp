#include "foundation/FixedDecimal.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// Pairs of decimal digits, "00" to "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the number's decimal digits (at least one) and answers the end.
char* WriteDigits(char* out, uint64_t number) {
    char digits[20];
    char* at = digits + sizeof digits;
    while (number >= 100) {
        const unsigned pair = static_cast<unsigned>(number % 100);
        number /= 100;
        at -= 2;
        std::memcpy(at, kDigitPairs + 2 * pair, 2);
    }
    if (number >= 10) {
        at -= 2;
        std::memcpy(at, kDigitPairs + 2 * number, 2);
    } else {
        *--at = static_cast<char>('0' + number);
    }
    const size_t length = static_cast<size_t>(digits + sizeof digits - at);
    std::memcpy(out, at, length);
    return out + length;
}

// Writes exactly six digits of a number below 1000000.
char* WriteSixDigits(char* out, uint32_t number) {
    const uint32_t high = number / 10000;
    const uint32_t rest = number % 10000;
    std::memcpy(out, kDigitPairs + 2 * high, 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (rest / 100), 2);
    std::memcpy(out + 4, kDigitPairs + 2 * (rest % 100), 2);
    return out + 6;
}

size_t LibraryFormat(double value, char* out) {
    const auto result = std::to_chars(out, out + kFixedSixBufferSize, value,
                                      std::chars_format::fixed, 6);
    return result.ec == std::errc() ? static_cast<size_t>(result.ptr - out) : 0;
}

}  // namespace

size_t FormatFixedSix(double value, char* out) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // Not finite, below the normal range, or too large for the integer work below:
    // the library writes those (they are rare in what is stored).
    if (biased == 0 || biased == 0x7FF) return LibraryFormat(value, out);
    // value = mantissa * 2^exponent exactly.
    const uint64_t mantissa = fraction | (uint64_t{1} << 52);
    const int exponent = biased - 1075;
    if (exponent > 10 || exponent < -127) return LibraryFormat(value, out);

    if (exponent >= 0) {
        // A whole number below 2^63.
        const uint64_t whole = mantissa << exponent;
        char* at = out;
        if (negative) *at++ = '-';
        at = WriteDigits(at, whole);
        std::memcpy(at, ".000000", 7);
        return static_cast<size_t>(at + 7 - out);
    }
    // The value in millionths, rounded to the nearest and a tie to even.
    const unsigned shift = static_cast<unsigned>(-exponent);
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;
    unsigned __int128 millionths = scaled >> shift;
    const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;

    // Below 2^72, so the whole part fits 64 bits; most numbers fit 64 bits whole.
    uint64_t whole;
    uint32_t part;
    if ((millionths >> 64) == 0) {
        const uint64_t narrow = static_cast<uint64_t>(millionths);
        whole = narrow / 1000000u;
        part = static_cast<uint32_t>(narrow % 1000000u);
    } else {
        whole = static_cast<uint64_t>(millionths / 1000000u);
        part = static_cast<uint32_t>(millionths % 1000000u);
    }
    char* at = out;
    if (negative) *at++ = '-';
    at = WriteDigits(at, whole);
    *at++ = '.';
    at = WriteSixDigits(at, part);
    return static_cast<size_t>(at - out);
}
