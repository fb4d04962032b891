#pragma once

#include <cstddef>
#include <vector>

#include "common/strided_columns.hpp"
#include "common/strided_view.hpp"
#include "rolling/row_terms.hpp"
#include "rolling/window_fit.hpp"

namespace cpp_core {

// Destination of the five per-row results of every column: caller-owned
// arrays of the inputs' length and the columns' count.
struct RollingOlsOutput {
    StridedOutput alpha;
    StridedOutput beta_b;
    StridedOutput beta_index;
    StridedOutput r2;
    StridedOutput yhat;
};

struct RollingOlsSettings {
    int window;
    int min_obs;
    double ridge_lambda;
};

// The buffers of the rolling fit, kept from one call to the next. One per
// thread; a workspace is never shared by concurrent calls.
struct RollingOlsWorkspace {
    TermColumns regressors;
    TermColumns response;
    std::vector<WindowSolve> solves;
    std::vector<double> columns;  // a block of y's columns, when they are strided
};

// Throws std::runtime_error unless the three series have one length.
void require_same_length(StridedView y, StridedView x1, StridedView x2);

// At every row t, the least-squares fit of y on an intercept, x1 and x2 over
// the rows t - window + 1 .. t whose three values are all finite. A window
// needs max(min_obs, 3) such rows; ridge_lambda > 0 is added to all three
// diagonal entries of the normal matrix. Each window's sums are formed from
// its own rows in increasing order, so every row's result depends on that
// window alone and is reproducible bit for bit.
//
// Writes rows [row_begin, row_end) of columns [column_begin, column_end) of
// `out`: a block of the fits of every column of y, each a series of its own
// against the shared x1 and x2 (of y's length). Every entry is written,
// NaN where a row has no fit. The sums of the regressors alone are formed
// once per block for the columns whose window has the same usable rows.
void rolling_ols_block(StridedView x1, StridedView x2, const StridedColumns& y,
                       const RollingOlsSettings& settings, std::ptrdiff_t row_begin,
                       std::ptrdiff_t row_end, std::ptrdiff_t column_begin,
                       std::ptrdiff_t column_end, const RollingOlsOutput& out,
                       RollingOlsWorkspace& workspace);

// The fit of one series: every row of `out`'s first column.
void rolling_ols(StridedView y, StridedView x1, StridedView x2, const RollingOlsSettings& settings,
                 const RollingOlsOutput& out);

}  // namespace cpp_core
