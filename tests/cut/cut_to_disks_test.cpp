// Every part the cut gives is a topological disk, whatever the soup, as
// diskProblem checks it (its Euler characteristic, its one border loop,
// edges of at most two triangles of opposite directions), and the check
// itself names what keeps an uncut shape from being a disk.
#include "cut/cut_to_disks.h"

#include "cut/disk_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace diskmap {
namespace {

struct Soup {
    std::vector<Vector3> points;
    std::vector<SoupTriangle> triangles;
};

// A grid of (columns + 1) x (rows + 1) points on a torus (both directions
// closed), a cylinder (columns closed) or a square.
enum class Wrap { none, columns, both };

Soup grid(std::size_t columns, std::size_t rows, Wrap wrap) {
    Soup soup;
    const std::size_t pointColumns = wrap == Wrap::none ? columns + 1 : columns;
    const std::size_t pointRows = wrap == Wrap::both ? rows : rows + 1;
    for (std::size_t j = 0; j < pointRows; ++j) {
        for (std::size_t i = 0; i < pointColumns; ++i) {
            const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(columns);
            const double b = 2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(rows);
            if (wrap == Wrap::both) {
                soup.points.push_back(
                    {(2 + std::cos(b)) * std::cos(a), (2 + std::cos(b)) * std::sin(a), std::sin(b)});
            } else if (wrap == Wrap::columns) {
                soup.points.push_back({std::cos(a), std::sin(a), static_cast<double>(j)});
            } else {
                soup.points.push_back(
                    {static_cast<double>(i), static_cast<double>(j), 0.1 * static_cast<double>(i * j % 3)});
            }
        }
    }
    auto at = [&](std::size_t i, std::size_t j) { return (j % pointRows) * pointColumns + i % pointColumns; };
    for (std::size_t j = 0; j < rows; ++j) {
        for (std::size_t i = 0; i < columns; ++i) {
            soup.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            soup.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return soup;
}

// A latitude-longitude sphere as exporters write it: every ring has as many
// points as segments, the poles' too, so each pole is a ring of coincident
// points joined by edges of length zero.
Soup uvSphere(std::size_t segments, std::size_t rings) {
    Soup soup;
    for (std::size_t j = 0; j <= rings; ++j) {
        const double b = std::numbers::pi * static_cast<double>(j) / static_cast<double>(rings);
        for (std::size_t i = 0; i < segments; ++i) {
            const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(segments);
            const double r = j == 0 || j == rings ? 0.0 : std::sin(b);
            soup.points.push_back({r * std::cos(a), r * std::sin(a),
                                   j == 0       ? 1.0
                                   : j == rings ? -1.0
                                                : std::cos(b)});
        }
    }
    auto at = [&](std::size_t i, std::size_t j) { return j * segments + i % segments; };
    for (std::size_t j = 0; j < rings; ++j) {
        for (std::size_t i = 0; i < segments; ++i) {
            soup.triangles.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
            soup.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        }
    }
    return soup;
}

Soup withoutTriangles(Soup soup, const std::set<std::size_t>& removed) {
    std::vector<SoupTriangle> kept;
    for (std::size_t t = 0; t < soup.triangles.size(); ++t)
        if (!removed.count(t)) kept.push_back(soup.triangles[t]);
    soup.triangles = kept;
    return soup;
}

Soup together(const Soup& a, const Soup& b) {
    Soup soup = a;
    for (const Vector3& p : b.points) soup.points.push_back({p.x + 100, p.y, p.z});
    for (const SoupTriangle& t : b.triangles)
        soup.triangles.push_back({t[0] + a.points.size(), t[1] + a.points.size(), t[2] + a.points.size()});
    return soup;
}

// The soup as it is, each point one vertex, as a cut that changed nothing
// would give it: what diskProblem says of an uncut shape.
DiskCut uncut(const Soup& soup) {
    DiskCut cut;
    cut.vertexPoint.resize(soup.points.size());
    std::iota(cut.vertexPoint.begin(), cut.vertexPoint.end(), 0);
    cut.vertexPart.assign(soup.points.size(), 0);
    cut.parts = 1;
    cut.corners = soup.triangles;
    cut.kept.assign(soup.triangles.size(), true);
    return cut;
}

TEST(DiskProblem, NamesWhatKeepsAShapeFromBeingADisk) {
    const Soup tetrahedron{{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
                           {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}};
    const Soup fin{{{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}},
                   {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}};
    const Soup bowtie{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 3, 4}}};
    const Soup flippedPair{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 2, 3}}};
    const struct {
        const char* name;
        Soup soup;
        std::string problem;
    } cases[] = {
        {"a square", grid(3, 3, Wrap::none), ""},
        {"a torus", grid(6, 4, Wrap::both), "part 0: Euler characteristic 0, not 1"},
        {"a cylinder", grid(6, 2, Wrap::columns), "part 0: Euler characteristic 0, not 1"},
        {"a tetrahedron", tetrahedron, "part 0: Euler characteristic 2, not 1"},
        {"a fin", fin, "an edge of 3 triangles between vertices 0 and 1"},
        {"a bowtie", bowtie, "the border passes vertex 0 twice"},
        {"two triangles of one direction", flippedPair,
         "two triangles of one direction on the edge between vertices 1 and 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diskProblem(uncut(c.soup)), c.problem);
    }
}

TEST(CutToDisks, EveryPartOfEveryFixtureIsADisk) {
    struct Case {
        std::string name;
        Soup soup;
        std::size_t parts;
        std::size_t closedParts;
        bool seams;
    };
    // A bowtie: two triangles that share one point.
    const Soup bowtie{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 3, 4}}};
    // A fin: three triangles on one edge.
    const Soup fin{{{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}},
                   {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}};
    const Soup tetrahedron{{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
                           {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}};
    // A square with a triangle standing on one of its inner edges: the
    // square keeps the edge, the fin comes apart.
    Soup finOnASheet = grid(4, 4, Wrap::none);
    finOnASheet.points.push_back({1.5, 1.5, 1});
    finOnASheet.triangles.push_back({6, 12, finOnASheet.points.size() - 1});
    // Two triangles on the same three points in opposite directions (a
    // closed pillow) whose one edge a third triangle uses too.
    const Soup pillow{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 2, 3}, {2, 1, 3}}};
    const Case cases[] = {
        {"a square", grid(6, 5, Wrap::none), 1, 0, false},
        {"a torus", grid(12, 8, Wrap::both), 1, 1, true},
        {"a cylinder", grid(10, 4, Wrap::columns), 1, 0, true},
        {"a square with two holes", withoutTriangles(grid(9, 9, Wrap::none), {22, 23, 60, 61, 62, 63}), 1, 0,
         true},
        {"a latitude-longitude sphere", uvSphere(12, 8), 1, 1, true},
        {"a tetrahedron", tetrahedron, 1, 1, true},
        {"a torus beside a square", together(grid(8, 6, Wrap::both), grid(3, 3, Wrap::none)), 2, 1, true},
        {"a bowtie", bowtie, 2, 0, false},
        {"a fin", fin, 3, 0, false},
        {"a fin on a sheet", finOnASheet, 2, 0, false},
        {"a triangle twice, in both directions, beside a third", pillow, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiskCut cut = cutToDisks(c.soup.points, c.soup.triangles);
        EXPECT_EQ(cut.parts, c.parts);
        EXPECT_EQ(cut.closedParts, c.closedParts);
        EXPECT_EQ(cut.seamEdges > 0, c.seams);
        EXPECT_EQ(diskProblem(cut), "");
        // Every corner's vertex stands for the corner's point, or one merged into it.
        for (std::size_t t = 0; t < c.soup.triangles.size(); ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                const Vector3& p = c.soup.points[c.soup.triangles[t][k]];
                const Vector3& q = c.soup.points[cut.vertexPoint[cut.corners[t][k]]];
                EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << "triangle " << t << " corner " << k;
                // The point's own vertex is that of its first corner.
                const std::size_t first = cut.pointVertex[c.soup.triangles[t][k]];
                const Vector3& r = c.soup.points[cut.vertexPoint[first]];
                EXPECT_TRUE(p.x == r.x && p.y == r.y && p.z == r.z) << "triangle " << t << " corner " << k;
            }
        }
    }
}

