// The lines of a mesh text file taken apart, without a mesh: each line's
// keyword, numbers and attribute text, or the first field that could not be
// read, as the reader (reader.h) needs them to apply the line. What this
// gives depends on the line's text alone, so the lines can be taken apart
// ahead of the reader, on another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "meshio/read_buffer.h"

namespace diskmap {

enum class LineKind : std::uint8_t {
    ignored,  // empty, or a keyword the format does not know
    vertex,
    face,
    edge,
    corner,
};

// The keyword that starts a line of kind ("Vertex", "Face", "Edge",
// "Corner"); empty for an ignored line.
constexpr std::string_view keywordOf(LineKind kind) {
    constexpr std::string_view keywords[] = {"", "Vertex", "Face", "Edge", "Corner"};
    return keywords[static_cast<std::size_t>(kind)];
}

// Why a field could not be read.
enum class FieldProblem : std::uint8_t {
    none,
    missing,
    notANumber,
    outOfRange,
};

// A piece of text: where it lies in its line (parseLine), or in its batch
// (LineBatch::text).
struct TextSpan {
    std::size_t begin = 0;
    std::size_t size = 0;
};

// How many characters of a field a message shows; a field that could not be
// read is kept to one more, which tells whether it was longer.
inline constexpr std::size_t kShownFieldCharacters = 40;

// One line taken apart.
struct LineRecord {
    LineKind kind = LineKind::ignored;
    // The first field that could not be read, and what it is called in a
    // message ("vertex id", "x coordinate", ...); the fields after it are
    // not read.
    FieldProblem problem = FieldProblem::none;
    bool hasAttributes = false;  // whether the line has an attribute string to store
    int idCount = 0;
    // The ids read before the problem: the vertex id of a Vertex line, the
    // face id of a Face line, both ids of an Edge or a Corner line, in line
    // order.
    int ids[2] = {0, 0};
    float point[3] = {0.0f, 0.0f, 0.0f};  // a Vertex line's coordinates
    const char* fieldName = nullptr;
    TextSpan field;  // the problem field's text; empty for a missing field
    // The attribute string: for a Vertex, Edge or Corner line the text
    // between the braces of the attribute field, for a Face line its "{"
    // field without the braces at either end.
    TextSpan attributes;
    // A Face line's vertex ids (those before the problem, if any): cornerCount
    // ids of the batch's cornerIds from cornerBegin.
    std::size_t cornerBegin = 0;
    std::size_t cornerCount = 0;
};

// Lines of the file and their records, one record per line in file order.
struct LineBatch {
    static constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);

    std::vector<LineRecord> records;
    std::vector<int> cornerIds;
    // The texts the records' spans name: attribute strings whole, fields
    // that could not be read cut to kShownFieldCharacters + 1; but for the
    // record longRecord.
    std::vector<char> texts;
    // The last line of the batch, when its attribute string is longer than
    // LineBatchReader::kBatchBytes: the line kept in the memory it was read
    // into, which its record's attribute span names, not copied to texts;
    // the record's index, or kNoRecord.
    DetachedBytes longLine;
    std::size_t longRecord = kNoRecord;
    // A read that threw after the batch's lines; the stream ends there.
    std::exception_ptr failure;

    std::string_view text(TextSpan span) const {
        return std::string_view(texts.data() + span.begin, span.size);
    }

    // Stores the attribute string of record (one of records, with
    // attributes) into attributes, in place of what it held: copied from
    // texts, or, for the long line, moved out of it (DetachedBytes::moveInto),
    // which then holds nothing. Throws std::bad_alloc when memory runs out.
    void storeAttributes(const LineRecord& record, std::string& attributes);
};

// Takes line apart (the text of one line without its line feed) as reader.h
// describes the format, appending a Face line's vertex ids to cornerIds. The
// spans of the record lie within line.
LineRecord parseLine(std::string_view line, std::vector<int>& cornerIds);

// Reads a stream into batches of lines. The text is taken in large blocks
// (read_buffer.h); the lines are taken apart where they lie, and a line cut
// by the end of a block moves to the front for the next one. A line longer
// than half a block whose first field already shows that it is ignored (a
// comment) is passed over as it streams by, and so are the spaces, tabs and
// carriage returns that begin a long line: neither is kept in memory. A
// line whose attribute string is longer than kBatchBytes ends its batch and
// is handed over in the memory it was read into (LineBatch::longLine), so
// that it costs about its length once.
class LineBatchReader {
public:
    explicit LineBatchReader(std::istream& in);

    // Fills batch with the next lines of the stream: at most kBatchLines,
    // and after the first only while its ids and texts take less than
    // kBatchBytes.
    // Returns false when the stream has ended: the batch then also holds the
    // last line, which needs no line feed, unless a read failed (the
    // stream's badbit), which loses the line it cut. What the stream holds
    // is taken without waiting, and one character more only when that is
    // nothing, so a failing read loses no text that came before it. A read
    // that throws leaves its exception in the batch that ends the stream.
    bool fill(LineBatch& batch);

    static constexpr std::size_t kBatchLines = 4096;
    static constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

private:
    // What is known of the line that pending() begins with.
    enum class LineState : std::uint8_t {
        fresh,     // nothing taken of it yet
        trimmed,   // the spaces, tabs and carriage returns that begin it taken
        kept,      // to be taken apart once it ends
        skipping,  // ignored, taken as it comes
    };

    std::istream& in_;
    ReadBuffer buffer_;
    std::size_t searched_ = 0;  // the bytes of pending() searched for a line feed
    LineState state_ = LineState::fresh;
    bool more_ = true;  // the stream has not ended
    std::exception_ptr failure_;

    void readMore();
    // Adds the line's record; true when the line is to be kept where it lies
    // (its attribute string is long), which the caller then detaches.
    bool addLine(LineBatch& batch, std::string_view line);
    void passOverLongLine();
};

}  // namespace diskmap
