#include "stationarity/adf.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "stationarity/linear_solver.hpp"
#include "stationarity/p_values.hpp"
#include "stationarity/product_sums.hpp"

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

// A regressor held as a series of its own, one value per row, readable
// kWindowPadding values past the last row.
struct Column {
    const double* values;
    std::size_t index;  // among the regressors
};

// Columns: [constant] [trend] lagged level, then lagged differences 1..max_lag.
// Row r is the observation s = max_lag + 1 + r; its dependent value is
// d_{s-1} = y_s - y_{s-1}. At row r the lagged differences and the dependent
// value are the window d_r … d_{r+max_lag}, so each of their sums is a
// lagged product of d; only the constant and the trend get buffers.
// Requires max_lag >= 0 and m = n - max_lag - 1 >= 1.
NormalEquations accumulate(const StridedView& y, std::size_t lags, bool has_const,
                           bool has_trend) {
    const std::size_t n = static_cast<std::size_t>(y.size());
    const std::size_t m = n - lags - 1;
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
        for (std::size_t r = 0; r < m; ++r) trend[r] = static_cast<double>(lags + 1 + r);
        own.push_back({trend.data(), own.size()});
    }
    own.push_back({levels.data() + lags, own.size()});  // y_{s-1}
    const std::size_t level = own.size() - 1;
    const std::size_t dependent = level + lags + 1;
    // Window lane i is d_{r+i}: the lagged difference max_lag - i, or the
    // dependent value for i = max_lag.
    const auto lane_index = [&](std::size_t i) { return i == lags ? dependent : level + lags - i; };

    std::vector<ProductSums> requests;
    std::vector<std::pair<std::size_t, std::size_t>> entries;  // of each lane, request by request
    const auto request = [&](const double* factor, std::size_t row, const double* window,
                             std::size_t lanes, auto index_of_lane) {
        requests.push_back({factor, window, lanes, nullptr});
        for (std::size_t k = 0; k < lanes; ++k) entries.emplace_back(row, index_of_lane(k));
    };
    for (std::size_t i = 0; i <= lags; ++i) {
        request(d.data() + i, lane_index(i), d.data() + i, lags + 1 - i,
                [&](std::size_t k) { return lane_index(i + k); });
    }
    for (const Column& a : own) {
        request(a.values, a.index, d.data(), lags + 1, lane_index);
        for (const Column& b : own) {
            if (b.index >= a.index) {
                request(a.values, a.index, b.values, 1, [&](std::size_t) { return b.index; });
            }
        }
    }
    std::vector<double> values(entries.size());
    double* next = values.data();
    for (ProductSums& sums : requests) {
        sums.out = next;
        next += sums.lanes;
    }
    sum_products(requests, m);

    SquareMatrix sums(dependent + 1);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const auto [row, column] = entries[e];
        sums[row][column] = sums[column][row] = values[e];
    }
    NormalEquations eq{SquareMatrix(0), std::vector<double>(dependent), sums[dependent][dependent]};
    eq.G.assign_leading_block(sums, dependent);
    for (std::size_t i = 0; i < dependent; ++i) eq.h[i] = sums[i][dependent];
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
        const NormalEquations eq = accumulate(y, static_cast<std::size_t>(lags), has_const,
                                              has_trend);
        const double rows = static_cast<double>(m);
        // Besides β, each candidate needs the solution for the unit vector of
        // the lagged level: its entry there is the diagonal entry of G⁻¹ that
        // the statistic takes if the candidate is selected. Both come from
        // one elimination, shared by every smaller candidate that it covers.
        SquareMatrix eliminated(0);
        std::vector<double> h(eq.h.size());
        std::vector<double> unit(eq.h.size());
        double* const right_hand_sides[] = {h.data(), unit.data()};
        std::optional<Elimination> elimination;
        std::vector<double> beta(eq.h.size());
        std::vector<double> z(eq.h.size());
        double* const solutions[] = {beta.data(), z.data()};
        for (std::int64_t p = lags; p >= 0; --p) {
            const std::size_t k = level + 1 + static_cast<std::size_t>(p);
            if (!elimination || !elimination->covers(k)) {
                eliminated.assign_leading_block(eq.G, k);
                std::copy_n(eq.h.begin(), k, h.begin());
                std::fill_n(unit.begin(), k, 0.0);
                unit[level] = 1.0;
                elimination.emplace(eliminated, right_hand_sides, 2);
            }
            if (!elimination->solve(k, solutions)) continue;

            double explained = 0.0;
            for (std::size_t i = 0; i < k; ++i) explained += beta[i] * eq.h[i];
            double ssr = eq.q - explained;
            if (ssr < kSsrFloor) ssr = kSsrFloor;  // NaN stays NaN
            const double criterion =
                rows * std::log(ssr / rows) + static_cast<double>(2 * static_cast<std::int64_t>(k));
            if (!(best.lag == -1 || best.criterion > criterion)) continue;

            best.lag = p;
            best.criterion = criterion;
            const double dof = static_cast<double>(m - static_cast<std::int64_t>(k));
            const double variance = ssr / dof * z[level];
            best.stat = variance > kVarianceFloor ? beta[level] / std::sqrt(variance) : 0.0;
        }
    }

    return {{"adf_stat", best.stat},
            {"best_aic", best.criterion},
            {"p_value", adf_p_value(best.stat, regression)},
            {"used_lag", static_cast<double>(best.lag)}};
}

}  // namespace cpp_core
