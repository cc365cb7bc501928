#include "meshio/line_records.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "meshio/number_parse.h"
#include "meshio/text.h"

namespace diskmap {
namespace {

constexpr CharacterSet kFieldDelimiters(" \r\n");
constexpr CharacterSet kAttributeDelimiters("\t\r\n");

// The fields of the line being taken apart, as views into it.
struct LineFields {
    const char* line;  // where the line starts, for the spans of the record
    std::string_view text;
    std::size_t position = 0;
    std::string_view current;  // the field of the last successful next

    bool next(const CharacterSet& set) { return nextField(text, position, set, current); }
    TextSpan span(std::string_view part) const {
        return {static_cast<std::size_t>(part.data() - line), part.size()};
    }
};

FieldProblem problemOf(NumberStatus status) {
    switch (status) {
        case NumberStatus::ok:
            return FieldProblem::none;
        case NumberStatus::notANumber:
            return FieldProblem::notANumber;
        case NumberStatus::outOfRange:
            return FieldProblem::outOfRange;
    }
    return FieldProblem::notANumber;
}

NumberStatus parseField(std::string_view field, int& value) { return stringToInt(field, value); }
NumberStatus parseField(std::string_view field, float& value) { return stringToFloat(field, value); }

// Converts field into value; false, with the problem in record, when it is
// not a number of that type.
template <class Number>
bool convertField(const LineFields& fields, LineRecord& record, const char* name, Number& value) {
    const FieldProblem problem = problemOf(parseField(fields.current, value));
    if (problem == FieldProblem::none) return true;
    record.problem = problem;
    record.fieldName = name;
    record.field = fields.span(fields.current);
    return false;
}

// When the line has run out, record.field keeps its default empty span, as there is no text to
// show.
template <class Number>
bool readField(LineFields& fields, LineRecord& record, const char* name, Number& value) {
    if (!fields.next(kFieldDelimiters)) {
        record.problem = FieldProblem::missing;
        record.fieldName = name;
        return false;
    }
    return convertField(fields, record, name, value);
}

// Stores the id only after it converted, so idCount counts good ids alone. The array has room for
// two, and no line kind reads more.
bool readId(LineFields& fields, LineRecord& record, const char* name) {
    int id;
    if (!readField(fields, record, name, id)) return false;
    record.ids[record.idCount++] = id;
    return true;
}

// The attribute string of the rest of the line, when the rest holds both
// braces.
void readAttributeField(LineFields& fields, LineRecord& record) {
    // A space does not delimit here, so attribute text with spaces inside stays one field.
    if (!fields.next(kAttributeDelimiters)) return;
    const std::string_view field = fields.current;
    const std::size_t open = field.find('{');
    const std::size_t close = field.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos) return;
    record.hasAttributes = true;
    // For {ab} the braces are at 0 and 3, which gives the 2 characters from 1. In }a{b the closing
    // brace comes first, so everything after the opening one is taken, here b.
    record.attributes =
        fields.span(close < open ? field.substr(open + 1) : field.substr(open + 1, close - open - 1));
}

void parseVertexLine(LineFields& fields, LineRecord& record) {
    if (!readId(fields, record, "vertex id")) return;
    const char* names[3] = {"x coordinate", "y coordinate", "z coordinate"};
    for (int i = 0; i < 3; ++i) {
        if (!readField(fields, record, names[i], record.point[i])) return;
    }
    readAttributeField(fields, record);
}

void parseFaceLine(LineFields& fields, LineRecord& record, std::vector<int>& cornerIds) {
    if (!readId(fields, record, "face id")) return;
    // cornerIds is shared by the whole batch: after a first face with 3 corners, the next face
    // starts at 3.
    record.cornerBegin = cornerIds.size();
    while (fields.next(kFieldDelimiters)) {
        const std::string_view field = fields.current;
        // The attribute ends the list. Unlike on the other lines, this field stops at a space, so
        // {a b} leaves only a.
        if (field.front() == '{') {
            record.hasAttributes = true;
            record.attributes = fields.span(trimmedView(field, "{}"));
            break;
        }
        int vertexId;
        // Ids read before the bad field still count: 7 1 2 x 3 after the keyword gives two corners
        // and a problem at x.
        if (!convertField(fields, record, "vertex id", vertexId)) break;
        cornerIds.push_back(vertexId);
    }
    record.cornerCount = cornerIds.size() - record.cornerBegin;
}

void parseIdPairLine(LineFields& fields, LineRecord& record, const char* first, const char* second) {
    if (readId(fields, record, first) && readId(fields, record, second)) readAttributeField(fields, record);
}

}  // namespace

