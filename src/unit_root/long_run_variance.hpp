#pragma once

#include <cstddef>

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

}  // namespace cpp_core
