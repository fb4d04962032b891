#pragma once

#include <string_view>

namespace cpp_core {

// Coarse p-value of an ADF statistic from the asymptotic 1 %, 5 % and 10 %
// Dickey-Fuller critical values for `regression` ("c", "ct", anything else
// for no deterministic terms). A NaN statistic gives 0.99.
double adf_p_value(double stat, std::string_view regression);

// Coarse p-value of a KPSS statistic from the asymptotic 1 %, 5 % and 10 %
// critical values for level ("c") or trend ("ct") stationarity; any other
// `regression` gives 0.1. A NaN statistic gives 0.2 under "c" and "ct".
double kpss_p_value(double stat, std::string_view regression);

}  // namespace cpp_core
