#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/strided_view.hpp"
#include "stattools/trend.hpp"

namespace cpp_core::stattools {

// How the number of lagged differences is chosen among 0 … max_lag: the
// smallest Akaike or Schwarz criterion on the sample common to all of them
// (ties to the fewer lags), the first significant last lag going down from
// max_lag (|t| ≥ 1.6448536269514722, the 5 % normal quantile), or max_lag
// itself.
enum class LagRule { aic, bic, t_stat, fixed };

struct AdfResult {
    double statistic;
    double p_value;                        // MacKinnon (1994)
    std::int64_t used_lag;
    std::int64_t nobs;                     // rows of the final regression
    std::array<double, 3> critical_values; // 1 %, 5 %, 10 %, MacKinnon (2010)
    double best_criterion;                 // NaN under LagRule::fixed
};

// The regression with `lag` lagged differences in the lag search, fitted on
// the common sample of nobs = n - 1 - max_lag rows.
struct CandidateFit {
    double aic;
    double bic;
    double last_t;   // t-statistic of the last regressor: the last lagged
                     // difference, or the lagged level for lag 0
    double ssr;
    std::int64_t rank;  // the deterministic terms included
};

// The largest lag count the test allows for n observations:
// nobs/2 - 1 - (number of deterministic terms), in integer division.
std::int64_t adf_lag_bound(std::int64_t n, Trend trend) noexcept;

// `requested` if given, else 12·(n/100)^¼ rounded up, within the bound.
// Throws std::invalid_argument when the requested lag count is negative or
// beyond the bound, or the bound itself is negative.
std::int64_t adf_max_lag(std::int64_t n, Trend trend, std::optional<std::int64_t> requested);

// Throws std::invalid_argument for an empty or constant series, and for one
// with a NaN or infinite value.
void check_adf_series(const StridedView& x);

// The augmented Dickey-Fuller test as statsmodels' adfuller computes it: the
// lag search on the common sample, then the chosen lag count refitted on
// its own n - 1 - lag rows. `max_lag` must come from adf_max_lag and `x`
// pass check_adf_series. With a search, `candidates` (if not null) receives
// the max_lag + 1 fits of the search, by lag count.
AdfResult adfuller(const StridedView& x, Trend trend, std::int64_t max_lag, LagRule rule,
                   CandidateFit* candidates = nullptr);

}  // namespace cpp_core::stattools