TEST(CutToDisks, NeverCutsInsideAPolygon) {
    // A cube of six quads, each split into two triangles along a diagonal:
    // closed, so it must be cut, but along the cube's edges only.
    const std::vector<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const std::vector<std::array<std::size_t, 4>> quads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                           {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<SoupTriangle> triangles;
    std::vector<std::size_t> groups;
    for (std::size_t q = 0; q < quads.size(); ++q) {
        const auto& c = quads[q];
        triangles.push_back({c[0], c[1], c[2]});
        triangles.push_back({c[0], c[2], c[3]});
        groups.insert(groups.end(), {q, q});
    }
    const DiskCut cut = cutToDisks(points, triangles, groups);
    EXPECT_EQ(cut.closedParts, 1u);
    EXPECT_GT(cut.seamEdges, 0u);
    EXPECT_EQ(diskProblem(cut), "");
    for (std::size_t q = 0; q < quads.size(); ++q) {
        SCOPED_TRACE("quad " + std::to_string(q));
        EXPECT_EQ(cut.corners[2 * q][0], cut.corners[2 * q + 1][0]);
        EXPECT_EQ(cut.corners[2 * q][2], cut.corners[2 * q + 1][1]);
    }
}

TEST(CutToDisks, OpensASphereThatLiesInsideOnePolygon) {
    // A quad with two corners at one point, beside a triangle whose edge of
    // length zero merges them: the quad's two triangles then share all three
    // edges, a sphere with no edge outside the polygon, and only a cut
    // inside it can open it.
    const std::vector<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 0, 0}};
    const std::vector<SoupTriangle> triangles = {{0, 3, 1}, {0, 3, 2}, {0, 2, 1}};
    const std::vector<std::size_t> groups = {0, 1, 1};
    const DiskCut cut = cutToDisks(points, triangles, groups);
    EXPECT_EQ(cut.mergedPoints, 1u);
    EXPECT_EQ(cut.closedParts, 1u);
    EXPECT_GT(cut.seamEdges, 0u);
    EXPECT_EQ(diskProblem(cut), "");
}

