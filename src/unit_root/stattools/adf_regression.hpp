#pragma once

#include <cstddef>
#include <vector>

#include "common/strided_view.hpp"
#include "unit_root/product_sums.hpp"
#include "unit_root/stattools/nested_fits.hpp"
#include "unit_root/trend.hpp"

namespace cpp_core::stattools {

// A series and its differences d_t = x_{t+1} - x_t, ready for the test
// regressions of any lag count. With deterministic terms the differences
// are stored less a shift near their mean, which the constant absorbs; it
// keeps their cross products free of cancellation.
class DifferencedSeries {
public:
    // Takes x's differences; the storage is kept for the next series.
    void assign(const StridedView& x, Trend trend);

    // x's values, contiguous.
    const std::vector<double>& levels() const noexcept { return levels_; }
    Trend trend() const noexcept { return trend_; }
    // d_t less the shift, for t = 0 … n-2, readable kWindowPadding further.
    const double* shifted_differences() const noexcept { return shifted_.data(); }
    // Σ d_t² over the whole series: an upper bound of any lagged difference's.
    double difference_squares() const noexcept { return difference_squares_; }

private:
    std::vector<double> levels_;
    Trend trend_ = Trend::none;
    std::vector<double> shifted_;
    double difference_squares_ = 0.0;
};

// The ADF regression with p lagged differences on its own sample of
// m = n - 1 - p rows: Δx_s on the deterministic terms, x_{s-1} and
// Δx_{s-1} … Δx_{s-p} for s = p + 1 … n - 1. The deterministic terms are
// partialled out (Frisch-Waugh-Lovell), which leaves the coefficients,
// residuals and t-statistics of the other regressors as they are in the
// full regression.
struct AdfRegression {
    std::size_t rows = 0;
    // Regressors in the order asked for, then the dependent value.
    GramMatrix products;
    // The squared distance below which a regressor counts as a combination
    // of the others: a pseudo-inverse's rank tolerance for the full
    // regression, from its largest column.
    double rank_floor = 0.0;
};

// Where the lagged level goes among the regressors: before the lagged
// differences, as the lag search wants it, or after them, where its
// t-statistic is the last one of the nested fits.
enum class LevelPosition { first, last };

// Builds ADF regressions in storage it keeps from one to the next.
class AdfRegressionBuilder {
public:
    // The regression with p lagged differences; valid until the next call.
    const AdfRegression& build(const DifferencedSeries& series, std::size_t p,
                               LevelPosition level);

    // The regression with `lag` ≤ p lagged differences and the level last,
    // on its own sample, for a series without deterministic terms whose
    // regression with p lags and the level first was the last one built:
    // its sums are those over the rows the two share plus the p - lag rows
    // before them. Valid until the next call; the one built stays valid.
    const AdfRegression& extend(const DifferencedSeries& series, std::size_t p,
                                std::size_t lag);

private:
    // The deterministic terms, m values each.
    struct Basis {
        std::size_t rows = 0;
        std::size_t terms = 0;
        std::vector<double> values;
    };

    const double* basis(std::size_t m, std::size_t terms);
    double partial_level(const double* x, const double* basis, std::size_t terms);

    Basis bases_[2];
    std::size_t latest_ = 0;
    std::vector<double> level_;  // the partialled lagged level
    std::vector<double> sums_;   // product sums of e, the terms and the level with e's windows
    std::vector<ProductSums> requests_;
    ProductSumPasses passes_;
    AdfRegression regression_;
    AdfRegression extended_;
};

}  // namespace cpp_core::stattools
