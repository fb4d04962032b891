#include "unit_root/stattools/kpss.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/pairwise_sum.hpp"
#include "unit_root/long_run_variance.hpp"
#include "unit_root/schwert_lags.hpp"

namespace cpp_core::stattools {
namespace {

constexpr double kTablePValues[4] = {0.10, 0.05, 0.025, 0.01};

// Residuals of x on a constant (x less NumPy's mean, to the bit) or on a
// constant and a linear trend, followed by kWindowPadding zeros.
void residuals(const StridedView& x, Trend trend, std::vector<double>& e) {
    const std::ptrdiff_t n = x.size();
    e.assign(static_cast<std::size_t>(n) + kWindowPadding, 0.0);
    const double mean = pairwise_sum(x) / static_cast<double>(n);
    for (std::ptrdiff_t t = 0; t < n; ++t) e[static_cast<std::size_t>(t)] = x[t] - mean;
    if (trend == Trend::linear) {
        // Against the centred trend t - (n-1)/2, whose sum of squares is
        // n(n² - 1)/12, after the mean.
        const double rows = static_cast<double>(n);
        const double middle = (rows - 1.0) / 2.0;
        double cross = 0.0;
        for (std::ptrdiff_t t = 0; t < n; ++t) {
            cross += (static_cast<double>(t) - middle) * e[static_cast<std::size_t>(t)];
        }
        const double slope = cross / (rows * (rows * rows - 1.0) / 12.0);
        for (std::ptrdiff_t t = 0; t < n; ++t) {
            e[static_cast<std::size_t>(t)] -= slope * (static_cast<double>(t) - middle);
        }
    }
}

// The lagged products Σ_t e_t·e_{t-k} over t = k … n-1 for k = 0 … last
// at [0] … [last] of `products` (zero for k ≥ n), each in increasing t, in
// one pass over the residuals that also carries their partial sums along.
void lagged_products(const std::vector<double>& e, std::size_t n, std::size_t last,
                     std::vector<double>& products, ProductSumPasses& passes,
                     PartialSums& partial) {
    products.assign(last + 1, 0.0);
    // An empty series still has its (empty) pass, lag 0 alone.
    const std::size_t top = n == 0 ? 0 : std::min(last, n - 1);
    add_lagged_products(e.data(), n, 0, top, products.data(), passes, &partial);
}

// The lags the automatic bandwidth reads: 1 … ⌊n^(2/9)⌋.
std::size_t automatic_window(std::size_t n) {
    return static_cast<std::size_t>(std::pow(static_cast<double>(n), 2.0 / 9.0));
}

// Hobijn, Franses and Ooms (1998): Newey and West's (1994) automatic
// bandwidth for the Bartlett kernel, ⌊1.1447·(ŝ₁/ŝ₀)^⅔·n^⅓⌋ with
// ŝ₀ = γ₀ + 2Σγ_j and ŝ₁ = 2Σ j·γ_j over j = 1 … automatic_window(n), from
// the lagged products 0 … window (γ_j the residuals' autocovariances,
// divided by n); nothing when it is not finite.
std::optional<std::int64_t> automatic_lags(const double* products, std::size_t n) {
    const double rows = static_cast<double>(n);
    const std::size_t window = automatic_window(n);
    double s0 = products[0] / rows;
    double s1 = 0.0;
    for (std::size_t j = 1; j <= window; ++j) {
        const double covariance = products[j] / (rows / 2.0);
        s0 += covariance;
        s1 += static_cast<double>(j) * covariance;
    }
    const double ratio = s1 / s0;
    const double third = 1.0 / 3.0;
    const double bandwidth = 1.1447 * std::pow(ratio * ratio, third) * std::pow(rows, third);
    if (!std::isfinite(bandwidth)) return std::nullopt;
    const double cap = rows - 1.0;
    return static_cast<std::int64_t>(std::min(std::trunc(bandwidth), cap));
}

}  // namespace

std::array<double, 4> kpss_critical_values(Trend trend) noexcept {
    if (trend == Trend::linear) return {0.119, 0.146, 0.176, 0.216};
    return {0.347, 0.463, 0.574, 0.739};
}

double kpss_p_value(double statistic, Trend trend) noexcept {
    const std::array<double, 4> table = kpss_critical_values(trend);
    if (std::isnan(statistic)) return statistic;
    if (statistic < table[0]) return kTablePValues[0];
    if (statistic >= table[3]) return kTablePValues[3];
    std::size_t j = 0;
    while (statistic >= table[j + 1]) ++j;
    const double slope = (kTablePValues[j + 1] - kTablePValues[j]) / (table[j + 1] - table[j]);
    return slope * (statistic - table[j]) + kTablePValues[j];
}

std::optional<KpssResult> kpss(const StridedView& x, Trend trend, KpssLagRule rule,
                               std::int64_t given_lags, KpssWorkspace& workspace) {
    const std::size_t n = static_cast<std::size_t>(x.size());
    const std::int64_t count = x.size();
    if (rule == KpssLagRule::given && given_lags >= count) {
        throw std::invalid_argument("lags (" + std::to_string(given_lags) +
                                    ") must be < number of observations (" +
                                    std::to_string(count) + ")");
    }
    if (trend == Trend::linear && count == 0) {
        throw std::invalid_argument("x must not be empty to remove a trend");
    }
    std::vector<double>& e = workspace.residuals;
    residuals(x, trend, e);
    PartialSums partial{e.data()};
    std::vector<double>& products = workspace.lagged_products;
    const bool automatic = rule == KpssLagRule::automatic;
    lagged_products(e, n, automatic ? automatic_window(n) : 0, products, workspace.passes,
                    partial);
    std::int64_t lags = given_lags;
    if (rule == KpssLagRule::legacy) {
        lags = std::min<std::int64_t>(schwert_lags(count), count - 1);
    } else if (automatic) {
        const std::optional<std::int64_t> bandwidth = automatic_lags(products.data(), n);
        if (!bandwidth) return std::nullopt;
        lags = *bandwidth;
    }

    // (p_0 + Σ 2·w_k·p_k)/n with w_k = (lags + 1 - k)/(lags + 1).
    double total = products[0];
    if (lags > 0) {
        const double weighted =
            bartlett_weighted_products(e.data(), n, static_cast<std::size_t>(lags));
        total += 2.0 * weighted / (static_cast<double>(lags) + 1.0);
    }
    const double rows = static_cast<double>(n);
    const double variance = total / rows;
    const double statistic = (partial.squares / (rows * rows)) / variance;
    return KpssResult{statistic, kpss_p_value(statistic, trend), lags};
}

}  // namespace cpp_core::stattools
