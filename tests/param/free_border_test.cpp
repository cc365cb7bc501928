// The free border of a disk: the log scale factor, the border polygon of
// its turning angles and the check of a border that crosses itself.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include <Eigen/SparseCholesky>

#include "param/free_border.h"
#include "param/harmonic_parameterizer.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

TEST(PolygonCrossings, CountsThePairsOfEdgesThatMeetOtherThanAtASharedEnd) {
    struct Case {
        const char* name;
        std::vector<Vector2> points;
        std::size_t crossings;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0},
        {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 1},
        // (4, 2) lies on the edge from (4, 0) to (4, 4): both its edges touch it.
        {"a vertex on another edge", {{0, 0}, {4, 0}, {4, 4}, {1, 4}, {4, 2}}, 2},
        {"non-convex, simple", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, 0},
        // Two turns of a spiral, closed by its last edge back to the start:
        // the closing edge crosses the first turn's edges.
        {"spiral", {{0, 0}, {4, 0}, {4, 4}, {-1, 4}, {-1, -1}, {5, -1}, {5, 5}, {2, 5}, {2, -2}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countPolygonCrossings(c.points), c.crossings);
    }
    std::ostringstream none, some;
    warnAboutBorderCrossings(0, none);
    warnAboutBorderCrossings(3, some);
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(some.str(),
              "warning: the free border crosses itself (3 pairs of its edges meet); the map overlaps "
              "itself there\n");
}

// A hemisphere of the unit sphere, rings of equal polar angle. Its
// conformal map with the scale factor 1 on the border is a stereographic
// projection scaled to keep the border's length: the border a circle of
// radius sin(pi/2) = 1, the centre's scale factor (1 + cos(pi/2)) / 2.
TEST(ConformalBorder, AHemisphereMapsOntoTheDiskOfItsBordersLength) {
    test::RingDisk shape;
    shape.rings = 16;
    shape.radius = std::numbers::pi / 2;
    shape.cx = shape.cy = 0.0;
    shape.jitter = 0.0;
    test::MeshSpec cap = test::ringDisk(shape);
    for (Vector3& p : cap.points) {
        const double theta = std::hypot(p.x, p.y), phi = std::atan2(p.y, p.x);
        p = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    }
    Mesh mesh;
    test::build(mesh, cap);
    HarmonicParameterizer parameterizer(mesh);
    ASSERT_EQ(parameterizer.refusal(), "");
    ConformalBorderSystem system = detachConformalBorderSystem(parameterizer);
    ASSERT_EQ(system.turning.size(), 6u * 16u);
    // Gauss-Bonnet: the defects and the border's turning add up to 2 pi.
    double total = system.defects.sum();
    for (double k : system.turning) total += k;
    EXPECT_NEAR(total, 2 * std::numbers::pi, 1e-9);

    const Eigen::SparseMatrix<double> a = system.system.interior.selfadjointView<Eigen::Lower>();
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(a);
    const Eigen::MatrixXd u = solver.solve(system.scaleFactorRightHandSide());
    // The centre, the first vertex, is row 0.
    ASSERT_EQ(system.rows.front(), 0);
    EXPECT_NEAR(u(0, 0), std::log(0.5), 0.01);
    EXPECT_LT(u.maxCoeff(), 0.0);  // the cap shrinks towards its pole

    system.placeBorder(u);
    EXPECT_EQ(system.borderCrossings, 0u);
    const Eigen::Vector2d centre = system.fixedValues.colwise().mean().transpose();
    for (Eigen::Index k = 0; k < system.fixedValues.rows(); ++k)
        EXPECT_NEAR((system.fixedValues.row(k).transpose() - centre).norm(), 1.0, 0.005)
            << "loop vertex " << k;
    // Counter-clockwise in loop order, as the faces run.
    double area = 0.0;
    for (Eigen::Index k = 0; k < system.fixedValues.rows(); ++k) {
        const Eigen::Index next = (k + 1) % system.fixedValues.rows();
        area += system.fixedValues(k, 0) * system.fixedValues(next, 1) -
                system.fixedValues(next, 0) * system.fixedValues(k, 1);
    }
    EXPECT_GT(area, 0.0);
}

}  // namespace
}  // namespace diskmap
