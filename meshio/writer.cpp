#include "meshio/writer.h"

#include <cstring>
#include <string>
#include <string_view>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"
#include "meshio/attributes.h"
#include "meshio/number_format.h"
#include "meshio/output_file.h"
#include "meshio/text.h"

namespace diskmap {
namespace {

constexpr std::size_t kChunkSize = 1 << 20;

void updateUvAttributes(Mesh& mesh) {
    for (Vertex* vertex : mesh.vertices) updateUvAttribute(*vertex);
}

void appendAttributes(std::string& out, const std::string& attributes) {
    if (attributes.empty()) return;
    out += " {";
    out += attributes;
    out += '}';
}

void appendIds(std::string& out, const char* keyword, int first, int second) {
    out += keyword;
    appendInteger(out, first);
    out += ' ';
    appendInteger(out, second);
}

// Formats the four blocks into a buffer and hands it to emit (a callable
// taking std::string_view and returning false on failure) whenever it holds
// a chunk, and once at the end. Stops at the first failure.
template <class Emit>
bool writeBlocks(const Mesh& mesh, Emit&& emit) {
    std::string buffer;
    buffer.reserve(kChunkSize + kChunkSize / 4);
    auto endLine = [&]() {
        buffer += '\n';
        if (buffer.size() < kChunkSize) return true;
        const bool written = emit(std::string_view(buffer));
        buffer.clear();
        return written;
    };

    for (const Vertex* vertex : mesh.vertices) {
        buffer += "Vertex ";
        appendInteger(buffer, vertex->id);
        for (double coordinate : {vertex->point.x, vertex->point.y, vertex->point.z}) {
            buffer += ' ';
            appendGeneral(buffer, coordinate);
        }
        appendAttributes(buffer, vertex->attributes);
        if (!endLine()) return false;
    }
    for (const Face* face : mesh.faces) {
        buffer += "Face ";
        appendInteger(buffer, face->id);
        for (const Halfedge* h : faceHalfedges(face)) {
            buffer += ' ';
            appendInteger(buffer, target(h)->id);
        }
        appendAttributes(buffer, face->attributes);
        if (!endLine()) return false;
    }
    for (const Edge* edge : mesh.edges) {
        if (edge->attributes.empty()) continue;
        const Halfedge* h = edge->halfedges[0];
        appendIds(buffer, "Edge ", source(h)->id, target(h)->id);
        appendAttributes(buffer, edge->attributes);
        if (!endLine()) return false;
    }
    for (const Face* face : mesh.faces) {
        for (const Halfedge* h : faceHalfedges(face)) {
            if (!h->attributes.empty()) {
                appendIds(buffer, "Corner ", target(h)->id, face->id);
                appendAttributes(buffer, h->attributes);
                if (!endLine()) return false;
            }
        }
    }
    return buffer.empty() || emit(std::string_view(buffer));
}

}  // namespace

void writeMesh(Mesh& mesh, std::ostream& out) {
    updateUvAttributes(mesh);
    writeBlocks(mesh, [&out](std::string_view chunk) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        return static_cast<bool>(out);
    });
}

PathResult writeMesh(Mesh& mesh, const char* path) {
    updateUvAttributes(mesh);
    OutputFile file;
    if (!file.open(path)) {
        // "is" for "in" is part of the tool's output contract; do not correct it.
        return {std::string("Error is opening file ") + printableName(path) + "\n" +
                    std::strerror(file.errorNumber()),
                file.errorNumber()};
    }
    const bool written =
        writeBlocks(mesh, [&file](std::string_view chunk) { return file.write(chunk); }) && file.commit();
    if (!written) return {file.error(), file.errorNumber()};
    return {};
}

}  // namespace diskmap
