#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/strided_view.hpp"

namespace cpp_core {

// KPSS test of `y` for stationarity around a level (`regression` "c"),
// around a linear trend ("ct") or, for any other string, of the series as
// it is. `nlags` is "auto" or "legacy" for the automatic lag count, or the
// decimal text of a lag count; text that does not parse as a 32-bit integer
// falls back to the automatic count.
//
// Returns "kpss_stat", "lags" (the lag count used) and "p_value".
std::map<std::string, double> fast_kpss(const StridedView& y, std::string_view regression,
                                        std::string_view nlags);

// Writes the y.size() residuals of `y` after removing its mean ("c") or its
// least-squares line ("ct"); any other `regression` leaves the series as it is.
void kpss_residuals(const StridedView& y, std::string_view regression, double* residuals);

// ceil(12·(n/100)^(1/4)).
int kpss_auto_lags(std::int64_t n);

// Newey-West long-run variance of n residuals with Bartlett weights
// 1 - k/(lags + 1), from their lagged products Σ e_t·e_{t-k} for
// k = 0 … min(lags, n - 1) (only k = 0 when lags <= 0: the plain variance
// about zero). Lags at or beyond n would contribute nothing.
double long_run_variance(const std::vector<double>& lagged_products, std::size_t n, int lags);

}  // namespace cpp_core
