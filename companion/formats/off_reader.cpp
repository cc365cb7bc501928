/*
 * Parses OFF geometry, ASCII or binary, into points and polygons with 0-based indices. The first
 * line that holds a field supplies the keyword, whose flags tell both parsers how a vertex is laid
 * out, and the word BINARY after it picks the parser. The ASCII path pulls one comment-free line
 * at a time, while the binary path takes everything after the header line into memory and walks it
 * as 32-bit words. Both check counts and indices before storing them and throw ToolError on a
 * failure, so a caller never gets a partly filled soup.
 */
#include "companion/formats/off_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "companion/formats/text_lines.h"
#include "companion/formats/text_numbers.h"
#include "companion/support/tool_error.h"

namespace diskmap::companion {
namespace {

// The most entries a count from the file reserves.
constexpr std::size_t kReservedAtMost = std::size_t{1} << 20;

// The header keyword: OFF with its optional prefixes.
struct OffKeyword {
    bool texture = false;
    bool colour = false;
    bool normal = false;
    bool homogeneous = false;
    bool dimension = false;  // nOFF: the dimension follows the keyword
};

// Checks the OFF ending, then strips the prefixes in one fixed order, so each may appear once and
// only in that order. CNOFF leaves nothing over and is accepted, while NCOFF still has its C left
// after the N is taken and is refused. On false some flags may already be set.
bool parseKeyword(std::string_view word, OffKeyword& keyword) {
    if (word.size() < 3 || word.substr(word.size() - 3) != "OFF") return false;
    std::string_view prefix = word.substr(0, word.size() - 3);
    auto take = [&prefix](std::string_view part) {
        if (prefix.substr(0, part.size()) != part) return false;
        prefix.remove_prefix(part.size());
        return true;
    };
    keyword.texture = take("ST");
    keyword.colour = take("C");
    keyword.normal = take("N");
    keyword.homogeneous = take("4");
    keyword.dimension = take("n");
    return prefix.empty();
}

// What a long line needs to be read: what comes before its comment, and the
// "#" that starts it, or all of it when it has none.
std::size_t neededOfLongLine(std::string_view start) {
    const std::size_t comment = start.find('#');
    return comment == std::string_view::npos ? comment : comment + 1;
}

// The lines of the ASCII form without their "#" comments, skipping those
// left empty.
class OffLines {
public:
    OffLines(InputFile& file, const std::string& fileName)
        : lines_(file, fileName, neededOfLongLine), fileName_(fileName) {}

    // The next line that holds a field, valid until the next call; false at
    // the end of the text.
    bool next(FieldSplitter& fields) {
        // A line that is blank or holds just a comment is empty after the cut and is passed over,
        // so callers can count on at least one field.
        while (lines_.next()) {
            const std::string_view line = lines_.line();
            fields = FieldSplitter(line.substr(0, line.find('#')));
            if (fields.more()) return true;
        }
        return false;
    }

