// The halfedge mesh: owner of every record, its construction and the walks
// around a vertex.
//
// A mesh is built in two phases: createVertex/createFace in any order (a face
// only uses vertices that already exist), then one finishConstruction. The
// walks around a vertex need a finished mesh.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <list>
#include <map>
#include <memory_resource>
#include <vector>

#include "mesh/edge_index.h"
#include "mesh/owned_edges.h"
#include "mesh/record_arena.h"
#include "mesh/records.h"
#include "mesh/slot_counts.h"

namespace diskmap {

// A record that waits for its id map (Mesh::deferIdMaps), and its place in
// creation order among the waiting records of its kind.
template <class Record>
struct WaitingIdOf {
    int id;
    std::uint32_t order;
    Record* record;
};

class Mesh {
    // Holds every record the mesh creates and every node of the containers
    // below; declared first, so that it outlives them.
    RecordArena arena_;

public:
    // Owning, in creation order.
    std::pmr::list<Edge*> edges{arena_.resource(RecordArena::edgeListNodes)};
    std::pmr::list<Vertex*> vertices{arena_.resource(RecordArena::vertexListNodes)};
    std::pmr::list<Face*> faces{arena_.resource(RecordArena::faceListNodes)};
    // The first vertex and the first face created with each id; while the
    // maps are deferred (deferIdMaps), a record created since may be missing
    // until settleIdMaps.
    std::pmr::map<int, Vertex*> vertexById{arena_.resource(RecordArena::vertexIdNodes)};
    std::pmr::map<int, Face*> faceById{arena_.resource(RecordArena::faceIdNodes)};

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    // Destroys vertices, then each face's halfedges (ring from next of
    // Face::halfedge, Face::halfedge last) and the face, then edges, then
    // empties the id maps. A face without a halfedge is destroyed on its own.
    // The records the mesh created are ended in place and their memory goes
    // back in bulk with the arena; those whose attribute string owns no
    // memory have nothing to end and are left to it. A record allocated with
    // new and put into a list (or a ring) is deleted.
    //
    // Whether any face, halfedge or edge has anything to end is found out
    // first, on up to kChunkThreads threads for a large mesh, by reading the
    // pools in creation order and the face and edge lists while the calling
    // thread ends the vertices;
    // only a kind with something to end is then walked in the order above.
    // Memory is given back by the calling thread alone, in that order.
    ~Mesh();

    // --- Construction (construction.cpp) ---

    // Appends a new vertex with this id; the id map keeps an earlier vertex
    // of the same id. The caller sets point and attributes.
    Vertex* createVertex(int id);

    // From now until settleIdMaps (or finishConstruction), a vertex or face
    // whose id does not come after every id of its map waits in a side list
    // instead of being filed there, so that a file of ids in any order
    // builds its maps from sorted runs rather than by searching them at
    // random. A record whose id comes last is filed at once, as always.
    void deferIdMaps() { idMapsDeferred_ = true; }

    // Files every waiting vertex (settleVertexIds), face (settleFaceIds) or
    // both, each id map keeping the first record created with an id, as if
    // each had been filed when it was created; the deferral goes on until
    // finishConstruction. Need memory for the maps' nodes only. Cost about
    // constant time per waiting record when they are many, and a search of
    // the map for each when they are few.
    void settleVertexIds();
    void settleFaceIds();
    void settleIdMaps() {
        settleVertexIds();
        settleFaceIds();
    }

    // True when some vertex or face waits for its map.
    bool vertexIdsWaiting() const { return !waitingVertices_.empty(); }
    bool faceIdsWaiting() const { return !waitingFaces_.empty(); }

    // Creates a face on corners (vertices of this mesh, in face order),
    // links its halfedge ring, attaches every halfedge to its edge and returns
    // the face. Face::halfedge targets the last corner. An edge that already
    // holds two halfedges prints "Illegal Face Construction <id>" on out (its
    // text and its stream, standard output, are part of the tool's output
    // contract) and its slot 1 is taken by the new halfedge.
    // An empty corner list creates nothing and returns nullptr.
    Face* createFace(const std::vector<Vertex*>& corners, int id, std::ostream& out = std::cout);

    // The edge joining a and b, found in the edge list of the lower-id end
    // point (b when the ids are equal); a new, empty edge if there is none.
    // Needs slot 0 of every listed edge to be linked into a face ring.
    // Constant expected time (findEdge).
    Edge* findOrCreateEdge(Vertex* a, Vertex* b);

