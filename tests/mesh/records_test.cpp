#include <cmath>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/face_ring.h"
#include "mesh/mesh.h"
#include "tests/mesh/freed_memory.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

TEST(Records, VectorDifferenceAndNorm) {
    const Vector3 d = Vector3{1, 2, 3} - Vector3{0.5, 0, 4};
    EXPECT_EQ(d.x, 0.5);
    EXPECT_EQ(d.y, 2.0);
    EXPECT_EQ(d.z, -1.0);
    EXPECT_EQ((Vector3{3, 4, 12}).norm(), 13.0);

    Vector2 uv;
    uv[0] = 0.25;
    uv[1] = 0.75;
    EXPECT_EQ(uv.u, 0.25);
    EXPECT_EQ(uv.v, 0.75);
}

// The leak checker of the sanitizer build fails this test if the teardown
// misses a record; a wrong order would read freed memory.
TEST(Records, TeardownReleasesEveryRecordOfEveryFixture) {
    for (const auto& meshSpec : {test::oneTriangle(), test::squareOfFour(), test::hexagonFan(), test::strip(),
                                 test::annulus(), test::tetrahedron()}) {
        Mesh mesh;
        test::build(mesh, meshSpec);
    }
    Mesh unfinished;
    Vertex* a = unfinished.createVertex(1);
    Vertex* b = unfinished.createVertex(2);
    unfinished.createFace({a, b, a}, 1);
    unfinished.createVertex(3);  // never used, never finished
}

// Gives r an attribute string too long to be kept inside the std::string,
// and returns the memory the string owns, which the teardown must free.
template <class Record>
const void* giveLongString(Record* r, std::size_t tag) {
    r->attributes = "an attribute string that owns memory of its own, number " + std::to_string(tag);
    return r->attributes.data();
}

// A halfedge made with new that takes the place of replaced in its ring;
// replaced is left out of every ring.
Halfedge* spliceNewHalfedge(const Halfedge* replaced) {
    auto* spliced = new Halfedge(*replaced);
    spliced->prev->next = spliced;
    spliced->next->prev = spliced;
    return spliced;
}

// Tears mesh down and returns which of expected it freed, in order.
std::vector<const void*> freedByTeardown(std::unique_ptr<Mesh> mesh,
                                         const std::vector<const void*>& expected) {
    test::startNotingFrees();
    mesh.reset();
    return test::stopNotingFrees(expected);
}