TEST(CutToDisks, JoinsEveryHoleByAShortestPath) {
    // A hole of one cell, one edge from the left border and six from the
    // right: the cut is that one edge. A second hole, two edges right of the
    // first: joined to it, the nearest of what is joined.
    const std::size_t columns = 9;
    const auto cell = [&](std::size_t i, std::size_t j) { return 2 * (j * columns + i); };
    const Soup soup = withoutTriangles(grid(columns, 9, Wrap::none),
                                       {cell(1, 4), cell(1, 4) + 1, cell(4, 4), cell(4, 4) + 1});
    const DiskCut cut = cutToDisks(soup.points, soup.triangles);
    EXPECT_EQ(diskProblem(cut), "");
    EXPECT_EQ(cut.seamEdges, 3u);
    const auto length = [&](std::size_t a, std::size_t b) {
        return (soup.points[a] - soup.points[b]).norm();
    };
    const auto at = [&](std::size_t i, std::size_t j) { return j * (columns + 1) + i; };
    const double leftEdge = std::min(length(at(0, 4), at(1, 4)), length(at(0, 5), at(1, 5)));
    EXPECT_LE(cut.seamLength, leftEdge + 2 * std::sqrt(1.0 + 0.3 * 0.3) + 1e-12);
}

TEST(CutToDisks, CountsWhatItMergedDroppedAndSplit) {
    const Soup sphere = uvSphere(12, 8);
    const DiskCut cut = cutToDisks(sphere.points, sphere.triangles);
    EXPECT_EQ(cut.mergedPoints, 2u * 11u);      // each pole's twelve points become one
    EXPECT_EQ(cut.droppedTriangles, 2u * 12u);  // the pole rings' triangles of no area
    EXPECT_GT(cut.splitPoints, 0u);
    EXPECT_GT(cut.seamLength, 0.0);

    const Soup fin{{{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}},
                   {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}};
    const DiskCut finCut = cutToDisks(fin.points, fin.triangles);
    EXPECT_EQ(finCut.nonManifoldEdges, 1u);
    EXPECT_EQ(finCut.seamEdges, 0u);
    EXPECT_EQ(finCut.splitPoints, 2u);  // the edge's two ends, one vertex per triangle

    const Soup square = grid(4, 4, Wrap::none);
    const DiskCut clean = cutToDisks(square.points, square.triangles);
    EXPECT_EQ(clean.vertexPoint.size(), square.points.size());
    EXPECT_EQ(clean.mergedPoints + clean.droppedTriangles + clean.nonManifoldEdges + clean.splitPoints, 0u);
}

}  // namespace
}  // namespace diskmap
