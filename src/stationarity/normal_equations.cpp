#include "stationarity/normal_equations.hpp"

#include <cstdint>
#include <utility>

#include "stationarity/product_sums.hpp"

namespace cpp_core {
namespace {

// The symmetric matrix of sums over the rows, gathered as rows of product
// sums: each request's lanes fill entries of one matrix row.
class CrossSums {
public:
    // Lane k of Σ factor[r]·window[r + k] is entry (row, column_of_lane(k)).
    template <typename ColumnOfLane>
    void add(const double* factor, std::size_t row, const double* window, std::size_t lanes,
             ColumnOfLane column_of_lane) {
        requests_.push_back({factor, window, lanes, nullptr});
        for (std::size_t k = 0; k < lanes; ++k) entries_.emplace_back(row, column_of_lane(k));
    }

    SquareMatrix sum(std::size_t size, std::size_t rows) {
        std::vector<double> values(entries_.size());
        double* next = values.data();
        for (ProductSums& request : requests_) {
            request.out = next;
            next += request.lanes;
        }
        sum_products(requests_, rows);
        SquareMatrix sums(size);
        for (std::size_t e = 0; e < entries_.size(); ++e) {
            const auto [row, column] = entries_[e];
            sums[row][column] = sums[column][row] = values[e];
        }
        return sums;
    }

private:
    std::vector<ProductSums> requests_;
    std::vector<std::pair<std::size_t, std::size_t>> entries_;
};

// A regressor held as a series of its own, one value per row, readable
// kWindowPadding values past the last row.
struct Column {
    const double* values;
    std::size_t index;  // among the regressors
};

}  // namespace

// At row r the lagged differences and the dependent value d_{s-1} are the
// window d_r … d_{r+max_lag} of the differences, so their sums are lagged
// products of d; the lagged level is read from the levels, and only the
// constant and the trend get buffers of their own.
NormalEquations adf_normal_equations(const StridedView& y, std::size_t max_lag, bool has_const,
                                     bool has_trend) {
    const std::size_t n = static_cast<std::size_t>(y.size());
    const std::size_t m = n - max_lag - 1;
    std::vector<double> levels(n + kWindowPadding);
    for (std::size_t i = 0; i < n; ++i) levels[i] = y[static_cast<std::int64_t>(i)];
    std::vector<double> d(n - 1 + kWindowPadding);
    for (std::size_t i = 0; i + 1 < n; ++i) d[i] = levels[i + 1] - levels[i];

    std::vector<double> ones;
    std::vector<double> trend;
    std::vector<Column> own;  // the regressors outside the window
    if (has_const) {
        ones.assign(m + kWindowPadding, 1.0);
        own.push_back({ones.data(), own.size()});
    }
    if (has_trend) {
        trend.resize(m + kWindowPadding);
        for (std::size_t r = 0; r < m; ++r) trend[r] = static_cast<double>(max_lag + 1 + r);
        own.push_back({trend.data(), own.size()});
    }
    own.push_back({levels.data() + max_lag, own.size()});  // y_{s-1}
    const std::size_t level = own.size() - 1;
    const std::size_t dependent = level + max_lag + 1;
    // Window lane i is d_{r+i}: the lagged difference max_lag - i, or the
    // dependent value for i = max_lag.
    const auto lane_column = [&](std::size_t i) {
        return i == max_lag ? dependent : level + max_lag - i;
    };

    CrossSums sums;
    for (std::size_t i = 0; i <= max_lag; ++i) {
        sums.add(d.data() + i, lane_column(i), d.data() + i, max_lag + 1 - i,
                 [&](std::size_t k) { return lane_column(i + k); });
    }
    for (const Column& a : own) {
        sums.add(a.values, a.index, d.data(), max_lag + 1, lane_column);
        for (const Column& b : own) {
            if (b.index >= a.index) {
                sums.add(a.values, a.index, b.values, 1, [&](std::size_t) { return b.index; });
            }
        }
    }
    const SquareMatrix all = sums.sum(dependent + 1, m);

    NormalEquations eq{SquareMatrix(0), std::vector<double>(dependent), all[dependent][dependent]};
    eq.G.assign_leading_block(all, dependent);
    for (std::size_t i = 0; i < dependent; ++i) eq.h[i] = all[i][dependent];
    return eq;
}

}  // namespace cpp_core
