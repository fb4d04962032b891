#include "rolling/rolling_ols.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "common/lanes.hpp"

namespace cpp_core {
namespace {

using lanes::kWidth;

// Rows fitted per refill of the row terms: large enough that recomputing the
// window - 1 overlapping rows costs little, small enough to stay in cache.
constexpr std::ptrdiff_t kChunkRows = 1024;

bool all_lanes(const lanes::Mask& mask) {
    for (std::ptrdiff_t j = 0; j < kWidth; ++j) {
        if (!mask[j]) return false;
    }
    return true;
}

// Writes the first `count` lanes to rows row .. row + count - 1 of a column.
void store(const StridedOutput& out, std::ptrdiff_t row, std::ptrdiff_t column,
           const lanes::Doubles& values, std::ptrdiff_t count) {
    if (out.rows_adjacent()) {
        lanes::store(&out(row, column), values, count);
    } else {
        for (std::ptrdiff_t j = 0; j < count; ++j) out(row + j, column) = values[j];
    }
}

// Fits, for one column, the windows ending at rows first_row ..
// first_row + rows - 1, which the terms hold from row first_row - window + 1
// on. solves[g] is the shared solve of lane group g, valid for the column
// where its windows use the same rows.
CPP_CORE_LANE_CLONES
void fit_column(const TermColumns& regressors, const TermColumns& response,
                const WindowSolve* solves, std::ptrdiff_t window, std::ptrdiff_t first_row,
                std::ptrdiff_t rows, std::ptrdiff_t column, const FitSettings& settings,
                const RollingOlsOutput& out) {
    for (std::ptrdiff_t first_group = 0; first_group < rows; first_group += kGroupRows) {
        ResponseSums sums[kGroups];
        sum_response(response, first_group, window, sums);
        for (std::ptrdiff_t g = 0; g < kGroups; ++g) {
            const std::ptrdiff_t first = first_group + g * kWidth;
            if (first >= rows) break;
            const WindowSolve& shared = solves[first / kWidth];
            const WindowSolve own =
                all_lanes(window_counts(response, first, window) == shared.count)
                    ? shared
                    : solve_windows(sum_regressors_where(regressors, response, first, window),
                                    settings);
            const std::ptrdiff_t last = first + window - 1;
            const double* const usable_before = response.usable_before() + last;
            const LastRows last_rows{
                lanes::load(regressors.column(RegressorTerm::x1) + last),
                lanes::load(regressors.column(RegressorTerm::x2) + last),
                lanes::load(usable_before + 1) - lanes::load(usable_before)};
            const WindowFits fits = fit_windows(own, sums[g], last_rows);

            const std::ptrdiff_t row = first_row + first;
            const std::ptrdiff_t count = std::min(kWidth, rows - first);
            store(out.alpha, row, column, fits.alpha, count);
            store(out.beta_b, row, column, fits.beta_b, count);
            store(out.beta_index, row, column, fits.beta_index, count);
            store(out.r2, row, column, fits.r2, count);
            store(out.yhat, row, column, fits.yhat, count);
        }
    }
}

// The shared solve of every lane group of `rows` windows.
CPP_CORE_LANE_CLONES
void solve_chunk(const TermColumns& regressors, std::ptrdiff_t window, std::ptrdiff_t rows,
                 const FitSettings& settings, WindowSolve* solves) {
    for (std::ptrdiff_t first_group = 0; first_group < rows; first_group += kGroupRows) {
        RegressorSums sums[kGroups];
        sum_regressors(regressors, first_group, window, sums);
        for (std::ptrdiff_t g = 0; g < kGroups; ++g) {
            solves[first_group / kWidth + g] = solve_windows(sums[g], settings);
        }
    }
}

// Rows first_row … first_row + rows - 1 of columns [begin, end) of y as
// contiguous columns in `buffer`, copied row by row. Read down a column,
// rows that lie far apart in memory would cost a cache line and often a
// page-table walk per value, and again for every column.
const double* contiguous_columns(const StridedColumns& y, std::ptrdiff_t first_row,
                                 std::ptrdiff_t rows, std::ptrdiff_t begin, std::ptrdiff_t end,
                                 std::vector<double>& buffer) {
    const std::ptrdiff_t columns = end - begin;
    if (buffer.size() < static_cast<std::size_t>(rows * columns)) {
        buffer.resize(static_cast<std::size_t>(rows * columns));
    }
    for (std::ptrdiff_t r = 0; r < rows; ++r) {
        for (std::ptrdiff_t c = 0; c < columns; ++c) {
            buffer[c * rows + r] = y(first_row + r, begin + c);
        }
    }
    return buffer.data();
}

void fill_nan(const RollingOlsOutput& out, std::ptrdiff_t row_begin, std::ptrdiff_t row_end,
              std::ptrdiff_t column_begin, std::ptrdiff_t column_end) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const StridedOutput* result : {&out.alpha, &out.beta_b, &out.beta_index, &out.r2,
                                        &out.yhat}) {
        for (std::ptrdiff_t column = column_begin; column < column_end; ++column) {
            for (std::ptrdiff_t row = row_begin; row < row_end; ++row) (*result)(row, column) = nan;
        }
    }
}

}  // namespace