    // The binary part: what follows the line last given.
    std::string rest() {
        std::string data;
        lines_.readRest(data);
        return data;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw ToolError(fileName_ + ":" + std::to_string(lines_.number()) + ": " + what);
    }

private:
    TextLines lines_;
    const std::string& fileName_;
};

// Limits a count to 0 through INT32_MAX, so the conversion to size_t loses nothing. A value such
// as 3000000000 parses but is reported as too large, while -1 or a word is reported as not a
// count.
std::size_t countField(const OffLines& lines, std::string_view field, const char* what) {
    long long value = 0;
    const NumberStatus status = parseInteger(field, value);
    if (status == NumberStatus::outOfRange || (status == NumberStatus::ok && value > INT32_MAX))
        lines.fail(std::string("the ") + what + " count " + quotedField(field) + " is too large");
    if (status != NumberStatus::ok || value < 0)
        lines.fail(std::string("the ") + what + " count " + quotedField(field) + " is not a count");
    return static_cast<std::size_t>(value);
}

std::size_t vertexIndex(const OffLines& lines, std::size_t face, std::string_view field,
                        std::size_t vertices) {
    long long index = 0;
    const NumberStatus status = parseInteger(field, index);
    const std::string where = "face " + std::to_string(face);
    if (status == NumberStatus::outOfRange)
        lines.fail(where + ": vertex index " + quotedField(field) + " is too large to read");
    if (status != NumberStatus::ok)
        lines.fail(where + ": vertex index " + quotedField(field) + " is not a number");
    // With 8 vertices, 7 is the last index accepted. The vertex count comes from the header, so
    // the whole point list is already known here.
    if (index < 0 || static_cast<unsigned long long>(index) >= vertices)
        lines.fail(where + " uses vertex index " + std::to_string(index) + " but the file has " +
                   std::to_string(vertices) + " vertices, numbered from 0");
    return static_cast<std::size_t>(index);
}

struct Counts {
    std::size_t vertices = 0;
    std::size_t faces = 0;
};

// Expects header to stand just after the keyword. It gathers the counts, then reads one line per
// vertex and one per face, so a vertex or face cannot be split over two lines.
PolygonSoup readAscii(OffLines& lines, FieldSplitter& header, const OffKeyword& keyword) {
    // The dimension (nOFF) and the counts may share the keyword's line or
    // follow on later ones; an edge count after them is ignored.
    std::vector<std::string> fields;
    // The count fields sit at the end of the needed ones: for nOFF followed by "4" and "8 6 12",
    // needed is 3, fields[0] is the dimension 4, fields[1] the 8 vertices and fields[2] the 6
    // faces.
    const std::size_t needed = keyword.dimension ? 3 : 2;
    // The fields are copied into strings because the views handed out by a splitter last just
    // until the next line is read, and the counts may span several lines.
    for (std::string_view f = header.next(); !f.empty(); f = header.next()) fields.emplace_back(f);
    FieldSplitter line("");
    while (fields.size() < needed) {
        if (!lines.next(line)) lines.fail("the file ends before the vertex and face counts");
        for (std::string_view f = line.next(); !f.empty(); f = line.next()) fields.emplace_back(f);
    }
    std::size_t dimension = 3;
    if (keyword.dimension) {
        dimension = countField(lines, fields[0], "dimension");
        if (dimension < 1 || dimension > 16)
            lines.fail("the dimension " + quotedField(fields[0]) + " is not 1 to 16");
    }
    const std::size_t vertices = countField(lines, fields[needed - 2], "vertex");
    const std::size_t faces = countField(lines, fields[needed - 1], "face");
    // A homogeneous vertex has its divisor as one more number after the coordinates.
    const std::size_t numbers = dimension + (keyword.homogeneous ? 1 : 0);

    PolygonSoup soup;
    // The lines are read as they come, so the counts cannot be held against
    // what is left of the file: each reserves at most kReservedAtMost entries.
    soup.points.reserve(std::min(vertices, kReservedAtMost));
    soup.polygons.reserve(std::min(faces, kReservedAtMost));
    for (std::size_t i = 0; i < vertices; ++i) {
        if (!lines.next(line))
            lines.fail("the file ends after " + std::to_string(i) + " of " + std::to_string(vertices) +
                       " vertices");
        // Room for the largest allowed dimension, 16, and the homogeneous divisor. Raising the
        // dimension limit above needs a larger array here.
        double x[17] = {};
        // Whatever follows these numbers on the line, such as a normal or a colour, stays unread,
        // which is why the other keyword flags are not consulted here.
        for (std::size_t k = 0; k < numbers; ++k) {
            const std::string_view field = line.next();
            if (field.empty())
                lines.fail("vertex " + std::to_string(i) + " has " + std::to_string(k) + " coordinates; " +
                           std::to_string(numbers) + " are needed");
            if (parseDouble(field, x[k]) != NumberStatus::ok)
                lines.fail("vertex " + std::to_string(i) + ": coordinate " + quotedField(field) +
                           " is not a finite number");
        }
        // The divisor follows the last coordinate: in three dimensions "2 4 6 2" becomes the point
        // (1, 2, 3).
        if (keyword.homogeneous) {
            const double w = x[dimension];
            if (w == 0) lines.fail("vertex " + std::to_string(i) + " has the homogeneous coordinate 0");
            for (std::size_t k = 0; k < dimension; ++k) x[k] /= w;
        }
        // Dimensions past the third are dropped and absent ones become 0. The tests on dimension
        // matter for a homogeneous vertex of dimension 1 or 2, where the next array entry is the
        // divisor and not a coordinate.
        soup.points.push_back(Vector3{x[0], dimension > 1 ? x[1] : 0.0, dimension > 2 ? x[2] : 0.0});
    }
    for (std::size_t f = 1; f <= faces; ++f) {
        if (!lines.next(line))
            lines.fail("the file ends after " + std::to_string(f - 1) + " of " + std::to_string(faces) +
                       " faces");
        // The fields are counted on a copy, so line still stands at the corner count afterwards.
        const FieldSplitter start = line;
        std::size_t fieldsLeft = 0;
        for (FieldSplitter count = start; !count.next().empty();) ++fieldsLeft;
        const std::string_view countText = line.next();
        long long corners = 0;
        if (parseInteger(countText, corners) != NumberStatus::ok || corners < 0)
            lines.fail("face " + std::to_string(f) + ": the corner count " + quotedField(countText) +
                       " is not a count");
        // fieldsLeft includes the corner count itself and is at least 1, so the subtraction cannot
        // wrap. For "3 0 1 2 255 0 0" it is 7, and 3 corners fit in the 6 fields after the count;
        // the last three are ignored. Checking first also keeps the reserve below within what the
        // line holds.
        if (static_cast<unsigned long long>(corners) > fieldsLeft - 1)
            lines.fail("face " + std::to_string(f) + " has " + std::to_string(corners) +
                       " corners but its line lists " + std::to_string(fieldsLeft - 1) + " indices");
        soup.polygons.emplace_back();
        soup.polygons.back().reserve(static_cast<std::size_t>(corners));
        for (long long k = 0; k < corners; ++k)
            soup.polygons.back().push_back(vertexIndex(lines, f, line.next(), vertices));
    }
    return soup;
}

// The 32-bit numbers of the binary form, with the bound of the data left.
// The form is big-endian; files written little-endian, as some tools write
// them, are told by their counts.
class BinaryData {
public:
    // Holds a view and a reference, so the data and the name must outlive it. Copying it is cheap
    // and gives an independent read position, which the byte order test and the face layout test
    // rely on.
    BinaryData(std::string_view data, const std::string& fileName) : data_(data), fileName_(fileName) {}

