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
#include "mesh/parallel_chunks.h"
#include "mesh/side_by_side.h"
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

// One walk of the faces that tells whether refusal()'s checks 1 to 3 pass
// and whether a face has zero area, without wording anything, and counts
// the corners at each vertex for the fan check. The exact checks then run
// only where the survey sees a problem, to word it. On a large mesh the walk
// runs in chunks of the face list on a few threads (split): each chunk
// counts corners and finds faults of its own, and the counts are summed and
// the faults joined after, which no order changes.
class FaceSurvey {
public:
    FaceSurvey(Mesh& mesh, int interiorCount, int boundaryCount, const ChunkThreads& split);

    // Checks 1 to 3 pass: every face is a triangle of three different
    // vertices, each of its halfedges holds a slot of its edge, and the
    // halfedges of an edge's two slots end at different vertices.
    bool wellFormed() const { return wellFormed_; }
    // A triangle has zero area (see hasZeroArea).
    bool zeroArea() const { return zeroArea_; }
    // The corners of faces at v, which are the halfedges leaving v.
    std::size_t cornersAt(const Vertex* v) const {
        return corners_[v->boundary ? 1 : 0][static_cast<std::size_t>(v->index)];
    }

private:
    bool wellFormed_ = true;
    bool zeroArea_ = false;
    std::vector<std::size_t> corners_[2];  // by Vertex::index, interior and boundary
};

// The cross product of two sides vanishes, from the corners in listed order.
bool hasZeroArea(const Face* f) {
    const auto k = triangleCorners(f);
    const Vector3& a = k[2]->point;
    return cross(k[0]->point - a, k[1]->point - a).norm() == 0.0;
}

FaceSurvey::FaceSurvey(Mesh& mesh, int interiorCount, int boundaryCount, const ChunkThreads& split)
    : corners_{std::vector<std::size_t>(static_cast<std::size_t>(interiorCount)),
               std::vector<std::size_t>(static_cast<std::size_t>(boundaryCount))} {
    struct Chunk {
        std::vector<std::size_t> corners[2];  // chunk 0 counts into corners_
        bool wellFormed = true;
        bool zeroArea = false;
    };
    std::vector<Chunk> chunks(static_cast<std::size_t>(chunkCount(mesh.faces.size(), split)));
    forEachNumberedChunk(
        mesh.faces,
        [&](int k, auto first, auto last) {
            Chunk& chunk = chunks[static_cast<std::size_t>(k)];
            std::vector<std::size_t>* corners = corners_;
            if (k > 0) {
                chunk.corners[0].assign(corners_[0].size(), 0);
                chunk.corners[1].assign(corners_[1].size(), 0);
                corners = chunk.corners;
            }
            for (; first != last; ++first) {
                const Face* f = *first;
                int n = 0;
                for (const Halfedge* h : faceHalfedges(f)) {
                    ++n;
                    const Vertex* v = target(h);
                    ++corners[v->boundary ? 1 : 0][static_cast<std::size_t>(v->index)];
                    const Halfedge* const* slots = h->edge->halfedges;
                    // Slot 0, or slot 1 running against slot 0.
                    const bool slotted = slots[0] == h || (slots[1] == h && target(slots[0]) != v);
                    if (!slotted || target(h->next) == v) chunk.wellFormed = false;
                }
                if (n != 3) {
                    chunk.wellFormed = false;
                } else if (!chunk.zeroArea) {
                    chunk.zeroArea = hasZeroArea(f);
                }
            }
        },
        split);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        wellFormed_ = wellFormed_ && chunks[k].wellFormed;
        zeroArea_ = zeroArea_ || chunks[k].zeroArea;
        if (k == 0) continue;
        for (int b = 0; b < 2; ++b) {
            for (std::size_t i = 0; i < corners_[b].size(); ++i) corners_[b][i] += chunks[k].corners[b][i];
        }
    }
}

// Whether the k halfedges leaving v, an interior vertex of a mesh that
// passes checks 1 to 3, form one cycle of counter-clockwise steps from its
// last outgoing halfedge; the neighbour walk then meets exactly these k. On
// such a mesh every step leaves v again and no two halfedges step to the
// same one, so the steps from there can only come back to it. Closes false
// also when it cannot tell. The steps of one vertex, for walkSideBySide.
class FanClosing {
public:
    void start(Vertex* v, std::size_t k) {
        last_ = twin(v->halfedge);
        at_ = last_;
        k_ = k;
        steps_ = 1;
        done_ = false;
        closes_ = false;
    }
    bool step() {
        if (done_) return false;
        if (steps_ > k_ || at_ == nullptr) {
            done_ = true;
            return false;
        }
        at_ = nextOutCcw(at_);
        if (at_ == last_) {
            done_ = true;
            closes_ = steps_ == k_;
            return false;
        }
        ++steps_;
        return true;
    }
    bool closes() const { return closes_; }

private:
    Halfedge* last_ = nullptr;
    Halfedge* at_ = nullptr;
    std::size_t k_ = 0;
    std::size_t steps_ = 0;
    bool done_ = true;
    bool closes_ = false;
};

