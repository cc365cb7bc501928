/*
 * Splits a mesh into connected parts with a union-find over vertex positions, then copies one part
 * at a time into a mesh of its own. findParts joins the corners of each face, numbers the roots
 * that remain, and files vertices and faces under those numbers. buildPart works from these lists
 * alone and finds each corner's copy through a map keyed by the source vertex.
 */
#include "map/mesh_parts.h"

#include <numeric>
#include <sstream>
#include <unordered_map>

#include "mesh/face_ring.h"
#include "mesh/vector_ops.h"

namespace diskmap {
namespace {

// The position of every vertex in Mesh::vertices.
std::unordered_map<const Vertex*, std::size_t> positions(const Mesh& mesh) {
    std::unordered_map<const Vertex*, std::size_t> position;
    position.reserve(mesh.vertices.size());
    for (const Vertex* v : mesh.vertices) position.emplace(v, position.size());
    return position;
}

// Follows parents to the entry that is its own parent, pointing visited entries at their
// grandparents on the way so that later searches are shorter.
std::size_t root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

MeshParts findParts(const Mesh& mesh) {
    const std::unordered_map<const Vertex*, std::size_t> position = positions(mesh);
    std::vector<std::size_t> parent(position.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (const Face* f : mesh.faces) {
        if (f->halfedge == nullptr) continue;
        std::size_t joined = root(parent, position.at(f->halfedge->vertex));
        for (const Halfedge* h : faceHalfedges(f)) {
            const std::size_t other = root(parent, position.at(h->vertex));
            // The lower position is the root, so that a part's root is its first vertex.
            parent[std::max(other, joined)] = std::min(other, joined);
            joined = std::min(other, joined);
        }
    }
    MeshParts parts;
    parts.partOf.resize(parent.size());
    std::vector<std::size_t> numberOfRoot(parent.size(), 0);
    // A root is the lowest position of its part, so it has its number before any other member asks
    // for it. Triangles on positions 0, 2, 4 and 1, 3, 5 give partOf 0, 1, 0, 1, 0, 1.
    for (std::size_t i = 0; i < parent.size(); ++i) {
        const std::size_t r = root(parent, i);
        if (r == i) {
            numberOfRoot[i] = parts.count++;
            parts.vertexCount.push_back(0);
        }
        parts.partOf[i] = numberOfRoot[r];
        ++parts.vertexCount[parts.partOf[i]];
    }
    parts.vertices.resize(parts.count);
    parts.faces.resize(parts.count);
    std::size_t k = 0;
    for (const Vertex* v : mesh.vertices) parts.vertices[parts.partOf[k++]].push_back(v);
    for (const Face* f : mesh.faces) {
        if (f->halfedge != nullptr) parts.faces[parts.partOf[position.at(f->halfedge->vertex)]].push_back(f);
    }
    return parts;
}

double buildPart(const MeshParts& parts, std::size_t part, Mesh& out) {
    std::unordered_map<const Vertex*, Vertex*> copyOf;
    copyOf.reserve(parts.vertexCount[part]);
    for (const Vertex* v : parts.vertices[part]) {
        Vertex* copy = out.createVertex(v->id);
        copy->point = v->point;
        copyOf.emplace(v, copy);
    }
    // The lines were printed when mesh was read; the same faces on the same
    // edges give them again.
    std::ostringstream illegal;
    double area = 0.0;
    std::vector<Vertex*> corners;
    for (const Face* f : parts.faces[part]) {
        corners.clear();
        // createFace leaves Face::halfedge on the last listed corner, so the ring from next starts
        // at the first.
        for (const Halfedge* h : HalfedgeRing(f->halfedge->next)) corners.push_back(copyOf.at(h->vertex));
        // A unit square adds 0.5 twice; fewer than three corners add nothing.
        for (std::size_t i = 1; i + 1 < corners.size(); ++i)
            area += cross(corners[i]->point - corners[0]->point, corners[i + 1]->point - corners[0]->point)
                        .norm() /
                    2;
        out.createFace(corners, f->id, illegal);
    }
    // Has to follow the last face: it marks the ends of edges that have only one halfedge as
    // boundary.
    out.finishConstruction();
    return area;
}

}  // namespace diskmap
