#include "companion/formats/ply_counts.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "companion/formats/text_numbers.h"
#include "companion/support/tool_error.h"

namespace diskmap::companion {
namespace {

enum class NumberKind : std::uint8_t { signedInteger, unsignedInteger, real };

struct PlyType {
    std::string_view name;
    std::string_view sizedName;
    std::size_t bytes;
    NumberKind kind;
    bool listCount;  // whether CGAL's reader takes it as the count of a list
};

constexpr PlyType kTypes[] = {
    {"char", "int8", 1, NumberKind::signedInteger, true},
    {"uchar", "uint8", 1, NumberKind::unsignedInteger, true},
    {"short", "int16", 2, NumberKind::signedInteger, true},
    {"ushort", "uint16", 2, NumberKind::unsignedInteger, true},
    {"int", "int32", 4, NumberKind::signedInteger, true},
    {"uint", "uint32", 4, NumberKind::unsignedInteger, true},
    {"float", "float32", 4, NumberKind::real, false},
    {"double", "float64", 8, NumberKind::real, false},
};

const PlyType* typeNamed(std::string_view name) {
    for (const PlyType& type : kTypes)
        if (name == type.name || name == type.sizedName) return &type;
    return nullptr;
}

struct Property {
    std::string name;
    const PlyType* type;       // of the number, or of a list's entries
    const PlyType* countType;  // of a list's count; nullptr for a number
};

struct Element {
    std::string name;
    std::uint64_t count;
    std::vector<Property> properties;
};

enum class Format : std::uint8_t { ascii, littleEndian, bigEndian };

struct Header {
    Format format = Format::ascii;
    std::vector<Element> elements;
    std::size_t body = 0;  // where the body starts in the text
};

// The white space of the C locale, which separates the numbers of an
// ASCII body and the words of a header line.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The words of one line, or of an ASCII body, one after the other.
class Words {
public:
    explicit Words(std::string_view text, std::size_t at = 0) : text_(text), at_(at) {}

    // The next word; empty when none is left.
    std::string_view next() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
        const std::size_t begin = at_;
        while (at_ < text_.size() && !isSpace(text_[at_])) ++at_;
        return text_.substr(begin, at_ - begin);
    }
    std::size_t left() const { return text_.size() - at_; }

private:
    std::string_view text_;
    std::size_t at_;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of word after an optional sign, as an unsigned number
// read by a stream: a minus sign negates it modulo 2^64. False when no digit
// follows the sign or the digits overflow.
bool readStreamCount(std::string_view word, std::uint64_t& value) {
    std::size_t at = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) ++at;
    if (at == word.size() || !isDigit(word[at])) return false;
    value = 0;
    for (; at < word.size() && isDigit(word[at]); ++at) {
        const auto digit = static_cast<std::uint64_t>(word[at] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = 10 * value + digit;
    }
    if (negative) value = std::uint64_t{0} - value;
    return true;
}

// Reads the header as CGAL's reader does; false when that reader refuses it.
bool readHeader(std::string_view text, const std::string& fileName, Header& header) {
    std::size_t at = 0;
    header.body = text.size();
    for (std::size_t lineNumber = 1; at < text.size(); ++lineNumber) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        Words words(text.substr(at, end - at));
        at = end + 1;
        const std::string_view keyword = words.next();
        if (lineNumber == 1) {
            if (keyword != "ply") return false;
        } else if (lineNumber == 2) {
            const std::string_view format = words.next();
            if (words.next().empty()) return false;
            if (format == "ascii") {
                header.format = Format::ascii;
            } else if (format == "binary_little_endian") {
                header.format = Format::littleEndian;
            } else if (format == "binary_big_endian") {
                header.format = Format::bigEndian;
            } else {
                return false;
            }
        } else if (keyword.empty()) {
            return false;
        } else if (keyword == "element") {
            const std::string_view name = words.next();
            std::uint64_t count = 0;
            if (name.empty() || !readStreamCount(words.next(), count)) return false;
            header.elements.push_back({std::string(name), count, {}});
        } else if (keyword == "property") {
            std::string_view type = words.next(), name = words.next();
            if (name.empty()) return false;
            const PlyType* countType = nullptr;
            if (type == "list") {
                countType = typeNamed(name);
                type = words.next();
                name = words.next();
                if (name.empty()) return false;
                if (countType == nullptr || !countType->listCount) continue;
            }
            const PlyType* known = typeNamed(type);
            if (known == nullptr) continue;
            if (header.elements.empty())
                throw ToolError(fileName +
                                ": not a readable PLY file: a property line comes before any element line");
            header.elements.back().properties.push_back({std::string(name), known, countType});
        } else if (keyword == "end_header") {
            header.body = std::min(at, text.size());
            return true;
        }
    }
    return true;
}

class BodyCheck {
public:
    BodyCheck(const std::string& fileName, const Element& element) : fileName_(fileName), element_(element) {}

    [[noreturn]] void fail(const std::string& what) const {
        std::string where = "element " + element_.name;
        if (item_ > 0) where += ", item " + std::to_string(item_);
        throw ToolError(fileName_ + ": not a readable PLY file: " + where + ": " + what);
    }

