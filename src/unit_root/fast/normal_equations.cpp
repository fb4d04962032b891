#include "unit_root/fast/normal_equations.hpp"

#include <algorithm>
#include <cstdint>

namespace cpp_core {
namespace {

// Rows per block. Every pass over a block reads it from cache, where a whole
// long series would come from memory once per pass: a block's four buffers
// take 64 KiB.
constexpr std::size_t kBlockRows = 2048;

}  // namespace

void GramSums::clear() {
    requests_.clear();
    entries_.clear();
}

void GramSums::plan() {
    values_.resize(entries_.size());
    double* next = values_.data();
    for (ProductSums& request : requests_) {
        request.out = next;
        next += request.lanes;
    }
    passes_.plan(requests_.data(), requests_.size());
}

void GramSums::zero() { std::fill(values_.begin(), values_.end(), 0.0); }

void GramSums::write_to(SquareMatrix& sums) const {
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        const auto [row, column] = entries_[e];
        sums[row][column] = sums[column][row] = values_[e];
    }
}

void AdfNormalEquations::load_block(const StridedView& y, std::size_t first, std::size_t rows) {
    // The block's lagged levels and differences take y_first … y_{first+rows+max_lag}.
    const std::size_t max_lag = shape_->max_lag;
    const std::size_t count = rows + max_lag + 1;
    for (std::size_t i = 0; i < count; ++i) levels_[i] = y[static_cast<std::int64_t>(first + i)];
    for (std::size_t i = 0; i + 1 < count; ++i) differences_[i] = levels_[i + 1] - levels_[i];
    std::fill_n(levels_.begin() + count, kWindowPadding, 0.0);
    std::fill_n(differences_.begin() + (count - 1), kWindowPadding, 0.0);
    if (shape_->terms == Trend::linear) {
        for (std::size_t r = 0; r < rows; ++r) {
            trend_[r] = static_cast<double>(max_lag + 1 + first + r);
        }
        std::fill_n(trend_.begin() + rows, kWindowPadding, 0.0);
    }
}

// At row r the lagged differences and the dependent value d_{s-1} are the
// window d_r … d_{r+max_lag} of the differences, so their sums are lagged
// products of d; the lagged level is read from the levels, and only the
// constant and the trend get buffers of their own.
void AdfNormalEquations::plan(const Shape& shape) {
    const auto [max_lag, terms, block] = shape;
    levels_.resize(block + max_lag + 1 + kWindowPadding);
    differences_.resize(block + max_lag + kWindowPadding);
    trend_.resize(block + kWindowPadding);
    if (ones_.size() < block + kWindowPadding) ones_.assign(block + kWindowPadding, 1.0);

    // The regressors outside the window, one value per row of a block; the
    // first ones in the regressors' order.
    const double* own[3];
    std::size_t own_count = 0;
    if (terms != Trend::none) own[own_count++] = ones_.data();
    if (terms == Trend::linear) own[own_count++] = trend_.data();
    own[own_count++] = levels_.data() + max_lag;  // y_{s-1}
    const std::size_t level = own_count - 1;
    const std::size_t dependent = level + max_lag + 1;
    // Window lane i is d_{r+i}: the lagged difference max_lag - i, or the
    // dependent value for i = max_lag.
    const auto lane_column = [&](std::size_t i) {
        return i == max_lag ? dependent : level + max_lag - i;
    };

    const double* const d = differences_.data();
    gram_.clear();
    for (std::size_t i = 0; i <= max_lag; ++i) {
        gram_.add(d + i, lane_column(i), d + i, max_lag + 1 - i,
                  [&](std::size_t k) { return lane_column(i + k); });
    }
    for (std::size_t a = 0; a < own_count; ++a) {
        gram_.add(own[a], a, d, max_lag + 1, lane_column);
        for (std::size_t b = a; b < own_count; ++b) {
            gram_.add(own[a], a, own[b], 1, [b](std::size_t) { return b; });
        }
    }
    gram_.plan();
    sums_.resize(dependent + 1);
    shape_ = shape;
}

void AdfNormalEquations::compute(const StridedView& y, std::size_t max_lag, Trend terms) {
    const std::size_t m = static_cast<std::size_t>(y.size()) - max_lag - 1;
    const Shape shape{max_lag, terms, std::min(kBlockRows, m)};
    if (!(shape_ && *shape_ == shape)) plan(shape);
    gram_.zero();
    for (std::size_t first = 0; first < m; first += shape.block) {
        const std::size_t rows = std::min(shape.block, m - first);
        load_block(y, first, rows);
        gram_.add_rows(rows);
    }
    gram_.write_to(sums_);
}

}  // namespace cpp_core
