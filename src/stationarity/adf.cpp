#include "stationarity/adf.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "stationarity/cross_products.hpp"
#include "stationarity/linear_solver.hpp"
#include "stationarity/p_values.hpp"

namespace cpp_core {
namespace {

constexpr std::int64_t kMinSample = 5;
constexpr double kSsrFloor = 1e-9;
constexpr double kVarianceFloor = 1e-12;
constexpr double kNoCriterion = 1e9;

// Normal equations of the regression with every lag up to max_lag. The
// regressors are ordered so that a smaller lag count's equations are the
// leading block of these: every entry is the same sum over the same rows.
struct NormalEquations {
    SquareMatrix G;
    std::vector<double> h;
    double q;  // sum of squared dependent values
};

// Columns: [constant] [trend] lagged level, then lagged differences 1..max_lag.
// Row r is the observation s = max_lag + 1 + r; its dependent value is
// y_s - y_{s-1}. Every column is read in place from the levels or their
// differences; only the deterministic ones get buffers of their own.
// Requires max_lag >= 0 and m = n - max_lag - 1 >= 1.
NormalEquations accumulate(const StridedView& y, std::int64_t max_lag, bool has_const,
                           bool has_trend) {
    const std::size_t n = static_cast<std::size_t>(y.size());
    const std::size_t lags = static_cast<std::size_t>(max_lag);
    const std::size_t m = n - lags - 1;
    std::vector<double> levels(n);
    for (std::size_t i = 0; i < n; ++i) levels[i] = y[static_cast<std::int64_t>(i)];
    std::vector<double> d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) d[i] = levels[i + 1] - levels[i];

    std::vector<double> ones;
    std::vector<double> trend;
    std::vector<const double*> columns;
    if (has_const) {
        ones.assign(m, 1.0);
        columns.push_back(ones.data());
    }
    if (has_trend) {
        trend.resize(m);
        for (std::size_t r = 0; r < m; ++r) trend[r] = static_cast<double>(lags + 1 + r);
        columns.push_back(trend.data());
    }
    columns.push_back(levels.data() + lags);                                         // y_{s-1}
    for (std::size_t j = 1; j <= lags; ++j) columns.push_back(d.data() + lags - j);  // d_{s-1-j}
    columns.push_back(d.data() + lags);  // the dependent value d_{s-1}

    const SquareMatrix sums = cross_products(columns, m);
    const std::size_t k = columns.size() - 1;
    NormalEquations eq{sums.leading_block(k), std::vector<double>(k), sums[k][k]};
    for (std::size_t i = 0; i < k; ++i) eq.h[i] = sums[i][k];
    return eq;
}

struct Selection {
    std::int64_t lag = -1;
    double stat = 0.0;
    double criterion = kNoCriterion;
};

std::map<std::string, double> short_series_result() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {{"adf_stat", nan}, {"p_value", nan}, {"used_lag", -1.0}};
}

}  // namespace

std::map<std::string, double> fast_adf(const StridedView& y, int max_lag,
                                       std::string_view regression) {
    // 64-bit throughout: max_lag may be anywhere in the int range.
    const std::int64_t n = y.size();
    const std::int64_t lags = max_lag;
    if (n < lags + 2) return short_series_result();
    // Only a non-positive max_lag lets an empty series through; its
    // difference series would need -1 values.
    if (n == 0) throw std::length_error("vector too long");
    const std::int64_t m = n - lags - 1;
    if (m < kMinSample) return short_series_result();

    const bool has_const = regression == "c" || regression == "ct";
    const bool has_trend = regression == "ct";
    const std::size_t level = std::size_t{has_const} + std::size_t{has_trend};

    Selection best;
    if (lags >= 0) {
        const NormalEquations eq = accumulate(y, lags, has_const, has_trend);
        const double rows = static_cast<double>(m);
        for (std::int64_t p = lags; p >= 0; --p) {
            const std::size_t k = level + 1 + static_cast<std::size_t>(p);
            SquareMatrix G = eq.G.leading_block(k);
            std::vector<double> beta(eq.h.begin(), eq.h.begin() + k);
            if (!solve_linear_system(G, beta)) continue;

            double explained = 0.0;
            for (std::size_t i = 0; i < k; ++i) explained += beta[i] * eq.h[i];
            double ssr = eq.q - explained;
            if (ssr < kSsrFloor) ssr = kSsrFloor;  // NaN stays NaN
            const double criterion =
                rows * std::log(ssr / rows) + static_cast<double>(2 * static_cast<std::int64_t>(k));
            if (!(best.lag == -1 || best.criterion > criterion)) continue;

            best.lag = p;
            best.criterion = criterion;
            // Diagonal entry of G⁻¹ for the lagged level. The same matrix was
            // just solved, so this solve takes the same pivots and succeeds.
            SquareMatrix fresh = eq.G.leading_block(k);
            std::vector<double> unit(k, 0.0);
            unit[level] = 1.0;
            solve_linear_system(fresh, unit);
            const double dof = static_cast<double>(m - static_cast<std::int64_t>(k));
            const double variance = ssr / dof * unit[level];
            best.stat = variance > kVarianceFloor ? beta[level] / std::sqrt(variance) : 0.0;
        }
    }

    return {{"adf_stat", best.stat},
            {"best_aic", best.criterion},
            {"p_value", adf_p_value(best.stat, regression)},
            {"used_lag", static_cast<double>(best.lag)}};
}

}  // namespace cpp_core
