#pragma once

#include <cstddef>
#include <cstdint>

#include "unit_root/product_sums.hpp"

namespace cpp_core {

// Adds to out[k - first], for every lag k = first … last (last < n), the
// lagged products Σ e_t·e_{t-k} over t = k … n-1 of the residuals
// e_0 … e_{n-1}, taken as sums of e_r·e_{r+k} over r = 0 … n-1-k: the same
// products in the same order. The rows that every one of these lags has go
// through `passes` (planned anew), the longer lags' last few rows follow one
// by one. `partial`, if given, rides along the first pass and is advanced
// over all n residuals. `e` must be readable kWindowPadding values past its
// end.
void add_lagged_products(const double* e, std::size_t n, std::size_t first, std::size_t last,
                         double* out, ProductSumPasses& passes, PartialSums* partial = nullptr);

// Newey-West long-run variance of n residuals with Bartlett weights
// w_k = 1 - k/(lags + 1), from their lagged products p_k = Σ e_t·e_{t-k}:
// p_0/n + Σ (2·w_k)·(p_k/n), each term divided before it is added, the
// order the fast tests' fixed contract pins. p_0 = `squares` and
// p_k = lagged[k - 1] for k = 1 … count (count 0 gives the plain variance
// about zero). Lags at or beyond n would add nothing.
double bartlett_long_run_variance(double squares, const double* lagged, std::size_t count,
                                  std::size_t n, std::int64_t lags);

// Σ_k (lags + 1 - k)·p_k over k = 1 … lags of the lagged products
// p_k = Σ_t e_t·e_{t-k} of the residuals e_0 … e_{n-1}, in one pass over
// them instead of one sum per lag: Σ_t e_t·B_t, where the weighted window
// B_t = Σ_k (lags + 1 - k)·e_{t-k} moves from row to row by
// B_{t+1} = B_t + lags·e_t - Σ_k e_{t-k}. Both windows are summed afresh
// every few hundred rows, so that their rounding does not build up; the
// rounding depends on n and lags alone.
double bartlett_weighted_products(const double* e, std::size_t n, std::size_t lags);

}  // namespace cpp_core