// The neighbour walk must meet every halfedge leaving a vertex: one fan per
// vertex. k outgoing halfedges give k neighbours inside, k + 1 on the
// boundary. Needs a mesh that passes checks 1 to 3; an interior vertex is
// walked only when FanClosing cannot vouch for it, and a boundary vertex
// always, since the walk may re-anchor it (Mesh::lastInHalfedge).
// FanClosing only reads, so it runs first for every interior vertex, side
// by side in chunks of the vertex list on a few threads (split); the walks
// follow on the calling thread in list order and stop at the first vertex
// refused, as before.
std::string findVertexWithSeveralFans(const Mesh& mesh, const FaceSurvey& survey, int interiorCount,
                                      const ChunkThreads& split) {
    std::vector<char> vouched(static_cast<std::size_t>(interiorCount), 0);
    forEachChunk(
        mesh.vertices,
        [&](auto first, auto last) {
            walkSideBySide<FanClosing>(
                first, last,
                [&](Vertex* v, FanClosing& closing) {
                    if (v->boundary) return false;
                    closing.start(v, survey.cornersAt(v));
                    return true;
                },
                [&](const Vertex* v, const FanClosing& closing) {
                    vouched[static_cast<std::size_t>(v->index)] = closing.closes() ? 1 : 0;
                });
        },
        split);
    for (Vertex* v : mesh.vertices) {
        const std::size_t k = survey.cornersAt(v);
        if (!v->boundary && vouched[static_cast<std::size_t>(v->index)] != 0) continue;
        std::size_t neighbours = 0;
        for (VertexNeighbourIterator it(v); !it.finished(); it.advance()) ++neighbours;
        if (neighbours != k + (v->boundary ? 1 : 0)) {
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
// coincide, the longest edge at one of them. A face with a coordinate that
// is not a float was not read at single precision (arrays in double
// precision, a file imported at its own), so nothing is said of it.
std::string singlePrecisionHint(const Face* f) {
    const auto isFloat = [](double c) {
        return std::fabs(c) <= std::numeric_limits<float>::max() &&
               static_cast<double>(static_cast<float>(c)) == c;
    };
    double largest = 0.0, size = 0.0;
    for (const Halfedge* h : faceHalfedges(f)) {
        const Vector3& p = target(h)->point;
        if (!isFloat(p.x) || !isFloat(p.y) || !isFloat(p.z)) return {};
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
        std::string problem;
        if (hasZeroArea(f)) {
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

// Checks 1 to 3, each over the whole mesh before the next.
std::string findFaceProblem(const Mesh& mesh) {
    for (const Face* f : mesh.faces) {
        const int n = cornerCount(f);
        if (n != 3) {
            return "face " + std::to_string(f->id) + " has " + std::to_string(n) +
                   (n == 1 ? " corner" : " corners") + "; only triangle meshes can be mapped";
        }
    }
    std::string refusal = findRepeatedVertex(mesh);
    if (refusal.empty()) refusal = findEdgeProblem(mesh);
    return refusal;
}

// The checks in refusal()'s order; finiteWeights is what
// computeEdgeWeights returned. Once check 3 passes every corner's cotangent
// is a term of an edge's weight, so finite weights and no face of zero area
// pass check 7.
std::string findRefusal(Mesh& mesh, const BoundaryLoops& loops, int interiorCount, int boundaryCount,
                        bool finiteWeights, const ChunkThreads& split) {
    const FaceSurvey survey(mesh, interiorCount, boundaryCount, split);
    std::string refusal;
    if (!survey.wellFormed()) refusal = findFaceProblem(mesh);
    if (!refusal.empty()) return refusal;
    if (loops.brokenAt != nullptr) {
        return "the boundary is not manifold at vertex " + std::to_string(loops.brokenAt->id);
    }
    refusal = findVertexWithSeveralFans(mesh, survey, interiorCount, split);
    if (!refusal.empty()) return refusal;
    if (loops.loops.empty()) return "the mesh has no boundary loop (it is closed or empty)";
    if (survey.zeroArea() || !finiteWeights) return findDegenerateFace(mesh);
    return {};
}

}  // namespace

HarmonicParameterizer::HarmonicParameterizer(Mesh& mesh, const ChunkThreads& split)
    : mesh(&mesh), boundaryLoops(&mesh) {
    for (Vertex* v : mesh.vertices) {
        if (v->boundary) {
            v->index = boundaryCount++;
        } else {
            v->index = interiorCount++;
        }
    }
    computeEdgeLengths(mesh, split);
    computeCornerAngles(mesh, split);
    const bool finiteWeights = computeEdgeWeights(mesh, split);
    refusal_ = findRefusal(mesh, boundaryLoops, interiorCount, boundaryCount, finiteWeights, split);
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
void HarmonicParameterizer::computeMap(std::ostream& progress, const StepDone& stepDone, int solveThreads) {
    assert(refusal_.empty());
    placeBoundary();
    reportStep(stepDone, {"placement"});
    const HarmonicMatrices system =
        buildHarmonicMatrices(*mesh, interiorCount, boundaryCount, StoredPart::lowerTriangle);
    reportStep(stepDone, {.name = "assembly + matrices", .entries = system.interior.nonZeros()});
    solveHarmonicByConjugateGradient(system, interiorCount, CoordinateColumns(*mesh, boundaryCount), progress,
                                     solveIterations, stepDone, solveThreads);
}

}  // namespace diskmap
