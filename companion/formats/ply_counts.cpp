#include "companion/formats/ply_counts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "companion/formats/text_numbers.h"
#include "companion/support/tool_error.h"
#include "meshio/read_buffer.h"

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

// The white space of the C locale, which separates the numbers of an
// ASCII body and the words of a header line.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The words of one header line, one after the other.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}

    // The next word; empty when none is left.
    std::string_view next() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
        const std::size_t begin = at_;
        while (at_ < text_.size() && !isSpace(text_[at_])) ++at_;
        return text_.substr(begin, at_ - begin);
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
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

enum class HeaderLine : std::uint8_t {
    more,      // the header goes on
    notTaken,  // CGAL's reader refuses the header
    ended,     // "end_header"
};

// One line of the header (its text without the line feed; lines numbered
// from 1), as CGAL's reader takes it.
HeaderLine readHeaderLine(std::string_view line, std::size_t lineNumber, const std::string& fileName,
                          Format& format, std::vector<Element>& elements) {
    Words words(line);
    const std::string_view keyword = words.next();
    if (lineNumber == 1) {
        if (keyword != "ply") return HeaderLine::notTaken;
    } else if (lineNumber == 2) {
        const std::string_view name = words.next();
        if (words.next().empty()) return HeaderLine::notTaken;
        if (name == "ascii") {
            format = Format::ascii;
        } else if (name == "binary_little_endian") {
            format = Format::littleEndian;
        } else if (name == "binary_big_endian") {
            format = Format::bigEndian;
        } else {
            return HeaderLine::notTaken;
        }
    } else if (keyword.empty()) {
        return HeaderLine::notTaken;
    } else if (keyword == "element") {
        const std::string_view name = words.next();
        std::uint64_t count = 0;
        if (name.empty() || !readStreamCount(words.next(), count)) return HeaderLine::notTaken;
        elements.push_back({std::string(name), count, {}});
    } else if (keyword == "property") {
        std::string_view type = words.next(), name = words.next();
        if (name.empty()) return HeaderLine::notTaken;
        const PlyType* countType = nullptr;
        if (type == "list") {
            countType = typeNamed(name);
            type = words.next();
            name = words.next();
            if (name.empty()) return HeaderLine::notTaken;
            if (countType == nullptr || !countType->listCount) return HeaderLine::more;
        }
        const PlyType* known = typeNamed(type);
        if (known == nullptr) return HeaderLine::more;
        if (elements.empty())
            throw ToolError(fileName +
                            ": not a readable PLY file: a property line comes before any element line");
        elements.back().properties.push_back({std::string(name), known, countType});
    } else if (keyword == "end_header") {
        return HeaderLine::ended;
    }
    return HeaderLine::more;
}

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

// How far the check runs ahead of the reader when it asks for more.
constexpr std::size_t kCheckedAhead = std::size_t{64} << 10;

}  // namespace

// The walk of the content, a header line or an item at a time, over the
// bytes read and not yet taken by the reader. Positions count the bytes of
// the content from its start.
class PlyCountCheck::Walk {
public:
    Walk(std::istream& source, std::string fileName) : source_(source), fileName_(std::move(fileName)) {}

    // The checked bytes the reader has not taken.
    std::string_view ready() const { return buffer_.pending().substr(0, checked_ - base_); }

    // The reader has taken count bytes of ready().
    void taken(std::size_t count) {
        buffer_.take(count);
        base_ += count;
    }

    // Checks until kCheckedAhead bytes are ready, the content has ended or
    // the check has failed, which it then keeps: the bytes checked before
    // stay ready, and no more come.
    void advance() {
        try {
            while (phase_ != Phase::failed && checked_ - base_ < kCheckedAhead &&
                   !(phase_ == Phase::rest && ended_))
                step();
        } catch (const ToolError& e) {
            failure_ = e.what();
            phase_ = Phase::failed;
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
            phase_ = Phase::failed;
        }
    }

    void finish() {
        if (phase_ != Phase::failed) {
            try {
                while (!(phase_ == Phase::rest && ended_)) {
                    step();
                    taken(checked_ - base_);
                }
            } catch (const ToolError& e) {
                failure_ = e.what();
                phase_ = Phase::failed;
            }
        }
        if (phase_ == Phase::failed) raise();
    }

    bool failed() const { return phase_ == Phase::failed; }

    // Throws what the check failed of.
    [[noreturn]] void raise() const {
        if (outOfMemory_) throw std::bad_alloc();
        throw ToolError(failure_);
    }

private:
    enum class Phase : std::uint8_t {
        header,
        body,
        rest,  // after the body, or of a header not checked: every byte passes
        failed,
    };

