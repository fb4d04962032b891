#include "package/stattools.hpp"

#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "module/arrays.hpp"
#include "stattools/adfuller.hpp"
#include "stattools/kpss.hpp"

namespace py = pybind11;

namespace cpp_core::package {
namespace {

using binding::FloatArray;
using stattools::Trend;

// The options arrive checked and lower-cased by cpp_core.stattools; these
// errors only guard direct calls.
Trend trend_named(const std::string& name) {
    if (const std::optional<Trend> trend = stattools::trend_from_name(name)) return *trend;
    throw std::invalid_argument("unknown regression '" + name + "'");
}

stattools::LagRule lag_rule_named(const std::optional<std::string>& name) {
    if (!name) return stattools::LagRule::fixed;
    if (*name == "aic") return stattools::LagRule::aic;
    if (*name == "bic") return stattools::LagRule::bic;
    if (*name == "t-stat") return stattools::LagRule::t_stat;
    throw std::invalid_argument("unknown autolag '" + *name + "'");
}

stattools::KpssLagRule kpss_rule_named(const std::string& name) {
    if (name == "auto") return stattools::KpssLagRule::automatic;
    if (name == "legacy") return stattools::KpssLagRule::legacy;
    if (name == "given") return stattools::KpssLagRule::given;
    throw std::invalid_argument("unknown nlags rule '" + name + "'");
}

using CandidateRow = std::tuple<double, double, double, double, std::int64_t>;

// (statistic, p-value, used lag, nobs, critical values, best criterion,
// max lag, candidates): the candidates are the search's fits by lag count
// as (aic, bic, last t, ssr, rank), or None when not asked for.
py::tuple adfuller(const FloatArray& x, const std::string& regression,
                   std::optional<std::int64_t> maxlag, const std::optional<std::string>& autolag,
                   bool with_candidates) {
    const StridedView series = binding::view_1d(x);
    const Trend trend = trend_named(regression);
    const stattools::LagRule rule = lag_rule_named(autolag);
    stattools::AdfResult result;
    std::int64_t max_lag = 0;
    std::vector<stattools::CandidateFit> candidates;
    {
        py::gil_scoped_release release;
        stattools::check_adf_series(series);
        max_lag = stattools::adf_max_lag(series.size(), trend, maxlag);
        const bool searched = with_candidates && rule != stattools::LagRule::fixed;
        if (searched) candidates.resize(static_cast<std::size_t>(max_lag) + 1);
        result = stattools::adfuller(series, trend, max_lag, rule,
                                     searched ? candidates.data() : nullptr);
    }
    py::object rows = py::none();
    if (!candidates.empty()) {
        std::vector<CandidateRow> table;
        for (const stattools::CandidateFit& fit : candidates) {
            table.emplace_back(fit.aic, fit.bic, fit.last_t, fit.ssr, fit.rank);
        }
        rows = py::cast(table);
    }
    const auto& critical = result.critical_values;
    return py::make_tuple(result.statistic, result.p_value, result.used_lag, result.nobs,
                          py::make_tuple(critical[0], critical[1], critical[2]),
                          result.best_criterion, max_lag, rows);
}

// (statistic, p-value, lags).
py::tuple kpss(const FloatArray& x, const std::string& regression, const std::string& rule,
               std::int64_t lags) {
    const StridedView series = binding::view_1d(x);
    const Trend trend = trend_named(regression);
    if (trend != Trend::constant && trend != Trend::linear) {
        throw std::invalid_argument("kpss takes regression 'c' or 'ct'");
    }
    const stattools::KpssLagRule lag_rule = kpss_rule_named(rule);
    stattools::KpssResult result;
    {
        py::gil_scoped_release release;
        result = stattools::kpss(series, trend, lag_rule, lags);
    }
    return py::make_tuple(result.statistic, result.p_value, result.lags);
}

}  // namespace

void register_stattools(py::module_& m) {
    m.def("adfuller", &adfuller,
          "The augmented Dickey-Fuller test behind cpp_core.stattools.adfuller.", py::arg("x"),
          py::arg("regression"), py::arg("maxlag"), py::arg("autolag"),
          py::arg("with_candidates"));
    m.def("kpss", &kpss, "The KPSS test behind cpp_core.stattools.kpss.", py::arg("x"),
          py::arg("regression"), py::arg("rule"), py::arg("lags"));
}

}  // namespace cpp_core::package
