#include "meshio/reader.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mesh/navigation.h"
#include "meshio/attributes.h"
#include "meshio/format_guess.h"
#include "meshio/input_file.h"
#include "meshio/number_parse.h"
#include "meshio/text.h"

namespace diskmap {
namespace {

constexpr std::string_view kFieldDelimiters = " \r\n";
constexpr std::string_view kAttributeDelimiters = "\t\r\n";

// The fields of the line being read, as views into it.
struct LineFields {
    std::string_view text;
    std::size_t position = 0;
    std::string_view current;  // the field of the last successful next

    bool next(std::string_view set) { return nextField(text, position, set, current); }
};

// Faces with more corners than this get a table of their corners when a
// Corner line names them, so that the Corner lines of a large polygon cost
// one walk of its ring in all.
constexpr std::size_t kCornerTableFrom = 16;

struct ReadState {
    Mesh& mesh;
    const std::string& fileName;
    std::ostream& messages;
    std::ostream& output;
    long long lineNumber = 0;
    LineFields tokenizer;
    std::vector<Vertex*> corners;
    // For each large face a Corner line has named: the first halfedge from
    // Face::halfedge that targets each of its corners.
    std::unordered_map<const Face*, std::unordered_map<const Vertex*, Halfedge*>> cornerTables;
    // Mesh::vertexById for small non-negative ids, as a plain table: the
    // first vertex created with each id, nullptr for an id not seen (or too
    // large for the table when it was created; the map has those).
    std::vector<Vertex*> vertexByDenseId;
    bool denseTable = true;  // off when the mesh had vertices before this read
};

// Ids up to this bound, which grows with the lines read, go into the table,
// so a file of sparse ids cannot make it large.
bool fitsDenseTable(const ReadState& state, int id) {
    return id >= 0 && static_cast<long long>(id) < 2 * state.lineNumber + 4096;
}

void rememberVertex(ReadState& state, Vertex* vertex) {
    const int id = vertex->id;
    if (!state.denseTable || !fitsDenseTable(state, id)) return;
    auto& table = state.vertexByDenseId;
    if (static_cast<std::size_t>(id) >= table.size()) table.resize(static_cast<std::size_t>(id) + 1, nullptr);
    if (table[static_cast<std::size_t>(id)] == nullptr) table[static_cast<std::size_t>(id)] = vertex;
}

// What a message calls the line: its keyword and the ids read so far.
struct LineSubject {
    const char* keyword;
    int ids[2] = {0, 0};
    int idCount = 0;