    std::istream& source_;
    std::string fileName_;
    ReadBuffer buffer_;
    std::size_t base_ = 0;     // where buffer_.pending() starts
    std::size_t checked_ = 0;  // the end of the checked bytes
    std::size_t at_ = 0;       // where the walk is
    bool ended_ = false;       // source has ended (or failed)
    std::size_t drained_ = 0;  // the bytes read past the buffer to find the end
    Phase phase_ = Phase::header;
    std::size_t lineNumber_ = 0;
    Format format_ = Format::ascii;
    std::vector<Element> elements_;
    std::size_t element_ = 0;  // the element being walked
    std::uint64_t item_ = 1;   // its item being walked, from 1
    std::size_t elementStart_ = 0;
    std::string failure_;
    bool outOfMemory_ = false;

    std::size_t readEnd() const { return base_ + buffer_.pending().size(); }

    // Reads until the bytes up to end are in the buffer; false when the
    // content ends (or the read fails) before.
    bool have(std::size_t end) {
        while (readEnd() < end) {
            if (ended_) return false;
            if (buffer_.fill(source_) == 0) ended_ = true;
        }
        return true;
    }

    // Whether count bytes follow the walk's position, read into the buffer.
    bool haveMore(std::uint64_t count) {
        if (count <= std::numeric_limits<std::size_t>::max() - at_)
            return have(at_ + static_cast<std::size_t>(count));
        contentSize();
        return false;
    }

    // The bytes of the buffer from position begin to end.
    std::string_view bytes(std::size_t begin, std::size_t end) const {
        return buffer_.pending().substr(begin - base_, end - begin);
    }

    // The length of the content, reading source to its end.
    std::size_t contentSize() {
        char block[1 << 16];
        while (!ended_) {
            source_.read(block, sizeof block);
            drained_ += static_cast<std::size_t>(source_.gcount());
            if (!source_) ended_ = true;
        }
        return readEnd() + drained_;
    }

    void step() {
        switch (phase_) {
            case Phase::header:
                headerLine();
                break;
            case Phase::body:
                if (format_ == Format::ascii) {
                    asciiItem(elements_[element_]);
                } else {
                    binaryItem(elements_[element_]);
                }
                if (++item_ > elements_[element_].count) {
                    ++element_;
                    item_ = 1;
                    enterElements();
                }
                checked_ = at_;
                break;
            case Phase::rest:
                have(readEnd() + 1);
                checked_ = readEnd();
                break;
            case Phase::failed:
                break;
        }
    }

    void headerLine() {
        if (!have(at_ + 1)) {
            // The header ends with the file.
            startBody();
            return;
        }
        std::size_t end = at_;
        for (;;) {
            const std::string_view pending = buffer_.pending();
            const void* found =
                std::memchr(pending.data() + (end - base_), '\n', pending.size() - (end - base_));
            if (found != nullptr) {
                end = base_ + static_cast<std::size_t>(static_cast<const char*>(found) - pending.data());
                break;
            }
            end = readEnd();
            if (!have(end + 1)) break;
        }
        const HeaderLine line = readHeaderLine(bytes(at_, end), ++lineNumber_, fileName_, format_, elements_);
        at_ = std::min(end + 1, readEnd());
        if (line == HeaderLine::notTaken) {
            phase_ = Phase::rest;
        } else if (line == HeaderLine::ended) {
            startBody();
        } else {
            checked_ = at_;
        }
    }

    void startBody() {
        phase_ = Phase::body;
        element_ = 0;
        item_ = 1;
        enterElements();
        checked_ = at_;
    }

    // Moves the walk to the first element from element_ on that has items to
    // walk, or past the body. An element of no known property is read by the
    // reader without a byte: its count is checked here, before the reader
    // may take the byte before it.
    void enterElements() {
        for (; element_ < elements_.size(); ++element_) {
            const Element& element = elements_[element_];
            elementStart_ = at_;
            if (element.count == 0) continue;
            if (!element.properties.empty()) return;
            const std::uint64_t slack = format_ == Format::ascii ? 1 : 0;
            if (element.count > slack && !haveMore(element.count - slack))
                failCount(element, contentSize() - at_);
        }
        phase_ = Phase::rest;
    }

    [[noreturn]] void fail(const Element& element, std::uint64_t item, const std::string& what) const {
        std::string where = "element " + element.name;
        if (item > 0) where += ", item " + std::to_string(item);
        throw ToolError(fileName_ + ": not a readable PLY file: " + where + ": " + what);
    }

    [[noreturn]] void failCount(const Element& element, std::size_t bytesLeft) const {
        fail(element, 0,
             std::to_string(element.count) + " items are more than the " + std::to_string(bytesLeft) +
                 " bytes left in the file hold");
    }

