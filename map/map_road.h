// The road of a map: the one sequence of its steps that every caller runs,
// from a finished mesh to its uv. The parameterizer's checks, the border,
// the system of the weights chosen, the solve of the plan (and its fallback)
// are taken here and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "map/map_plan.h"
#include "mesh/mesh.h"
#include "param/map_step.h"
#include "param/other_boundaries.h"

namespace diskmap {

// What a road tells its caller as it goes.
class MapListener {
public:
    virtual ~MapListener() = default;
    // Where the conjugate gradient writes its progress lines and warnings
    // ("Eigen Decomposition", "Eigen Decomposition Finished", "Waring: Eigen
    // decomposition failed"; see HarmonicParameterizer::computeMap).
    virtual std::ostream& progress() = 0;
    // Each step as it ends (see MapStep): "construction" (the
    // parameterizer's passes and checks, once the mesh passed them),
    // "placement", "assembly + matrices", then the conjugate gradient's "solver preparation", "solve
    // u", "solve v", or the direct solve's "analysis" (once the job beside it
    // has ended too), "factorisation" and "solve".
    virtual void stepDone(const MapStep& step) { static_cast<void>(step); }
    // The road solves diskmap's system (or one of the other weights on a
    // fixed border) by this factorisation, chosen by the system's size
    // (MapPlan::factorisationFor), as its analysis starts.
    virtual void solvingBy(Factorisation factorisation) { static_cast<void>(factorisation); }
    // A solve failed, why being the outcome's failure text, and the road goes
    // on with another, instead naming it: "conjugate gradient" after a
    // failed factorisation, "sparse Cholesky factorisation" after a
    // multigrid solve that did not converge.
    virtual void fallingBack(const std::string& why, const std::string& instead) {
        static_cast<void>(why);
        static_cast<void>(instead);
    }
    // mapMeshReleasing has destroyed the mesh after its last look, on the
    // thread that did so: beside the analysis, that is not the caller's;
    // before a nested dissection's analysis, it is.
    virtual void meshReleased() {}
};

// A listener whose progress lines go to one stream, and that hears nothing else.
class StreamListener : public MapListener {
public:
    explicit StreamListener(std::ostream& progress) : progress_(progress) {}
    std::ostream& progress() override { return progress_; }

private:
    std::ostream& progress_;
};

struct MapOutcome {
    enum class Status {
        mapped,
        refused,        // the mesh cannot be mapped: why is the parameterizer's refusal()
        borderRefused,  // the square border cannot take the longest loop, or the given uv
                        // cannot be placed: why says so
        partsApart,     // holes free, but other.unconnectedVertices have no path to the longest loop
        failed,         // the factorisation failed (and no fallback followed): why says so
    };
    // How the uv were solved.
    // choleskyAfterMultigridFailure: the multigrid solver did not converge
    // (why says so) and the sparse Cholesky factorisation solved the system.
    enum class Solved {
        conjugateGradient,
        cholesky,
        lu,
        multigrid,
        conjugateGradientAfterFailure,
        choleskyAfterMultigridFailure,
    };

    Status status = Status::refused;
    // One line without end of line: the refusal, or "the sparse Cholesky
    // factorisation failed: <reason>" (also "sparse LU", or "the multigrid
    // solver failed: <reason>"), naming the vertex
    // at which A was found not positive definite when known. For a mapped
    // outcome that fell back, the failure it fell back from.
    std::string why;
    Solved solved = Solved::conjugateGradient;

    // Of the mesh as the road found it (all but other once refused: zero).
    std::size_t vertices = 0;
    std::size_t faces = 0;
    std::size_t interiorVertices = 0;  // Vertex::boundary false
    std::size_t boundaryVertices = 0;
    OtherBoundaries other;                    // what the map leaves off the border
    std::vector<int> boundaryLoop;            // the longest loop's vertex ids, in loop order
    double boundaryLength = 0.0;              // its length in 3D
    std::size_t boundaryLoops = 0;            // every loop, the longest included
    std::array<long, 2> iterations = {0, 0};  // of the conjugate gradient, u and v
    std::size_t parts = 1;                    // the parts mapped, each on its own disk (MapParts::each)
    // The square border's faces without area (SquarePlacement::flattenedFaces),
    // for warnAboutFlattenedFaces; 0 on the circle.
    std::size_t flattenedFaces = 0;
    // The free border of a disk: pairs of its edges that cross or touch
    // (ConformalBorderSystem::borderCrossings), for warnAboutBorderCrossings;
    // 0 on a border that does not cross itself.
    std::size_t borderCrossings = 0;

    // mapMeshReleasing: every vertex's uv in Mesh::vertices order.
    std::vector<Vector2> uv;

    bool mapped() const { return status == Status::mapped; }
};

// Maps a finished mesh as the plan says and stores the uv into its vertices.
// With MapParts::each and more than one part, every part is mapped by the
// road on its own and the disks are laid out in the unit square; the
// outcome then adds up the parts' counts and loops (boundaryLoop the
// longest of the longest loops, unconnectedVertices 0), and a refused or
// failed part gives its own outcome, why beginning "part K of N (V vertices
// from vertex ID): ".
// - Needs a plan that passes its rules (conflict() none); otherwise throws
//   std::invalid_argument in the library's words.
// - Gives the outcome; a mapped one has the uv of the interior vertices (and,
//   with free holes, of the other loops') solved and the longest loop's placed.
// - A refused or failed map leaves the interior uv as they were; the border
//   may have been placed. With free holes Vertex::index is renumbered.
// - Writes only through listener; exceptions of the steps (std::bad_alloc)
//   pass through.
MapOutcome mapMesh(Mesh& mesh, const MapPlan& plan, MapListener& listener);

// The same road on a mesh it owns, which it destroys as early as it can.
// - With a factorisation: while the analysis runs, another thread calls
//   lastLook on the mesh, everything but its uv final (to prepare the output
//   text), then destroys the mesh, so that the factor never shares memory
//   with it; with nested dissection (MapPlan::choleskyOrdering), whose
//   analysis needs more memory, the calling thread does so before the
//   analysis. With the conjugate gradient: lastLook sees the mesh after the
//   solve, its uv final, and the mesh is destroyed after it.
// - lastLook is called once for a mapped outcome, at most once otherwise; an
//   exception it throws is thrown again once the analysis is done (at once
//   before a nested dissection's).
// - The uv are in the outcome, one per vertex in Mesh::vertices order.
MapOutcome mapMeshReleasing(std::unique_ptr<Mesh> mesh, const MapPlan& plan,
                            const std::function<void(const Mesh&)>& lastLook, MapListener& listener);

}  // namespace diskmap
