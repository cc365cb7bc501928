// Numeric fields of a mesh file line, converted as one formatted extraction
// from an input stream over the field would convert them, without a stream.
//
// A field is accepted exactly when that extraction succeeds, and then gives
// the same value: leading blanks are skipped, a "+" or "-" sign is taken, the
// number is read as far as it goes and the rest of the field is ignored
// ("12abc" is 12, "1.5e3x" is 1500). Words such as "inf" and "nan", and
// hexadecimal forms, are not numbers ("0x10" is 0).
#pragma once

#include <string_view>

namespace diskmap {

enum class NumberStatus {
    ok,
    notANumber,  // the field does not begin with a number
    outOfRange,  // the number does not fit the type
};

// A decimal integer. On a status other than ok, value is unspecified.
NumberStatus stringToInt(std::string_view field, int& value);

// A decimal floating-point number at single precision: digits with an
// optional "." and an optional exponent. An exponent marker must be followed
// by digits ("1e" and "1e+" are not numbers). A magnitude beyond the largest
// float is out of range; one below the smallest gives a subnormal or zero,
// as the stream does. On a status other than ok, value is unspecified.
NumberStatus stringToFloat(std::string_view field, float& value);

}  // namespace diskmap
