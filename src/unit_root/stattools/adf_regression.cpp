#include "unit_root/stattools/adf_regression.hpp"

#include <algorithm>
#include <cmath>
#include <limits>


namespace cpp_core::stattools {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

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

// The projections of windows w = 0 … count-1 of m values of e on the
// constant term, whose value is `constant`: each window's sum slid on from
// the previous one's by the two values that differ, so they take no pass
// over the rows.
void constant_projections(const double* e, std::size_t m, std::size_t count, double constant,
                          double* projections) {
    double window = sum(e, m);
    for (std::size_t w = 0; w < count; ++w) {
        if (w > 0) window += e[w - 1 + m] - e[w - 1];
        projections[w] = constant * window;
    }
}

}  // namespace

void DifferencedSeries::assign(const StridedView& x, Trend trend) {
    trend_ = trend;
    const auto n = static_cast<std::size_t>(x.size());
    levels_.resize(n);
    for (std::size_t t = 0; t < n; ++t) levels_[t] = x[static_cast<std::ptrdiff_t>(t)];
    const double shift =
        trend == Trend::none ? 0.0 : (levels_[n - 1] - levels_[0]) / static_cast<double>(n - 1);
    const std::size_t differences = n - 1;
    shifted_.resize(differences + kWindowPadding);
    for (std::size_t t = 0; t < differences; ++t) shifted_[t] = levels_[t + 1] - levels_[t];
    std::fill(shifted_.begin() + static_cast<std::ptrdiff_t>(differences), shifted_.end(), 0.0);
    difference_squares_ = dot(shifted_.data(), shifted_.data(), differences);
    if (shift == 0.0) return;
    for (std::size_t t = 0; t < differences; ++t) shifted_[t] -= shift;
}

// x_{s-1} for the m rows less its projection on the deterministic terms:
// centred first, so that a level far from zero loses no digits, then made
// orthogonal to each term in turn. Returns the sum of squares of x_{s-1}
// itself.
double AdfRegressionBuilder::partial_level(const double* x, const double* basis,
                                           std::size_t terms) {
    const std::size_t m = level_.size();
    std::copy(x, x + m, level_.begin());
    const double squares = dot(level_.data(), level_.data(), m);
    if (terms == 0) return squares;
    const double mean = sum(level_.data(), m) / static_cast<double>(m);
    for (double& value : level_) value -= mean;
    for (std::size_t q = 0; q < terms; ++q) {
        const double* term = basis + q * m;
        const double coefficient = dot(term, level_.data(), m);
        for (std::size_t r = 0; r < m; ++r) level_[r] -= coefficient * term[r];
    }
    return squares;
}

// The terms over m rows. The last two sets are kept: a panel's lag searches
// all have the same rows, and each is followed by a refit on rows of its own.
const double* AdfRegressionBuilder::basis(std::size_t m, std::size_t terms) {
    for (Basis& kept : bases_) {
        if (kept.rows == m && kept.terms == terms) {
            latest_ = static_cast<std::size_t>(&kept - bases_);
            return kept.values.data();
        }
    }
    latest_ = 1 - latest_;
    Basis& replaced = bases_[latest_];
    replaced.values.resize(terms * m);
    OrthonormalTrend(m).write(terms, replaced.values.data());
    replaced.rows = m;
    replaced.terms = terms;
    return replaced.values.data();
}

