#include "unit_root/fast/kpss.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "unit_root/fast/p_values.hpp"
#include "unit_root/long_run_variance.hpp"

namespace cpp_core {
namespace {

// Slope denominator below which the trend fit would divide by (almost) zero.
constexpr double kDenominatorFloor = 1e-9;

// Adds what the statistic takes from the residuals e_0 … e_{n-1}: their
// partial sums and the sum of their squares to `partial`, and to lagged[k]
// for every k below its size (below n, or only 0 for an empty series) the
// lagged products Σ e_t·e_{t-k} over t = k … n-1. `e` must be readable
// kWindowPadding values past its end.
void residual_sums(const double* e, std::size_t n, PartialSums& partial,
                   std::vector<double>& lagged, ProductSumPasses& passes) {
    // Lags per pass over the series: as many as its registers hold.
    constexpr std::size_t kBlock = 48;
    const std::size_t last = lagged.size() - 1;
    for (std::size_t first = 0; first <= last; first += kBlock) {
        add_lagged_products(e, n, first, std::min(last, first + kBlock - 1),
                            lagged.data() + first, passes, first == 0 ? &partial : nullptr);
    }
}

}  // namespace

void kpss_residuals(const StridedView& y, Trend terms, double* residuals) {
    const std::int64_t n = y.size();
    const double count = static_cast<double>(n);
    if (terms == Trend::constant) {
        double sum = 0.0;
        for (std::int64_t i = 0; i < n; ++i) sum += y[i];
        const double mean = sum / count;
        for (std::int64_t i = 0; i < n; ++i) residuals[i] = y[i] - mean;
    } else if (terms == Trend::linear) {
        double sum_t = 0.0, sum_y = 0.0, sum_ty = 0.0, sum_tt = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i + 1);
            sum_t += t;
            sum_y += y[i];
            sum_ty += t * y[i];
            sum_tt += t * t;
        }
        double denominator = count * sum_tt - sum_t * sum_t;
        if (std::fabs(denominator) < kDenominatorFloor) denominator = kDenominatorFloor;
        const double slope = (count * sum_ty - sum_y * sum_t) / denominator;
        const double intercept = (sum_y - slope * sum_t) / count;
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i + 1);
            residuals[i] = y[i] - (t * slope + intercept);
        }
    } else {
        for (std::int64_t i = 0; i < n; ++i) residuals[i] = y[i];
    }
}

FastKpssResult fast_kpss(const StridedView& y, Trend terms, int lags,
                         FastKpssWorkspace& workspace) {
    const std::size_t n = static_cast<std::size_t>(y.size());
    // Every residual is written, so only the padding needs zeros.
    double* const residuals = workspace.residuals.reserve(n + kWindowPadding);
    std::fill_n(residuals + n, kWindowPadding, 0.0);
    kpss_residuals(y, terms, residuals);
    // Lag 0 gives the plain variance; lags at or past n have no products.
    const std::size_t last = lags < 1 || n == 0 ? 0 : std::min<std::size_t>(lags, n - 1);
    workspace.lagged.assign(last + 1, 0.0);
    PartialSums partial{residuals};
    residual_sums(residuals, n, partial, workspace.lagged, workspace.passes);
    // n·n in doubles equals the 64-bit integer product rounded once, without
    // the integer product's overflow.
    const double count = static_cast<double>(n);
    const double eta = partial.squares / (count * count);
    const std::vector<double>& lagged = workspace.lagged;
    const double variance =
        bartlett_long_run_variance(lagged[0], lagged.data() + 1, lagged.size() - 1, n, lags);
    const double stat = eta / variance;
    return {stat, fast_kpss_p_value(stat, terms), lags};
}

}  // namespace cpp_core
