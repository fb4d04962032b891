#include "package/stattools.hpp"

#include <pybind11/native_enum.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "package/float_array.hpp"
#include "package/numpy_ufunc.hpp"
#include "package/series_panel.hpp"
#include "unit_root/unit_root.hpp"

// NumPy's scalar objects, after the API tables' header it builds on.
#include <numpy/arrayscalars.h>

namespace py = pybind11;

namespace cpp_core::package {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using CandidateRow = std::tuple<double, double, double, double, std::int64_t>;

// value as a NumPy float64 scalar, the type statsmodels' results carry:
// made here, it costs the drop-ins no Python call per number.
py::object float64(double value) {
    PyObject* scalar = PyArrayScalar_New(Double);
    if (!scalar) throw py::error_already_set();
    PyArrayScalar_ASSIGN(scalar, Double, value);
    return py::reinterpret_steal<py::object>(scalar);
}

// (statistic, p-value, used lag, nobs, critical values, best criterion,
// max lag, candidates): the critical values a dict of float64 by level as
// statsmodels gives them, the best criterion a float64; the candidates are
// the search's fits by lag count as (aic, bic, last t, ssr, rank), or None
// when not asked for.
py::tuple adfuller(const FloatArray& x, Trend trend, std::optional<std::int64_t> maxlag,
                   stattools::LagRule rule, bool with_candidates) {
    const StridedView series = series_view(x);
    stattools::AdfullerWorkspace workspace;
    stattools::AdfullerResult result;
    std::int64_t max_lag = 0;
    {
        py::gil_scoped_release release;
        stattools::check_adf_series(series);
        max_lag = stattools::adf_max_lag(series.size(), trend, maxlag);
        result = stattools::adfuller(series, trend, max_lag, rule, workspace);
    }
    py::object rows = py::none();
    if (with_candidates && !workspace.candidates.empty()) {
        std::vector<CandidateRow> table;
        for (const stattools::CandidateFit& fit : workspace.candidates) {
            table.emplace_back(fit.aic, fit.bic, fit.last_t, fit.ssr, fit.rank);
        }
        rows = py::cast(table);
    }
    const auto& critical = result.critical_values;
    py::dict levels;
    levels["1%"] = float64(critical[0]);
    levels["5%"] = float64(critical[1]);
    levels["10%"] = float64(critical[2]);
    return py::make_tuple(result.statistic, result.p_value, result.used_lag, result.nobs, levels,
                          float64(result.best_criterion), max_lag, rows);
}

// (statistic, p-value, lags), the first two float64.
py::tuple kpss(const FloatArray& x, Trend trend, stattools::KpssLagRule lag_rule,
               std::int64_t lags) {
    const StridedView series = series_view(x);
    stattools::KpssWorkspace workspace;
    std::optional<stattools::KpssResult> result;
    {
        py::gil_scoped_release release;
        result = stattools::kpss(series, trend, lag_rule, lags, workspace);
    }
    if (!result) {
        throw std::invalid_argument(
            "the automatic number of lags is undefined: the residuals' autocovariances are all "
            "zero, NaN or infinite");
    }
    return py::make_tuple(float64(result->statistic), float64(result->p_value), result->lags);
}

// adfuller on every series along y's last axis: (statistic, p-value, used
// lag, best criterion, nobs) arrays over the other axes. A series adfuller
// would refuse (constant, not finite, or too short for the lags) gets NaN,
// lag -1 and nobs 0.
py::tuple adfuller_panel(const Values& y, Trend trend, std::optional<std::int64_t> maxlag,
                         stattools::LagRule rule) {
    const LastAxisSeries series = series_of(y);
    if (maxlag && *maxlag < 0) throw std::invalid_argument("maxlag must be at least 0");
    // The same for every series: it depends on their length alone.
    const std::optional<std::int64_t> max_lag =
        stattools::adf_lag_count(series.length(), trend, maxlag);
    AdfPanelResult out(shape_without_last_axis(y));
    for_each_series<stattools::AdfullerWorkspace>(
        series, [&](stattools::AdfullerWorkspace& workspace, const StridedView& x,
                    std::ptrdiff_t s) {
            if (!max_lag || !testable(x)) {
                out.set(s, kNaN, kNaN, -1, kNaN, 0);
                return;
            }
            const stattools::AdfullerResult result =
                stattools::adfuller(x, trend, *max_lag, rule, workspace);
            out.set(s, result.statistic, result.p_value, result.used_lag, result.best_criterion,
                    result.nobs);
        });
    return out.arrays();
}

// kpss on every series along y's last axis: (statistic, p-value, lags)
// arrays over the other axes. An untestable series (empty, constant, not
// finite), or one whose automatic bandwidth is undefined, gets NaN and lags
// -1; the drop-in would refuse some of them, or give a NaN statistic with
// the requested lags.
py::tuple kpss_panel(const Values& y, Trend trend, stattools::KpssLagRule lag_rule,
                     std::int64_t lags) {
    const LastAxisSeries series = series_of(y);
    const std::vector<py::ssize_t> shape = shape_without_last_axis(y);
    py::array_t<double> stat(shape), p_value(shape);
    py::array_t<std::int64_t> used_lags(shape);
    double* const stat_out = stat.mutable_data();
    double* const p_value_out = p_value.mutable_data();
    std::int64_t* const lags_out = used_lags.mutable_data();
    for_each_series<stattools::KpssWorkspace>(
        series, [&](stattools::KpssWorkspace& workspace, const StridedView& x, std::ptrdiff_t s) {
            const std::optional<stattools::KpssResult> result =
                testable(x) ? stattools::kpss(x, trend, lag_rule, lags, workspace) : std::nullopt;
            stat_out[s] = result ? result->statistic : kNaN;
            p_value_out[s] = result ? result->p_value : kNaN;
            lags_out[s] = result ? result->lags : -1;
        });
    return py::make_tuple(stat, p_value, used_lags);
}

}  // namespace