void require_same_length(StridedView y, StridedView x1, StridedView x2) {
    if (x1.size() != y.size() || x2.size() != y.size()) {
        throw std::runtime_error("Input arrays must have the same length");
    }
}

void rolling_ols_block(StridedView x1, StridedView x2, const StridedColumns& y,
                       const RollingOlsSettings& settings, std::ptrdiff_t row_begin,
                       std::ptrdiff_t row_end, std::ptrdiff_t column_begin,
                       std::ptrdiff_t column_end, const RollingOlsOutput& out,
                       RollingOlsWorkspace& workspace) {
    const std::ptrdiff_t n = y.rows();
    // 64-bit, so that window - 1 cannot overflow.
    const std::ptrdiff_t width = settings.window;
    const bool has_windows = width >= 1 && width - 1 < n;
    // Rows before the first full window, or all rows, have no fit.
    const std::ptrdiff_t first_fit = std::clamp(has_windows ? width - 1 : n, row_begin, row_end);
    fill_nan(out, row_begin, first_fit, column_begin, column_end);

    const FitSettings fit{static_cast<double>(std::max(settings.min_obs, 3)),
                          settings.ridge_lambda};
    for (std::ptrdiff_t first_row = first_fit; first_row < row_end; first_row += kChunkRows) {
        const std::ptrdiff_t rows = std::min(kChunkRows, row_end - first_row);
        const std::ptrdiff_t held_first = first_row - (width - 1);
        const std::ptrdiff_t held = rows + width - 1;
        workspace.regressors.load_regressors(x1, x2, held_first, held);
        // Room for every lane group of whole kGroups; never shrunk, so that
        // a workspace allocates once.
        const std::ptrdiff_t groups = (rows + kGroupRows - 1) / kGroupRows * kGroups;
        if (workspace.solves.size() < static_cast<std::size_t>(groups)) {
            workspace.solves.resize(static_cast<std::size_t>(groups));
        }
        solve_chunk(workspace.regressors, width, rows, fit, workspace.solves.data());
        const double* const gathered =
            y.rows_adjacent() || column_end - column_begin == 1
                ? nullptr
                : contiguous_columns(y, held_first, held, column_begin, column_end,
                                     workspace.columns);
        for (std::ptrdiff_t column = column_begin; column < column_end; ++column) {
            const StridedView y_held =
                gathered ? StridedView(gathered + (column - column_begin) * held, held,
                                       sizeof(double))
                         : y.column(column, held_first, held);
            workspace.response.load_response(y_held, workspace.regressors);
            fit_column(workspace.regressors, workspace.response, workspace.solves.data(), width,
                       first_row, rows, column, fit, out);
        }
    }
}

void rolling_ols(StridedView y, StridedView x1, StridedView x2, const RollingOlsSettings& settings,
                 const RollingOlsOutput& out) {
    require_same_length(y, x1, x2);
    RollingOlsWorkspace workspace;
    rolling_ols_block(x1, x2, StridedColumns(y), settings, 0, y.size(), 0, 1, out, workspace);
}

}  // namespace cpp_core
