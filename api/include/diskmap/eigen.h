// diskmap on Eigen matrices, as libigl's functions take them: V an n x 3
// matrix of positions, F an m x 3 matrix of zero-based vertex rows, of any
// scalar type and either storage order (column-major, Eigen's default,
// included). The matrices are copied into the row-major arrays of
// <diskmap/diskmap.h> where their layout or scalar differs; a plain
// row-major double V and int64 F are read in place.
//
// Header only: a program that includes it needs Eigen 3 on its include path
// (find_package(Eigen3) beside find_package(diskmap)).
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <Eigen/Core>

#include <diskmap/diskmap.h>

namespace diskmap {
namespace eigen_detail {

template <class Scalar>
using RowMajorRows3 = Eigen::Matrix<Scalar, Eigen::Dynamic, 3, Eigen::RowMajor>;

template <class Derived>
void requireThreeColumns(const Eigen::MatrixBase<Derived>& matrix, const char* name, const char* columns) {
    if (matrix.cols() != 3) {
        throw std::invalid_argument(std::string(name) + " has " + std::to_string(matrix.cols()) +
                                    " columns; it needs 3 (" + columns + ")");
    }
}

// Refuses an unsigned index above the int64 range, where its value is
// still known (the int64 copy would make it negative).
template <class DerivedF>
void requireInt64Indices(const Eigen::MatrixBase<DerivedF>& triangles) {
    using Scalar = typename DerivedF::Scalar;
    static_assert(std::is_integral_v<Scalar>, "F holds vertex rows: an integer matrix");
    if constexpr (std::is_unsigned_v<Scalar> && sizeof(Scalar) >= sizeof(std::int64_t)) {
        for (Eigen::Index j = 0; j < triangles.rows(); ++j) {
            for (Eigen::Index k = 0; k < 3; ++k) {
                if (triangles(j, k) > static_cast<Scalar>(std::numeric_limits<std::int64_t>::max())) {
                    throw std::invalid_argument("row " + std::to_string(j) +
                                                " of triangles (F): vertex index " +
                                                std::to_string(triangles(j, k)) + " is out of range");
                }
            }
        }
    }
}

// The rows of a matrix as contiguous row-major Scalar values: the matrix's
// own storage when it is a plain row-major Scalar matrix (Matrix or Array),
// otherwise a copy kept in copy.
template <class Scalar, class Derived>
std::span<const Scalar> rowMajorValues(const Eigen::MatrixBase<Derived>& matrix,
                                       RowMajorRows3<Scalar>& copy) {
    constexpr bool inPlace = std::is_same_v<typename Derived::Scalar, Scalar> && Derived::IsRowMajor &&
                             std::is_base_of_v<Eigen::PlainObjectBase<Derived>, Derived>;
    if constexpr (inPlace) {
        return {matrix.derived().data(), static_cast<std::size_t>(matrix.size())};
    } else {
        copy = matrix.template cast<Scalar>();
        return {copy.data(), static_cast<std::size_t>(copy.size())};
    }
}

}  // namespace eigen_detail

// Maps the mesh (V, F in libigl's words) and stores the uv into uv, resized
// to n x 2 (rows of unused vertices NaN). Throws as mapToDisk on arrays does, and
// std::invalid_argument, naming the matrix, when V or F does not have 3
// columns.
template <class DerivedV, class DerivedF, class DerivedUV>
MapReport mapToDisk(const Eigen::MatrixBase<DerivedV>& positions,
                    const Eigen::MatrixBase<DerivedF>& triangles, Eigen::PlainObjectBase<DerivedUV>& uv,
                    const MapOptions& options = {}) {
    eigen_detail::requireThreeColumns(positions, "positions (V)", "x, y, z");
    eigen_detail::requireThreeColumns(triangles, "triangles (F)", "the vertex rows of a triangle");
    eigen_detail::requireInt64Indices(triangles);
    eigen_detail::RowMajorRows3<double> positionsCopy;
    eigen_detail::RowMajorRows3<std::int64_t> trianglesCopy;
    const MapResult result =
        mapToDisk(eigen_detail::rowMajorValues<double>(positions, positionsCopy),
                  eigen_detail::rowMajorValues<std::int64_t>(triangles, trianglesCopy), options);
    const Eigen::Index n = positions.rows();
    uv.resize(n, 2);
    for (Eigen::Index i = 0; i < n; ++i) {
        uv(i, 0) = static_cast<typename DerivedUV::Scalar>(result.uv[static_cast<std::size_t>(2 * i)]);
        uv(i, 1) = static_cast<typename DerivedUV::Scalar>(result.uv[static_cast<std::size_t>(2 * i + 1)]);
    }
    return result.report;
}

}  // namespace diskmap
