#include "unit_root/stattools/adfuller.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "unit_root/schwert_lags.hpp"
#include "unit_root/stattools/mackinnon.hpp"

namespace cpp_core::stattools {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwoPi = 6.283185307179586;
// The 5 % quantile of the standard normal, as the t-statistic rule's stop.
constexpr double kSignificantT = 1.6448536269514722;

// statsmodels' OLS conventions for the candidates of one lag search, all
// on m rows: the profile log-likelihood of their residuals, and criteria
// counting every independent regressor. The logarithms that do not depend
// on the candidate are taken once.
class Criteria {
public:
    explicit Criteria(std::size_t rows)
        : rows_(static_cast<double>(rows)), log_two_pi_(std::log(kTwoPi)),
          log_rows_(std::log(rows_)) {}

    CandidateFit candidate(NestedFit fit, std::size_t terms) const {
        const double m = rows_;
        const std::size_t rank = terms + fit.rank;
        const double k = static_cast<double>(rank);
        // As many independent regressors as rows leave no residuals; what the
        // elimination leaves is rounding noise, and the criteria are -inf.
        if (k >= m) fit.ssr = 0.0;
        const double half = m / 2.0;
        const double llf = -half * log_two_pi_ - half * std::log(fit.ssr / m) - half;
        return {-2.0 * llf + 2.0 * k, -2.0 * llf + log_rows_ * k, last_t_value(fit, m - k),
                fit.ssr, static_cast<std::int64_t>(rank)};
    }

private:
    double rows_;
    double log_two_pi_;
    double log_rows_;
};

struct Choice {
    std::size_t lag;
    double criterion;
};

Choice choose_lag(const std::vector<CandidateFit>& fits, LagRule rule) {
    if (rule == LagRule::t_stat) {
        // Down from the largest lag count to the first whose last regressor
        // is significant; without one, lag 0 and its |t|.
        std::size_t lag = fits.size() - 1;
        for (;; --lag) {
            const double t = std::fabs(fits[lag].last_t);
            if (t >= kSignificantT || lag == 0) return {lag, t};
        }
    }
    Choice best{0, rule == LagRule::aic ? fits[0].aic : fits[0].bic};
    for (std::size_t lag = 1; lag < fits.size(); ++lag) {
        const double criterion = rule == LagRule::aic ? fits[lag].aic : fits[lag].bic;
        if (criterion < best.criterion) best = {lag, criterion};
    }
    return best;
}

// The t-statistic of the lagged level with `lag` lagged differences, on its
// own sample. Without deterministic terms, after a lag search with
// `searched` lags, its sums extend the search's (which partials the terms
// out over other rows where there are any).
double level_t_value(AdfullerWorkspace& workspace, std::size_t lag, std::size_t terms,
                     std::optional<std::size_t> searched) {
    const AdfRegression& regression =
        terms == 0 && searched
            ? workspace.regressions.extend(workspace.series, *searched, lag)
            : workspace.regressions.build(workspace.series, lag, LevelPosition::last);
    const NestedFit full =
        workspace.fitter.fit(regression.products, regression.rank_floor).back();
    const double dof = static_cast<double>(regression.rows - terms - full.rank);
    return last_t_value(full, dof);
}

}  // namespace

std::int64_t adf_lag_bound(std::int64_t n, Trend trend) noexcept {
    return n / 2 - trend_terms(trend) - 1;
}

std::optional<std::int64_t> adf_lag_count(std::int64_t n, Trend trend,
                                          std::optional<std::int64_t> requested) noexcept {
    const std::int64_t bound = adf_lag_bound(n, trend);
    if (requested) {
        if (*requested > bound) return std::nullopt;
        return *requested;
    }
    // Schwert's rule, as Greene recommends.
    const std::int64_t lags = std::min<std::int64_t>(bound, schwert_lags(n));
    if (lags < 0) return std::nullopt;
    return lags;
}

std::int64_t adf_shortest_series(Trend trend, std::optional<std::int64_t> requested) noexcept {
    return 2 * (requested.value_or(0) + trend_terms(trend) + 1);
}

std::int64_t adf_max_lag(std::int64_t n, Trend trend, std::optional<std::int64_t> requested) {
    if (requested && *requested < 0) {
        throw std::invalid_argument("maxlag must be at least 0, got " +
                                    std::to_string(*requested));
    }
    if (const std::optional<std::int64_t> lags = adf_lag_count(n, trend, requested)) return *lags;
    if (requested) {
        throw std::invalid_argument(
            "maxlag must be less than (nobs/2 - 1 - ntrend) where ntrend is the number of "
            "included deterministic regressors");
    }
    throw std::invalid_argument("sample size is too short to use selected regression component");
}

SeriesFault adf_series_fault(const StridedView& x) noexcept {
    if (x.size() == 0) return SeriesFault::empty;
    // Without early exits, which would only pay for faulty series.
    const double first = x[0];
    bool constant = true;
    bool finite = true;
    for (std::ptrdiff_t i = 0; i < x.size(); ++i) {
        const double value = x[i];
        constant &= value == first;
        finite &= std::isfinite(value);
    }
    if (constant) return SeriesFault::constant;
    return finite ? SeriesFault::none : SeriesFault::not_finite;
}

void check_adf_series(const StridedView& x) {
    switch (adf_series_fault(x)) {
        case SeriesFault::none: return;
        case SeriesFault::empty: throw std::invalid_argument("x must not be empty");
        case SeriesFault::constant: throw std::invalid_argument("Invalid input, x is constant");
        case SeriesFault::not_finite:
            throw std::invalid_argument("x must not contain NaN or infinite values");
    }
}

AdfullerResult adfuller(const StridedView& x, Trend trend, std::int64_t max_lag, LagRule rule,
                        AdfullerWorkspace& workspace) {
    const std::size_t terms = static_cast<std::size_t>(trend_terms(trend));
    const std::size_t largest = static_cast<std::size_t>(max_lag);
    workspace.series.assign(x, trend);
    workspace.candidates.clear();

    Choice choice{largest, kNaN};
    std::optional<std::size_t> searched;
    if (rule != LagRule::fixed) {
        searched = largest;
        const AdfRegression& common =
            workspace.regressions.build(workspace.series, largest, LevelPosition::first);
        const Criteria criteria(common.rows);
        for (const NestedFit& fit : workspace.fitter.fit(common.products, common.rank_floor)) {
            workspace.candidates.push_back(criteria.candidate(fit, terms));
        }
        choice = choose_lag(workspace.candidates, rule);
    }

    AdfullerResult result;
    result.statistic = level_t_value(workspace, choice.lag, terms, searched);
    result.p_value = mackinnon_p_value(result.statistic, trend);
    result.used_lag = static_cast<std::int64_t>(choice.lag);
    result.nobs = x.size() - 1 - result.used_lag;
    result.critical_values = mackinnon_critical_values(trend, static_cast<double>(result.nobs));
    result.best_criterion = choice.criterion;
    return result;
}

}  // namespace cpp_core::stattools
