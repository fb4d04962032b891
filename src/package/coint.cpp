#include "package/coint.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/series_panel.hpp"
#include "package/thread_team.hpp"
#include "unit_root/coint/engle_granger.hpp"
#include "unit_root/stattools/mackinnon.hpp"

namespace py = pybind11;

namespace cpp_core::package {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Series s of the rows of a 2-D array, read in place.
StridedView row(const Values& y, py::ssize_t s) {
    return StridedView(reinterpret_cast<const double*>(
                           reinterpret_cast<const char*>(y.data()) + s * y.strides(0)),
                       y.shape(1), y.strides(1));
}

bool finite(const StridedView& x) {
    for (std::ptrdiff_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i])) return false;
    }
    return true;
}

void check_2d(const Values& y, const char* name) {
    if (y.ndim() != 2) throw std::invalid_argument(std::string(name) + " must be 2-D");
}

struct NoWorkspace {};

// (statistic, p-value, critical values): y0 on the rows of y1.
py::tuple coint(const Values& y0, const Values& y1, Trend trend,
                std::optional<std::int64_t> maxlag, stattools::LagRule rule) {
    if (y0.ndim() != 1) throw std::invalid_argument("y0 must be 1-D");
    check_2d(y1, "y1");
    const py::ssize_t n = y0.shape(0);
    if (y1.shape(1) != n) throw std::invalid_argument("y0 and y1 must have the same length");
    if (y1.shape(0) + 1 > stattools::kMaxVariables) {
        throw std::invalid_argument("MacKinnon's p-values cover up to " +
                                    std::to_string(stattools::kMaxVariables - 1) +
                                    " columns of y1, not " + std::to_string(y1.shape(0)));
    }
    const StridedView first(y0.data(), n, y0.strides(0));
    coint::EngleGrangerResult result;
    {
        py::gil_scoped_release release;
        if (n == 0) throw std::invalid_argument("y0 and y1 must not be empty");
        bool all_finite = finite(first);
        for (py::ssize_t k = 0; k < y1.shape(0); ++k) all_finite = all_finite && finite(row(y1, k));
        if (!all_finite) {
            throw std::invalid_argument("y0 and y1 must not contain NaN or infinite values");
        }
        const std::int64_t max_lag = stattools::adf_max_lag(n, Trend::none, maxlag);
        const coint::TrendBasis basis(trend, static_cast<std::size_t>(n));
        coint::DetrendedSeries dependent;
        dependent.assign(first, basis);
        std::vector<coint::DetrendedSeries> regressors(static_cast<std::size_t>(y1.shape(0)));
        for (std::size_t k = 0; k < regressors.size(); ++k) {
            regressors[k].assign(row(y1, static_cast<py::ssize_t>(k)), basis);
        }
        coint::EngleGrangerWorkspace workspace;
        result = coint::engle_granger(dependent, regressors, trend, max_lag, rule, workspace);
    }
    const auto& critical = result.critical_values;
    return py::make_tuple(result.statistic, result.p_value,
                          py::make_tuple(critical[0], critical[1], critical[2]));
}