// Window w = 0 … p of the shifted differences, e_{w+r} at row r, is the
// lagged difference p - w, or the dependent value for w = p. Their cross
// products are lagged products of e slid along the series; the level is
// partialled explicitly, so its products with the windows need no
// correction.
const AdfRegression& AdfRegressionBuilder::build(const DifferencedSeries& series, std::size_t p,
                                                 LevelPosition level_position) {
    const std::vector<double>& x = series.levels();
    const std::size_t m = x.size() - 1 - p;
    const std::size_t terms = static_cast<std::size_t>(trend_terms(series.trend()));
    const std::size_t windows = p + 1;
    const double* e = series.shifted_differences();
    const double* const basis = this->basis(m, terms);
    level_.resize(m);
    const double level_squares = partial_level(x.data() + p, basis, terms);

    // Rows of `windows` sums: e's lagged products, then the terms', then the level's.
    sums_.assign((terms + 2) * windows, 0.0);
    double* const lagged = sums_.data();
    double* const with_level = lagged + (terms + 1) * windows;
    requests_.assign(1, {e, e, windows, lagged});
    for (std::size_t q = 1; q < terms; ++q) {
        requests_.push_back({basis + q * m, e, windows, lagged + (q + 1) * windows});
    }
    requests_.push_back({level_.data(), e, windows, with_level});
    passes_.plan(requests_.data(), requests_.size());
    passes_.add_rows(m);
    if (terms > 0) constant_projections(e, m, windows, basis[0], lagged + windows);

    const std::size_t level_index = level_position == LevelPosition::first ? 0 : p;
    const std::size_t first_lag = level_position == LevelPosition::first ? 1 : 0;
    const auto index_of = [&](std::size_t w) { return w == p ? p + 1 : first_lag + (p - 1 - w); };

    regression_.rows = m;
    GramMatrix& products = regression_.products;
    products.reset(p + 1);
    products.set(level_index, level_index,
                 terms == 0 ? level_squares : dot(level_.data(), level_.data(), m));
    for (std::size_t w = 0; w < windows; ++w) {
        products.set(level_index, index_of(w), with_level[w]);
    }
    for (std::size_t k = 0; k < windows; ++k) {
        double sum = lagged[k];  // windows a and a + k, sliding from a = 0
        for (std::size_t a = 0; a + k < windows; ++a) {
            if (a > 0) sum += e[a - 1 + m] * e[a - 1 + m + k] - e[a - 1] * e[a - 1 + k];
            double partialled = sum;
            for (std::size_t q = 0; q < terms; ++q) {
                const double* projections = lagged + (q + 1) * windows;
                partialled -= projections[a] * projections[a + k];
            }
            products.set(index_of(a), index_of(a + k), partialled);
        }
    }

    const double largest = std::max({level_squares, series.difference_squares(),
                                     largest_trend_squares(series.trend(), m)});
    const double columns = static_cast<double>(terms + p + 1);
    regression_.rank_floor = columns * columns * kEpsilon * kEpsilon * largest;
    return regression_;
}

const AdfRegression& AdfRegressionBuilder::extend(const DifferencedSeries& series,
                                                  std::size_t p, std::size_t lag) {
    // Built with p lags and the level first, regression_ holds the level at
    // index 0, the lagged difference Δx_{s-d} at index d and Δx_s at p + 1.
    // Row s of a regression has x_{s-1} = x[s - 1] and Δx_{s-d} = e[s - d - 1]
    // (no shift without terms).
    const std::vector<double>& x = series.levels();
    const double* const e = series.shifted_differences();
    const GramMatrix& shared = regression_.products;
    const auto value = [&](std::size_t i, std::size_t s) {
        return i == 0 ? x[s - 1] : i == p + 1 ? e[s - 1] : e[s - 1 - i];
    };
    // The columns kept, as indices of the p-lag regression, and where they go.
    const auto column = [&](std::size_t c) { return c < lag ? c + 1 : c == lag ? 0 : p + 1; };
    GramMatrix& products = extended_.products;
    products.reset(lag + 1);
    for (std::size_t a = 0; a <= lag + 1; ++a) {
        for (std::size_t b = a; b <= lag + 1; ++b) {
            const std::size_t i = column(a);
            const std::size_t j = column(b);
            double sum = shared.at(i, j);
            for (std::size_t s = lag + 1; s <= p; ++s) sum += value(i, s) * value(j, s);
            products.set(a, b, sum);
        }
    }
    extended_.rows = x.size() - 1 - lag;
    const double largest = std::max(products.at(lag, lag), series.difference_squares());
    const double columns = static_cast<double>(lag + 1);
    extended_.rank_floor = columns * columns * kEpsilon * kEpsilon * largest;
    return extended_;
}

}  // namespace cpp_core::stattools
