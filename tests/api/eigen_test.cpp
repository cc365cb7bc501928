// The Eigen and 32-bit entry points give the uv of the row-major arrays, and
// refuse matrices of the wrong shape naming them.
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <Eigen/Core>

#include <diskmap/diskmap.h>
#include <diskmap/eigen.h>

namespace diskmap {
namespace {

// A hexagon fan around a raised centre: uv that differ in every row, so a
// matrix read in the wrong order cannot give the same map.
const std::vector<double> kFan = {0, 0,  0.3, 1, 0,    0,    0.5, 0.9, 0,    -0.5, 0.8,
                                  0, -1, 0,   0, -0.4, -0.9, 0,   0.6, -0.8, 0};
// The last triangle returns from vertex 6 to 1, which closes the ring around vertex 0; the largest
// valid index is 6.
const std::vector<std::int64_t> kFanTriangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 1};

// Fills the matrix through (i, k), so the same rows come out whatever the storage order. The
// values must come in threes, and a type with fixed columns must have 3 of them.
template <class Matrix>
Matrix matrixOf(const std::vector<double>& values) {
    Matrix matrix(static_cast<Eigen::Index>(values.size() / 3), 3);
    for (Eigen::Index i = 0; i < matrix.rows(); ++i)
        for (Eigen::Index k = 0; k < 3; ++k)
            matrix(i, k) = static_cast<typename Matrix::Scalar>(values[static_cast<std::size_t>(3 * i + k)]);
    return matrix;
}

// The detour through double loses nothing, as the indices are small integers.
template <class Matrix>
Matrix trianglesOf() {
    return matrixOf<Matrix>(std::vector<double>(kFanTriangles.begin(), kFanTriangles.end()));
}

template <class UvMatrix>
void expectUv(const UvMatrix& uv, const std::vector<double>& expected) {
    // Both shape checks come before the loop, which would otherwise read outside the matrix or the
    // array. A failed ASSERT leaves only this function, and the calling test goes on.
    ASSERT_EQ(uv.rows() * 2, static_cast<Eigen::Index>(expected.size()));
    ASSERT_EQ(uv.cols(), 2);
    for (Eigen::Index i = 0; i < uv.rows(); ++i) {
        // Exact equality: each entry point must hand the same numbers to the same computation, so
        // no tolerance is granted.
        EXPECT_EQ(uv(i, 0), expected[static_cast<std::size_t>(2 * i)]) << "row " << i;
        EXPECT_EQ(uv(i, 1), expected[static_cast<std::size_t>(2 * i + 1)]) << "row " << i;
    }
}

TEST(EigenMatrices, EveryLayoutAndIndexTypeGivesTheArraysUv) {
    const std::vector<double> expected = mapToDisk(kFan, kFanTriangles).uv;
    using RowMajorV = Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor>;
    using RowMajorF = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 3, Eigen::RowMajor>;
    using UnsignedF = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, Eigen::Dynamic>;
    // Both outputs start empty, so the call has to size them; the second has its two columns fixed
    // by its type.
    Eigen::MatrixXd uv;
    Eigen::Matrix<double, Eigen::Dynamic, 2, Eigen::RowMajor> rowMajorUv;

    mapToDisk(matrixOf<Eigen::MatrixXd>(kFan), trianglesOf<Eigen::MatrixXi>(), uv);
    expectUv(uv, expected);
    mapToDisk(matrixOf<RowMajorV>(kFan), trianglesOf<RowMajorF>(), rowMajorUv);
    expectUv(rowMajorUv, expected);
    // Floats are widened: the map of the float-rounded positions.
    std::vector<double> rounded;
    // The cast rounds to float and push_back widens again: 0.3 becomes about 0.300000012. The
    // reference is therefore computed from these values and not taken from expected.
    for (const double x : kFan) rounded.push_back(static_cast<float>(x));
    mapToDisk(matrixOf<Eigen::MatrixXf>(kFan), trianglesOf<UnsignedF>(), uv);
    expectUv(uv, mapToDisk(rounded, kFanTriangles).uv);

    const std::vector<std::int32_t> narrow(kFanTriangles.begin(), kFanTriangles.end());
    EXPECT_EQ(mapToDisk(kFan, std::span<const std::int32_t>(narrow)).uv, expected);
}

TEST(EigenMatrices, RefusesTheWrongShapeAndIndicesBeyondInt64NamingTheMatrix) {
    Eigen::MatrixXd uv;
    const Eigen::MatrixXd v = matrixOf<Eigen::MatrixXd>(kFan);
    const Eigen::MatrixXi f = trianglesOf<Eigen::MatrixXi>();
    Eigen::Matrix<std::uint64_t, Eigen::Dynamic, 3> huge = f.cast<std::uint64_t>();
    // This value is beyond int64, and a plain conversion to a signed index would turn it into -1.
    // The message must still show the unsigned number.
    huge(2, 1) = std::numeric_limits<std::uint64_t>::max();
    // Each call is paired with the start of its message. The transposed 7 by 3 matrix has 7
    // columns. Adding 1 to every index makes the 6 in row 4 (0, 5, 6) a 7, the first index past
    // the seven vertices, so that row is the one named.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { mapToDisk(Eigen::MatrixXd(v.transpose()), f, uv); },
         "positions (V) has 7 columns; it needs 3 (x, y, z)"},
        {[&] { mapToDisk(v, Eigen::MatrixXi(f.leftCols(2)), uv); },
         "triangles (F) has 2 columns; it needs 3"},
        {[&] { mapToDisk(v, huge, uv); },
         "row 2 of triangles (F): vertex index 18446744073709551615 is out of range"},
        {[&] { mapToDisk(v, Eigen::MatrixXi(f.array() + 1), uv); }, "row 4 of the triangles: vertex index 7"},
    };
    for (const auto& [call, message] : cases) {
        SCOPED_TRACE(message);
        try {
            call();
            // Reached only when the call did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            // rfind from position 0 can match only at the start, so the message must begin with
            // the text and may go on after it.
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
    }
}

}  // namespace
}  // namespace diskmap