    // The element's count against the bytes left, minimumBytes each but for
    // slack bytes in all.
    void checkCount(std::size_t bytesLeft, std::uint64_t minimumBytes, std::size_t slack = 0) const {
        if (element_.count > (bytesLeft + slack) / std::max<std::uint64_t>(minimumBytes, 1))
            fail(std::to_string(element_.count) + " items are more than the " + std::to_string(bytesLeft) +
                 " bytes left in the file hold");
    }

    void checkList(const Property& list, std::uint64_t entries, std::size_t bytesLeft,
                   std::size_t bytesEach) const {
        if (entries > bytesLeft / bytesEach)
            fail("list " + list.name + " claims " + std::to_string(entries) + " entries, more than the " +
                 std::to_string(bytesLeft) + " bytes left in the file hold");
    }

    void startItem(std::uint64_t item) { item_ = item; }

private:
    const std::string& fileName_;
    const Element& element_;
    std::uint64_t item_ = 0;
};

// The list count at data, of type (an integer of one to four bytes), in the
// byte order of format, with its sign.
std::int64_t binaryCount(const char* data, const PlyType& type, Format format) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < type.bytes; ++i) {
        const std::size_t byte = format == Format::littleEndian ? type.bytes - 1 - i : i;
        bits = bits << 8 | static_cast<unsigned char>(data[byte]);
    }
    const std::uint64_t signBit = std::uint64_t{1} << (8 * type.bytes - 1) % 64;
    if (type.kind == NumberKind::signedInteger && (bits & signBit) != 0)
        return static_cast<std::int64_t>(bits) - static_cast<std::int64_t>(2 * signBit);
    return static_cast<std::int64_t>(bits);
}

void checkBinary(std::string_view text, const std::string& fileName, const Header& header) {
    std::size_t at = header.body;
    for (const Element& element : header.elements) {
        BodyCheck check(fileName, element);
        std::uint64_t minimumBytes = 0;
        for (const Property& p : element.properties)
            minimumBytes += (p.countType ? p.countType : p.type)->bytes;
        check.checkCount(text.size() - at, minimumBytes);
        for (std::uint64_t item = 1; item <= element.count; ++item) {
            check.startItem(item);
            for (const Property& p : element.properties) {
                const PlyType& first = p.countType ? *p.countType : *p.type;
                if (text.size() - at < first.bytes) check.fail("the file ends in property " + p.name);
                if (p.countType == nullptr) {
                    at += first.bytes;
                    continue;
                }
                const std::int64_t entries = binaryCount(text.data() + at, first, header.format);
                at += first.bytes;
                if (entries < 0)
                    check.fail("list " + p.name + " has the negative count " + std::to_string(entries));
                check.checkList(p, static_cast<std::uint64_t>(entries), text.size() - at, p.type->bytes);
                at += static_cast<std::size_t>(entries) * p.type->bytes;
            }
        }
    }
}

// Whether word is one whole number of kind as CGAL's reader reads it: an
// integer is digits after an optional sign; a real number is a sign and
// then the characters of a decimal number with its exponent.
bool isWholeNumber(std::string_view word, NumberKind kind) {
    std::size_t at = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (at == word.size()) return false;
    for (; at < word.size(); ++at) {
        const char c = word[at];
        const bool fits = isDigit(c) || (kind == NumberKind::real &&
                                         (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'));
        if (!fits) return false;
    }
    return true;
}

std::string_view nextNumber(Words& words, const BodyCheck& check, const Property& p, NumberKind kind) {
    const std::string_view word = words.next();
    if (word.empty()) check.fail("the file ends in property " + p.name);
    if (!isWholeNumber(word, kind))
        check.fail("property " + p.name + " is " + quotedField(word) + ", not a number");
    return word;
}

void checkAscii(std::string_view text, const std::string& fileName, const Header& header) {
    Words words(text, header.body);
    for (const Element& element : header.elements) {
        BodyCheck check(fileName, element);
        // A number takes a character and a separator, but for the last one.
        check.checkCount(words.left(), 2 * element.properties.size(), 1);
        for (std::uint64_t item = 1; item <= element.count; ++item) {
            check.startItem(item);
            for (const Property& p : element.properties) {
                if (p.countType == nullptr) {
                    nextNumber(words, check, p, p.type->kind);
                    continue;
                }
                const std::string_view count = nextNumber(words, check, p, NumberKind::signedInteger);
                long long entries = 0;
                const bool read = parseInteger(count, entries) == NumberStatus::ok;
                if (read && entries < 0)
                    check.fail("list " + p.name + " has the negative count " + std::string(count));
                const auto limit = (std::uint64_t{1} << (8 * p.countType->bytes -
                                                         (p.countType->kind == NumberKind::signedInteger))) -
                                   1;
                if (!read || static_cast<std::uint64_t>(entries) > limit)
                    check.fail("list " + p.name + " has the count " + quotedField(count) +
                               ", out of the range of its type " + std::string(p.countType->name));
                check.checkList(p, static_cast<std::uint64_t>(entries), words.left(), 2);
                for (long long k = 0; k < entries; ++k) nextNumber(words, check, p, p.type->kind);
            }
        }
    }
}

}  // namespace

void checkPlyCounts(std::string_view text, const std::string& fileName) {
    Header header;
    if (!readHeader(text, fileName, header)) return;
    if (header.format == Format::ascii) {
        checkAscii(text, fileName, header);
    } else {
        checkBinary(text, fileName, header);
    }
}

}  // namespace diskmap::companion