// The screen: every (i, j) row of `pairs` tests the row y[i] on y[j].
// (statistic, p-value, lag, nobs, hedge ratio, intercept, half-life)
// arrays, one entry per pair. Each row of y is detrended once for all its
// pairs; a pair then costs its regression's residuals and their ADF test.
// The test's products could be assembled from each row's own lagged
// products and the pair's cross ones instead: with r = y0 - b·y1,
// Σ Δr_{s-i}·Δr_{s-j} = A00 - b·(A01 + A10) + b²·A11. But the cross terms
// A01 + A10 need the 2p + 1 lags -p … p, and the level's products with the
// differences twice p + 1 more, where the residuals' own take p + 1 each;
// and in a cointegrated pair b²·A11 cancels A00 to the digits the test is
// about. The residuals' own sums are fewer and free of that cancellation.
py::tuple coint_pairs(const Values& y, const py::array_t<std::int64_t, 0>& pairs, Trend trend,
                      std::optional<std::int64_t> maxlag, stattools::LagRule rule) {
    check_2d(y, "y");
    if (pairs.ndim() != 2 || pairs.shape(1) != 2) {
        throw std::invalid_argument("pairs must have shape (p, 2)");
    }
    if (maxlag && *maxlag < 0) throw std::invalid_argument("maxlag must be at least 0");
    const py::ssize_t m = y.shape(0);
    const py::ssize_t n = y.shape(1);
    const py::ssize_t count = pairs.shape(0);
    const auto index = pairs.unchecked<2>();
    for (py::ssize_t p = 0; p < count; ++p) {
        for (int side = 0; side < 2; ++side) {
            if (index(p, side) < 0 || index(p, side) >= m) {
                throw py::index_error("pair index " + std::to_string(index(p, side)) +
                                      " is out of range for " + std::to_string(m) + " series");
            }
        }
    }
    py::array_t<double> statistic(count), p_value(count), hedge_ratio(count), intercept(count),
        half_life(count);
    py::array_t<std::int64_t> lag(count), nobs(count);
    double* const statistic_out = statistic.mutable_data();
    double* const p_value_out = p_value.mutable_data();
    double* const hedge_ratio_out = hedge_ratio.mutable_data();
    double* const intercept_out = intercept.mutable_data();
    double* const half_life_out = half_life.mutable_data();
    std::int64_t* const lag_out = lag.mutable_data();
    std::int64_t* const nobs_out = nobs.mutable_data();
    {
        py::gil_scoped_release release;
        // The same for every pair: it depends on the length alone.
        const std::optional<std::int64_t> max_lag =
            stattools::adf_lag_count(n, Trend::none, maxlag);
        const coint::TrendBasis basis(trend, static_cast<std::size_t>(n));
        std::vector<coint::DetrendedSeries> series(static_cast<std::size_t>(m));
        std::vector<char> usable(static_cast<std::size_t>(m), 0);
        const bool parallel = worth_threads(count * n);
        if (max_lag && n > 0) {
            for_each_item<NoWorkspace>(m, parallel, [&](NoWorkspace&, std::ptrdiff_t s) {
                const StridedView x = row(y, s);
                if (!finite(x)) return;
                series[static_cast<std::size_t>(s)].assign(x, basis);
                usable[static_cast<std::size_t>(s)] = 1;
            });
        }
        for_each_item<coint::EngleGrangerWorkspace>(
            count, parallel, [&](coint::EngleGrangerWorkspace& workspace, std::ptrdiff_t p) {
                const auto i = static_cast<std::size_t>(index(p, 0));
                const auto j = static_cast<std::size_t>(index(p, 1));
                coint::PairResult result{{kNaN, kNaN, -1, 0, {}}, kNaN, kNaN, kNaN};
                if (usable[i] && usable[j]) {
                    result = coint::engle_granger_pair(series[i], series[j], trend, *max_lag,
                                                       rule, workspace);
                }
                statistic_out[p] = result.test.statistic;
                p_value_out[p] = result.test.p_value;
                lag_out[p] = result.test.used_lag;
                nobs_out[p] = result.test.nobs;
                hedge_ratio_out[p] = result.hedge_ratio;
                intercept_out[p] = result.intercept;
                half_life_out[p] = result.half_life;
            });
    }
    return py::make_tuple(statistic, p_value, lag, nobs, hedge_ratio, intercept, half_life);
}

}  // namespace

void register_coint(py::module_& m) {
    m.def("coint", &coint,
          "The Engle-Granger test behind cpp_core.stattools.coint: y0 on the rows of y1.",
          py::arg("y0"), py::arg("y1"), py::arg("trend"), py::arg("maxlag"),
          py::arg("rule"));
    m.def("coint_pairs", &coint_pairs,
          "The Engle-Granger test of row i of y on row j for every (i, j) row of pairs: "
          "(statistic, p-value, lag, nobs, hedge ratio, intercept, half-life) arrays.",
          py::arg("y"), py::arg("pairs"), py::arg("trend"), py::arg("maxlag"),
          py::arg("rule"));
}

}  // namespace cpp_core::package
