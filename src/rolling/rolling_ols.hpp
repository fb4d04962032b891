#pragma once

#include "common/strided_view.hpp"

namespace cpp_core {

// Destination of the five per-row results, each an array of the inputs'
// length. The fit writes every entry, NaN where a row has no fit.
struct RollingOlsColumns {
    double* alpha;
    double* beta_b;
    double* beta_index;
    double* r2;
    double* yhat;
};

// Throws std::runtime_error unless the three series have one length.
void require_same_length(StridedView y, StridedView x1, StridedView x2);

// At every row t, the least-squares fit of y on an intercept, x1 and x2 over
// the rows t - window + 1 .. t whose three values are all finite. A window
// needs max(min_obs, 3) such rows; ridge_lambda > 0 is added to all three
// diagonal entries of the normal matrix. Each window's sums are formed from
// its own rows in increasing order, so every row's result depends on that
// window alone and is reproducible bit for bit.
void rolling_ols(StridedView y, StridedView x1, StridedView x2, int window, int min_obs,
                 double ridge_lambda, const RollingOlsColumns& out);

}  // namespace cpp_core