// Records whose strings own memory are ended in the teardown's order, in
// whichever block of the arena they lie: vertices, then each face's ring
// from the halfedge after Face::halfedge (Face::halfedge last) and the face,
// then edges. The grid's pools take several blocks each.
TEST(Records, TeardownFreesLongStringsOfEveryKindInOrder) {
    struct Case {
        const char* name;
        test::MeshSpec meshSpec;
        std::function<bool(std::size_t index, std::size_t count)> longString;  // per kind, in teardown order
        std::string kinds = "vhfe";  // the kinds given long strings: vertices, halfedges, faces, edges
    };
    const auto late = [](std::size_t i, std::size_t count) { return i == count - count / 5; };
    const auto last = [](std::size_t i, std::size_t count) { return i + 1 == count; };
    const Case cases[] = {
        {"one triangle, every record", test::oneTriangle(), [](std::size_t, std::size_t) { return true; }},
        {"grid, scattered records", test::grid(40, 40),
         [](std::size_t i, std::size_t) { return i % 97 == 41; }},
        {"grid, the last record of each kind", test::grid(40, 40),
         [](std::size_t i, std::size_t count) { return i + 1 == count; }},
        // Lists long enough to be read in chunks on several threads: a first
        // record that is not inert in a later chunk, then others after it.
        {"large grid, records in the later chunks", test::grid(320, 320),
         [](std::size_t i, std::size_t count) { return i == count / 2 + 7 || i == count - 2; }},
        {"large grid, the first record of each kind", test::grid(320, 320),
         [](std::size_t i, std::size_t) { return i == 0; }},
        // One kind alone, the others inert.
        {"large grid, one late halfedge", test::grid(320, 320), late, "h"},
        {"large grid, one late face", test::grid(320, 320), late, "f"},
        {"large grid, one late edge", test::grid(320, 320), late, "e"},
        {"large grid, one late vertex", test::grid(320, 320), late, "v"},
        {"large grid, the last halfedge alone", test::grid(320, 320), last, "h"},
        {"large grid, the last face alone", test::grid(320, 320), last, "f"},
        {"large grid, the last edge alone", test::grid(320, 320), last, "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = std::make_unique<Mesh>();
        test::build(*mesh, c.meshSpec);
        std::vector<const void*> order;
        std::size_t tag = 0;
        auto mark = [&](char kind, auto* r, std::size_t index, std::size_t count) {
            if (c.kinds.find(kind) != std::string::npos && c.longString(index, count))
                order.push_back(giveLongString(r, ++tag));
        };
        std::size_t i = 0;
        for (Vertex* v : mesh->vertices) mark('v', v, i++, mesh->vertices.size());
        std::size_t halfedge = 0;
        i = 0;
        for (Face* f : mesh->faces) {
            for (Halfedge* h : triangleHalfedges(f)) mark('h', h, halfedge++, 3 * mesh->faces.size());
            mark('f', f, i++, mesh->faces.size());
        }
        i = 0;
        for (Edge* e : mesh->edges) mark('e', e, i++, mesh->edges.size());
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(freedByTeardown(std::move(mesh), order), order);
    }
}

// Records allocated with new and handed to the mesh, in its lists and in a
// face ring, are deleted in the teardown's order among the records whose
// strings own memory, in a small mesh and in one large enough for the
// teardown to read it on several threads.
TEST(Records, TeardownDeletesRecordsMadeWithNewInOrder) {
    struct Case {
        const char* name;
        test::MeshSpec meshSpec;
        std::function<std::size_t(std::size_t size)> at;  // where in a list of size the new record goes
    };
    const Case cases[] = {
        {"small mesh, near the front", test::squareOfFour(), [](std::size_t) { return 1; }},
        {"large grid, near the front", test::grid(320, 320), [](std::size_t) { return 1; }},
        {"large grid, in the later part", test::grid(320, 320),
         [](std::size_t size) { return size - size / 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = std::make_unique<Mesh>();
        test::build(*mesh, c.meshSpec);
        std::vector<const void*> order;
        const auto position = [&c](auto& list) { return std::next(list.begin(), c.at(list.size())); };

        auto* early = new Vertex;
        early->id = -6;
        order.push_back(giveLongString(early, 1));
        order.push_back(early);
        mesh->vertices.insert(position(mesh->vertices), early);
        auto* last = new Vertex;  // with a short string
        last->id = -7;
        order.push_back(last);
        mesh->vertices.push_back(last);

        // A face of two halfedges of its own, first in the list, and a
        // halfedge in the ring of a face of the mesh, in place of the one
        // after its Face::halfedge.
        auto* face = new Face;
        auto* one = new Halfedge;
        auto* two = new Halfedge;
        one->next = one->prev = two;
        two->next = two->prev = one;
        one->face = two->face = face;
        face->halfedge = two;
        order.push_back(giveLongString(one, 2));
        order.push_back(one);
        order.push_back(two);
        order.push_back(face);
        Face* host = *position(mesh->faces);
        mesh->faces.push_front(face);

        order.push_back(spliceNewHalfedge(host->halfedge->next));

        auto* edge = new Edge;
        order.push_back(giveLongString(edge, 3));
        order.push_back(edge);
        mesh->edges.insert(position(mesh->edges), edge);

        EXPECT_EQ(freedByTeardown(std::move(mesh), order), order);
    }
}

// Each kind of record made with new alone, in the later part of a large
// mesh whose own records own nothing: the teardown still finds and deletes it.
TEST(Records, TeardownFindsOneRecordMadeWithNewInALargeMesh) {
    struct Case {
        const char* name;
        std::function<const void*(Mesh&)> handOver;  // returns the record to be deleted
    };
    const auto late = [](auto& list) { return std::next(list.begin(), list.size() - list.size() / 7); };
    const Case cases[] = {
        {"a face",
         [&late](Mesh& mesh) {
             auto* face = new Face;  // without a ring
             mesh.faces.insert(late(mesh.faces), face);
             return static_cast<const void*>(face);
         }},
        {"a halfedge in a ring, reached from a halfedge of the mesh",
         [&late](Mesh& mesh) {
             return static_cast<const void*>(spliceNewHalfedge((*late(mesh.faces))->halfedge->next));
         }},
        {"a ring of one halfedge, reached from a face of the mesh only",
         [&late](Mesh& mesh) {
             Face* f = *late(mesh.faces);
             auto* ring = new Halfedge;
             ring->next = ring->prev = ring;
             ring->face = f;
             f->halfedge = ring;  // the face's own halfedges are in no ring now
             return static_cast<const void*>(ring);
         }},
        {"an edge",
         [&late](Mesh& mesh) {
             auto* edge = new Edge;
             mesh.edges.insert(late(mesh.edges), edge);
             return static_cast<const void*>(edge);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = std::make_unique<Mesh>();
        test::build(*mesh, test::grid(320, 320));
        const std::vector<const void*> expected{c.handOver(*mesh)};
        EXPECT_EQ(freedByTeardown(std::move(mesh), expected), expected);
    }
}

}  // namespace
}  // namespace diskmap