LineRecord parseLine(std::string_view line, std::vector<int>& cornerIds) {
    LineRecord record;
    // A line is text: it ends at its first NUL character.
    if (const auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    // Spans count from the untrimmed start, as addLine applies them to the line it passed in.
    LineFields fields{line.data(), trimmedView(line), 0, {}};
    // A blank line, like an unknown keyword, still gives a record of kind ignored, which keeps one
    // record per line.
    if (!fields.next(kFieldDelimiters)) return record;
    const std::string_view keyword = fields.current;
    if (keyword == keywordOf(LineKind::vertex)) {
        record.kind = LineKind::vertex;
        parseVertexLine(fields, record);
    } else if (keyword == keywordOf(LineKind::face)) {
        record.kind = LineKind::face;
        parseFaceLine(fields, record, cornerIds);
    } else if (keyword == keywordOf(LineKind::edge)) {
        record.kind = LineKind::edge;
        parseIdPairLine(fields, record, "first vertex id", "second vertex id");
    } else if (keyword == keywordOf(LineKind::corner)) {
        record.kind = LineKind::corner;
        parseIdPairLine(fields, record, "vertex id", "face id");
    }
    return record;
}

namespace {

// Copies span of line to the end of texts and makes it name the copy.
void keepText(std::string_view line, TextSpan& span, std::vector<char>& texts) {
    const std::size_t begin = texts.size();
    texts.insert(texts.end(), line.begin() + static_cast<std::ptrdiff_t>(span.begin),
                 line.begin() + static_cast<std::ptrdiff_t>(span.begin + span.size));
    span.begin = begin;
}

bool isKeyword(std::string_view word) {
    for (const LineKind kind : {LineKind::vertex, LineKind::face, LineKind::edge, LineKind::corner})
        if (word == keywordOf(kind)) return true;
    return false;
}

enum class LineStart : std::uint8_t {
    blank,    // only spaces, tabs and carriage returns so far
    ignored,  // the line is ignored whatever follows
    kept,     // the line may be one the reader applies
};

// What the first bytes of a line (without its line feed) tell of it, as
// parseLine takes it apart: the line ends at a NUL, it is trimmed, and its
// keyword is its first field, up to a space, a carriage return or its end.
// A keyword followed by tabs is that keyword only when nothing but white
// space follows, so either word counts.
LineStart lineStart(std::string_view prefix) {
    std::size_t at = 0;
    while (at < prefix.size() && (prefix[at] == ' ' || prefix[at] == '\t' || prefix[at] == '\r')) ++at;
    if (at == prefix.size()) return LineStart::blank;
    const std::size_t start = at;
    while (at < prefix.size() && prefix[at] != ' ' && prefix[at] != '\r' && prefix[at] != '\0') ++at;
    const std::string_view word = prefix.substr(start, at - start);
    const std::string_view untabbed = word.substr(0, word.find_last_not_of('\t') + 1);
    if (isKeyword(word) || isKeyword(untabbed)) return LineStart::kept;
    if (at == prefix.size()) {
        // The word may go on with the next bytes.
        for (const LineKind kind : {LineKind::vertex, LineKind::face, LineKind::edge, LineKind::corner})
            if (keywordOf(kind).substr(0, word.size()) == word) return LineStart::kept;
    }
    return LineStart::ignored;
}

// The bytes of the line in pending() past which a line is looked at before
// its end: shorter lines are taken whole.
constexpr std::size_t kLongLine = ReadBuffer::kBlockSize / 2;

}  // namespace

LineBatchReader::LineBatchReader(std::istream& in) : in_(in) {}

void LineBatchReader::readMore() {
    try {
        buffer_.fill(in_);
        more_ = static_cast<bool>(in_);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        failure_ = std::current_exception();
        more_ = false;
    }
}

bool LineBatchReader::addLine(LineBatch& batch, std::string_view line) {
    LineRecord& record = batch.records.emplace_back(parseLine(line, batch.cornerIds));
    if (record.problem != FieldProblem::none) {
        record.field.size = std::min(record.field.size, kShownFieldCharacters + 1);
        keepText(line, record.field, batch.texts);
    }
    if (!record.hasAttributes) return false;
    if (record.attributes.size > kBatchBytes) {
        batch.longRecord = batch.records.size() - 1;
        return true;
    }
    keepText(line, record.attributes, batch.texts);
    return false;
}

void LineBatch::storeAttributes(const LineRecord& record, std::string& attributes) {
    if (longRecord != kNoRecord && &record == &records[longRecord]) {
        longLine.moveInto(record.attributes.begin, record.attributes.size, attributes);
        longRecord = kNoRecord;
        return;
    }
    attributes.assign(text(record.attributes));
}

// The line pending() begins with has no line feed yet and is long: what is
// not needed of it is taken now.
void LineBatchReader::passOverLongLine() {
    const std::string_view pending = buffer_.pending();
    if (state_ == LineState::fresh || state_ == LineState::trimmed) {
        switch (lineStart(pending)) {
            case LineStart::blank:
                state_ = LineState::trimmed;
                break;
            case LineStart::ignored:
                state_ = LineState::skipping;
                break;
            case LineStart::kept:
                state_ = LineState::kept;
                break;
        }
    }
    if (state_ == LineState::trimmed || state_ == LineState::skipping) {
        buffer_.take(pending.size());
        searched_ = 0;
    }
}

bool LineBatchReader::fill(LineBatch& batch) {
    batch.records.clear();
    batch.cornerIds.clear();
    if (batch.texts.capacity() > kBatchBytes) std::vector<char>().swap(batch.texts);
    batch.texts.clear();
    batch.longLine = {};
    batch.longRecord = LineBatch::kNoRecord;
    batch.failure = nullptr;
    while (batch.records.empty() ||
           (batch.records.size() < kBatchLines &&
            batch.texts.size() + sizeof(int) * batch.cornerIds.size() < kBatchBytes)) {
        const std::string_view pending = buffer_.pending();
        const void* found = std::memchr(pending.data() + searched_, '\n', pending.size() - searched_);
        if (found == nullptr) {
            if (more_) {
                searched_ = pending.size();
                if (searched_ >= kLongLine && state_ != LineState::kept) passOverLongLine();
                readMore();
                continue;
            }
            // The last line needs no line feed; a failed read loses the line it cut.
            bool kept = false;
            if ((!pending.empty() || state_ != LineState::fresh) && !in_.bad() && failure_ == nullptr) {
                if (state_ == LineState::skipping) {
                    batch.records.emplace_back();
                } else {
                    kept = addLine(batch, pending);
                }
            }
            if (kept) {
                batch.longLine = buffer_.detach(pending.size());
            } else {
                buffer_.take(pending.size());
            }
            searched_ = 0;
            state_ = LineState::fresh;
            batch.failure = failure_;
            return false;
        }
        const std::size_t newline =
            static_cast<std::size_t>(static_cast<const char*>(found) - pending.data());
        bool kept = false;
        if (state_ == LineState::skipping) {
            batch.records.emplace_back();
        } else {
            kept = addLine(batch, pending.substr(0, newline));
        }
        searched_ = 0;
        state_ = LineState::fresh;
        if (kept) {
            // The line ends the batch, so that the memory it lies in goes
            // with it.
            batch.longLine = buffer_.detach(newline + 1);
            return true;
        }
        buffer_.take(newline + 1);
    }
    return true;
}

}  // namespace diskmap