    // The edge edgeBetween(a, b) gives, in constant expected time: until
    // finishConstruction the first edges of every vertex the mesh created
    // are read from one entry of the owned-edge table, without walking the
    // list; after it, or for an owner of more, a short edge list is walked,
    // the edges of an owner with many are looked up in the mesh's edge index.
    Edge* findEdge(Vertex* a, Vertex* b);

    // Asks the processor to bring into its cache what createFace reads and
    // writes of corner v, a vertex of this mesh: its record and its entry of
    // the owned-edge table. For a reader that knows the corners of faces a
    // few lines ahead, so that their memory is fetched side by side instead
    // of one after the other. Reads and changes nothing.
    void prefetchCorner(const Vertex* v) const;

    // Orders the slots of interior edges (slot 0 runs from the lower id to
    // the higher), flags the end points of boundary edges, removes and
    // destroys vertices that no face uses, and anchors every boundary vertex
    // on its last incoming halfedge. Call once, after the last face. Settles
    // the id maps first and ends their deferral. The
    // owned-edge table and the edge index are given back here; a later lookup through it builds it
    // again from the vertices' edge lists. So is the spare memory of the
    // arena (RecordArena::giveBackSpare).
    void finishConstruction();

    // Empties vertexById and faceById and gives the memory of their nodes
    // back to the system, for a mesh whose records are no longer looked up by
    // id: the harmonic map of a read file and its write go by the lists
    // alone, and at a million vertices the two maps hold about 140 MB. Meant
    // for a finished mesh (finishConstruction); records still waiting for
    // their maps (deferIdMaps) are forgotten too. A record created later is
    // filed as ever, into maps that know no record created before.
    void releaseIdMaps();

    // --- Walks around a vertex (navigation.cpp); need a finished mesh ---
    //
    // Every walk ends on any input: it stops at the end of an open fan, when
    // it would leave the vertex (inconsistent orientation), or when it comes
    // back to a halfedge it has already visited. On a manifold, consistently
    // oriented mesh the results are the counter-clockwise fan steps below.

    // Last halfedge arriving at v counter-clockwise; for a boundary vertex,
    // walks the fan and re-anchors v on each halfedge it reaches.
    static Halfedge* lastInHalfedge(Vertex* v);
    // Last halfedge leaving v counter-clockwise.
    static Halfedge* lastOutHalfedge(Vertex* v);
    // First halfedge leaving v counter-clockwise; for a boundary vertex its
    // outgoing boundary halfedge, which has no twin.
    static Halfedge* firstOutHalfedge(Vertex* v);
    // The boundary halfedge after boundary halfedge h: firstOutHalfedge of
    // target(h). On a non-manifold boundary the result may have a twin.
    static Halfedge* nextBoundaryHalfedge(Halfedge* h);
    // The edge joining a and b (in either direction), or nullptr.
    static Edge* edgeBetween(Vertex* a, Vertex* b);
    // The halfedge of f whose target is v (first from Face::halfedge), or nullptr.
    static Halfedge* faceCorner(Face* f, Vertex* v);

private:
    // The edges of every vertex whose edge list is too long to walk, filed
    // under (owner, other end); current while edgeIndexCurrent_ is set.
    EdgeIndex edgeIndex_;
    bool edgeIndexCurrent_ = true;
    // The first edges of every vertex of the pool by its place, while the
    // mesh is under construction (ownedEdgesCurrent_).
    OwnedEdgeTable ownedEdges_;
    bool ownedEdgesCurrent_ = true;
    // The slots every edge of the pool has taken, by its place, while the
    // mesh is under construction (slotCountsCurrent_): until then only
    // createFace fills slots, and every edge of the pool is made by
    // findOrCreateEdge.
    SlotCounts slotCounts_;
    bool slotCountsCurrent_ = true;

    bool idMapsDeferred_ = false;
    std::vector<WaitingIdOf<Vertex>> waitingVertices_;
    std::vector<WaitingIdOf<Face>> waitingFaces_;

    void rebuildEdgeIndex();

    // The first part of the teardown: ends every vertex (and sets
    // verticesEnded) and sets endFaces or endEdges where a face or its ring,
    // or an edge, has something to end or was made with new. Throws only
    // before anything is ended: std::bad_alloc while its tasks are set up (a
    // thread that cannot be started leaves its task to the calling thread).
    void surveyWhileEndingVertices(bool& verticesEnded, std::atomic<bool>& endFaces,
                                   std::atomic<bool>& endEdges);
};

}  // namespace diskmap