    // A fault in the item being walked. The element's count against the
    // bytes left after the elements before it comes first, as a check of the
    // whole file would find it; that needs the length of the content.
    [[noreturn]] void failItem(const Element& element, const std::string& what) {
        std::uint64_t minimumBytes = 0;
        for (const Property& p : element.properties)
            minimumBytes += format_ == Format::ascii ? 2 : (p.countType ? p.countType : p.type)->bytes;
        const std::size_t slack = format_ == Format::ascii ? 1 : 0;
        const std::size_t bytesLeft = contentSize() - elementStart_;
        if (element.count > (bytesLeft + slack) / std::max<std::uint64_t>(minimumBytes, 1))
            failCount(element, bytesLeft);
        fail(element, item_, what);
    }

    [[noreturn]] void failList(const Element& element, const Property& list, std::uint64_t entries) {
        failItem(element, "list " + list.name + " claims " + std::to_string(entries) +
                              " entries, more than the " + std::to_string(contentSize() - at_) +
                              " bytes left in the file hold");
    }

    void binaryItem(const Element& element) {
        for (const Property& p : element.properties) {
            const PlyType& first = p.countType ? *p.countType : *p.type;
            if (!haveMore(first.bytes)) failItem(element, "the file ends in property " + p.name);
            if (p.countType == nullptr) {
                at_ += first.bytes;
                continue;
            }
            const std::int64_t entries = binaryCount(bytes(at_, at_ + first.bytes).data(), first, format_);
            at_ += first.bytes;
            if (entries < 0)
                failItem(element, "list " + p.name + " has the negative count " + std::to_string(entries));
            const std::uint64_t listBytes = static_cast<std::uint64_t>(entries) * p.type->bytes;
            if (!haveMore(listBytes)) failList(element, p, static_cast<std::uint64_t>(entries));
            at_ += static_cast<std::size_t>(listBytes);
        }
    }

    // The next word of an ASCII body from the walk's position, which then
    // lies just after it; empty at the end of the content.
    std::string_view nextWord() {
        for (;;) {
            if (at_ == readEnd() && !have(at_ + 1)) return {};
            const std::string_view pending = buffer_.pending();
            std::size_t i = at_ - base_;
            while (i < pending.size() && isSpace(pending[i])) ++i;
            at_ = base_ + i;
            if (i < pending.size()) break;
        }
        const std::size_t begin = at_;
        for (;;) {
            const std::string_view pending = buffer_.pending();
            std::size_t i = at_ - base_;
            while (i < pending.size() && !isSpace(pending[i])) ++i;
            at_ = base_ + i;
            if (i < pending.size() || !have(at_ + 1)) break;
        }
        return bytes(begin, at_);
    }

    std::string_view nextNumber(const Element& element, const Property& p, NumberKind kind) {
        const std::string_view word = nextWord();
        if (word.empty()) failItem(element, "the file ends in property " + p.name);
        if (!isWholeNumber(word, kind))
            failItem(element, "property " + p.name + " is " + quotedField(word) + ", not a number");
        return word;
    }

    void asciiItem(const Element& element) {
        for (const Property& p : element.properties) {
            if (p.countType == nullptr) {
                nextNumber(element, p, p.type->kind);
                continue;
            }
            const std::string_view count = nextNumber(element, p, NumberKind::signedInteger);
            long long entries = 0;
            const bool read = parseInteger(count, entries) == NumberStatus::ok;
            if (read && entries < 0)
                failItem(element, "list " + p.name + " has the negative count " + std::string(count));
            const auto limit = (std::uint64_t{1} << (8 * p.countType->bytes -
                                                     (p.countType->kind == NumberKind::signedInteger))) -
                               1;
            if (!read || static_cast<std::uint64_t>(entries) > limit)
                failItem(element, "list " + p.name + " has the count " + quotedField(count) +
                                      ", out of the range of its type " + std::string(p.countType->name));
            if (!haveMore(2 * static_cast<std::uint64_t>(entries)))
                failList(element, p, static_cast<std::uint64_t>(entries));
            for (long long k = 0; k < entries; ++k) nextNumber(element, p, p.type->kind);
        }
    }
};

PlyCountCheck::PlyCountCheck(std::istream& source, const std::string& fileName)
    : walk_(std::make_unique<Walk>(source, fileName)) {}

PlyCountCheck::~PlyCountCheck() = default;

PlyCountCheck::int_type PlyCountCheck::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    walk_->taken(static_cast<std::size_t>(gptr() - eback()));
    walk_->advance();
    const std::string_view ready = walk_->ready();
    // The reader only reads the bytes it is given.
    char* begin = const_cast<char*>(ready.data());
    setg(begin, begin, begin + ready.size());
    if (!ready.empty()) return traits_type::to_int_type(*gptr());
    // Where the check failed: a reader that took the end of the content for
    // the end of the file would size a list by a count it never read.
    if (walk_->failed()) walk_->raise();
    return traits_type::eof();
}

void PlyCountCheck::finish() {
    setg(nullptr, nullptr, nullptr);
    walk_->finish();
}

}  // namespace diskmap::companion
