#pragma once

#include <cstddef>
#include <vector>

#include "common/strided_view.hpp"
#include "stationarity/linear_solver.hpp"

namespace cpp_core {

// Normal equations of the ADF regression with every lag up to max_lag over
// the rows r = 0 … m-1 (observation s = max_lag + 1 + r, m = n - max_lag - 1).
// The regressors, [constant] [trend] lagged level, lagged differences
// 1 … max_lag, are ordered so that a smaller lag count's equations are the
// leading block of these: every entry is the same sum over the same rows.
struct NormalEquations {
    SquareMatrix G;
    std::vector<double> h;
    double q;  // sum of squared dependent values
};

// Every entry is summed in increasing row order from zero. Requires
// max_lag >= 0 and m >= 1.
NormalEquations adf_normal_equations(const StridedView& y, std::size_t max_lag, bool has_const,
                                     bool has_trend);

}  // namespace cpp_core
