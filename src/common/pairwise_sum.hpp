#pragma once

#include "common/strided_view.hpp"

namespace cpp_core {

// The sum of a series with NumPy's rounding: pairwise halving down to blocks
// of at most 128 values, each summed in eight interleaved partial sums, added
// to a starting zero. np.mean of a float64 series is this sum divided by its
// length, bit for bit, whatever the stride.
double pairwise_sum(const StridedView& x) noexcept;

}  // namespace cpp_core