void register_stattools(py::module_& m) {
    // The package's option strings are decoded once, in cpp_core._options,
    // into these; the bindings below and the fast panels take them as they are.
    py::native_enum<Trend>(m, "Trend", "enum.Enum",
                           "Deterministic terms of a unit-root test regression.")
        .value("none", Trend::none)
        .value("constant", Trend::constant)
        .value("linear", Trend::linear)
        .value("quadratic", Trend::quadratic)
        .finalize();
    py::native_enum<stattools::LagRule>(m, "LagRule", "enum.Enum",
                                        "How adfuller chooses its lag count.")
        .value("aic", stattools::LagRule::aic)
        .value("bic", stattools::LagRule::bic)
        .value("t_stat", stattools::LagRule::t_stat)
        .value("fixed", stattools::LagRule::fixed)
        .finalize();
    py::native_enum<stattools::KpssLagRule>(m, "KpssLagRule", "enum.Enum",
                                            "How kpss chooses its bandwidth.")
        .value("automatic", stattools::KpssLagRule::automatic)
        .value("legacy", stattools::KpssLagRule::legacy)
        .value("given", stattools::KpssLagRule::given)
        .finalize();
    m.def("adfuller", &adfuller,
          "The augmented Dickey-Fuller test behind cpp_core.stattools.adfuller.", py::arg("x"),
          py::arg("trend"), py::arg("maxlag"), py::arg("rule"), py::arg("with_candidates"));
    m.def("kpss", &kpss, "The KPSS test behind cpp_core.stattools.kpss.", py::arg("x"),
          py::arg("trend"), py::arg("rule"), py::arg("lags"));
    m.def("adfuller_panel", &adfuller_panel,
          "stattools.adfuller over every series along y's last axis: (statistic, p-value, "
          "lag, criterion, nobs) arrays over the other axes.",
          py::arg("y"), py::arg("trend"), py::arg("maxlag"), py::arg("rule"));
    m.def("adfuller_shortest_series", &stattools::adf_shortest_series,
          "The fewest values of a series adfuller_panel can test.", py::arg("trend"),
          py::arg("maxlag"));
    m.def("kpss_stattools_panel", &kpss_panel,
          "stattools.kpss over every series along y's last axis: (statistic, p-value, lags) "
          "arrays over the other axes.",
          py::arg("y"), py::arg("trend"), py::arg("rule"), py::arg("lags"));
}

}  // namespace cpp_core::package
