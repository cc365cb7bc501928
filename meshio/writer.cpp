#include "meshio/writer.h"

#include <cassert>

#include <cstring>
#include <string>
#include <string_view>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"
#include "meshio/attributes.h"
#include "meshio/gzip_compress.h"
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

// Formats the four blocks into buffer, the braces of each vertex's
// attributes by appendVertexBraces(buffer, vertex), and hands buffer to emit
// (a callable taking std::string_view and returning false on failure), then
// clears it, whenever it holds chunkSize bytes, and once at the end unless
// it is empty. Stops at the first failure.
template <class VertexBraces, class Emit>
bool writeBlocks(const Mesh& mesh, std::string& buffer, std::size_t chunkSize, int coordinateDigits,
                 VertexBraces&& appendVertexBraces, Emit&& emit) {
    auto endLine = [&]() {
        buffer += '\n';
        if (buffer.size() < chunkSize) return true;
        const bool written = emit(std::string_view(buffer));
        buffer.clear();
        return written;
    };

    for (const Vertex* vertex : mesh.vertices) {
        buffer += "Vertex ";
        appendInteger(buffer, vertex->id);
        for (double coordinate : {vertex->point.x, vertex->point.y, vertex->point.z}) {
            buffer += ' ';
            appendWithDigits(buffer, coordinate, coordinateDigits);
        }
        appendVertexBraces(buffer, *vertex);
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

// writeBlocks in chunks of kChunkSize, each vertex with its attribute string
// as stored.
template <class Emit>
bool writeStoredBlocks(const Mesh& mesh, Emit&& emit) {
    std::string buffer;
    buffer.reserve(kChunkSize + kChunkSize / 4);
    return writeBlocks(
        mesh, buffer, kChunkSize, kGeneralDigits,
        [](std::string& text, const Vertex& vertex) { appendAttributes(text, vertex.attributes); }, emit);
}

}  // namespace

void writeMesh(Mesh& mesh, std::ostream& out) {
    updateUvAttributes(mesh);
    writeStoredBlocks(mesh, [&out](std::string_view chunk) {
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
    bool written = false;
    if (hasGzipSuffix(path)) {
        GzipCompressor compressor;
        std::string compressed;
        written = writeStoredBlocks(mesh, [&](std::string_view chunk) {
            compressed.clear();
            compressor.compress(chunk, compressed);
            return file.write(compressed);
        });
        if (written) {
            compressed.clear();
            compressor.finish(compressed);
            written = file.write(compressed);
        }
    } else {
        written = writeStoredBlocks(mesh, [&file](std::string_view chunk) { return file.write(chunk); });
    }
    written = written && file.commit();
    if (!written) return {file.error(), file.errorNumber()};
    return {};
}

PendingText prepareMeshText(const Mesh& mesh, const MeshTextDigits& digits) {
    PendingText pending;
    pending.holes.reserve(mesh.vertices.size());
    pending.holeSize = uvNumbersMaxSize(digits.uv);
    // Room for the lines of a usual triangle mesh without attributes (a vertex
    // line under 64 bytes, a face line under 32), so that its text is not
    // moved as it grows.
    pending.text.reserve(mesh.vertices.size() * 64 + mesh.faces.size() * 32);
    writeBlocks(
        mesh, pending.text, std::string::npos, digits.coordinates,
        [&pending](std::string& text, const Vertex& vertex) {
            text += " {";
            appendAttributesBeforeUv(text, vertex.attributes);
            pending.holes.push_back(text.size());
            text += ")}";
        },
        [](std::string_view) { return true; });
    return pending;
}

void appendFilledMeshText(std::string& out, const PendingText& pending, std::span<const Vector2> uv,
                          const MeshTextDigits& digits) {
    assert(uv.size() == pending.holes.size());
    appendFilled(out, pending, meshTextUvFill(uv, digits));
}

HoleFill meshTextUvFill(std::span<const Vector2> uv, const MeshTextDigits& digits) {
    return
        [uv, digits = digits.uv](std::string& text, std::size_t k) { appendUvNumbers(text, uv[k], digits); };
}

}  // namespace diskmap
