#pragma once

#include <cstddef>
#include <vector>

namespace cpp_core {

// A row of sums of products over rows r = 0 … rows-1:
//   out[k] = Σ_r factor[r]·window[r + k]   for k = 0 … lanes-1.
// With factor and window the same series, these are its lagged products.
struct ProductSums {
    const double* factor;
    const double* window;  // readable up to kWindowPadding values past its last lane
    std::size_t lanes;
    double* out;
};

// How far past window[rows - 1 + lanes - 1] a request's window may be read.
inline constexpr std::size_t kWindowPadding = 3;

// Fills every request's sums. Each sum runs in increasing r from zero, so its
// rounding does not depend on how the requests are grouped; they are worked
// on side by side, several in each vector register.
void sum_products(const std::vector<ProductSums>& requests, std::size_t rows);

}  // namespace cpp_core
