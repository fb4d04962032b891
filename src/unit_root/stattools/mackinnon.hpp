#pragma once

#include <array>

#include "unit_root/trend.hpp"

namespace cpp_core::stattools {

// MacKinnon's (1994) approximate asymptotic p-value of a Dickey-Fuller τ
// statistic for a single series: exactly 1 above the range his response
// surfaces cover, 0 below it, NaN for a NaN statistic.
double mackinnon_p_value(double tau, Trend trend) noexcept;

// MacKinnon's (2010) finite-sample critical values at 1 %, 5 % and 10 % for
// a test regression on `nobs` observations (an infinite nobs gives the
// asymptotic values).
std::array<double, 3> mackinnon_critical_values(Trend trend, double nobs) noexcept;

}  // namespace cpp_core::stattools
