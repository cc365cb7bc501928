// The check of a PLY file's counts on its own, as the bytes stream through
// it: what a reader gets, how far the check reads ahead of it, and what it
// refuses before a count reaches the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "companion/formats/ply_counts.h"
#include "companion/support/tool_error.h"

namespace diskmap::companion::test {
namespace {

// A stream buffer over text, giving it 4096 bytes at a time, that counts
// the bytes it has given.
class CountingSource : public std::streambuf {
public:
    explicit CountingSource(std::string text) : text_(std::move(text)) {}
    std::size_t given() const { return given_; }

protected:
    int_type underflow() override {
        if (given_ == text_.size()) return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(4096, text_.size() - given_);
        setg(text_.data() + given_, text_.data() + given_, text_.data() + given_ + n);
        given_ += n;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string text_;
    std::size_t given_ = 0;
};

struct Through {
    std::string content;        // what the reader got
    std::size_t mostAhead = 0;  // the most bytes the source had given beyond it
    std::string thrown;         // what the reader's read threw; empty when nothing
    std::string refusal;        // what finish threw; empty when nothing
};

// Reads text through the check, a byte at a time, then finishes it.
Through readThrough(const std::string& text) {
    CountingSource source(text);
    std::istream sourceStream(&source);
    PlyCountCheck check(sourceStream, "in.ply");
    std::istream in(&check);
    in.exceptions(std::ios::badbit);
    Through through;
    try {
        for (int c; (c = in.get()) != std::istream::traits_type::eof();) {
            through.content += static_cast<char>(c);
            through.mostAhead = std::max(through.mostAhead, source.given() - through.content.size());
        }
    } catch (const ToolError& e) {
        through.thrown = e.what();
    }
    try {
        check.finish();
    } catch (const ToolError& e) {
        through.refusal = e.what();
    }
    EXPECT_EQ(source.given(), text.size()) << "finish reads the source to its end";
    return through;
}

std::string plyHeader(const char* format, const std::string& elements) {
    return std::string("ply\nformat ") + format + " 1.0\n" + elements + "end_header\n";
}

const std::string kVertices = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n";

std::string littleEndian(std::uint32_t word, std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>(word >> (8 * i) & 0xff);
    return out;
}

// The bytes of three points at single precision, little-endian.
std::string binaryPoints() {
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    return std::string(reinterpret_cast<const char*>(points), sizeof points);
}

// A file of megabytes of an element that the reader passes over, ASCII or
// binary, comes through whole while the check reads at most about a block
// ahead of the reader; so does the rest of the file after the body.
TEST(PlyCountCheck, GivesTheWholeFileReadingLittleAheadOfTheReader) {
    const std::string junk = "element junk 3000000\nproperty uchar a\n";
    const std::string face = "element face 1\nproperty list uchar int vertex_indices\n";
    std::string asciiJunk;
    for (int i = 0; i < 3000000; ++i) asciiJunk += i % 2 ? "7\n" : "8 ";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"binary", plyHeader("binary_little_endian", kVertices + junk + face) + binaryPoints() +
                       std::string(3000000, 'j') + '\3' + littleEndian(0, 4) + littleEndian(1, 4) +
                       littleEndian(2, 4) + std::string(2000000, 't')},
        {"ascii", plyHeader("ascii", kVertices + junk + face) + "0 0 0\n1 0 0\n0 1 0\n" + asciiJunk +
                      "3 0 1 2\n" + std::string(2000000, 't')},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const Through through = readThrough(text);
        EXPECT_TRUE(through.content == text) << through.content.size() << " bytes of " << text.size();
        EXPECT_LE(through.mostAhead, std::size_t{3} << 20) << "more than about a block ahead";
        EXPECT_EQ(through.thrown, "");
        EXPECT_EQ(through.refusal, "");
    }
}

struct RefusalCase {
    const char* name;
    std::string text;
    std::string given;    // what the reader gets: the text up to here
    std::string refusal;  // part of what finish throws
};

// A count beyond what the file holds never reaches the reader: the read
// after the bytes before the item of a lying list count throws (not an end
// of file, after which the reader would take a count it never read), and so
// does the read after the header's last line but end_header for an element
// of no known property, whose count the reader would push points by; finish
// says the same, as a check of the whole file would, an element's count
// before the items in it.
TEST(PlyCountCheck, ThrowsBeforeACountTheFileCannotHoldReachesTheReader) {
    const std::string face = "element face 1\nproperty list uint int vertex_indices\n";
    const std::string asciiVertices = "0 0 0\n1 0 0\n0 1 0\n";
    std::string longHeader = "ply\nformat ascii 1.0\n";
    while (longHeader.size() < (std::size_t{3} << 20))
        longHeader += "obj_info a line the reader passes over\n";
    const std::vector<RefusalCase> cases = {
        {"ascii list", plyHeader("ascii", kVertices + face) + asciiVertices + "4000000000 0 1 2\n",
         plyHeader("ascii", kVertices + face) + "0 0 0\n1 0 0\n0 1 0",
         "in.ply: not a readable PLY file: element face, item 1: list vertex_indices claims 4000000000 "
         "entries, "
         "more than the 7 bytes left in the file hold"},
        {"ascii list after a long header",
         longHeader + kVertices + face + "end_header\n" + asciiVertices + "4000000000 0 1 2\n",
         longHeader + kVertices + face + "end_header\n0 0 0\n1 0 0\n0 1 0",
         "element face, item 1: list vertex_indices claims 4000000000 entries, more than the 7 bytes"},
        {"binary list",
         plyHeader("binary_little_endian", kVertices + face) + binaryPoints() + littleEndian(4000000000u, 4) +
             littleEndian(0, 4),
         plyHeader("binary_little_endian", kVertices + face) + binaryPoints(),
         "element face, item 1: list vertex_indices claims 4000000000 entries, more than the 4 bytes"},
        {"vertices of no known property",
         plyHeader("ascii", "element vertex 100000000\nproperty int64 x\n" + face) + "3 0 1 2\n",
         "ply\nformat ascii 1.0\nelement vertex 100000000\nproperty int64 x\n" + face,
         "element vertex: 100000000 items are more than the 8 bytes left in the file hold"},
        {"an element's count before a field that is not a number",
         plyHeader("ascii", "element vertex 1000\nproperty float x\nproperty float y\nproperty float z\n") +
             asciiVertices + "x 0 0\n",
         "", "element vertex: 1000 items are more than the 24 bytes left in the file hold"},
        {"a field that is not a number", plyHeader("ascii", kVertices) + "0 0 0\n1 0 0\nx 0 0\n",
         plyHeader("ascii", kVertices) + "0 0 0\n1 0 0",
         "element vertex, item 3: property x is \"x\", not a number"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Through through = readThrough(c.text);
        if (!c.given.empty()) {
            EXPECT_EQ(through.content, c.given);
        }
        EXPECT_EQ(c.text.compare(0, through.content.size(), through.content), 0) << "not a prefix";
        EXPECT_NE(through.refusal.find(c.refusal), std::string::npos) << through.refusal;
        EXPECT_EQ(through.thrown, through.refusal);
    }
}

}  // namespace
}  // namespace diskmap::companion::test
