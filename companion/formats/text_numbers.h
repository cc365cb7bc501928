// Fields and numbers of the line-based text formats (OBJ, ASCII OFF).
#pragma once

#include <string>
#include <string_view>

#include "meshio/number_parse.h"

namespace diskmap::companion {

// Splits a line into fields at runs of spaces, tabs and carriage returns.
class FieldSplitter {
public:
    explicit FieldSplitter(std::string_view line) : rest_(line) {}
    // The next field; empty when none is left.
    std::string_view next();
    // True when fields remain.
    bool more() const;

private:
    std::string_view rest_;
};

// A decimal integer with an optional sign, the whole field.
NumberStatus parseInteger(std::string_view field, long long& value);

// A finite decimal number with an optional sign, the whole field, at double
// precision: "nan" and "inf" are not numbers, a magnitude beyond the largest
// double is out of range.
NumberStatus parseDouble(std::string_view field, double& value);

// field in double quotes, cut after 40 characters.
std::string quotedField(std::string_view field);

}  // namespace diskmap::companion
