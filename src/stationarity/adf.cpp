#include "stationarity/adf.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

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
    double q = 0.0;  // sum of squared dependent values
};

// Columns: [constant] [trend] lagged level, then lagged differences 1..max_lag.
// Row r is the observation s = max_lag + 1 + r; its dependent value is
// y_s - y_{s-1}. Requires max_lag >= 0 and n >= max_lag + 2.
NormalEquations accumulate(const StridedView& y, std::int64_t max_lag, bool has_const,
                           bool has_trend) {
    const std::int64_t n = y.size();
    std::vector<double> d(static_cast<std::size_t>(n - 1));
    for (std::int64_t i = 0; i + 1 < n; ++i) d[i] = y[i + 1] - y[i];

    const std::size_t level = std::size_t{has_const} + std::size_t{has_trend};
    const std::size_t k = level + 1 + static_cast<std::size_t>(max_lag);
    NormalEquations eq{SquareMatrix(k), std::vector<double>(k, 0.0), 0.0};
    std::vector<double> x(k);
    if (has_const) x[0] = 1.0;

    for (std::int64_t s = max_lag + 1; s < n; ++s) {
        if (has_trend) x[1] = static_cast<double>(s);
        x[level] = y[s - 1];
        for (std::int64_t j = 1; j <= max_lag; ++j) x[level + j] = d[s - 1 - j];
        const double v = d[s - 1];

        // x_i·x_j equals x_j·x_i exactly, so the upper triangle suffices.
        for (std::size_t i = 0; i < k; ++i) {
            const double xi = x[i];
            double* row = eq.G[i];
            for (std::size_t j = i; j < k; ++j) row[j] += x[j] * xi;
            eq.h[i] += v * xi;
        }
        eq.q += v * v;
    }
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = 0; j < i; ++j) eq.G[i][j] = eq.G[j][i];
    }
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
