/*
 * Splits a line into fields and converts whole fields to numbers. FieldSplitter keeps only a view
 * of the unread rest, so the line must outlive it and the fields it returns.
 */
#include "companion/formats/text_numbers.h"

#include <charconv>
#include <cmath>

namespace diskmap::companion {
namespace {

constexpr std::string_view kSeparators = " \t\r";

std::string_view withoutPlus(std::string_view field) {
    // std::from_chars accepts no leading plus, so "+5" is passed on as "5". "+-5" keeps its plus
    // and is therefore rejected.
    return field.size() > 1 && field[0] == '+' && field[1] != '-' ? field.substr(1) : field;
}

template <class Number>
NumberStatus parseWhole(std::string_view field, Number& value) {
    field = withoutPlus(field);
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    if (error == std::errc::result_out_of_range) return NumberStatus::outOfRange;
    // stop != end rejects trailing characters, so "12x" is not read as 12.
    if (error != std::errc() || stop != end) return NumberStatus::notANumber;
    return NumberStatus::ok;
}

}  // namespace

std::string_view FieldSplitter::next() {
    const std::size_t begin = rest_.find_first_not_of(kSeparators);
    if (begin == std::string_view::npos) {
        rest_ = {};
        return {};
    }
    rest_.remove_prefix(begin);
    // For the last field find_first_of gives npos, the largest size, and the minimum becomes the
    // length of the rest.
    const std::size_t end = std::min(rest_.find_first_of(kSeparators), rest_.size());
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return field;
}

bool FieldSplitter::more() const { return rest_.find_first_not_of(kSeparators) != std::string_view::npos; }

NumberStatus parseInteger(std::string_view field, long long& value) { return parseWhole(field, value); }

NumberStatus parseDouble(std::string_view field, double& value) {
    const NumberStatus status = parseWhole(field, value);
    // std::from_chars reads "inf" and "nan" successfully, so they are turned away here; value has
    // already been overwritten by then.
    if (status == NumberStatus::ok && !std::isfinite(value)) return NumberStatus::notANumber;
    return status;
}

std::string quotedField(std::string_view field) {
    constexpr std::size_t kShown = 40;
    std::string text(1, '"');
    text.append(field.substr(0, kShown));
    if (field.size() > kShown) text += "...";
    return text + '"';
}

}  // namespace diskmap::companion
