// Every part on its own disk: each part's map is its map alone, moved and
// scaled by the square root of its area, inside the unit square and apart
// from the others, in both forms of the road; a part that cannot be mapped
// is named; a mesh of one part is mapped as without the choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <sstream>

#include "map/map_road.h"
#include "mesh/face_ring.h"
#include "mesh/vector_ops.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::MeshSpec;

// The parts one after the other, ids numbered on.
MeshSpec joined(const std::vector<MeshSpec>& parts) {
    MeshSpec all;
    for (const MeshSpec& part : parts) {
        // The ids in a face count from 1, so the number of points already gathered is exactly the
        // shift: after a part of 5 points, id 1 of the next part becomes 6. It has to be read
        // before the insert below, which changes that number.
        const int offset = static_cast<int>(all.points.size());
        all.points.insert(all.points.end(), part.points.begin(), part.points.end());
        // The face is taken by copy, because the parts are const and the ids are shifted in place.
        for (std::vector<int> f : part.faces) {
            for (int& id : f) id += offset;
            all.faces.push_back(f);
        }
    }
    return all;
}

// Sums half the length of the cross product of two sides over the faces, so it measures the
// surface in space, before any mapping. Just the first three ids of a face are read, so the faces
// have to be triangles.
double areaOf(const MeshSpec& meshSpec) {
    double area = 0.0;
    for (const std::vector<int>& f : meshSpec.faces) {
        const Vector3& a = meshSpec.points[static_cast<std::size_t>(f[0] - 1)];
        const Vector3& b = meshSpec.points[static_cast<std::size_t>(f[1] - 1)];
        const Vector3& c = meshSpec.points[static_cast<std::size_t>(f[2] - 1)];
        area += cross(b - a, c - a).norm() / 2;
    }
    return area;
}

// Builds a new mesh on each call, so two runs share no state, and gives back one uv per vertex in
// the order of mesh.vertices. The uv are read even if the mapping was refused, so a caller has to
// look at outcome before using them.
std::vector<Vector2> mapped(const MeshSpec& meshSpec, const MapPlan& plan, MapOutcome& outcome) {
    Mesh mesh;
    test::build(mesh, meshSpec);
    std::ostringstream lines;
    StreamListener listener(lines);
    outcome = mapMesh(mesh, plan, listener);
    std::vector<Vector2> uv;
    for (const Vertex* v : mesh.vertices) uv.push_back(v->uv);
    return uv;
}

MapPlan eachPart(MapWeights weights = MapWeights::cotan) {
    MapPlan plan;
    plan.parts = MapParts::each;
    plan.weights = weights;
    return plan;
}

