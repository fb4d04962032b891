#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/strided_view.hpp"
#include "unit_root/product_sums.hpp"
#include "unit_root/trend.hpp"

namespace cpp_core::stattools {

// The bandwidth of the long-run variance: the data-dependent choice of
// Hobijn, Franses and Ooms (1998), Schwert's ⌈12·(n/100)^¼⌉ ("legacy"), or a
// given count. The automatic ones are capped at n - 1.
enum class KpssLagRule { automatic, legacy, given };

struct KpssResult {
    double statistic;
    double p_value;  // interpolated in the table, clipped to [0.01, 0.1]
    std::int64_t lags;
};

// Kwiatkowski, Phillips, Schmidt and Shin (1992), Table 1: the asymptotic
// 10 %, 5 %, 2.5 % and 1 % critical values for level (Trend::constant) or
// trend (Trend::linear) stationarity.
std::array<double, 4> kpss_critical_values(Trend trend) noexcept;

// The p-value of a statistic interpolated linearly between those critical
// values, and their end values outside them; NaN for NaN.
double kpss_p_value(double statistic, Trend trend) noexcept;

// The buffers of the test, kept from one series to the next. One per
// thread; a workspace is never shared by concurrent calls.
struct KpssWorkspace {
    std::vector<double> residuals;
    std::vector<double> lagged_products;
    ProductSumPasses passes;
};

// The KPSS test as statsmodels' kpss computes it, for Trend::constant or
// Trend::linear. A given lag count below zero means none (and is reported as
// given); an empty series gives NaN around a level. Nothing when the
// automatic bandwidth is undefined (residual autocovariances that are all
// zero, NaN or infinite). Throws std::invalid_argument for a given count of
// n or more and for an empty series around a trend.
std::optional<KpssResult> kpss(const StridedView& x, Trend trend, KpssLagRule rule,
                               std::int64_t given_lags, KpssWorkspace& workspace);

}  // namespace cpp_core::stattools
