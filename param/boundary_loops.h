// The chains of boundary halfedges of a finished mesh, longest first.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <vector>

#include "mesh/mesh.h"

namespace diskmap {

// One chain of boundary halfedges, walked from a start halfedge.
struct BoundaryLoop {
    Mesh* mesh;
    double length = 0.0;  // sum of the edge lengths of halfedges, added in list order
    Halfedge* start;
    // Walking order: the successor of start first, start itself last.
    std::list<Halfedge*> halfedges;
    // The walk came back to start. When false the walk met a vertex where the
    // boundary is not one simple chain and halfedges holds what it reached.
    bool closed = false;

    // Walks from start, a boundary halfedge of a finished mesh, through
    // Mesh::nextBoundaryHalfedge, appending every halfedge reached and adding
    // the length of its edge (from the vertex positions), until it is back at
    // start. It also ends, with closed false, on reaching a halfedge that has
    // a twin (not appended) or after maxSteps steps; a simple chain through
    // start closes within maxSteps if maxSteps is at least its size.
    BoundaryLoop(Mesh* mesh, Halfedge* start, std::size_t maxSteps);
};

class BoundaryLoops {
public:
    Mesh* mesh;
    std::vector<std::unique_ptr<BoundaryLoop>> loops;  // longest first
    // nullptr when every boundary halfedge lies on a closed loop. Otherwise a
    // vertex at which the first walk that failed left its chain (two boundary
    // chains meet there, or its fan is closed on the side the walk turned
    // into); discovery stopped at that walk and loops holds the loops found
    // before it.
    Vertex* brokenAt = nullptr;

    // Finds the loops of mesh (finished, not modified) and sorts them. Each
    // loop starts at the pending boundary halfedge created first (face
    // order, then corner order in the face), so the result depends on the
    // order of construction only. Reports nothing; a closed or empty mesh
    // gives no loops.
    explicit BoundaryLoops(Mesh* mesh);
    BoundaryLoops(const BoundaryLoops&) = delete;
    BoundaryLoops& operator=(const BoundaryLoops&) = delete;

    // Bubble sort, longest first, exchanging only on a strict less-than: equal
    // lengths keep their order and a length that is not a number never moves.
    void sortByLength();
};

}  // namespace diskmap
