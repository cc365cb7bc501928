#include "param/harmonic_parameterizer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <vector>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"
#include "mesh/vector_ops.h"
#include "param/cotangent_weights.h"
#include "param/harmonic_solver.h"
#include "param/harmonic_system.h"

namespace diskmap {

namespace {

std::string faceName(const Face* f) { return "face " + std::to_string(f->id); }

// A triangle that names a vertex twice names it at two neighbouring corners.
std::string findRepeatedVertex(const Mesh& mesh) {
    for (const Face* f : mesh.faces) {
        for (const Halfedge* h : faceHalfedges(f)) {
            if (target(h) == target(h->next))
                return faceName(f) + " repeats vertex " + std::to_string(target(h)->id);
        }
    }
    return {};
}

std::string edgeName(const Halfedge* h) {
    return "the edge from vertex " + std::to_string(source(h)->id) + " to vertex " +
           std::to_string(target(h)->id);
}

// Every edge must join at most two faces, running in opposite directions.
std::string findEdgeProblem(const Mesh& mesh) {
    for (const Face* f : mesh.faces) {
        for (const Halfedge* h : faceHalfedges(f)) {
            const Halfedge* const* slots = h->edge->halfedges;
            if (slots[0] != h && slots[1] != h) {
                return faceName(f) + " is one of more than two faces on " + edgeName(h) +
                       "; an edge joins at most two faces";
            }
        }
    }
    for (const Edge* e : mesh.edges) {
        const Halfedge* a = e->halfedges[0];
        const Halfedge* b = e->halfedges[1];
        if (b != nullptr && target(a) == target(b)) {
            return faceName(a->face) + " and " + faceName(b->face) + " run the same way along " +
                   edgeName(a) + "; their orientations disagree";
        }
    }
    return {};
}

// The neighbour walk must meet every halfedge leaving a vertex: one fan per
// vertex. k outgoing halfedges give k neighbours inside, k + 1 on the
// boundary. Counted by Vertex::index, separately for the two kinds.
std::string findVertexWithSeveralFans(const Mesh& mesh, int interiorCount, int boundaryCount) {
    std::vector<std::size_t> outgoing[2] = {
        std::vector<std::size_t>(static_cast<std::size_t>(interiorCount)),
        std::vector<std::size_t>(static_cast<std::size_t>(boundaryCount))};
    auto count = [&outgoing](const Vertex* v) -> std::size_t& {
        return outgoing[v->boundary ? 1 : 0][static_cast<std::size_t>(v->index)];
    };
    for (const Face* f : mesh.faces) {
        for (const Halfedge* h : faceHalfedges(f)) ++count(source(h));
    }
    for (Vertex* v : mesh.vertices) {
        std::size_t neighbours = 0;
        for (VertexNeighbourIterator it(v); !it.finished(); it.advance()) ++neighbours;
        if (neighbours != count(v) + (v->boundary ? 1 : 0)) {
            return "the mesh is not manifold at vertex " + std::to_string(v->id) +
                   ": its faces do not form one fan around it";
        }
    }
    return {};
}

// Corner order of the face's line.
std::string triangleName(const Face* f) {
    const auto k = triangleCorners(f);
    return faceName(f) + " (vertices " + std::to_string(k[0]->id) + ", " + std::to_string(k[1]->id) +
           " and " + std::to_string(k[2]->id) + ")";
}

// Coordinates are read at single precision, so a face far from the origin
// may have lost its shape in the rounding: its corners are rounded in steps
// of the float spacing at its largest coordinate. Says so when that step is
// at least 1/1024 of the face's size: its longest side, or when its corners
// coincide, the longest edge at one of them.
std::string singlePrecisionHint(const Face* f) {
    double largest = 0.0, size = 0.0;
    for (const Halfedge* h : faceHalfedges(f)) {
        const Vector3& p = target(h)->point;
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        size = std::max(size, h->edge->length);
    }
    if (size == 0.0) {
        for (const Halfedge* h : faceHalfedges(f)) {
            for (VertexNeighbourIterator it(target(h)); !it.finished(); it.advance())
                size = std::max(size, (it.neighbour()->point - target(h)->point).norm());
        }
    }
    const float rounded = static_cast<float>(largest);
    const double step = std::nextafter(rounded, std::numeric_limits<float>::infinity()) - rounded;
    if (size == 0.0 || step * 1024.0 < size) return {};
    std::ostringstream hint;
    hint << " at single precision: coordinates as large as " << largest << " are read in steps of " << step
         << ", too coarse for this face; move the mesh near the origin";
    return hint.str();
}

// A face of zero area, or one so thin that the cotangent of a corner is not
// a finite number, gives weights that are not numbers. An edge's weight is
// the sum of the cotangents of the corners facing it, so checking the corners
// covers every weight.
std::string findDegenerateFace(const Mesh& mesh) {
    for (const Face* f : mesh.faces) {
        const auto k = triangleCorners(f);
        const Vector3& a = k[2]->point;
        std::string problem;
        if (cross(k[0]->point - a, k[1]->point - a).norm() == 0.0) {
            problem = " has zero area";
        } else {
            for (const Halfedge* h : faceHalfedges(f)) {
                if (!std::isfinite(cornerCotangent(h))) {
                    problem = " is too thin: the cotangent of its corner at vertex " +
                              std::to_string(target(h)->id) + " is not a finite number";
                    break;
                }
            }
        }
        if (problem.empty()) continue;
        const std::string hint = singlePrecisionHint(f);
        return triangleName(f) + problem +
               (hint.empty() ? "; remove the face or move its corners apart" : hint);
    }
    return {};
}

std::string findRefusal(const Mesh& mesh, const BoundaryLoops& loops, int interiorCount, int boundaryCount) {
    for (const Face* f : mesh.faces) {
        const int n = cornerCount(f);
        if (n != 3) {
            return "face " + std::to_string(f->id) + " has " + std::to_string(n) +
                   (n == 1 ? " corner" : " corners") + "; only triangle meshes can be mapped";
        }
    }
    std::string refusal = findRepeatedVertex(mesh);
    if (refusal.empty()) refusal = findEdgeProblem(mesh);
    if (!refusal.empty()) return refusal;
    if (loops.brokenAt != nullptr) {
        return "the boundary is not manifold at vertex " + std::to_string(loops.brokenAt->id);
    }
    refusal = findVertexWithSeveralFans(mesh, interiorCount, boundaryCount);
    if (!refusal.empty()) return refusal;
    if (loops.loops.empty()) return "the mesh has no boundary loop (it is closed or empty)";
    return findDegenerateFace(mesh);
}

}  // namespace

HarmonicParameterizer::HarmonicParameterizer(Mesh& mesh) : mesh(&mesh), boundaryLoops(&mesh) {
    for (Vertex* v : mesh.vertices) {
        if (v->boundary) {
            v->index = boundaryCount++;
        } else {
            v->index = interiorCount++;
        }
    }
    computeEdgeLengths(mesh);
    computeCornerAngles(mesh);
    computeEdgeWeights(mesh);
    refusal_ = findRefusal(mesh, boundaryLoops, interiorCount, boundaryCount);
}

void HarmonicParameterizer::placeBoundary() {
    if (boundaryLoops.loops.empty()) return;
    const BoundaryLoop& loop = *boundaryLoops.loops.front();
    double total = 0.0;
    for (const Halfedge* h : loop.halfedges) total = total + h->edge->length;
    double s = 0.0;
    for (const Halfedge* h : loop.halfedges) {
        s = s + h->edge->length;
        const double theta = ((s / total) * 2.0) * std::numbers::pi;
        Vertex* v = target(h);
        v->uv.u = (std::cos(theta) + 1.0) * 0.5;
        v->uv.v = (std::sin(theta) + 1.0) * 0.5;
    }
}

// std::endl: each line reaches the stream before the work it announces.
void HarmonicParameterizer::computeMap(std::ostream& progress) {
    assert(refusal_.empty());
    placeBoundary();
    const HarmonicMatrices system =
        buildHarmonicMatrices(*mesh, interiorCount, boundaryCount, StoredPart::lowerTriangle);
    solveHarmonicByConjugateGradient(
        system, interiorCount, [this](int c) { return boundaryValues(*mesh, boundaryCount, c); },
        [this](int c, const Eigen::VectorXd& x) { storeInteriorValues(*mesh, x, c); }, progress,
        solveIterations);
}

}  // namespace diskmap
