// Numbers written as a default-configured std::ostream writes them, without
// a stream.
#pragma once

#include <cstddef>
#include <string>

namespace diskmap {

// Appends value in general notation with six significant digits and no
// trailing zeros, byte for byte what printf's "%g" and a default ostream
// give: 0.5, 2, 0.333333, 1e-05, 1.23457e+06, -0 for negative zero, and
// inf, -inf, nan, -nan.
void appendGeneral(std::string& out, double value);

// The longest text appendGeneral appends, as for -1.23457e-308.
inline constexpr std::size_t kGeneralMaxSize = 13;

// Appends value in the shortest form that reads back to the same double
// (std::to_chars without a format): 0.5, 2, 0.1, 1e-05, 1.2345678901234567e+300.
void appendShortest(std::string& out, double value);

// The longest text appendShortest appends, as for -2.2250738585072014e-308.
inline constexpr std::size_t kShortestMaxSize = 24;

// How many significant digits a number is written with: kShortestDigits
// for appendShortest's form, otherwise that many (1 to 17) in appendGeneral's
// "%g" form; kGeneralDigits is appendGeneral itself.
inline constexpr int kShortestDigits = 0;
inline constexpr int kGeneralDigits = 6;

// Appends value with the significant digits asked for, as above.
void appendWithDigits(std::string& out, double value, int digits);

// The longest text appendWithDigits appends with digits.
constexpr std::size_t maxSizeWithDigits(int digits) {
    // A sign, the digits, a point and an exponent "e-308" past the "%g" form's digits.
    return digits == kShortestDigits ? kShortestMaxSize : static_cast<std::size_t>(digits) + 7;
}

// Appends value as a decimal integer, with a minus sign when negative.
void appendInteger(std::string& out, int value);

}  // namespace diskmap