    // Rounds down, so up to three stray bytes at the end do not count as a word.
    std::size_t wordsLeft() const { return (data_.size() - at_) / 4; }
    void setLittleEndian() { littleEndian_ = true; }
    // Does not check the bound: callers must compare words with wordsLeft() first, or at_ passes
    // the end and the unsigned subtractions wrap.
    void skip(std::size_t words) { at_ += 4 * words; }

    // Builds the value byte by byte, so neither the machine's own byte order nor the alignment of
    // the data matters. The bytes 00 00 00 08 give 8 as big-endian and 134217728 as little-endian.
    std::uint32_t word(const char* what) {
        if (data_.size() - at_ < 4) fail(std::string("the file ends in ") + what);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data_.data() + at_);
        at_ += 4;
        if (littleEndian_)
            return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    }
    // A word with its top bit set comes out negative, which the range checks of the callers
    // refuse.
    std::int32_t integer(const char* what) { return static_cast<std::int32_t>(word(what)); }
    float real(const char* what) {
        const std::uint32_t bits = word(what);
        float value;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw ToolError(fileName_ + ": binary OFF: " + what);
    }

private:
    std::string_view data_;
    const std::string& fileName_;
    std::size_t at_ = 0;
    bool littleEndian_ = false;
};

// True when counts of vertices (numbers words each) and faces (at least two
// words each) fit in the words that follow the three counts.
bool countsFit(std::int32_t vertices, std::int32_t faces, std::size_t numbers, std::size_t words) {
    // The signs and words >= 3 are tested first, so the casts keep their values and words - 3
    // cannot wrap. For 8 vertices of 3 numbers and 6 faces, 24 + 12 = 36 words must follow the
    // counts.
    return vertices >= 0 && faces >= 0 && words >= 3 &&
           static_cast<std::size_t>(vertices) * numbers + static_cast<std::size_t>(faces) * 2 <= words - 3;
}

// True when the faces, read as a corner count and the indices without a
// colour count after them (as some tools write them), end exactly with the data.
bool facesFillTheRest(BinaryData in, std::int32_t faces) {
    // Works on its own copy of the reader, so the caller stays at the first face. A lone triangle
    // takes 4 words without a colour count and gives true; with a colour count of 0 it takes 5,
    // one word is left over, and the result is false.
    for (std::int32_t f = 0; f < faces; ++f) {
        if (in.wordsLeft() == 0) return false;
        const std::int32_t corners = in.integer("a face");
        if (corners < 0 || static_cast<std::size_t>(corners) > in.wordsLeft()) return false;
        in.skip(static_cast<std::size_t>(corners));
    }
    return in.wordsLeft() == 0;
}

// Settles the byte order from the counts, reads the vertices, settles the face layout, then reads
// the faces. Each step starts where the one before stopped, so the order is fixed.
PolygonSoup readBinary(std::string_view data, const std::string& fileName, const OffKeyword& keyword) {
    BinaryData in(data, fileName);
    if (keyword.colour || keyword.texture || keyword.dimension)
        in.fail(
            "colours, texture coordinates or a dimension per vertex are not read; "
            "convert the file to ASCII OFF or to PLY");
    const std::size_t numbers = 3 + (keyword.homogeneous ? 1 : 0) + (keyword.normal ? 3 : 0);
    // Measured before the counts are read, as countsFit takes off their three words itself.
    const std::size_t words = in.wordsLeft();
    BinaryData big = in;
    const std::int32_t bigVertices = big.integer("the counts"), bigFaces = big.integer("the counts");
    // Big-endian wins whenever its counts fit. A little-endian count of 8 reads as 134217728 here,
    // far more than a small file can hold, so the other order is tried.
    if (!countsFit(bigVertices, bigFaces, numbers, words)) {
        BinaryData little = in;
        little.setLittleEndian();
        const std::int32_t littleVertices = little.integer("the counts"),
                           littleFaces = little.integer("the counts");
        if (!countsFit(littleVertices, littleFaces, numbers, words))
            in.fail("the header counts " + std::to_string(bigVertices) + " vertices and " +
                    std::to_string(bigFaces) + " faces, more than the " + std::to_string(data.size()) +
                    " bytes of the file hold");
        in.setLittleEndian();
    }
    // Only copies have been advanced so far, so the counts are read again from the start in the
    // chosen byte order.
    const std::int32_t vertices = in.integer("the counts");
    const std::int32_t faces = in.integer("the counts");
    // The third count is not used, but has to be read to reach the first vertex.
    in.integer("the counts");
    PolygonSoup soup;
    // Unlike in the ASCII form, no cap is needed: countsFit has bounded both counts by the size of
    // the data.
    soup.points.reserve(static_cast<std::size_t>(vertices));
    soup.polygons.reserve(static_cast<std::size_t>(faces));
    for (std::int32_t i = 0; i < vertices; ++i) {
        double x[4];
        for (std::size_t k = 0; k < 3 + (keyword.homogeneous ? 1 : 0); ++k) x[k] = in.real("a vertex");
        // Normals are not kept, but reading them moves on to the next vertex.
        if (keyword.normal)
            for (int k = 0; k < 3; ++k) in.real("a vertex normal");
        if (keyword.homogeneous) {
            if (x[3] == 0) in.fail("vertex " + std::to_string(i) + " has the homogeneous coordinate 0");
            for (int k = 0; k < 3; ++k) x[k] /= x[3];
        }
        // Binary floats can hold infinities and NaN. Testing after the division also catches a NaN
        // divisor, which passes the test for 0, and a quotient that overflows.
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(x[k]))
                in.fail("vertex " + std::to_string(i) + " has a coordinate that is not finite");
        soup.points.push_back(Vector3{x[0], x[1], x[2]});
    }
    // Decided once for all faces and before the first is read, since the test needs the reader at
    // the start of the face data.
    const bool colourCounts = !facesFillTheRest(in, faces);
    for (std::int32_t f = 1; f <= faces; ++f) {
        const std::string where = "face " + std::to_string(f);
        const std::int32_t corners = in.integer("a face");
        // Where colour counts are present, the one after the indices must fit too.
        if (corners < 0 || static_cast<std::size_t>(corners) + (colourCounts ? 1 : 0) > in.wordsLeft())
            in.fail(where + " has " + std::to_string(corners) +
                    " corners, more than the rest of the file holds");
        soup.polygons.emplace_back();
        soup.polygons.back().reserve(static_cast<std::size_t>(corners));
        for (std::int32_t k = 0; k < corners; ++k) {
            const std::int32_t index = in.integer("a face");
            if (index < 0 || index >= vertices)
                in.fail(where + " uses vertex index " + std::to_string(index) + " but the file has " +
                        std::to_string(vertices) + " vertices, numbered from 0");
            soup.polygons.back().push_back(static_cast<std::size_t>(index));
        }
        if (!colourCounts) continue;
        const std::int32_t colours = in.integer("a face");
        // The bound keeps a misread layout from consuming the following faces as colours; 0 means
        // the face has none.
        if (colours < 0 || colours > 4)
            in.fail(where + " has " + std::to_string(colours) + " colour components");
        for (std::int32_t k = 0; k < colours; ++k) in.real("a face colour");
    }
    return soup;
}

}  // namespace

// Reads the keyword line and hands the rest to one of the two parsers. Blank and comment lines may
// come before the keyword.
PolygonSoup readOff(InputFile& file, const std::string& fileName) {
    OffLines lines(file, fileName);
    FieldSplitter header("");
    OffKeyword keyword;
    if (!lines.next(header) || !parseKeyword(header.next(), keyword))
        lines.fail("not a readable OFF file: it does not begin with OFF");
    // BINARY is looked for on a copy, so header still stands after the keyword and readAscii finds
    // any counts on that line.
    FieldSplitter rest = header;
    // The string from rest() is a temporary that lives until readBinary returns, long enough for
    // the views into it; the soup keeps none of them.
    if (rest.next() == "BINARY") return readBinary(lines.rest(), fileName, keyword);
    return readAscii(lines, header, keyword);
}

}  // namespace diskmap::companion
