#pragma once

#include <cstddef>
#include <vector>

#include "stationarity/linear_solver.hpp"

namespace cpp_core {

// The symmetric matrix of sums over rows r = 0 … rows-1 of
// columns[i][r]·columns[j][r]. Every sum runs in increasing r from zero, so
// its rounding does not depend on how the work is arranged.
SquareMatrix cross_products(const std::vector<const double*>& columns, std::size_t rows);

}  // namespace cpp_core
