/*
 * Checks the number parsers and formatters against the standard streams, which serve as the
 * reference. Parsing goes through expectSameAsStream, which reads one field both ways as int and
 * as float and compares status and value; a table of chosen fields and a large set of generated
 * ones feed it. Formatting is compared with the default stream output, or read back with strtod
 * for the shortest form. The generators have fixed seeds, so a failing value turns up again on the
 * next run.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meshio/number_format.h"
#include "meshio/number_parse.h"

namespace diskmap {
namespace {

// What one extraction from a stream over field gives, as a status.
template <class Number>
NumberStatus streamStatus(const std::string& field, Number& value) {
    // The type of value picks the extraction, so one template gives the reference for both int and
    // float.
    std::istringstream in(field);
    in >> value;
    // fail() is asked instead of good(), because reading a whole field such as "12" reaches the
    // end and sets eofbit although the number is fine.
    if (!in.fail()) return NumberStatus::ok;
    // A failed extraction stores 0 when there was no number, and the nearest limit of the type
    // when the number was too large: "abc" leaves 0, while "2147483648" leaves 2147483647 in an
    // int. The stored value therefore tells the two failures apart.
    return value == 0 ? NumberStatus::notANumber : NumberStatus::outOfRange;
}

// expectSameAsStream compares the returned pointers by address, DocumentedCases compares their
// text, so two statuses must not share one text.
const char* statusName(NumberStatus status) {
    switch (status) {
        case NumberStatus::ok:
            return "ok";
        case NumberStatus::notANumber:
            return "notANumber";
        case NumberStatus::outOfRange:
            return "outOfRange";
    }
    return "?";
}

void expectSameAsStream(const std::string& field) {
    int streamInt = 0;
    // The start value differs from the 0 on the stream side, so a parser that reports ok without
    // storing a result shows up as a mismatch.
    int parsedInt = -7;
    const NumberStatus intStatus = streamStatus(field, streamInt);
    ASSERT_EQ(statusName(stringToInt(field, parsedInt)), statusName(intStatus))
        << "int field \"" << field << "\"";
    // After a failure the parsed value is left out of the comparison; the status alone has to
    // agree.
    if (intStatus == NumberStatus::ok) {
        ASSERT_EQ(parsedInt, streamInt) << "int field \"" << field << "\"";
    }

    float streamFloat = 0;
    float parsedFloat = -7;
    const NumberStatus floatStatus = streamStatus(field, streamFloat);
    ASSERT_EQ(statusName(stringToFloat(field, parsedFloat)), statusName(floatStatus))
        << "float field \"" << field << "\"";
    if (floatStatus == NumberStatus::ok) {
        // Comparing bits tells -0 from 0, which == would treat as equal.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(parsedFloat), std::bit_cast<std::uint32_t>(streamFloat))
            << "float field \"" << field << "\": " << parsedFloat << " vs " << streamFloat;
    }
}

TEST(NumberParse, DocumentedCases) {
    struct Case {
        std::string field;
        NumberStatus intStatus;
        int intValue;
        NumberStatus floatStatus;
        float floatValue;
    };
    using S = NumberStatus;
    // The int and float columns part where a field is a number for one type alone. For "1e" the
    // int stops before the letter and gives 1, but the float refuses an exponent without digits.
    // Too large is an error and too small is not: 1e39 passes the float maximum of about 3.4e38,
    // while 1e-50 becomes 0 with status ok.
    const std::vector<Case> cases = {
        {"12abc", S::ok, 12, S::ok, 12.0f},
        {"+1", S::ok, 1, S::ok, 1.0f},
        {"-0", S::ok, 0, S::ok, -0.0f},
        {"\t 7", S::ok, 7, S::ok, 7.0f},
        {"+-1", S::notANumber, 0, S::notANumber, 0},
        {"-", S::notANumber, 0, S::notANumber, 0},
        {"", S::notANumber, 0, S::notANumber, 0},
        {"abc", S::notANumber, 0, S::notANumber, 0},
        {"inf", S::notANumber, 0, S::notANumber, 0},
        {"nan", S::notANumber, 0, S::notANumber, 0},
        {"0x10", S::ok, 0, S::ok, 0.0f},
        {"1.5e3x", S::ok, 1, S::ok, 1500.0f},
        {".5", S::notANumber, 0, S::ok, 0.5f},
        {"5.", S::ok, 5, S::ok, 5.0f},
        {"-.5", S::notANumber, 0, S::ok, -0.5f},
        {".", S::notANumber, 0, S::notANumber, 0},
        {"1e", S::ok, 1, S::notANumber, 0},
        {"1e+", S::ok, 1, S::notANumber, 0},
        {"1e39", S::ok, 1, S::outOfRange, 0},
        {"-1e39", S::ok, -1, S::outOfRange, 0},
        {"1e-50", S::ok, 1, S::ok, 0.0f},
        {"2147483647", S::ok, 2147483647, S::ok, 2147483647.0f},
        {"-2147483648", S::ok, -2147483647 - 1, S::ok, -2147483648.0f},
        {"2147483648", S::outOfRange, 0, S::ok, 2147483648.0f},
        {"-99999999999999999999", S::outOfRange, 0, S::ok, -1e20f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("field \"" + c.field + "\"");
        int i = 0;
        float f = 0;
        EXPECT_STREQ(statusName(stringToInt(c.field, i)), statusName(c.intStatus));
        if (c.intStatus == S::ok) {
            EXPECT_EQ(i, c.intValue);
        }
        EXPECT_STREQ(statusName(stringToFloat(c.field, f)), statusName(c.floatStatus));
        if (c.floatStatus == S::ok) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(c.floatValue));
        }
        // The table is checked against the stream as well, so its expectations cannot drift from
        // the reference.
        expectSameAsStream(c.field);
    }
}

TEST(NumberParse, RandomFieldsMatchStreamExtraction) {
    std::mt19937_64 random(20240601);
    // Zero stands four times in the alphabet, which makes leading zeros and zero exponents more
    // frequent.
    const std::string alphabet = "0123456789000+-..eE \tx";
    // Gives 0 to n - 1; n must not be 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int i = 0; i < 200000; ++i) {
        std::string field;
        switch (i % 4) {
            case 0:  // random characters of the number alphabet
                // The length runs from 0 to 13, so empty fields are among the cases.
                for (std::size_t n = pick(14); n > 0; --n) field += alphabet[pick(alphabet.size())];
                break;
            case 1: {  // a float in one of the printf forms
                // The magnitudes run from 1e-50 to 1e49, past the range of float at both ends.
                const double magnitude = std::pow(10.0, static_cast<double>(pick(100)) - 50.0);
                const double value = (static_cast<double>(random()) / 1.8e19 - 0.5) * magnitude;
                const char* formats[] = {"%.9g", "%.3e", "%.12f", "%+.7E", "%.20g"};
                char text[128];
                std::snprintf(text, sizeof text, formats[pick(5)], value);
                field = text;
                break;
            }
            case 2: {  // long digit strings around integer and float limits
                // Gives no sign or one minus sign, and the next line adds 1 to 45 digits.
                field.assign(pick(2), '-');
                field.resize(field.size() + 1 + pick(45), '0');
                // Fills from the back and stops at the sign, if there is one.
                for (std::size_t k = field.size(); k > 0 && field[k - 1] != '-'; --k) {
                    field[k - 1] = static_cast<char>('0' + pick(10));
                }
                if (pick(2)) {
                    field += 'e';
                    // The exponent lies between -45 and 44.
                    field += std::to_string(static_cast<int>(pick(90)) - 45);
                }
                break;
            }
            default: {  // any float bit pattern, printed with full precision
                // The cast keeps the low 32 bits. Patterns of infinities and NaN print as words,
                // which both sides must refuse.
                const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
                char text[64];
                std::snprintf(text, sizeof text, "%.*g", static_cast<int>(1 + pick(12)),
                              static_cast<double>(value));
                field = text;
                break;
            }
        }
        expectSameAsStream(field);
        // A failed ASSERT leaves just the function it stands in, so without this check the loop
        // would go on after the first mismatch and flood the log.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The default format has six significant digits: 999999.5 comes out as 1e+06.
std::string streamed(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(NumberFormat, RandomDoublesMatchTheDefaultStream) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  2.0,
                                  0.5,
                                  1.0 / 3,
                                  1e-05,
                                  0.0001,
                                  0.00001234565,
                                  999999.5,
                                  9999995,
                                  123456789,
                                  -1e100,
                                  1e-300,
                                  4.9e-324,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  static_cast<double>(0.1f)};
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        switch (i % 3) {
            case 0:
                values.push_back(std::bit_cast<double>(random()));
                break;
            case 1: {  // six-digit rounding boundaries at every decimal magnitude
                const double scale = std::pow(10.0, static_cast<double>(random() % 40) - 20.0);
                // With a scale of 1 the values go from 0.25 to 999999.75 in steps of 0.5.
                values.push_back((static_cast<double>(random() % 2000000) + 0.5) * 0.5 * scale);
                break;
            }
            default:
                values.push_back(
                    static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(random()))));
        }
    }
    for (double value : values) {
        // The leading x shows that appendGeneral adds to the text instead of replacing it; the
        // checks below leave it out of the number and its length.
        std::string formatted = "x";
        appendGeneral(formatted, value);
        ASSERT_EQ(formatted.substr(1), streamed(value)) << std::bit_cast<std::uint64_t>(value);
        ASSERT_EQ(formatted.front(), 'x');
        ASSERT_LE(formatted.size() - 1, kGeneralMaxSize) << formatted;
    }
}

// The shortest form reads back to the same double and stays within the
// bound that sizes the holes of a prepared OBJ text.
TEST(NumberFormat, ShortestReadsBackWithinItsBound) {
    std::vector<double> values = {0.5,
                                  2.0,
                                  0.1,
                                  -0.0,
                                  1e-5,
                                  -2.2250738585072014e-308,
                                  5e-324,
                                  -1.7976931348623157e308,
                                  -1.2345678901234567e-300};
    std::mt19937_64 random(11);
    for (int i = 0; i < 100000; ++i) values.push_back(std::bit_cast<double>(random()));
    for (double value : values) {
        // The random bit patterns include infinities and NaN, which this test leaves out.
        if (!std::isfinite(value)) continue;
        std::string formatted;
        appendShortest(formatted, value);
        ASSERT_LE(formatted.size(), kShortestMaxSize) << formatted;
        // The bits are compared so that -0 has to come back with its sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(formatted.c_str(), nullptr)),
                  std::bit_cast<std::uint64_t>(value))
            << formatted;
    }
}

TEST(NumberFormat, IntegersAsDecimal) {
    std::string out;
    // The smallest int is written as a difference because 2147483648 does not fit an int.
    for (int value : {0, 7, -12, 2147483647, -2147483647 - 1}) {
        out += ' ';
        appendInteger(out, value);
    }
    EXPECT_EQ(out, " 0 7 -12 2147483647 -2147483648");
}

}  // namespace
}  // namespace diskmap
