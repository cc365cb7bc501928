/*
 * Turns small point-and-face lists into linked meshes or mesh file text, finds vertices, faces and
 * halfedges by id, and checks the links of a finished mesh. The generators return plain MeshSpec
 * values and touch no mesh; build passes one through vertex creation, face creation and
 * finishConstruction, in that order. Ids come from list positions counted from 1, so a built mesh
 * and the text of the same spec number things alike. The validator only reads the mesh and reports
 * through gtest.
 */
#include "tests/support/fixtures.h"

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"

namespace diskmap::test {

void build(Mesh& mesh, const MeshSpec& meshSpec, std::ostream& out) {
    std::vector<Vertex*> created;
    for (std::size_t i = 0; i < meshSpec.points.size(); ++i) {
        Vertex* v = mesh.createVertex(static_cast<int>(i) + 1);
        v->point = meshSpec.points[i];
        created.push_back(v);
    }
    int faceId = 1;
    for (const auto& ids : meshSpec.faces) {
        std::vector<Vertex*> corners;
        // Ids are 1-based and created is 0-based, so id 3 reads created[2]. at() throws on an id
        // outside the points; id 0 wraps to a huge index and throws too.
        for (int id : ids) corners.push_back(created.at(static_cast<std::size_t>(id - 1)));
        // The id advances on each call whatever createFace does with the corners, so a face id
        // stays its position in meshSpec.faces plus one.
        mesh.createFace(corners, faceId++, out);
    }
    mesh.finishConstruction();
}

std::string meshFileText(const MeshSpec& meshSpec) {
    // The stream keeps its default precision of six significant digits, so a coordinate such as
    // sin(60 degrees) is written as 0.866025 and reads back rounded.
    std::ostringstream text;
    for (std::size_t i = 0; i < meshSpec.points.size(); ++i) {
        const Vector3& p = meshSpec.points[i];
        text << "Vertex " << i + 1 << ' ' << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    for (std::size_t k = 0; k < meshSpec.faces.size(); ++k) {
        text << "Face " << k + 1;
        for (int id : meshSpec.faces[k]) text << ' ' << id;
        text << '\n';
    }
    return text.str();
}

Vertex* vertex(const Mesh& mesh, int id) {
    auto it = mesh.vertexById.find(id);
    // EXPECT_NE records the failure without stopping the test, so the caller still gets a nullptr
    // for an absent id.
    EXPECT_NE(it, mesh.vertexById.end()) << "no vertex " << id;
    return it == mesh.vertexById.end() ? nullptr : it->second;
}

Face* face(const Mesh& mesh, int id) {
    auto it = mesh.faceById.find(id);
    EXPECT_NE(it, mesh.faceById.end()) << "no face " << id;
    return it == mesh.faceById.end() ? nullptr : it->second;
}

// Scans every face ring, and direction matters: in oneTriangle 1 to 2 is found, while 2 to 1 gives
// nullptr because no second face borders that edge.
Halfedge* halfedgeBetween(const Mesh& mesh, int a, int b) {
    for (Face* f : mesh.faces) {
        for (Halfedge* h : faceHalfedges(f)) {
            if (source(h)->id == a && target(h)->id == b) return h;
        }
    }
    return nullptr;
}

// The ASSERT checks return from this function only, leaving the later checks unrun while the
// calling test goes on.
void expectValidConnectivity(const Mesh& mesh) {
    std::map<const Edge*, int> listings;
    for (const Vertex* v : mesh.vertices) {
        for (const Edge* e : v->edges) {
            ++listings[e];
            const Halfedge* h = e->halfedges[0];
            ASSERT_NE(h, nullptr);
            const int other = source(h) == v ? target(h)->id : source(h)->id;
            EXPECT_TRUE(source(h) == v || target(h) == v) << "vertex " << v->id << " lists a foreign edge";
            EXPECT_LE(v->id, other) << "edge listed by its higher-id end point " << v->id;
        }
    }
    std::map<const Vertex*, bool> shouldBeBoundary;
    for (const Edge* e : mesh.edges) {
        // Indexing the map gives 0 for an edge that no vertex lists, so a missing listing fails
        // here just as a double one does.
        EXPECT_EQ(listings[e], 1) << "edge listed " << listings[e] << " times";
        ASSERT_NE(e->halfedges[0], nullptr);
        if (e->halfedges[1] == nullptr) {
            shouldBeBoundary[target(e->halfedges[0])] = true;
            shouldBeBoundary[source(e->halfedges[0])] = true;
        } else {
            const Halfedge* h = e->halfedges[0];
            const Halfedge* g = e->halfedges[1];
            // The lower-id rule applies only when the two halfedges run in opposite directions;
            // two faces that cross the edge the same way skip it.
            if (source(h) == target(g)) {
                EXPECT_LE(source(h)->id, target(h)->id) << "slot 0 does not run from the lower id";
            }
        }
    }
    for (const Face* f : mesh.faces) {
        ASSERT_NE(f->halfedge, nullptr);
        const Halfedge* h = f->halfedge;
        std::size_t steps = 0;
        do {
            EXPECT_EQ(h->face, f);
            EXPECT_EQ(h->next->prev, h);
            EXPECT_EQ(h->prev->next, h);
            const Edge* e = h->edge;
            ASSERT_NE(e, nullptr);
            const Halfedge* g = e->halfedges[0];
            // Slot 0 may hold h itself or the halfedge of the neighbouring face, so either
            // direction counts as a match.
            const bool joins = (source(g) == source(h) && target(g) == target(h)) ||
                               (source(g) == target(h) && target(g) == source(h));
            EXPECT_TRUE(joins) << "halfedge of face " << f->id << " on an edge of other end points";
            h = h->next;
            // The limit of 2^20 steps ends the walk on a ring that never comes back to its first
            // halfedge.
            ASSERT_LT(++steps, 1u << 20) << "face ring of " << f->id << " does not close";
        } while (h != f->halfedge);
    }
    for (const Vertex* v : mesh.vertices) {
        EXPECT_EQ(v->boundary, shouldBeBoundary[v]) << "boundary flag of vertex " << v->id;
        ASSERT_NE(v->halfedge, nullptr) << "vertex " << v->id << " has no anchor";
        EXPECT_EQ(target(v->halfedge), v) << "anchor of vertex " << v->id;
        if (v->boundary && twin(v->halfedge) != nullptr) {
            // Allowed only where the fan is not manifold; manifold fixtures
            // always anchor on the incoming boundary halfedge.
            ADD_FAILURE() << "boundary vertex " << v->id << " is not anchored on a boundary halfedge";
        }
    }
}

MeshSpec oneTriangle() { return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}}; }

