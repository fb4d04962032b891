#include "rolling/rolling_ols.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "common/lanes.hpp"
#include "rolling/row_terms.hpp"
#include "rolling/window_fit.hpp"

namespace cpp_core {
namespace {

using lanes::kWidth;

// Rows fitted per refill of the row terms: large enough that recomputing the
// window - 1 overlapping rows costs little, small enough to stay in cache.
constexpr std::ptrdiff_t kChunkRows = 1024;

// Each lane's window sums, over held rows first + j .. first + j + window - 1
// for lane j, added in increasing row order: the order a scalar loop over one
// window would take.
[[gnu::always_inline]] inline WindowSums sum_windows(const RowTerms& terms, std::ptrdiff_t first,
                                                     std::ptrdiff_t window) {
    const double* columns[kTermCount];
    for (std::ptrdiff_t term = 0; term < kTermCount; ++term) {
        columns[term] = terms.column(static_cast<Term>(term)) + first;
    }
    const double* const usable_before = terms.usable_before() + first;

    WindowSums s{};
    // The count is a difference of exact integers: the same as adding 1.0
    // per usable row.
    s.count = lanes::load(usable_before + window) - lanes::load(usable_before);
    for (std::ptrdiff_t k = 0; k < window; ++k) {
        for (std::ptrdiff_t term = 0; term < kTermCount; ++term) {
            s.terms[term] += lanes::load(columns[term] + k);
        }
    }
    return s;
}

// Fits the windows ending at rows first_row .. first_row + rows - 1, which
// `terms` holds from row first_row - window + 1 on, kWidth neighbours at once.
CPP_CORE_LANE_CLONES
void fit_chunk(const RowTerms& terms, std::ptrdiff_t window, std::ptrdiff_t first_row,
               std::ptrdiff_t rows, const FitSettings& settings, const RollingOlsColumns& out) {
    for (std::ptrdiff_t first = 0; first < rows; first += kWidth) {
        const WindowSums sums = sum_windows(terms, first, window);
        const std::ptrdiff_t last = first + window - 1;
        const double* const usable_before = terms.usable_before() + last;
        const LastRows last_rows{lanes::load(terms.column(Term::x1) + last),
                                 lanes::load(terms.column(Term::x2) + last),
                                 lanes::load(usable_before + 1) - lanes::load(usable_before)};
        const WindowFits fits = fit_windows(sums, last_rows, settings);

        const std::ptrdiff_t row = first_row + first;
        const std::ptrdiff_t count = std::min(kWidth, rows - first);
        lanes::store(out.alpha + row, fits.alpha, count);
        lanes::store(out.beta_b + row, fits.beta_b, count);
        lanes::store(out.beta_index + row, fits.beta_index, count);
        lanes::store(out.r2 + row, fits.r2, count);
        lanes::store(out.yhat + row, fits.yhat, count);
    }
}

void fill_nan(const RollingOlsColumns& out, std::ptrdiff_t rows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double* column : {out.alpha, out.beta_b, out.beta_index, out.r2, out.yhat}) {
        std::fill(column, column + rows, nan);
    }
}

}  // namespace

void require_same_length(StridedView y, StridedView x1, StridedView x2) {
    if (x1.size() != y.size() || x2.size() != y.size()) {
        throw std::runtime_error("Input arrays must have the same length");
    }
}

void rolling_ols(StridedView y, StridedView x1, StridedView x2, int window, int min_obs,
                 double ridge_lambda, const RollingOlsColumns& out) {
    require_same_length(y, x1, x2);
    const std::ptrdiff_t n = y.size();
    // 64-bit, so that window - 1 cannot overflow.
    const std::ptrdiff_t width = window;
    const bool has_windows = width >= 1 && width - 1 < n;
    // Rows before the first full window, or all rows, have no fit.
    fill_nan(out, has_windows ? width - 1 : n);
    if (!has_windows) return;

    const FitSettings settings{static_cast<double>(std::max(min_obs, 3)), ridge_lambda};
    RowTerms terms(std::min(n, kChunkRows + width - 1));
    for (std::ptrdiff_t first_row = width - 1; first_row < n; first_row += kChunkRows) {
        const std::ptrdiff_t rows = std::min(kChunkRows, n - first_row);
        terms.load(y, x1, x2, first_row - (width - 1), rows + width - 1);
        fit_chunk(terms, width, first_row, rows, settings, out);
    }
}

}  // namespace cpp_core
