#include "stattools/adf_regression.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "stattools/cross_sums.hpp"

namespace cpp_core::stattools {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The deterministic terms over rows r = 0 … m-1 as orthonormal polynomials
// in r of degree 0, 1, 2 (they span 1, t, t² for any numbering of the rows).
std::vector<std::vector<double>> orthonormal_trend(Trend trend, std::size_t m) {
    const double rows = static_cast<double>(m);
    const double middle = (rows - 1.0) / 2.0;
    const double spread = (rows * rows - 1.0) / 12.0;  // mean of (r - middle)²
    std::vector<std::vector<double>> basis;
    if (trend_terms(trend) >= 1) basis.emplace_back(m, 1.0 / std::sqrt(rows));
    if (trend_terms(trend) >= 2) {
        const double scale = 1.0 / std::sqrt(rows * spread);
        std::vector<double>& linear = basis.emplace_back(m);
        for (std::size_t r = 0; r < m; ++r) linear[r] = (static_cast<double>(r) - middle) * scale;
    }
    if (trend_terms(trend) >= 3) {
        const double scale = 1.0 / std::sqrt(rows * spread * (rows * rows - 4.0) / 15.0);
        std::vector<double>& quadratic = basis.emplace_back(m);
        for (std::size_t r = 0; r < m; ++r) {
            const double centred = static_cast<double>(r) - middle;
            quadratic[r] = (centred * centred - spread) * scale;
        }
    }
    return basis;
}

// Sums of squares of the columns 1, t, t² (t = 1 … m) that are present.
double largest_trend_squares(Trend trend, std::size_t m) {
    const double rows = static_cast<double>(m);
    switch (trend) {
        case Trend::none: return 0.0;
        case Trend::constant: return rows;
        case Trend::linear: return rows * (rows + 1.0) * (2.0 * rows + 1.0) / 6.0;
        case Trend::quadratic:
            return rows * (rows + 1.0) * (2.0 * rows + 1.0) *
                   (3.0 * rows * rows + 3.0 * rows - 1.0) / 30.0;
    }
    return 0.0;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t r = 0; r < a.size(); ++r) sum += a[r] * b[r];
    return sum;
}

// x_{s-1} for the m rows less its projection on the deterministic terms:
// centred first, so that a level far from zero loses no digits, then made
// orthogonal to each term in turn.
std::vector<double> partialled_level(const StridedView& x, std::size_t first, std::size_t m,
                                     const std::vector<std::vector<double>>& basis) {
    std::vector<double> level(m);
    for (std::size_t r = 0; r < m; ++r) level[r] = x[static_cast<std::ptrdiff_t>(first + r)];
    if (basis.empty()) return level;
    double sum = 0.0;
    for (const double value : level) sum += value;
    const double mean = sum / static_cast<double>(m);
    for (double& value : level) value -= mean;
    for (const std::vector<double>& term : basis) {
        const double coefficient = dot(term, level);
        for (std::size_t r = 0; r < m; ++r) level[r] -= coefficient * term[r];
    }
    return level;
}

}  // namespace

DifferencedSeries::DifferencedSeries(const StridedView& x, Trend trend)
    : levels_(x), trend_(trend) {
    const std::ptrdiff_t n = x.size();
    const double shift =
        trend == Trend::none ? 0.0 : (x[n - 1] - x[0]) / static_cast<double>(n - 1);
    shifted_.assign(static_cast<std::size_t>(n - 1) + kWindowPadding, 0.0);
    for (std::ptrdiff_t t = 0; t + 1 < n; ++t) {
        const double difference = x[t + 1] - x[t];
        difference_squares_ += difference * difference;
        shifted_[static_cast<std::size_t>(t)] = difference - shift;
    }
}

// Window w = 0 … p of the shifted differences, e_{w+r} at row r, is the
// lagged difference p - w, or the dependent value for w = p. Their cross
// products are lagged products of e slid along the series; the level is
// partialled explicitly, so its products with the windows need no
// correction.
AdfRegression adf_regression(const DifferencedSeries& series, std::size_t p,
                             LevelPosition level_position) {
    const StridedView& x = series.levels();
    const std::size_t m = static_cast<std::size_t>(x.size()) - 1 - p;
    const std::size_t windows = p + 1;
    const double* e = series.shifted_differences();
    const std::vector<std::vector<double>> basis = orthonormal_trend(series.trend(), m);
    const std::vector<double> level = partialled_level(x, p, m, basis);

    std::vector<double> lagged(windows);
    cross_sums(e, e, m, windows, lagged.data());
    std::vector<std::vector<double>> on_terms(basis.size(), std::vector<double>(windows));
    for (std::size_t q = 0; q < basis.size(); ++q) {
        cross_sums(basis[q].data(), e, m, windows, on_terms[q].data());
    }
    std::vector<double> with_level(windows);
    cross_sums(level.data(), e, m, windows, with_level.data());

    const std::size_t level_index = level_position == LevelPosition::first ? 0 : p;
    const std::size_t first_lag = level_position == LevelPosition::first ? 1 : 0;
    const auto index_of = [&](std::size_t w) { return w == p ? p + 1 : first_lag + (p - 1 - w); };

    AdfRegression regression{m, CrossProducts(p + 1), 0.0};
    CrossProducts& products = regression.products;
    products.set(level_index, level_index, dot(level, level));
    for (std::size_t w = 0; w < windows; ++w) {
        products.set(level_index, index_of(w), with_level[w]);
    }
    for (std::size_t k = 0; k < windows; ++k) {
        double sum = lagged[k];  // windows a and a + k, sliding from a = 0
        for (std::size_t a = 0; a + k < windows; ++a) {
            if (a > 0) sum += e[a - 1 + m] * e[a - 1 + m + k] - e[a - 1] * e[a - 1 + k];
            double partialled = sum;
            for (const std::vector<double>& projections : on_terms) {
                partialled -= projections[a] * projections[a + k];
            }
            products.set(index_of(a), index_of(a + k), partialled);
        }
    }

    double level_squares = 0.0;
    for (std::size_t r = 0; r < m; ++r) {
        const double value = x[static_cast<std::ptrdiff_t>(p + r)];
        level_squares += value * value;
    }
    const double largest = std::max({level_squares, series.difference_squares(),
                                     largest_trend_squares(series.trend(), m)});
    const double columns = static_cast<double>(trend_terms(series.trend()) + p + 1);
    regression.rank_floor = columns * columns * kEpsilon * kEpsilon * largest;
    return regression;
}

}  // namespace cpp_core::stattools
