/*
 * Each function formats into a stack buffer with std::to_chars, which ignores the locale, then
 * appends just the characters written, since no terminating null is added.
 */
#include "meshio/number_format.h"

#include <charconv>

namespace diskmap {

void appendGeneral(std::string& out, double value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
    out.append(digits, result.ptr);
}

void appendShortest(std::string& out, double value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendWithDigits(std::string& out, double value, int digits) {
    // Zero must branch off here: as a precision, to_chars would treat it as one digit and turn
    // 12.5 into 1e+01.
    if (digits == kShortestDigits) {
        appendShortest(out, value);
        return;
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    out.append(text, result.ptr);
}

void appendInteger(std::string& out, int value) {
    // The longest int text, -2147483648, takes 11 characters.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace diskmap
