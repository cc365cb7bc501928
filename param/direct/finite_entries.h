// Whether every entry of an array of doubles is a finite number: the check
// of the direct solvers on a matrix before factorising and on a solution.
#pragma once

#include <cmath>

#include <Eigen/Core>

namespace diskmap {

inline bool allFinite(const double* values, Eigen::Index count) {
    for (Eigen::Index i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

}  // namespace diskmap