    void add(int id) { ids[idCount++] = id; }
};

// The message is put together first and handed over in one piece, so that an
// unbuffered stream such as standard error takes one write per skipped line.
void skipLine(ReadState& state, const LineSubject& subject, const std::string& problem) {
    std::string text = state.fileName + ':' + std::to_string(state.lineNumber) + ": " + subject.keyword;
    if (subject.idCount == 0) text += " line";
    for (int i = 0; i < subject.idCount; ++i) text += ' ' + std::to_string(subject.ids[i]);
    text += ": " + problem + "; line skipped\n";
    state.messages << text;
}

std::string quoted(std::string_view field) {
    constexpr std::size_t kShown = 40;
    std::string text(1, '"');
    text.append(field.substr(0, kShown));
    if (field.size() > kShown) text += "...";
    text += '"';
    return text;
}

NumberStatus parseField(std::string_view field, int& value) { return stringToInt(field, value); }
NumberStatus parseField(std::string_view field, float& value) { return stringToFloat(field, value); }

template <class Number>
bool convertField(ReadState& state, const LineSubject& subject, const char* name, std::string_view field,
                  Number& value) {
    switch (parseField(field, value)) {
        case NumberStatus::ok:
            return true;
        case NumberStatus::notANumber:
            skipLine(state, subject, std::string(name) + " " + quoted(field) + " is not a number");
            return false;
        case NumberStatus::outOfRange:
            skipLine(state, subject, std::string(name) + " " + quoted(field) + " is out of range");
            return false;
    }
    return false;
}

template <class Number>
bool readField(ReadState& state, const LineSubject& subject, const char* name, Number& value) {
    if (!state.tokenizer.next(kFieldDelimiters)) {
        skipLine(state, subject, std::string("missing ") + name);
        return false;
    }
    return convertField(state, subject, name, state.tokenizer.current, value);
}

// Reads the two ids of an Edge or Corner line into subject.
bool readIdPair(ReadState& state, LineSubject& subject, const char* first, const char* second) {
    for (const char* name : {first, second}) {
        int id;
        if (!readField(state, subject, name, id)) return false;
        subject.add(id);
    }
    return true;
}

Vertex* findVertex(ReadState& state, const LineSubject& subject, int id) {
    const auto& table = state.vertexByDenseId;
    if (id >= 0 && static_cast<std::size_t>(id) < table.size() &&
        table[static_cast<std::size_t>(id)] != nullptr) {
        return table[static_cast<std::size_t>(id)];
    }
    const auto it = state.mesh.vertexById.find(id);
    if (it != state.mesh.vertexById.end()) return it->second;
    skipLine(state, subject, "vertex " + std::to_string(id) + " is not defined by an earlier Vertex line");
    return nullptr;
}

// Stores the attribute string of the rest of the line in attributes, when
// the rest holds both braces.
void readAttributeField(LineFields& tokenizer, std::string& attributes) {
    if (!tokenizer.next(kAttributeDelimiters)) return;
    const std::string_view field = tokenizer.current;
    const std::size_t open = field.find('{');
    const std::size_t close = field.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos) return;
    if (close < open) {
        attributes.assign(field.substr(open + 1));
    } else {
        attributes.assign(field.substr(open + 1, close - open - 1));
    }
}

void readVertexLine(ReadState& state) {
    LineSubject subject{"Vertex"};
    int id;
    if (!readField(state, subject, "vertex id", id)) return;
    subject.add(id);
    float coordinates[3];
    const char* names[3] = {"x coordinate", "y coordinate", "z coordinate"};
    for (int i = 0; i < 3; ++i) {
        if (!readField(state, subject, names[i], coordinates[i])) return;
    }
    Vertex* vertex = state.mesh.createVertex(id);
    rememberVertex(state, vertex);
    vertex->point = Vector3{coordinates[0], coordinates[1], coordinates[2]};
    readAttributeField(state.tokenizer, vertex->attributes);
}

void readFaceLine(ReadState& state) {
    LineSubject subject{"Face"};
    int id;
    if (!readField(state, subject, "face id", id)) return;
    subject.add(id);
    LineFields& tokenizer = state.tokenizer;
    state.corners.clear();
    bool attribute = false;
    while (tokenizer.next(kFieldDelimiters)) {
        const std::string_view field = tokenizer.current;
        if (field.front() == '{') {
            attribute = true;
            break;
        }
        int vertexId;
        if (!convertField(state, subject, "vertex id", field, vertexId)) return;
        Vertex* vertex = findVertex(state, subject, vertexId);
        if (vertex == nullptr) return;
        state.corners.push_back(vertex);
    }
    if (state.corners.empty()) {
        skipLine(state, subject, "no vertex id");
        return;
    }
    Face* face = state.mesh.createFace(state.corners, id, state.output);
    if (attribute) face->attributes.assign(trimmedView(tokenizer.current, "{}"));
}

void readEdgeLine(ReadState& state) {
    LineSubject subject{"Edge"};
    if (!readIdPair(state, subject, "first vertex id", "second vertex id")) return;
    Vertex* a = findVertex(state, subject, subject.ids[0]);
    if (a == nullptr) return;
    Vertex* b = findVertex(state, subject, subject.ids[1]);
    if (b == nullptr) return;
    Edge* edge = state.mesh.findEdge(a, b);
    if (edge == nullptr) {
        skipLine(state, subject,
                 "no face joins vertices " + std::to_string(a->id) + " and " + std::to_string(b->id));
        return;
    }
    readAttributeField(state.tokenizer, edge->attributes);
}

// Mesh::faceCorner, through a table of the face's corners for a large face.
Halfedge* findCorner(ReadState& state, Face* face, Vertex* vertex) {
    const auto known = state.cornerTables.find(face);
    if (known != state.cornerTables.end()) {
        const auto corner = known->second.find(vertex);
        return corner != known->second.end() ? corner->second : nullptr;
    }
    Halfedge* h = face->halfedge;
    if (h == nullptr) return nullptr;
    std::size_t walked = 0;
    do {
        if (++walked > kCornerTableFrom) break;
        h = h->next;
    } while (h != face->halfedge);
    if (walked <= kCornerTableFrom) return Mesh::faceCorner(face, vertex);
    auto& table = state.cornerTables[face];
    h = face->halfedge;
    do {
        table.emplace(target(h), h);
        h = h->next;
    } while (h != face->halfedge);
    const auto corner = table.find(vertex);
    return corner != table.end() ? corner->second : nullptr;
}

void readCornerLine(ReadState& state) {
    LineSubject subject{"Corner"};
    if (!readIdPair(state, subject, "vertex id", "face id")) return;
    Vertex* vertex = findVertex(state, subject, subject.ids[0]);
    if (vertex == nullptr) return;
    const auto found = state.mesh.faceById.find(subject.ids[1]);
    if (found == state.mesh.faceById.end()) {
        skipLine(state, subject,
                 "face " + std::to_string(subject.ids[1]) + " is not defined by an earlier Face line");
        return;
    }
    Halfedge* corner = findCorner(state, found->second, vertex);
    if (corner == nullptr) {
        skipLine(state, subject,
                 "vertex " + std::to_string(vertex->id) + " is not a corner of face " +
                     std::to_string(found->second->id));
        return;
    }
    readAttributeField(state.tokenizer, corner->attributes);
}

void readLine(ReadState& state, std::string_view line) {
    ++state.lineNumber;
    // A line is text: it ends at its first NUL character.
    if (const auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    state.tokenizer = LineFields{trimmedView(line), 0, {}};
    if (!state.tokenizer.next(kFieldDelimiters)) return;
    const std::string_view keyword = state.tokenizer.current;
    if (keyword == "Vertex") {
        readVertexLine(state);
    } else if (keyword == "Face") {
        readFaceLine(state);
    } else if (keyword == "Edge") {
        readEdgeLine(state);
    } else if (keyword == "Corner") {
        readCornerLine(state);
    }
}

}  // namespace

bool readMesh(Mesh& mesh, std::istream& in, const std::string& fileName, std::ostream& messages,
              std::ostream& output) {
    ReadState state{mesh, fileName, messages, output, 0, {}, {}, {}, {}, mesh.vertexById.empty()};

    // The text comes in large blocks; the lines are read where they lie, and
    // a line cut by the end of a block moves to the front for the next one.
    constexpr std::size_t kBlockSize = 1 << 20;
    std::vector<char> buffer(kBlockSize);
    std::size_t kept = 0;  // bytes of an unfinished line at the front
    for (;;) {
        if (buffer.size() - kept < kBlockSize / 2) buffer.resize(2 * buffer.size());
        // What the stream holds or the file still has, without waiting; when
        // that is nothing, one character, which makes the stream fetch more.
        // So a failing read loses no text that came before it.
        char* free = buffer.data() + kept;
        std::streamsize got = in.readsome(free, static_cast<std::streamsize>(buffer.size() - kept));
        if (got == 0 && in) {
            in.read(free, 1);
            got = in.gcount();
        }
        const std::size_t end = kept + static_cast<std::size_t>(got);
        const char* data = buffer.data();
        std::size_t start = 0;
        std::size_t searched = kept;
        while (const void* found = std::memchr(data + searched, '\n', end - searched)) {
            const std::size_t newline = static_cast<std::size_t>(static_cast<const char*>(found) - data);
            readLine(state, std::string_view(data + start, newline - start));
            start = searched = newline + 1;
        }
        kept = end - start;
        std::memmove(buffer.data(), data + start, kept);
        if (!in) break;
    }
    const bool whole = !in.bad();
    // The last line needs no end of line; a read error loses the line it cut.
    if (kept > 0 && whole) readLine(state, std::string_view(buffer.data(), kept));
    if (!whole) {
        messages << fileName << ':' << state.lineNumber + 1
                 << ": read error; this line and the rest of the file are not read\n";
    }
    mesh.finishConstruction();
    for (Edge* edge : mesh.edges) {
        if (!edge->attributes.empty()) readSharpAttribute(*edge);
    }
    return whole;
}

PathResult readMesh(Mesh& mesh, const char* path, std::ostream& messages, std::ostream& output) {
    const std::string name = printableName(path);
    InputFile file;
    if (!file.open(path)) {
        // Part of the tool's output contract, and unlike the writer's "Error is".
        const int reason = errno;
        return {"Error in opening file " + name + "\n" + (reason != 0 ? std::strerror(reason) : file.error()),
                reason};
    }
    const bool whole = readMesh(mesh, file.stream(), name, messages, output);
    if (!file.error().empty()) return {name + ": " + file.error(), 0};
    if (!whole) return {name + ": read error; nothing written", EIO};
    if (mesh.vertices.empty() && mesh.faces.empty()) {
        const std::string problem = foreignFormatProblem(file.head());
        if (!problem.empty()) return {name + ": " + problem, 0};
    }
    return {};
}

}  // namespace diskmap
