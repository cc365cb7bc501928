#include "meshio/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/interruption.h"
#include "mesh/navigation.h"
#include "meshio/attributes.h"
#include "meshio/batch_pipeline.h"
#include "meshio/format_guess.h"
#include "meshio/input_file.h"
#include "meshio/line_records.h"
#include "meshio/text.h"

namespace diskmap {
namespace {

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
    std::vector<Vertex*> corners;
    // For each large face a Corner line has named: the first halfedge from
    // Face::halfedge that targets each of its corners.
    std::unordered_map<const Face*, std::unordered_map<const Vertex*, Halfedge*>> cornerTables;
    // Mesh::vertexById for small non-negative ids, as a plain table: the
    // first vertex created with each id, nullptr for an id not seen or not
    // yet in it (the map has those).
    std::vector<Vertex*> vertexByDenseId;
    bool denseTable = true;  // off when the mesh had vertices before this read
    // Vertices not yet in the table, kept so that they go into it in the
    // order they were created, before any later vertex of their id: those
    // created since the last lookup, in creation order, and those whose ids
    // were too large for the table then, a heap on (id, creation order).
    std::vector<Vertex*> untabled;
    std::vector<std::pair<int, std::size_t>> tooLarge;
    std::vector<Vertex*> tooLargeVertices;  // by the second of each tooLarge pair
};

// Ids up to this bound, which grows with the lines read, go into the table,
// so a file of sparse ids cannot make it large.
bool fitsDenseTable(const ReadState& state, int id) {
    return id >= 0 && static_cast<long long>(id) < 2 * state.lineNumber + 4096;
}

// True when a vertex waits outside the table that could go into it now.
bool tableBehind(const ReadState& state) {
    return !state.untabled.empty() ||
           (!state.tooLarge.empty() && fitsDenseTable(state, state.tooLarge.front().first));
}

void putIntoTable(ReadState& state, Vertex* vertex) {
    auto& table = state.vertexByDenseId;
    const auto id = static_cast<std::size_t>(vertex->id);
    if (id >= table.size()) table.resize(id + 1, nullptr);
    if (table[id] == nullptr) table[id] = vertex;
}

// Brings the table up to date: the vertices whose ids fit now go into it, a
// vertex of an id before any later one of that id (ids of one value fit or
// not together), so the table keeps the first vertex created with each id.
void catchUpTable(ReadState& state) {
    const auto later = [](const std::pair<int, std::size_t>& a, const std::pair<int, std::size_t>& b) {
        return a > b;
    };
    while (!state.tooLarge.empty() && fitsDenseTable(state, state.tooLarge.front().first)) {
        std::pop_heap(state.tooLarge.begin(), state.tooLarge.end(), later);
        putIntoTable(state, state.tooLargeVertices[state.tooLarge.back().second]);
        state.tooLarge.pop_back();
    }
    if (state.tooLarge.empty()) state.tooLargeVertices.clear();
    for (Vertex* vertex : state.untabled) {
        if (fitsDenseTable(state, vertex->id)) {
            putIntoTable(state, vertex);
            continue;
        }
        state.tooLarge.emplace_back(vertex->id, state.tooLargeVertices.size());
        state.tooLargeVertices.push_back(vertex);
        std::push_heap(state.tooLarge.begin(), state.tooLarge.end(), later);
    }
    state.untabled.clear();
}

// A vertex goes into the table at once when nothing waits before it, and
// otherwise after those that wait, at the next lookup.
void rememberVertex(ReadState& state, Vertex* vertex) {
    if (!state.denseTable) return;
    if (!tableBehind(state) && fitsDenseTable(state, vertex->id)) {
        putIntoTable(state, vertex);
    } else {
        state.untabled.push_back(vertex);
    }
}

// The message is put together first and handed over in one piece, so that an
// unbuffered stream such as standard error takes one write per skipped line.
// It calls the line by its keyword and the ids read so far.
void skipLine(ReadState& state, const LineRecord& record, const std::string& problem) {
    std::string text = state.fileName + ':' + std::to_string(state.lineNumber) + ": ";
    text += keywordOf(record.kind);
    if (record.idCount == 0) text += " line";
    for (int i = 0; i < record.idCount; ++i) text += ' ' + std::to_string(record.ids[i]);
    text += ": " + problem + "; line skipped\n";
    state.messages << text;
}

std::string quoted(std::string_view field) {
    std::string text(1, '"');
    text.append(field.substr(0, kShownFieldCharacters));
    if (field.size() > kShownFieldCharacters) text += "...";
    text += '"';
    return text;
}

// Reports the field record could not read, if any; true when there was one.
bool skipFieldProblem(ReadState& state, const LineBatch& batch, const LineRecord& record) {
    switch (record.problem) {
        case FieldProblem::none:
            return false;
        case FieldProblem::missing:
            skipLine(state, record, std::string("missing ") + record.fieldName);
            break;
        case FieldProblem::notANumber:
        case FieldProblem::outOfRange:
            skipLine(
                state, record,
                std::string(record.fieldName) + " " + quoted(batch.text(record.field)) +
                    (record.problem == FieldProblem::notANumber ? " is not a number" : " is out of range"));
            break;
    }
    return true;
}

Vertex* findVertex(ReadState& state, const LineRecord& record, int id) {
    if (tableBehind(state)) catchUpTable(state);
    const auto& table = state.vertexByDenseId;
    if (id >= 0 && static_cast<std::size_t>(id) < table.size() &&
        table[static_cast<std::size_t>(id)] != nullptr) {
        return table[static_cast<std::size_t>(id)];
    }
    if (state.mesh.vertexIdsWaiting()) state.mesh.settleVertexIds();
    const auto it = state.mesh.vertexById.find(id);
    if (it != state.mesh.vertexById.end()) return it->second;
    skipLine(state, record, "vertex " + std::to_string(id) + " is not defined by an earlier Vertex line");
    return nullptr;
}

void storeAttributes(LineBatch& batch, const LineRecord& record, std::string& attributes) {
    if (record.hasAttributes) batch.storeAttributes(record, attributes);
}

void applyVertexLine(ReadState& state, LineBatch& batch, const LineRecord& record) {
    if (skipFieldProblem(state, batch, record)) return;
    Vertex* vertex = state.mesh.createVertex(record.ids[0]);
    rememberVertex(state, vertex);
    vertex->point = Vector3{record.point[0], record.point[1], record.point[2]};
    storeAttributes(batch, record, vertex->attributes);
}

// The vertex ids are resolved in line order up to the field that could not
// be read, so a vertex not yet defined is reported before that field.
void applyFaceLine(ReadState& state, LineBatch& batch, const LineRecord& record) {
    state.corners.clear();
    for (std::size_t k = 0; k < record.cornerCount; ++k) {
        Vertex* vertex = findVertex(state, record, batch.cornerIds[record.cornerBegin + k]);
        if (vertex == nullptr) return;
        state.corners.push_back(vertex);
    }
    if (skipFieldProblem(state, batch, record)) return;
    if (state.corners.empty()) {
        skipLine(state, record, "no vertex id");
        return;
    }
    Face* face = state.mesh.createFace(state.corners, record.ids[0], state.output);
    storeAttributes(batch, record, face->attributes);
}

void applyEdgeLine(ReadState& state, LineBatch& batch, const LineRecord& record) {
    if (skipFieldProblem(state, batch, record)) return;
    Vertex* a = findVertex(state, record, record.ids[0]);
    if (a == nullptr) return;
    Vertex* b = findVertex(state, record, record.ids[1]);
    if (b == nullptr) return;
    Edge* edge = state.mesh.findEdge(a, b);
    if (edge == nullptr) {
        skipLine(state, record,
                 "no face joins vertices " + std::to_string(a->id) + " and " + std::to_string(b->id));
        return;
    }
    storeAttributes(batch, record, edge->attributes);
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

void applyCornerLine(ReadState& state, LineBatch& batch, const LineRecord& record) {
    if (skipFieldProblem(state, batch, record)) return;
    Vertex* vertex = findVertex(state, record, record.ids[0]);
    if (vertex == nullptr) return;
    if (state.mesh.faceIdsWaiting()) state.mesh.settleFaceIds();
    const auto found = state.mesh.faceById.find(record.ids[1]);
    if (found == state.mesh.faceById.end()) {
        skipLine(state, record,
                 "face " + std::to_string(record.ids[1]) + " is not defined by an earlier Face line");
        return;
    }
    Halfedge* corner = findCorner(state, found->second, vertex);
    if (corner == nullptr) {
        skipLine(state, record,
                 "vertex " + std::to_string(vertex->id) + " is not a corner of face " +
                     std::to_string(found->second->id));
        return;
    }
    storeAttributes(batch, record, corner->attributes);
}

// The Face lines ahead of the one applied whose memory is asked for: the
// table's places of their corner ids kAheadLines lines ahead, the corners'
// records (Mesh::prefetchCorner) half as far. In a file whose faces come in
// no order of their place, each of these is a read from anywhere in memory,
// and asked for together they take about the time of one.
constexpr std::size_t kAheadLines = 16;

void prefetchTablePlaces(const ReadState& state, const LineBatch& batch, const LineRecord& record) {
    if (record.kind != LineKind::face) return;
    const auto& table = state.vertexByDenseId;
    for (std::size_t k = 0; k < record.cornerCount; ++k) {
        const int id = batch.cornerIds[record.cornerBegin + k];
        if (id >= 0 && static_cast<std::size_t>(id) < table.size())
            __builtin_prefetch(&table[static_cast<std::size_t>(id)]);
    }
}

void prefetchCorners(const ReadState& state, const LineBatch& batch, const LineRecord& record) {
    if (record.kind != LineKind::face) return;
    const auto& table = state.vertexByDenseId;
    for (std::size_t k = 0; k < record.cornerCount; ++k) {
        const int id = batch.cornerIds[record.cornerBegin + k];
        if (id < 0 || static_cast<std::size_t>(id) >= table.size()) continue;
        if (const Vertex* v = table[static_cast<std::size_t>(id)]) state.mesh.prefetchCorner(v);
    }
}

// Applies the batch's lines in order, then raises the read failure that
// ended it, if any.
void applyBatch(ReadState& state, LineBatch& batch) {
    const std::size_t lines = batch.records.size();
    for (std::size_t i = 0; i < lines; ++i) {
        const LineRecord& record = batch.records[i];
        if (i + kAheadLines < lines) prefetchTablePlaces(state, batch, batch.records[i + kAheadLines]);
        if (i + kAheadLines / 2 < lines) prefetchCorners(state, batch, batch.records[i + kAheadLines / 2]);
        ++state.lineNumber;
        switch (record.kind) {
            case LineKind::ignored:
                break;
            case LineKind::vertex:
                applyVertexLine(state, batch, record);
                break;
            case LineKind::face:
                applyFaceLine(state, batch, record);
                break;
            case LineKind::edge:
                applyEdgeLine(state, batch, record);
                break;
            case LineKind::corner:
                applyCornerLine(state, batch, record);
                break;
        }
    }
    if (batch.failure) std::rethrow_exception(batch.failure);
}

}  // namespace

bool readMesh(Mesh& mesh, std::istream& in, const std::string& fileName, std::ostream& messages,
              std::ostream& output) {
    ReadState state{mesh, fileName, messages, output, 0, {}, {}, {}, mesh.vertexById.empty(), {}, {}, {}};
    // The id maps are built from sorted runs (Mesh::deferIdMaps); they are
    // settled before a lookup needs them, and by finishConstruction.
    mesh.deferIdMaps();

    // The lines are taken apart a batch ahead, on a second thread for a file
    // of more than one batch, and applied here in file order.
    LineBatchReader reader(in);
    try {
        runBatchPipeline<LineBatch>([&](LineBatch& batch) { return reader.fill(batch); },
                                    [&](LineBatch& batch) {
                                        checkInterruption();
                                        applyBatch(state, batch);
                                    });
    } catch (...) {
        // A read that ends by an exception leaves the maps whole.
        mesh.settleIdMaps();
        throw;
    }
    const bool whole = !in.bad();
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

PathResult openMeshFile(InputFile& file, const char* path) {
    if (file.open(path)) return {};
    // Part of the tool's output contract, and unlike the writer's "Error is".
    const int reason = errno;
    return {"Error in opening file " + printableName(path) + "\n" +
                (reason != 0 ? std::strerror(reason) : file.error()),
            reason};
}

PathResult readMesh(Mesh& mesh, const char* path, std::ostream& messages, std::ostream& output) {
    InputFile file;
    if (PathResult opened = openMeshFile(file, path); !opened) return opened;
    return readMesh(mesh, file, path, messages, output);
}

PathResult readMesh(Mesh& mesh, InputFile& file, const char* path, std::ostream& messages,
                    std::ostream& output) {
    const std::string name = printableName(path);
    const bool whole = readMesh(mesh, file.stream(), name, messages, output);
    if (!file.warning().empty()) messages << name << ": " << file.warning() << '\n';
    if (!file.error().empty()) return {name + ": " + file.error(), 0};
    if (!whole) return {name + ": read error; nothing written", EIO};
    if (mesh.vertices.empty() && mesh.faces.empty()) {
        const std::string problem = foreignFormatProblem(file.head());
        if (!problem.empty()) return {name + ": " + problem, 0};
    }
    return {};
}

}  // namespace diskmap