MeshSpec squareOfFour() {
    return {{{0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
            {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2}}};
}

MeshSpec hexagonFan() {
    MeshSpec meshSpec;
    meshSpec.points.push_back({0, 0, 0});
    for (int k = 0; k < 6; ++k) {
        const double a = k * std::numbers::pi / 3.0;
        meshSpec.points.push_back({std::cos(a), std::sin(a), 0});
    }
    // The modulo closes the fan: k = 5 gives (1, 7, 2).
    for (int k = 0; k < 6; ++k) meshSpec.faces.push_back({1, 2 + k, 2 + (k + 1) % 6});
    return meshSpec;
}

MeshSpec strip() {
    MeshSpec meshSpec;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) meshSpec.points.push_back({double(x), double(y), 0});
    for (int i = 1; i <= 4; ++i) {
        // The vertex above i is i + 5, so i = 1 gives (1, 2, 7) and (1, 7, 6), split along the
        // diagonal 1-7.
        meshSpec.faces.push_back({i, i + 1, i + 6});
        meshSpec.faces.push_back({i, i + 6, i + 5});
    }
    return meshSpec;
}

MeshSpec annulus() {
    MeshSpec meshSpec;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) meshSpec.points.push_back({double(x), double(y), 0});
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Skips the cell with a = 6, whose corners 6, 7, 11 and 10 stay in use by the cells
            // around it.
            if (x == 1 && y == 1) continue;
            const int a = 1 + x + 4 * y, b = a + 1, c = a + 5, d = a + 4;
            meshSpec.faces.push_back({a, b, c});
            meshSpec.faces.push_back({a, c, d});
        }
    }
    return meshSpec;
}

MeshSpec tetrahedron() {
    return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 3, 2}, {1, 2, 4}, {1, 4, 3}, {2, 3, 4}}};
}

}  // namespace diskmap::test
