#include "unit_root/coint/engle_granger.hpp"

#include <cmath>
#include <limits>

#include "unit_root/product_sums.hpp"
#include "unit_root/stattools/mackinnon.hpp"

namespace cpp_core::coint {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::array<double, 3> critical_values(Trend trend, int variables, std::size_t n) {
    if (trend == Trend::none) return {kNaN, kNaN, kNaN};
    // statsmodels takes n - 1 observations, as Stata's egranger does.
    return stattools::mackinnon_critical_values(trend, static_cast<double>(n) - 1.0, variables);
}

EngleGrangerResult test_residuals(const std::vector<double>& residuals, bool degenerate,
                                  Trend trend, int variables, std::int64_t max_lag,
                                  stattools::LagRule rule, stattools::AdfullerWorkspace& adf) {
    const std::array<double, 3> critical = critical_values(trend, variables, residuals.size());
    if (degenerate) return {kNaN, kNaN, -1, 0, critical};
    const StridedView u(residuals.data(), static_cast<std::ptrdiff_t>(residuals.size()),
                        sizeof(double));
    const stattools::AdfullerResult adf_result =
        stattools::adfuller(u, Trend::none, max_lag, rule, adf);
    return {adf_result.statistic,
            stattools::mackinnon_p_value(adf_result.statistic, trend, variables),
            adf_result.used_lag, adf_result.nobs, critical};
}

bool fitted_exactly(const DetrendedSeries& y0, const std::vector<double>& residuals) {
    const double squares = dot(residuals.data(), residuals.data(), residuals.size());
    return lost_to_rounding(std::sqrt(squares), y0.raw_length());
}

}  // namespace

PairResult engle_granger_pair(const DetrendedSeries& y0, const DetrendedSeries& y1,
                              Trend trend, std::int64_t max_lag, stattools::LagRule rule,
                              EngleGrangerWorkspace& workspace) {
    std::vector<double>& residuals = workspace.residuals;
    double coefficient = 0.0;
    workspace.unit_columns.assign(1, y1.unit().data());
    residuals_on_units(y0, workspace.unit_columns, residuals, &coefficient);
    const bool degenerate = !y1.varies() || fitted_exactly(y0, residuals);
    PairResult result;
    result.test = test_residuals(residuals, degenerate, trend, 2, max_lag, rule, workspace.adf);
    // y0 ≈ coefficient·unit = (coefficient / length)·(y1 less its terms).
    result.hedge_ratio = degenerate ? kNaN : coefficient / y1.length();
    result.intercept = degenerate ? kNaN : y0.origin() - result.hedge_ratio * y1.origin();
    result.half_life = degenerate ? kNaN : half_life(residuals);
    return result;
}

EngleGrangerResult engle_granger(const DetrendedSeries& y0,
                                 const std::vector<DetrendedSeries>& y1, Trend trend,
                                 std::int64_t max_lag, stattools::LagRule rule,
                                 EngleGrangerWorkspace& workspace) {
    const int variables = static_cast<int>(y1.size()) + 1;
    if (y1.size() == 1) {
        return engle_granger_pair(y0, y1.front(), trend, max_lag, rule, workspace).test;
    }
    const bool independent = orthonormal_columns(y1, workspace.units, workspace.unit_columns);
    residuals_on_units(y0, workspace.unit_columns, workspace.residuals, nullptr);
    const bool degenerate = !independent || fitted_exactly(y0, workspace.residuals);
    return test_residuals(workspace.residuals, degenerate, trend, variables, max_lag, rule,
                          workspace.adf);
}

double half_life(const std::vector<double>& residuals) noexcept {
    const std::size_t lagged = residuals.empty() ? 0 : residuals.size() - 1;
    const double* const u = residuals.data();
    const double lagged_squares = dot(u, u, lagged);
    const double products = dot(u + 1, u, lagged);
    const double phi = std::fabs(products / lagged_squares);
    // A NaN φ fails the comparison too.
    if (!(phi < 1.0)) return kNaN;
    return -std::log(2.0) / std::log(phi);
}

}  // namespace cpp_core::coint