// Maps the three parts as one mesh, then each part alone, works out the scale between the two
// results from a part's first two vertices and holds all its vertices to that scale.
TEST(MapParts, EveryPartIsItsOwnMapMovedAndScaledByTheRootOfItsArea) {
    test::RingDisk small, large;
    small.rings = 4;
    small.radius = 1.0;
    large.rings = 5;
    large.radius = 2.0;
    large.cx = 9.0;
    const MeshSpec a = test::ringDisk(small), b = test::ringDisk(large), strip = test::strip();
    // This order fixes the indices further down: scales[0] belongs to a, scales[1] to b and
    // scales[2] to the strip.
    const std::vector<MeshSpec> parts = {a, b, strip};
    // The vertices of the three parts created in one mixed order.
    const MeshSpec together = joined(parts);
    std::vector<int> order(together.points.size());
    std::iota(order.begin(), order.end(), 1);
    // Entry k of order is the joined id of the vertex at place k of the mixed mesh: after the
    // rotation by 17, order[0] is 18. The reversal then turns round entries 30 to 59, which needs
    // at least 60 points in all.
    std::rotate(order.begin(), order.begin() + 17, order.end());
    std::reverse(order.begin() + 30, order.begin() + 60);
    const MeshSpec mixed = test::reordered(together, order);

    for (MapWeights weights : {MapWeights::cotan, MapWeights::meanValue}) {
        SCOPED_TRACE(nameOf(weights));
        MapOutcome outcome;
        const std::vector<Vector2> uv = mapped(mixed, eachPart(weights), outcome);
        ASSERT_TRUE(outcome.mapped()) << outcome.why;
        EXPECT_EQ(outcome.parts, 3u);
        EXPECT_EQ(outcome.other.unconnectedVertices, 0u);
        EXPECT_EQ(outcome.other.loops, 0u);
        EXPECT_EQ(outcome.boundaryLoops, 3u);
        EXPECT_EQ(outcome.vertices, mixed.points.size());

        // Part k's vertices in the mixed mesh, in the order of the part alone.
        std::size_t first = 0;
        std::vector<double> scales;
        std::vector<std::array<double, 4>> boxes;
        for (const MeshSpec& part : parts) {
            MapOutcome alone;
            MapPlan onePart = eachPart(weights);
            // The weights stay the same, so the run alone differs from the joint run in the choice
            // of parts and nothing else in the plan.
            onePart.parts = MapParts::longest;
            const std::vector<Vector2> own = mapped(part, onePart, alone);
            ASSERT_TRUE(alone.mapped());
            std::vector<Vector2> placed;
            for (std::size_t i = 0; i < part.points.size(); ++i) {
                // Finds the part's vertex i in the mixed mesh by searching order for its joined
                // id, first + i + 1. Joined id 18, for one, sits at entry 0, so its coordinates
                // are uv[0].
                const int mixedId = static_cast<int>(
                    std::find(order.begin(), order.end(), static_cast<int>(first + i + 1)) - order.begin());
                placed.push_back(uv[static_cast<std::size_t>(mixedId)]);
            }
            first += part.points.size();
            // placed = s * own + d, s > 0: a similarity without rotation.
            const double s = (placed[1].u - placed[0].u) / (own[1].u - own[0].u);
            // The scale rests on the u of two vertices, which therefore must differ in the part's
            // own map. A half turn or a mirroring in u would make it negative and ends the test
            // here.
            ASSERT_GT(s, 0);
            // The box is kept as least u, least v, greatest u, greatest v. It starts inside out,
            // at the far ends of the unit square, so the first vertex inside the square sets all
            // four values, and a vertex outside still pushes a bound past 0 or 1.
            std::array<double, 4> box = {1, 1, 0, 0};
            for (std::size_t i = 0; i < own.size(); ++i) {
                EXPECT_NEAR(placed[i].u, placed[0].u + s * (own[i].u - own[0].u), 1e-9) << i;
                EXPECT_NEAR(placed[i].v, placed[0].v + s * (own[i].v - own[0].v), 1e-9) << i;
                box = {std::min(box[0], placed[i].u), std::min(box[1], placed[i].v),
                       std::max(box[2], placed[i].u), std::max(box[3], placed[i].v)};
            }
            EXPECT_GE(box[0], 0.0);
            EXPECT_GE(box[1], 0.0);
            EXPECT_LE(box[2], 1.0);
            EXPECT_LE(box[3], 1.0);
            scales.push_back(s);
            boxes.push_back(box);
        }
        // Whatever common factor fits the parts into the square cancels in the ratio. A part of
        // four times the area must come out at twice the scale.
        EXPECT_NEAR(scales[1] / scales[0], std::sqrt(areaOf(b) / areaOf(a)), 1e-9);
        EXPECT_NEAR(scales[2] / scales[0], std::sqrt(areaOf(strip) / areaOf(a)), 1e-9);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                // Two boxes are apart if a gap lies between them in u or in v, whichever of the
                // two comes first. The comparisons are strict, so boxes that merely touch fail.
                const bool apart = boxes[i][2] < boxes[j][0] || boxes[j][2] < boxes[i][0] ||
                                   boxes[i][3] < boxes[j][1] || boxes[j][3] < boxes[i][1];
                EXPECT_TRUE(apart) << "parts " << i << " and " << j;
            }

        // The form that releases the mesh gives the same bits.
        auto owned = std::make_unique<Mesh>();
        // This form takes ownership of its mesh, so it gets a second one built from the same spec.
        test::build(*owned, mixed);
        std::ostringstream lines;
        StreamListener listener(lines);
        int looks = 0;
        const MapOutcome released = mapMeshReleasing(
            std::move(owned), eachPart(weights), [&](const Mesh&) { ++looks; }, listener);
        ASSERT_TRUE(released.mapped());
        EXPECT_EQ(looks, 1);
        ASSERT_EQ(released.uv.size(), uv.size());
        for (std::size_t i = 0; i < uv.size(); ++i) {
            // Comparing the bits is stricter than comparing the numbers with a tolerance or with
            // ==, which would take 0.0 and -0.0 for equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(released.uv[i].u), std::bit_cast<std::uint64_t>(uv[i].u));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(released.uv[i].v), std::bit_cast<std::uint64_t>(uv[i].v));
        }
    }
}

TEST(MapParts, APartThatCannotBeMappedIsNamedAndOnePartIsMappedAsWithoutTheChoice) {
    MeshSpec closed = test::tetrahedron();
    for (Vector3& p : closed.points) p.x += 10;
    MapOutcome outcome;
    mapped(joined({test::squareOfFour(), closed}), eachPart(), outcome);
    EXPECT_EQ(outcome.status, MapOutcome::Status::refused);
    // The message counts parts and vertices from 1. The square holds the first 5 vertices, so the
    // tetrahedron's four start at vertex 6.
    EXPECT_EQ(outcome.why,
              "part 2 of 2 (4 vertices from vertex 6): the mesh has no boundary loop (it is "
              "closed or empty)");

    test::RingDisk disk;
    disk.rings = 6;
    const MeshSpec one = test::ringDisk(disk);
    MapOutcome withEach, without;
    const std::vector<Vector2> each = mapped(one, eachPart(), withEach);
    const std::vector<Vector2> longest = mapped(one, MapPlan(), without);
    ASSERT_TRUE(withEach.mapped());
    EXPECT_EQ(withEach.parts, 1u);
    // Both runs map the same spec, so index i is the same vertex in each and the two lists have
    // one length.
    for (std::size_t i = 0; i < each.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(each[i].u), std::bit_cast<std::uint64_t>(longest[i].u));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(each[i].v), std::bit_cast<std::uint64_t>(longest[i].v));
    }
}

}  // namespace
}  // namespace diskmap
