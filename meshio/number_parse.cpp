#include "meshio/number_parse.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace diskmap {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSign(char c) { return c == '+' || c == '-'; }

// The characters a stream skips before a number.
const char* skipBlanks(const char* p, const char* end) {
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    return p;
}

// from_chars takes "-" but not "+".
const char* dropPlus(const char* p) { return *p == '+' ? p + 1 : p; }

}  // namespace

NumberStatus stringToInt(std::string_view field, int& value) {
    const char* end = field.data() + field.size();
    const char* start = skipBlanks(field.data(), end);
    const char* digits = start != end && isSign(*start) ? start + 1 : start;
    if (digits == end || !isDigit(*digits)) return NumberStatus::notANumber;
    const auto result = std::from_chars(dropPlus(start), end, value);
    return result.ec == std::errc() ? NumberStatus::ok : NumberStatus::outOfRange;
}

NumberStatus stringToFloat(std::string_view field, float& value) {
    const char* end = field.data() + field.size();
    const char* start = skipBlanks(field.data(), end);

    // The longest prefix of the form [sign] digits [. digits] [e [sign] digits],
    // taken the way the stream takes it.
    const char* p = start != end && isSign(*start) ? start + 1 : start;
    bool mantissaDigits = false;
    bool point = false;
    bool exponent = false;
    bool exponentDigits = false;
    while (p != end) {
        const char c = *p;
        if (isDigit(c)) {
            (exponent ? exponentDigits : mantissaDigits) = true;
            ++p;
        } else if (c == '.' && !point && !exponent) {
            point = true;
            ++p;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissaDigits) {
            exponent = true;
            ++p;
            if (p != end && isSign(*p)) ++p;
        } else {
            break;
        }
    }
    if (!mantissaDigits || (exponent && !exponentDigits)) return NumberStatus::notANumber;

    const char* first = dropPlus(start);
    const auto result = std::from_chars(first, p, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != p) {
        // Beyond the range of float: strtof tells overflow (infinity) from
        // underflow (a subnormal or zero, which the stream accepts).
        const std::string number(first, p);
        value = std::strtof(number.c_str(), nullptr);
    }
    return std::isinf(value) ? NumberStatus::outOfRange : NumberStatus::ok;
}

}  // namespace diskmap
