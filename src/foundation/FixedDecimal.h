#pragma once

#include <cstddef>

// Room for any double in the form FormatFixedSix writes (the largest finite double has
// 309 digits before the point).
constexpr size_t kFixedSixBufferSize = 330;

// Writes the number with six digits after the point, exactly as
// std::to_chars(first, last, value, std::chars_format::fixed, 6) does: the exact binary
// value rounded half to even, a minus sign on every negative value (also one that rounds
// to zero, and -0.0), "inf", "-inf", "nan" and "-nan" for the values that are not finite.
// `out` holds at least kFixedSixBufferSize bytes; nothing is terminated. Answers the
// length written.
size_t FormatFixedSix(double value, char* out);
