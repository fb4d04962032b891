#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "common/strided_view.hpp"
#include "unit_root/fast/linear_solver.hpp"
#include "unit_root/product_sums.hpp"
#include "unit_root/trend.hpp"

namespace cpp_core {

// A Gram matrix: the symmetric matrix of sums over rows of the products of
// regressors, gathered as rows of product sums (each request's lanes fill
// entries of one matrix row).
class GramSums {
public:
    void clear();

    // Lane k of Σ factor[r]·window[r + k] is entry (row, column_of_lane(k)).
    template <typename ColumnOfLane>
    void add(const double* factor, std::size_t row, const double* window, std::size_t lanes,
             ColumnOfLane column_of_lane) {
        requests_.push_back({factor, window, lanes, nullptr});
        for (std::size_t k = 0; k < lanes; ++k) entries_.emplace_back(row, column_of_lane(k));
    }

    // Groups the requests into passes; call after the last add.
    void plan();

    // Sets every sum to zero.
    void zero();

    // Adds rows 0 … rows-1 of every request's factor and window.
    void add_rows(std::size_t rows) { passes_.add_rows(rows); }

    // The size-by-size matrix of the sums (every entry must have been added).
    void write_to(SquareMatrix& sums) const;

private:
    std::vector<ProductSums> requests_;
    std::vector<std::pair<std::size_t, std::size_t>> entries_;
    std::vector<double> values_;
    ProductSumPasses passes_;
};

// Normal equations of the ADF regression with every lag up to max_lag over
// the rows r = 0 … m-1 (observation s = max_lag + 1 + r, m = n - max_lag - 1).
// The regressors, [constant] [trend] lagged level, lagged differences
// 1 … max_lag, are ordered so that a smaller lag count's equations are the
// leading block of these: every entry is the same sum over the same rows.
//
// Reusable: computing again keeps the storage, so a run of series with one
// max_lag allocates for the first only.
class AdfNormalEquations {
public:
    // Every entry is summed in increasing row order from zero. Requires
    // max_lag >= 0 and m >= 1.
    void compute(const StridedView& y, std::size_t max_lag, Trend terms);

    // The sums of the regressors and the dependent value, in that order:
    // G is the leading block, h the last column and q the last entry.
    const SquareMatrix& sums() const { return sums_; }
    std::size_t regressors() const { return sums_.size() - 1; }
    double h(std::size_t i) const { return sums_[i][regressors()]; }
    double q() const { return sums_[regressors()][regressors()]; }

private:
    // What the requests depend on: while it stays the same, so do they and
    // the buffers they point into.
    struct Shape {
        std::size_t max_lag;
        Trend terms;
        std::size_t block;
        bool operator==(const Shape& other) const {
            return max_lag == other.max_lag && terms == other.terms && block == other.block;
        }
    };

    void plan(const Shape& shape);
    void load_block(const StridedView& y, std::size_t first, std::size_t rows);

    std::optional<Shape> shape_;
    // Rows first … first + rows - 1 of a block: the levels from y_first on,
    // their differences, the trend s and the constant, each readable
    // kWindowPadding values past the block.
    std::vector<double> levels_, differences_, trend_, ones_;
    GramSums gram_;
    SquareMatrix sums_{0};
};

}  // namespace cpp_core
