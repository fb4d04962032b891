#pragma once

#include <cstddef>

#include "common/lanes.hpp"

namespace cpp_core::stattools {

// How far past window[rows - 1 + lanes - 1] cross_sums may read.
inline constexpr std::size_t kWindowPadding = lanes::kWidth - 1;

// out[k] = Σ_r factor[r]·window[r + k] over r = 0 … rows-1, for
// k = 0 … lanes-1: each sum in increasing r from zero, so its rounding is
// that of the plain loop. With factor and window the same series these are
// its lagged products; with a regressor as factor, its products with every
// lagged window of the series.
void cross_sums(const double* factor, const double* window, std::size_t rows, std::size_t lanes,
                double* out);

}  // namespace cpp_core::stattools
