#pragma once

#include "unit_root/trend.hpp"

namespace cpp_core {

// Coarse p-value of an ADF statistic from the asymptotic 1 %, 5 % and 10 %
// Dickey-Fuller critical values for the regression's deterministic terms.
// A NaN statistic gives 0.99; a quadratic trend, which has no table, NaN.
double fast_adf_p_value(double stat, Trend terms);

// Coarse p-value of a KPSS statistic from the asymptotic 1 %, 5 % and 10 %
// critical values for level (constant) or trend stationarity; a series
// tested as it is gives 0.1. A NaN statistic gives 0.2 with terms; a
// quadratic trend, which has no table, NaN.
double fast_kpss_p_value(double stat, Trend terms);

}  // namespace cpp_core
