#include "meshio/reader.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "meshio/attributes.h"
#include "meshio/format_guess.h"
#include "meshio/input_file.h"
#include "meshio/number_parse.h"
#include "meshio/text.h"

namespace diskmap {
namespace {

constexpr std::string_view kFieldDelimiters = " \r\n";
constexpr std::string_view kAttributeDelimiters = "\t\r\n";

struct ReadState {
    Mesh& mesh;
    const std::string& fileName;
    std::ostream& messages;
    std::ostream& output;
    long long lineNumber = 0;
    Tokenizer tokenizer;
    std::vector<Vertex*> corners;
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
bool convertField(ReadState& state, const LineSubject& subject, const char* name,
                  std::string_view field, Number& value) {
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
    if (!state.tokenizer.nextToken(kFieldDelimiters)) {
        skipLine(state, subject, std::string("missing ") + name);
        return false;
    }
    return convertField(state, subject, name, state.tokenizer.currentToken, value);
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
    if (id >= 0 && static_cast<std::size_t>(id) < table.size() && table[static_cast<std::size_t>(id)] != nullptr) {
        return table[static_cast<std::size_t>(id)];
    }
    const auto it = state.mesh.vertexById.find(id);
    if (it != state.mesh.vertexById.end()) return it->second;
    skipLine(state, subject, "vertex " + std::to_string(id) + " is not defined by an earlier Vertex line");
    return nullptr;
}

// Stores the attribute string of the rest of the line in attributes, when
// the rest holds both braces.
void readAttributeField(Tokenizer& tokenizer, std::string& attributes) {
    if (!tokenizer.nextToken(kAttributeDelimiters)) return;
    const std::string& field = tokenizer.currentToken;
    const std::size_t open = field.find('{');
    const std::size_t close = field.find('}');
    if (open == std::string::npos || close == std::string::npos) return;
    if (close < open) {
        attributes.assign(field, open + 1);
    } else {
        attributes.assign(field, open + 1, close - open - 1);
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
    Tokenizer& tokenizer = state.tokenizer;
    state.corners.clear();
    bool attribute = false;
    while (tokenizer.nextToken(kFieldDelimiters)) {
        const std::string& field = tokenizer.currentToken;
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
    if (attribute) face->attributes.assign(trimmedView(tokenizer.currentToken, "{}"));
}

void readEdgeLine(ReadState& state) {
    LineSubject subject{"Edge"};
    if (!readIdPair(state, subject, "first vertex id", "second vertex id")) return;
    Vertex* a = findVertex(state, subject, subject.ids[0]);
    if (a == nullptr) return;
    Vertex* b = findVertex(state, subject, subject.ids[1]);
    if (b == nullptr) return;
    Edge* edge = Mesh::edgeBetween(a, b);
    if (edge == nullptr) {
        skipLine(state, subject, "no face joins vertices " + std::to_string(a->id) + " and " +
                                     std::to_string(b->id));
        return;
    }
    readAttributeField(state.tokenizer, edge->attributes);
}

void readCornerLine(ReadState& state) {
    LineSubject subject{"Corner"};
    if (!readIdPair(state, subject, "vertex id", "face id")) return;
    Vertex* vertex = findVertex(state, subject, subject.ids[0]);
    if (vertex == nullptr) return;
    const auto found = state.mesh.faceById.find(subject.ids[1]);
    if (found == state.mesh.faceById.end()) {
        skipLine(state, subject, "face " + std::to_string(subject.ids[1]) + " is not defined by an earlier Face line");
        return;
    }
    Halfedge* corner = Mesh::faceCorner(found->second, vertex);
    if (corner == nullptr) {
        skipLine(state, subject, "vertex " + std::to_string(vertex->id) + " is not a corner of face " +
                                     std::to_string(found->second->id));
        return;
    }
    readAttributeField(state.tokenizer, corner->attributes);
}

}  // namespace

void readMesh(Mesh& mesh, std::istream& in, const std::string& fileName, std::ostream& messages,
              std::ostream& output) {
    ReadState state{mesh, fileName, messages, output, 0, {}, {}, {}, mesh.vertexById.empty()};
    std::string line;
    while (std::getline(in, line)) {
        ++state.lineNumber;
        // A line is text: it ends at its first NUL character.
        if (const auto nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
        state.tokenizer.reset(trimmedView(line));
        if (!state.tokenizer.nextToken(kFieldDelimiters)) continue;
        const std::string& keyword = state.tokenizer.currentToken;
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
    if (in.bad()) {
        messages << fileName << ':' << state.lineNumber + 1
                 << ": read error; this line and the rest of the file are not read\n";
    }
    mesh.finishConstruction();
    for (Edge* edge : mesh.edges) readSharpAttribute(*edge);
}

PathResult readMesh(Mesh& mesh, const char* path, std::ostream& messages, std::ostream& output) {
    InputFile file;
    if (!file.open(path)) {
        // Part of the tool's output contract, and unlike the writer's "Error is".
        const int reason = errno;
        return {std::string("Error in opening file ") + path + "\n" + (reason != 0 ? std::strerror(reason) : file.error()),
                reason};
    }
    readMesh(mesh, file.stream(), path, messages, output);
    if (!file.error().empty()) return {std::string(path) + ": " + file.error(), 0};
    if (mesh.vertices.empty() && mesh.faces.empty()) {
        const std::string problem = foreignFormatProblem(file.head());
        if (!problem.empty()) return {std::string(path) + ": " + problem, 0};
    }
    return {};
}

}  // namespace diskmap
